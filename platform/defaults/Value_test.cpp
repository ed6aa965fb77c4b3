/*
 * Checks the number conversions of Value and the limits of its byte form. Tables of named cases
 * cover the conversions and the blobs that must be refused, and a last test encodes and decodes at
 * the nesting limit and one level past it.
 */
#include "platform/defaults/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/defaults/ValueCoding.h"

namespace platform::defaults {
namespace {

TEST(Value, NumberConversionsAreExactOnly) {
  // 2^63 is exact as a double but one more than the largest int64, while -2^63 is the smallest
  // int64. The range is therefore open at the top and closed at the bottom.
  constexpr double kTwoTo63 = 9223372036854775808.0;
  struct Case {
    const char* name;
    Value value;
    std::optional<int64_t> integer;
    std::optional<double> real;
    std::optional<bool> boolean;
  };
  // 2^53 + 1 falls between two neighbouring doubles, and int64 max would round up to 2^63, so
  // neither integer reads as a double.
  const std::vector<Case> cases = {
      {"integer", Value(7), 7, 7.0, std::nullopt},
      {"integral double", Value(7.0), 7, 7.0, std::nullopt},
      {"fractional double", Value(7.5), std::nullopt, 7.5, std::nullopt},
      {"negative zero", Value(-0.0), 0, -0.0, std::nullopt},
      {"double at 2^63 is out of range", Value(kTwoTo63), std::nullopt, kTwoTo63, std::nullopt},
      {"double at -2^63 is in range", Value(-kTwoTo63), std::numeric_limits<int64_t>::min(),
       -kTwoTo63, std::nullopt},
      {"NaN", Value(std::nan("")), std::nullopt, std::nan(""), std::nullopt},
      {"infinity", Value(HUGE_VAL), std::nullopt, HUGE_VAL, std::nullopt},
      {"integer a double cannot hold", Value(int64_t{(1LL << 53) + 1}), (1LL << 53) + 1,
       std::nullopt, std::nullopt},
      {"int64 max", Value(std::numeric_limits<int64_t>::max()), std::numeric_limits<int64_t>::max(),
       std::nullopt, std::nullopt},
      {"Boolean is no number", Value(true), std::nullopt, std::nullopt, true},
      {"text is no number", Value("1"), std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.asInteger(), c.integer);
    // NaN is unequal to itself, so comparing the optionals would fail; the lines after the loop
    // test it with `isnan`.
    if (c.real && std::isnan(*c.real)) continue;
    EXPECT_EQ(c.value.asDouble(), c.real);
    EXPECT_EQ(c.value.asBool(), c.boolean);
  }
  auto nan = Value(std::nan("")).asDouble();
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(ValueCoding, RefusesWhatItWouldNotWrite) {
  auto bytes = [](std::string s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  struct Case {
    const char* name;
    std::vector<uint8_t> blob;
  };
  // Each blob breaks one rule: "i1234567" has seven payload bytes instead of eight, and the 0x7f
  // after nine 0xff bytes carries more than the one bit that still fits. Some literals are split
  // because a hex escape would otherwise swallow a following letter such as 'a'.
  const std::vector<Case> cases = {
      {"empty", {}},
      {"unknown tag", bytes("?")},
      {"short integer", bytes("i1234567")},
      {"trailing byte", bytes("TT")},
      {"text longer than blob", bytes("s\x05"
                                      "abc")},
      {"overlong length", {'s', 0x80, 0x00}},
      {"length past 64 bits", {'s', 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}},
      {"array count past the blob", {'a', 0x05, 'T'}},
      {"duplicate keys", bytes(std::string("m\x02\x01kT\x01kF"))},
      {"keys out of order", bytes(std::string("m\x02\x01zT\x01"
                                              "aF"))},
  };
  for (const Case& c : cases) EXPECT_FALSE(decode(c.blob)) << c.name;
}

TEST(ValueCoding, NestingLimit) {
  // An empty array already counts as one level, so the loop starts at 1 and adds `depth - 1`
  // wrappers.
  auto nested = [](size_t depth) {
    Value value = Array{};
    for (size_t i = 1; i < depth; ++i) value = Array{value};
    return value;
  };
  auto deepest = encode(nested(kMaxDepth));
  ASSERT_TRUE(deepest);
  std::vector<uint8_t> blob(deepest->begin(), deepest->end());
  EXPECT_EQ(decode(blob), nested(kMaxDepth));
  EXPECT_FALSE(encode(nested(kMaxDepth + 1)));
  // A hand-made blob one level deeper is refused as well.
  blob.insert(blob.begin(), {'a', 0x01});
  EXPECT_FALSE(decode(blob));
}

}  // namespace
}  // namespace platform::defaults
