/*
 * Describes the history schema by hand: an abstract parent entity takes the shared columns and
 * their indexes, two child entities add their own, and the parent is linked to both before all
 * three go into the model. The children inherit the parent's attributes, so a text or website row
 * also has a date, a language pair and two type codes.
 */
#include "TranslationKit/History/HistoryManagedObjectModel.h"

#include <string>

#include "FoundationKit/CoreData/ModelBuilders.h"
#include "TranslationKit/History/TranslationRecord.h"
#include "platform/objectstore/ClassRegistry.h"

namespace translationkit {

namespace os = platform::objectstore;
using foundationkit::attributeDescription;
using Type = os::AttributeType;

std::shared_ptr<os::Model> HistoryManagedObjectModel::model() {
  // The entities below name their class by string; registering ties those strings to the C++
  // types.
  os::ClassRegistry::registerClass<TranslationRecord>();
  os::ClassRegistry::registerClass<TextRecord>();

  auto record =
      os::Entity::make("TranslationRecord", std::string(TranslationRecord::className), true);
  record->addAttribute(attributeDescription("createdAt", Type::dateAttributeType, {}, false));
  // Required, but with a default of 0, so a row that sets no code can still be saved.
  record->addAttribute(
      attributeDescription("inputType", Type::integer16AttributeType, {}, false, int64_t{0}));
  record->addAttribute(attributeDescription("source", Type::stringAttributeType, {}, false));
  record->addAttribute(attributeDescription("target", Type::stringAttributeType, {}, false));
  record->addAttribute(
      attributeDescription("translationType", Type::integer16AttributeType, {}, false, int64_t{0}));
  // One single-column index each, so createdAt gets createdAtIndex; translationType has none.
  for (const char* indexed : {"createdAt", "inputType", "source", "target"})
    record->indexes.push_back({std::string(indexed) + "Index", {indexed}});

  auto text = os::Entity::make("TextRecord", std::string(TextRecord::className));
  text->addAttribute(attributeDescription("result", Type::stringAttributeType, {}, false));
  text->addAttribute(attributeDescription("text", Type::stringAttributeType, {}, false));
  text->addAttribute(attributeDescription("translated", Type::stringAttributeType, {}, false));

  // No class of ours backs website records; the generic object serves.
  auto website = os::Entity::make("WebsiteRecord", "TranslationKit.WebsiteRecord");
  website->addAttribute(attributeDescription("icon", Type::binaryDataAttributeType, {}, true));
  website->addAttribute(attributeDescription("title", Type::stringAttributeType, {}, false));
  website->addAttribute(attributeDescription("url", Type::stringAttributeType, {}, false));

  record->setSubentities({text, website});
  auto model = std::make_shared<os::Model>();
  // Parent first: code that picks entities by position depends on this order.
  model->entities = {record, text, website};
  return model;
}

}  // namespace translationkit
