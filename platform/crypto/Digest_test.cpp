/*
 * Hashes "abc" with each algorithm and compares the result with a fixed hex string. The same loop
 * checks digestLength and that both digest overloads agree.
 */
#include "platform/crypto/Digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace platform::crypto {
namespace {

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char buffer[3];
  for (uint8_t b : bytes) {
    // The zero padding keeps two digits per byte: 0x01 gives "01", not "1", so the text lines up
    // with the expected strings.
    std::snprintf(buffer, sizeof buffer, "%02x", b);
    out += buffer;
  }
  return out;
}

// The published test vectors for "abc" (RFC 1321, FIPS 180-4 examples).
TEST(Digest, MatchesPublishedVectors) {
  struct Case {
    DigestAlgorithm algorithm;
    size_t length;
    std::string abc;
  };
  const Case cases[] = {
      {DigestAlgorithm::md5, 16, "900150983cd24fb0d6963f7d28e17f72"},
      {DigestAlgorithm::sha1, 20, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {DigestAlgorithm::sha256, 32,
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {DigestAlgorithm::sha512, 64,
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c2"
       "3a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.abc);
    EXPECT_EQ(digestLength(c.algorithm), c.length);
    auto text = digest(c.algorithm, std::string_view("abc"));
    // Stops the test here on an absent digest, because the next line dereferences it.
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(hex(*text), c.abc);
    const uint8_t bytes[] = {'a', 'b', 'c'};
    // Compares optionals, so an absent result from the span overload fails too.
    EXPECT_EQ(digest(c.algorithm, std::span<const uint8_t>(bytes)), text);
  }
}

}  // namespace
}  // namespace platform::crypto
