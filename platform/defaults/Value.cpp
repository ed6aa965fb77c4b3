/*
 * Reads a value out as a requested kind, measures its nesting and renders it as text. The typed
 * reads copy the stored alternative when it matches, and integers and doubles also convert into
 * each other when the result is exact. Depth and description recurse through arrays and
 * dictionaries, with strings and numbers formatted by the helpers at the top.
 */
#include "platform/defaults/Value.h"

#include <cmath>
#include <cstdio>

namespace platform::defaults {
namespace {

// 2^63 as a double: the first value past the int64 range.
constexpr double kTwoTo63 = 9223372036854775808.0;

template <typename T>
std::optional<T> copyIf(const Value::Storage& storage) {
  if (const T* value = std::get_if<T>(&storage)) return *value;
  return std::nullopt;
}

// Works on unsigned bytes so that those from 0x80 up, as in UTF-8 text, pass through unchanged
// instead of looking like negative control characters. A newline becomes \x0a.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  // Seventeen significant digits are enough to tell any two doubles apart. Text with a point, an
  // exponent, "nan" or "inf" stays as it is; 4.0 prints as "4" and gains ".0".
  std::string text = buffer;
  // Keep doubles recognisable as doubles next to integers.
  if (text.find_first_of(".eni") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::optional<bool> Value::asBool() const { return copyIf<bool>(storage_); }

std::optional<int64_t> Value::asInteger() const {
  if (const int64_t* integer = std::get_if<int64_t>(&storage_)) return *integer;
  if (const double* real = std::get_if<double>(&storage_)) {
    // The lower bound is included because -2^63 fits an int64, while 2^63 does not. The range is
    // tested before the cast, which would be undefined outside it; NaN fails the comparisons.
    if (*real >= -kTwoTo63 && *real < kTwoTo63 && std::trunc(*real) == *real)
      return static_cast<int64_t>(*real);
  }
  return std::nullopt;
}

std::optional<double> Value::asDouble() const {
  if (const double* real = std::get_if<double>(&storage_)) return *real;
  if (const int64_t* integer = std::get_if<int64_t>(&storage_)) {
    double converted = static_cast<double>(*integer);
    // Large integers may round: 2^53 + 1 becomes 2^53, fails the comparison and gives absent. The
    // largest int64 rounds up to 2^63, so it must be turned away before the cast back.
    if (converted < kTwoTo63 && static_cast<int64_t>(converted) == *integer) return converted;
  }
  return std::nullopt;
}

std::optional<std::string> Value::asString() const { return copyIf<std::string>(storage_); }
std::optional<Date> Value::asDate() const { return copyIf<Date>(storage_); }
std::optional<Data> Value::asData() const { return copyIf<Data>(storage_); }
std::optional<Array> Value::asArray() const { return copyIf<Array>(storage_); }
std::optional<Dictionary> Value::asDictionary() const { return copyIf<Dictionary>(storage_); }

// Scalars have depth 0 and an empty container 1, so [[1]] has depth 2.
size_t Value::depth() const {
  size_t deepest = 0;
  if (const Array* array = getIf<Array>()) {
    for (const Value& element : *array) deepest = std::max(deepest, element.depth());
    return deepest + 1;
  }
  if (const Dictionary* dictionary = getIf<Dictionary>()) {
    for (const auto& [key, element] : *dictionary) deepest = std::max(deepest, element.depth());
    return deepest + 1;
  }
  return 0;
}

std::string Value::description() const {
  // Each case dereferences getIf for its own type, which relies on kind() agreeing with the stored
  // alternative.
  switch (kind()) {
    case Kind::boolean:
      return *getIf<bool>() ? "true" : "false";
    case Kind::integer:
      return std::to_string(*getIf<int64_t>());
    case Kind::real:
      return number(*getIf<double>());
    case Kind::text:
      return quoted(*getIf<std::string>());
    case Kind::date:
      return "date(" + number(getIf<Date>()->secondsSince1970) + ")";
    case Kind::data: {
      std::string out = "<";
      char buffer[4];
      for (uint8_t byte : *getIf<Data>()) {
        std::snprintf(buffer, sizeof buffer, "%02x", byte);
        out += buffer;
      }
      return out + ">";
    }
    case Kind::array: {
      std::string out = "[";
      const Array& array = *getIf<Array>();
      for (size_t i = 0; i < array.size(); ++i) out += (i ? ", " : "") + array[i].description();
      return out + "]";
    }
    case Kind::dictionary: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, element] : *getIf<Dictionary>()) {
        out += (first ? "" : ", ") + quoted(key) + ": " + element.description();
        first = false;
      }
      return out + "}";
    }
  }
  return {};
}

}  // namespace platform::defaults
