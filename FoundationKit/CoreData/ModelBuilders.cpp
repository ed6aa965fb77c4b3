/*
 * Creates attribute and relationship descriptions and fills their fields from the arguments. Both
 * functions return an object that belongs to no entity yet, and neither checks names, counts or
 * defaults.
 */
#include "FoundationKit/CoreData/ModelBuilders.h"

namespace foundationkit {

namespace os = platform::objectstore;

std::shared_ptr<os::Attribute> attributeDescription(std::string name, os::AttributeType type,
                                                    std::optional<std::string> className,
                                                    bool optional, os::Value defaultValue) {
  auto attribute = std::make_shared<os::Attribute>();
  attribute->name = std::move(name);
  attribute->attributeType = type;
  // Without a class name the field keeps the value a new attribute starts with.
  if (className) attribute->attributeValueClassName = std::move(className);
  attribute->isOptional = optional;
  attribute->defaultValue = std::move(defaultValue);
  return attribute;
}

std::shared_ptr<os::Relationship> relationship(const os::Entity& /*entity*/,
                                               const std::shared_ptr<os::Entity>& destination,
                                               std::string name, int64_t maxCount,
                                               os::DeleteRule deleteRule, bool optional) {
  auto made = std::make_shared<os::Relationship>();
  made->destinationEntity = destination;
  made->name = std::move(name);
  // The limit is stored as given, and the minimum count and inverse keep their initial values.
  made->maxCount = maxCount;
  made->deleteRule = deleteRule;
  made->isOptional = optional;
  return made;
}

}  // namespace foundationkit
