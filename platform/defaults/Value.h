#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform::defaults {

class Value;

// A point in time as seconds since 1970-01-01 UTC, kept as the double it was
// given so that it round-trips bit for bit.
struct Date {
  double secondsSince1970 = 0;
  bool operator==(const Date&) const = default;
};

using Data = std::vector<uint8_t>;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;

// One property-list value: Boolean, integer, double, text, date, data, array
// or dictionary with text keys. Integer and double are different kinds, and a
// Boolean is not a number.
class Value {
 public:
  enum class Kind { boolean, integer, real, text, date, data, array, dictionary };
  using Storage = std::variant<bool, int64_t, double, std::string, Date, Data, Array, Dictionary>;

  Value() : storage_(false) {}
  Value(bool value) : storage_(value) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) Value(T value) : storage_(static_cast<int64_t>(value)) {}
  Value(double value) : storage_(value) {}
  Value(std::string value) : storage_(std::move(value)) {}
  Value(const char* value) : storage_(std::string(value)) {}
  Value(Date value) : storage_(value) {}
  Value(Data value) : storage_(std::move(value)) {}
  Value(Array value) : storage_(std::move(value)) {}
  Value(Dictionary value) : storage_(std::move(value)) {}

  Kind kind() const { return static_cast<Kind>(storage_.index()); }
  const Storage& storage() const { return storage_; }

  template <typename T>
  const T* getIf() const {
    return std::get_if<T>(&storage_);
  }

  // Typed reads. Each gives absent for a value of another kind, except for
  // the exact number conversions: an integer reads as a double when the
  // double holds it exactly, and a double with an integral value inside the
  // int64 range reads as an integer.
  std::optional<bool> asBool() const;
  std::optional<int64_t> asInteger() const;
  std::optional<double> asDouble() const;
  std::optional<std::string> asString() const;
  std::optional<Date> asDate() const;
  std::optional<Data> asData() const;
  std::optional<Array> asArray() const;
  std::optional<Dictionary> asDictionary() const;

  // How deeply arrays and dictionaries nest (a scalar is 0).
  size_t depth() const;

  // A readable one-line form for tools and test messages.
  std::string description() const;

  bool operator==(const Value& other) const { return storage_ == other.storage_; }

 private:
  Storage storage_;
};

}  // namespace platform::defaults
