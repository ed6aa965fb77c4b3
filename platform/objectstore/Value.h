#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::objectstore {

// A point in time as seconds since 1970-01-01 UTC.
struct Date {
  double secondsSince1970 = 0;
  friend auto operator<=>(const Date&, const Date&) = default;
};

using Bytes = std::vector<uint8_t>;

// One attribute value: absent, Boolean, integer, double, text, date or bytes.
// A NaN double is absent, as SQLite stores it.
class Value {
 public:
  enum class Kind { null, boolean, integer, real, text, date, data };
  using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, Date, Bytes>;

  Value() = default;
  Value(std::nullopt_t) {}
  // Out of line: GCC 12 reports false "may be used uninitialized" warnings
  // when it inlines copies of this variant.
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();
  Value(bool value) : storage_(value) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) Value(T value) : storage_(static_cast<int64_t>(value)) {}
  Value(double value);
  Value(std::string value) : storage_(std::move(value)) {}
  Value(std::string_view value) : storage_(std::string(value)) {}
  Value(const char* value) : storage_(std::string(value)) {}
  Value(Date value) : storage_(value) {}
  Value(Bytes value) : storage_(std::move(value)) {}
  template <typename T>
  Value(const std::optional<T>& value) {
    if (value) *this = Value(*value);
  }

  Kind kind() const { return static_cast<Kind>(storage_.index()); }
  bool isNull() const { return kind() == Kind::null; }
  const Storage& storage() const { return storage_; }

  // Typed reads: absent for another kind, except that an integer reads as a
  // double and an integral double inside the int64 range as an integer.
  std::optional<bool> asBool() const;
  std::optional<int64_t> asInteger() const;
  std::optional<double> asDouble() const;
  std::optional<std::string> asString() const;
  std::optional<Date> asDate() const;
  std::optional<Bytes> asData() const;

  const std::string* text() const { return std::get_if<std::string>(&storage_); }

  // A short readable form for messages and predicate formats.
  std::string debugDescription() const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  Storage storage_;
};

// The order the store sorts by: absent first, then numbers (Booleans, integers,
// doubles and dates compared by value), then text by bytes, then bytes.
int compareValues(const Value& a, const Value& b);

// Exact comparison of an integer with a double (no rounding of either).
int compareIntegerWithDouble(int64_t i, double d);

}  // namespace platform::objectstore
