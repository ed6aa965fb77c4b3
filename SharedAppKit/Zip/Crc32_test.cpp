/*
 * Holds the zlib checksum and the table-driven one to fixed vectors, to each other on random data,
 * and to the values in a fixture manifest. Both must also give the same result when a buffer is
 * fed in pieces.
 */
#include "SharedAppKit/Zip/Crc32.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "SharedAppKit/Zip/testing/ZipTesting.h"

namespace sharedappkit {
namespace {

using testing::bytesOf;

TEST(Crc32, KnownVectorsAndChaining) {
  struct Case {
    const char* text;
    std::uint32_t expected;
  };
  for (const Case& c : {Case{"", 0}, Case{"123456789", 0xCBF43926}, Case{"abc", 0x352441C2}}) {
    EXPECT_EQ(crc32(bytesOf(c.text)), c.expected) << c.text;
    EXPECT_EQ(crc32Bytewise(bytesOf(c.text)), c.expected) << c.text;
  }
  // The inner result seeds the outer call, so "ab" followed by "c" must equal "abc" in one go.
  EXPECT_EQ(crc32(bytesOf("c"), crc32(bytesOf("ab"))), 0x352441C2u);
  EXPECT_EQ(crc32Bytewise(bytesOf("c"), crc32Bytewise(bytesOf("ab"))), 0x352441C2u);
  // An empty piece leaves a running checksum as it is.
  EXPECT_EQ(crc32(Bytes{}, 0xDEADBEEF), 0xDEADBEEFu);
  EXPECT_EQ(crc32Bytewise(Bytes{}, 0xDEADBEEF), 0xDEADBEEFu);
}

TEST(Crc32, TableEntries) {
  // Holds at compile time, since the table is `constexpr`.
  static_assert(crcTable[0] == 0);
  EXPECT_EQ(crcTable[1], 0x77073096u);
  EXPECT_EQ(crcTable[255], 0x2D02EF8Du);
}

TEST(Crc32, TableAndZlibAgreeOnRandomBuffersAndSplits) {
  // The fixed seed gives the same buffers on each run, so a failing round can be replayed.
  std::mt19937 rng(7);
  for (int round = 0; round < 1000; ++round) {
    Bytes data(rng() % 3000);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    const auto seed = static_cast<std::uint32_t>(rng());
    ASSERT_EQ(crc32(data, seed), crc32Bytewise(data, seed)) << round;
    // `%` by zero is undefined, so an empty buffer splits at 0.
    const size_t split = data.empty() ? 0 : rng() % data.size();
    std::span<const std::uint8_t> all(data);
    EXPECT_EQ(crc32(all.subspan(split), crc32(all.first(split))), crc32(data));
  }
}

TEST(Crc32, MatchesPythonOnFilesAroundTheChunkSize) {
  nlohmann::json manifest;
  std::ifstream(testing::fixtures() / "manifest.json") >> manifest;
  // Guards the loop below, which would pass without checking anything if the list were empty.
  ASSERT_EQ(manifest["crc"].size(), 6u);
  for (const auto& [size, expected] : manifest["crc"].items()) {
    const Bytes data = testing::readFile(testing::fixtures() / "crc" / (size + ".bin"));
    ASSERT_EQ(std::to_string(data.size()), size);
    EXPECT_EQ(crc32(data), expected.get<std::uint32_t>()) << size;
    EXPECT_EQ(crc32Bytewise(data), expected.get<std::uint32_t>()) << size;
  }
}

}  // namespace
}  // namespace sharedappkit
