/*
 * Reads, splits and compares JSON values. Comparison walks two values side by side through a list
 * of pending pairs; numbers go to helpers that avoid rounding an integer to a double, and other
 * scalars use the library's own equality.
 */
#include "FoundationKit/Utilities/Dictionary.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace foundationkit {
namespace {

using nlohmann::json;

// 2^63 and 2^64, exact as doubles.
constexpr double twoTo63 = 9223372036854775808.0;
constexpr double twoTo64 = 18446744073709551616.0;

// The range test has to come before the cast, since converting a double that does not fit is
// undefined. -2^63 fits int64_t but 2^63 does not, so only the upper bound is excluded. NaN fails
// the first test because it differs from itself, and infinities fail the range test.
bool equalsInteger(double d, int64_t i) {
  if (std::trunc(d) != d || d < -twoTo63 || d >= twoTo63) return false;
  return static_cast<int64_t>(d) == i;
}

// Negative zero passes d < 0 and equals 0.
bool equalsUnsigned(double d, uint64_t u) {
  if (std::trunc(d) != d || d < 0 || d >= twoTo64) return false;
  return static_cast<uint64_t>(d) == u;
}

bool numbersEqual(const json& a, const json& b) {
  using V = json::value_t;
  const V ta = a.type();
  const V tb = b.type();
  if (ta == V::number_float && tb == V::number_float) {
    return a.get<double>() == b.get<double>();
  }
  if (ta == V::number_float || tb == V::number_float) {
    const json& f = ta == V::number_float ? a : b;
    const json& other = ta == V::number_float ? b : a;
    const double d = f.get<double>();
    if (other.type() == V::number_unsigned) return equalsUnsigned(d, other.get<uint64_t>());
    return equalsInteger(d, other.get<int64_t>());
  }
  if (ta == V::number_unsigned && tb == V::number_unsigned) {
    return a.get<uint64_t>() == b.get<uint64_t>();
  }
  if (ta == V::number_integer && tb == V::number_integer) {
    return a.get<int64_t>() == b.get<int64_t>();
  }
  // One side is signed and the other unsigned by now. Without the sign test, -1 would convert to
  // 2^64 - 1 and equal it.
  const json& s = ta == V::number_integer ? a : b;
  const json& u = ta == V::number_integer ? b : a;
  const int64_t i = s.get<int64_t>();
  return i >= 0 && static_cast<uint64_t>(i) == u.get<uint64_t>();
}

}  // namespace

std::optional<std::string> nonEmptyStringForKey(const json& dictionary, std::string_view key) {
  if (!dictionary.is_object()) return std::nullopt;
  auto it = dictionary.find(key);
  if (it == dictionary.end() || !it->is_string()) return std::nullopt;
  const auto& text = it->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  return text;
}

std::vector<json> chunk(const json& dictionary, std::ptrdiff_t size) {
  if (!dictionary.is_object()) return {dictionary};
  std::vector<json> out;
  // Passing the underlying map selects the template from Collections.h; passing the JSON value
  // itself would call this function again without end.
  for (auto& part : chunk(dictionary.get_ref<const json::object_t&>(), size)) {
    out.emplace_back(std::move(part));
  }
  return out;
}

bool dictionaryEquals(const json& a, const json& b) {
  // An explicit work list rather than recursion: a value built in code can
  // nest deeper than the stack allows.
  std::vector<std::pair<const json*, const json*>> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    // Numbers come before the type test because 1 and 1.0 have different types but must compare
    // equal.
    if (x->is_number() && y->is_number()) {
      if (!numbersEqual(*x, *y)) return false;
      continue;
    }
    if (x->type() != y->type()) return false;
    if (x->is_object()) {
      // Keys are unique, so equal sizes plus finding each key of x in y prove the same key set.
      if (x->size() != y->size()) return false;
      for (auto it = x->begin(); it != x->end(); ++it) {
        auto other = y->find(it.key());
        if (other == y->end()) return false;
        // Pointers into the two inputs avoid copying subtrees.
        pending.emplace_back(&it.value(), &*other);
      }
    } else if (x->is_array()) {
      if (x->size() != y->size()) return false;
      for (size_t i = 0; i < x->size(); ++i) pending.emplace_back(&(*x)[i], &(*y)[i]);
    } else if (*x != *y) {
      return false;
    }
  }
  return true;
}

}  // namespace foundationkit
