/*
 * Builds a three-entity model in memory and registers the C++ classes that go with it. The
 * entities take their class names from the same `className` constants that the record classes
 * declare, so the two sides cannot drift apart.
 */
#include "FoundationKit/CoreData/testing/RecordModels.h"

#include "FoundationKit/CoreData/ModelBuilders.h"
#include "platform/files/testing/Command.h"
#include "platform/objectstore/ClassRegistry.h"

namespace foundationkit::testing {

namespace os = platform::objectstore;
using os::AttributeType;

std::shared_ptr<os::Model> historyModel() {
  auto record = os::Entity::make("TranslationRecord", std::string(TranslationRecord::className),
                                 /*isAbstract=*/true);
  record->addAttribute(
      attributeDescription("createdAt", AttributeType::dateAttributeType, std::nullopt, false));
  // Required, but the default of 0 lets tests create and save records without setting it;
  // `translationType` and `text` work the same way.
  record->addAttribute(attributeDescription("inputType", AttributeType::integer16AttributeType,
                                            std::nullopt, false, 0));
  record->addAttribute(
      attributeDescription("source", AttributeType::stringAttributeType, std::nullopt, true));
  record->addAttribute(
      attributeDescription("target", AttributeType::stringAttributeType, std::nullopt, true));
  record->addAttribute(attributeDescription(
      "translationType", AttributeType::integer16AttributeType, std::nullopt, false, 0));
  record->indexes = {{"createdAtIndex", {"createdAt"}},
                     {"inputTypeIndex", {"inputType"}},
                     {"sourceTargetIndex", {"source", "target"}},
                     {"translationTypeIndex", {"translationType"}}};

  auto text = os::Entity::make("TextRecord", std::string(TextRecord::className));
  // The one attribute with a value class name. It is required and has no default, so a text record
  // needs a result before it is saved.
  text->addAttribute(attributeDescription("result", AttributeType::stringAttributeType,
                                          std::string("NSString"), false));
  text->addAttribute(
      attributeDescription("text", AttributeType::stringAttributeType, std::nullopt, false, ""));
  auto website = os::Entity::make("WebsiteRecord", std::string(WebsiteRecord::className));
  website->addAttribute(
      attributeDescription("title", AttributeType::stringAttributeType, std::nullopt, true));
  website->addAttribute(
      attributeDescription("url", AttributeType::stringAttributeType, std::nullopt, true));
  // The two entities inherit the parent's attributes through this link, which is why a text record
  // also has `source` and `createdAt`.
  record->setSubentities({text, website});

  auto model = std::make_shared<os::Model>();
  model->entities = {record, text, website};
  return model;
}

void registerRecordClasses() {
  os::ClassRegistry::registerClass<TranslationRecord>();
  os::ClassRegistry::registerClass<TextRecord>();
  os::ClassRegistry::registerClass<WebsiteRecord>();
}

// The path stands in single quotes and the statement in double quotes on the command line, so SQL
// string literals can use single quotes as they are.
std::string sqlite3(const std::filesystem::path& file, const std::string& sql) {
  return platform::files::testing::commandOutput("sqlite3 '" + file.string() + "' \"" + sql + "\"");
}

}  // namespace foundationkit::testing
