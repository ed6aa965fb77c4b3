/*
 * Decides which values an attribute type accepts and which constants a predicate may compare with
 * it. valueForAttribute converts a value to its stored form, while categoryOf and fitsCategory
 * work together on the coarser question of comparability. The two are separate rules: an integer
 * attribute can be compared with 2.5 but cannot hold it.
 */
#include "platform/objectstore/detail/Coercion.h"

#include <cmath>
#include <limits>

namespace platform::objectstore::detail {
namespace {

// Out-of-range numbers are refused, not clamped: 40000 for a 16-bit attribute exceeds 32767 and
// gives nullopt. Accepted input comes back as the integer kind, so 3.0 becomes 3 and true becomes
// 1.
std::optional<Value> integerIn(const Value& value, int64_t low, int64_t high) {
  std::optional<int64_t> integer;
  switch (value.kind()) {
    case Value::Kind::boolean:
    case Value::Kind::integer:
    case Value::Kind::real:
      integer = value.asInteger();
      break;
    default:
      break;
  }
  if (!integer || *integer < low || *integer > high) return std::nullopt;
  return Value(*integer);
}

}  // namespace

// The result has two kinds of absence: nullopt means the value does not fit, while an optional
// holding a null Value means a valid nil. Callers must not merge them.
std::optional<Value> valueForAttribute(AttributeType type, const Value& value) {
  if (value.isNull()) return value;
  switch (type) {
    case AttributeType::integer16AttributeType:
      return integerIn(value, std::numeric_limits<int16_t>::min(),
                       std::numeric_limits<int16_t>::max());
    case AttributeType::integer32AttributeType:
      return integerIn(value, std::numeric_limits<int32_t>::min(),
                       std::numeric_limits<int32_t>::max());
    case AttributeType::integer64AttributeType:
      return integerIn(value, std::numeric_limits<int64_t>::min(),
                       std::numeric_limits<int64_t>::max());
    case AttributeType::doubleAttributeType:
      // asDouble gives nothing for a Boolean, so without this line true would be refused instead
      // of becoming 1.0.
      if (value.kind() == Value::Kind::boolean) return Value(*value.asBool() ? 1.0 : 0.0);
      if (auto d = value.asDouble()) return Value(*d);
      return std::nullopt;
    case AttributeType::booleanAttributeType:
      // Both kinds have an asBool reading, which makes the dereference valid; 7 becomes true. A
      // double is refused, even 1.0.
      if (value.kind() == Value::Kind::boolean || value.kind() == Value::Kind::integer)
        return Value(*value.asBool());
      return std::nullopt;
    case AttributeType::stringAttributeType:
      if (value.kind() == Value::Kind::text) return value;
      return std::nullopt;
    case AttributeType::dateAttributeType:
      if (value.kind() == Value::Kind::date) return value;
      return std::nullopt;
    case AttributeType::binaryDataAttributeType:
      if (value.kind() == Value::Kind::data) return value;
      return std::nullopt;
  }
  return std::nullopt;
}

ValueCategory categoryOf(AttributeType type) {
  switch (type) {
    case AttributeType::stringAttributeType:
      return ValueCategory::text;
    case AttributeType::dateAttributeType:
      return ValueCategory::date;
    case AttributeType::binaryDataAttributeType:
      return ValueCategory::data;
    default:
      return ValueCategory::number;
  }
}

// Dates form their own category although compareValues ranks them with numbers, so a date
// attribute cannot be compared with a plain number in a predicate.
bool fitsCategory(ValueCategory category, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
      return true;
    case Value::Kind::boolean:
    case Value::Kind::integer:
    case Value::Kind::real:
      return category == ValueCategory::number;
    case Value::Kind::date:
      return category == ValueCategory::date;
    case Value::Kind::text:
      return category == ValueCategory::text;
    case Value::Kind::data:
      return category == ValueCategory::data;
  }
  return false;
}

}  // namespace platform::objectstore::detail
