#pragma once

#include <optional>

#include "platform/objectstore/Model.h"
#include "platform/objectstore/Value.h"

namespace platform::objectstore::detail {

// `value` in the form an attribute of `type` keeps it (integers as int64
// within the type's range, Booleans as bool, dates as Date), or absent when
// it does not fit. Absent stays absent.
std::optional<Value> valueForAttribute(AttributeType type, const Value& value);

// What a predicate may compare an attribute with.
enum class ValueCategory { number, date, text, data };
ValueCategory categoryOf(AttributeType type);
// Absent fits every category.
bool fitsCategory(ValueCategory category, const Value& value);

}  // namespace platform::objectstore::detail
