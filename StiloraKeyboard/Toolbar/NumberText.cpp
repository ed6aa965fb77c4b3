/*
 * Formats a number by taking the shortest scientific form from to_chars, splitting it into sign,
 * digits and exponent, and laying those out again.
 */
#include "StiloraKeyboard/Toolbar/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace stilora {

namespace {

// Lays out the shortest round-trip digits: fixed notation for decimal
// exponents from -4 to 15, scientific with a signed two-digit exponent
// otherwise.
template <typename T>
std::string format(T value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string scientific(buffer, result.ptr);
  const size_t e = scientific.find('e');
  std::string mantissa = scientific.substr(0, e);
  // The parse starts just after the 'e', and atoi accepts the sign there, so "-05" gives -5.
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  std::string sign;
  if (!mantissa.empty() && mantissa.front() == '-') {
    sign = "-";
    mantissa.erase(0, 1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  if (exponent < -4 || exponent >= 16) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    const int magnitude = std::abs(exponent);
    out += exponent < 0 ? "e-" : "e+";
    if (magnitude < 10) out += "0";
    return out + std::to_string(magnitude);
  }
  // An exponent of -2 puts one zero after the point: digits "25" become "0.025".
  if (exponent < 0)
    return sign + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  const size_t whole = static_cast<size_t>(exponent) + 1;
  // Digits "15" with exponent 3 need four whole places, so two zeros are added: "1500.0".
  if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0') + ".0";
  return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

}  // namespace

// The type must reach to_chars unchanged: 0.1f gives "0.1", but widened to double it would give
// "0.10000000149011612".
std::string shortestNumberText(double value) { return format(value); }
std::string shortestNumberText(float value) { return format(value); }

}  // namespace stilora
