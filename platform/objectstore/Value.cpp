/*
 * Implements a variant-backed value: typed reads, a readable text form and the store's sort order.
 * A typed read gives absent when the stored kind has no answer, so callers test the optional
 * instead of catching an exception. compareValues maps both sides to a rank first, and equal ranks
 * go on to a numeric or a bytewise comparison. Two values that compare as 0 can still differ under
 * operator==, which also looks at the stored kind: true and 1 are such a pair.
 */
#include "platform/objectstore/Value.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform::objectstore {
namespace {

// 2^63 as a double; every double at or above it is beyond int64.
constexpr double kTwo63 = 9223372036854775808.0;

// The enumerators stand in sort order, because compareValues casts them to int and compares the
// numbers.
enum class Rank { null, number, text, data };

Rank rankOf(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
      return Rank::null;
    case Value::Kind::boolean:
    case Value::Kind::integer:
    case Value::Kind::real:
    case Value::Kind::date:
      return Rank::number;
    case Value::Kind::text:
      return Rank::text;
    case Value::Kind::data:
      return Rank::data;
  }
  return Rank::null;
}

template <typename T>
int threeWay(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The shared prefix decides first and the length breaks a tie: "ab" against "abc" has two equal
// bytes, then 2 < 3 gives -1. An empty side skips memcmp, since its data pointer may be null.
int compareBytes(const void* a, size_t aSize, const void* b, size_t bSize) {
  const size_t common = std::min(aSize, bSize);
  const int byBytes = common == 0 ? 0 : std::memcmp(a, b, common);
  if (byBytes != 0) return byBytes < 0 ? -1 : 1;
  return threeWay(aSize, bSize);
}

// Two integers are compared as integers and a mixed pair exactly, so no int64 is rounded to a
// double on the way. Booleans count as 0 or 1, and dates as their seconds.
int compareNumbers(const Value& a, const Value& b) {
  auto integerOf = [](const Value& v) -> std::optional<int64_t> {
    if (const auto* b = std::get_if<bool>(&v.storage())) return *b ? 1 : 0;
    if (const auto* i = std::get_if<int64_t>(&v.storage())) return *i;
    return std::nullopt;
  };
  // Valid only for a double or a date, as std::get throws for another kind; the calls below reach
  // it only after integerOf gave nothing.
  auto doubleOf = [](const Value& v) -> double {
    if (const auto* d = std::get_if<double>(&v.storage())) return *d;
    return std::get<Date>(v.storage()).secondsSince1970;
  };
  const auto ai = integerOf(a);
  const auto bi = integerOf(b);
  if (ai && bi) return threeWay(*ai, *bi);
  if (ai) return compareIntegerWithDouble(*ai, doubleOf(b));
  // The arguments are swapped, hence the sign change: 2.5 against 2 calls the helper with (2,
  // 2.5), gets -1 and returns 1.
  if (bi) return -compareIntegerWithDouble(*bi, doubleOf(a));
  return threeWay(doubleOf(a), doubleOf(b));
}

}  // namespace

Value::Value(const Value& other) = default;
Value::Value(Value&& other) noexcept = default;
Value& Value::operator=(const Value& other) = default;
Value& Value::operator=(Value&& other) noexcept = default;
Value::~Value() = default;

Value::Value(double value) {
  // Skipping the assignment leaves the variant at its first alternative, which is the null kind.
  if (!std::isnan(value)) storage_ = value;
}

std::optional<bool> Value::asBool() const {
  if (const auto* b = std::get_if<bool>(&storage_)) return *b;
  if (const auto* i = std::get_if<int64_t>(&storage_)) return *i != 0;
  return std::nullopt;
}

std::optional<int64_t> Value::asInteger() const {
  if (const auto* i = std::get_if<int64_t>(&storage_)) return *i;
  if (const auto* b = std::get_if<bool>(&storage_)) return *b ? 1 : 0;
  if (const auto* d = std::get_if<double>(&storage_)) {
    // The upper bound is strict because 2^63 itself does not fit int64, while -2^63 does. The
    // range test must precede the cast, which is undefined outside it; 2.5 fails the trunc test
    // and reads as absent.
    if (*d >= -kTwo63 && *d < kTwo63 && std::trunc(*d) == *d) return static_cast<int64_t>(*d);
  }
  return std::nullopt;
}

std::optional<double> Value::asDouble() const {
  if (const auto* d = std::get_if<double>(&storage_)) return *d;
  // Integers beyond 2^53 may be rounded here. A Boolean has no double reading, so callers that
  // want one convert it themselves.
  if (const auto* i = std::get_if<int64_t>(&storage_)) return static_cast<double>(*i);
  return std::nullopt;
}

std::optional<std::string> Value::asString() const {
  if (const auto* s = std::get_if<std::string>(&storage_)) return *s;
  return std::nullopt;
}

std::optional<Date> Value::asDate() const {
  if (const auto* d = std::get_if<Date>(&storage_)) return *d;
  return std::nullopt;
}

std::optional<Bytes> Value::asData() const {
  if (const auto* d = std::get_if<Bytes>(&storage_)) return *d;
  return std::nullopt;
}

std::string Value::debugDescription() const {
  switch (kind()) {
    case Kind::null:
      return "nil";
    case Kind::boolean:
      return std::get<bool>(storage_) ? "YES" : "NO";
    case Kind::integer:
      return std::to_string(std::get<int64_t>(storage_));
    case Kind::real: {
      char buffer[32];
      // Seventeen significant digits are enough to read the same double back, at the price of
      // forms such as 0.10000000000000001 for 0.1.
      std::snprintf(buffer, sizeof buffer, "%.17g", std::get<double>(storage_));
      return buffer;
    }
    case Kind::text: {
      std::string out = "\"";
      for (char c : std::get<std::string>(storage_)) {
        if (c == '"' || c == '\\') out += '\\';
        // A zero byte is spelled out so that the result can pass through C string functions
        // without being cut short.
        if (c == '\0') {
          out += "\\0";
          continue;
        }
        out += c;
      }
      return out + "\"";
    }
    case Kind::date: {
      char buffer[48];
      std::snprintf(buffer, sizeof buffer, "Date(%.17g)",
                    std::get<Date>(storage_).secondsSince1970);
      return buffer;
    }
    case Kind::data:
      return "<" + std::to_string(std::get<Bytes>(storage_).size()) + " bytes>";
  }
  return {};
}

// Compares whole parts as integers, then lets the fraction decide. With i = 9007199254740993 and d
// = 9007199254740992.0 the result is 1, although converting i to double would make them equal.
// With i = -2 and d = -2.5 the whole parts match and the fraction -0.5 gives 1.
int compareIntegerWithDouble(int64_t i, double d) {
  if (d >= kTwo63) return -1;
  if (d < -kTwo63) return 1;
  // Now d lies in [-2^63, 2^63): its integral part converts exactly.
  const double whole = std::trunc(d);
  const auto wholeAsInt = static_cast<int64_t>(whole);
  if (i != wholeAsInt) return i < wholeAsInt ? -1 : 1;
  const double fraction = d - whole;
  if (fraction > 0) return -1;
  if (fraction < 0) return 1;
  return 0;
}

int compareValues(const Value& a, const Value& b) {
  const Rank ra = rankOf(a);
  const Rank rb = rankOf(b);
  if (ra != rb) return threeWay(static_cast<int>(ra), static_cast<int>(rb));
  switch (ra) {
    case Rank::null:
      return 0;
    case Rank::number:
      return compareNumbers(a, b);
    case Rank::text: {
      const auto& x = std::get<std::string>(a.storage());
      const auto& y = std::get<std::string>(b.storage());
      return compareBytes(x.data(), x.size(), y.data(), y.size());
    }
    case Rank::data: {
      const auto& x = std::get<Bytes>(a.storage());
      const auto& y = std::get<Bytes>(b.storage());
      return compareBytes(x.data(), x.size(), y.data(), y.size());
    }
  }
  return 0;
}

}  // namespace platform::objectstore
