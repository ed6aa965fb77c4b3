#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/objectstore/Model.h"

// Building a data model in code.
namespace foundationkit {

// A plain attribute description. The value class name is set only when
// given; an absent default leaves the attribute without one.
std::shared_ptr<platform::objectstore::Attribute> attributeDescription(
    std::string name, platform::objectstore::AttributeType type,
    std::optional<std::string> className, bool optional,
    platform::objectstore::Value defaultValue = {});

// A new relationship to `destination`. `entity` is left unchanged: the
// caller adds the relationship to an entity and sets its inverse and minimum
// count itself.
std::shared_ptr<platform::objectstore::Relationship> relationship(
    const platform::objectstore::Entity& entity,
    const std::shared_ptr<platform::objectstore::Entity>& destination, std::string name,
    int64_t maxCount, platform::objectstore::DeleteRule deleteRule, bool optional);

}  // namespace foundationkit
