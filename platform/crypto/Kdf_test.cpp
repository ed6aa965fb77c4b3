/*
 * Checks key derivation and HMAC by having a python3 process compute the same values, then
 * comparing hex text. Random bytes and the constant-time comparison are tested directly, by their
 * sizes, inequality and a small table of pairs.
 */
#include "platform/crypto/Kdf.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/crypto/AesCbc.h"
#include "platform/files/testing/Command.h"

namespace platform::crypto {
namespace {

std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Python's hashlib and hmac judge the results, not OpenSSL itself.
std::string python(const std::string& expression) {
  // The expression lands inside single quotes on the command line, so callers write Python strings
  // with double quotes and must not pass a single quote.
  return files::testing::commandOutput("python3 -c 'import hashlib, hmac; print(" + expression +
                                       ")'");
}

TEST(KdfTest, Pbkdf2MatchesAnIndependentImplementation) {
  struct Case {
    const char* password;
    const char* saltHex;
    uint32_t iterations;
    size_t length;
  };
  // The lengths cover part of a 64-byte SHA-512 block (32 and 17) and exactly one block (64). The
  // non-ASCII password checks that its bytes here match Python's UTF-8 encoding.
  for (const Case& c : {Case{"pw", "000102030405060708090a0b0c0d0e0f", 1000, 32},
                        Case{"", "ff", 1, 64}, Case{"pässwörd", "00", 2, 17}}) {
    auto key = pbkdf2HmacSha512(c.password, *bytesFromHex(c.saltHex), c.iterations, c.length);
    ASSERT_TRUE(key);
    EXPECT_EQ(hexFromBytes(*key),
              python("hashlib.pbkdf2_hmac(\"sha512\", \"" + std::string(c.password) +
                     "\".encode(), bytes.fromhex(\"" + c.saltHex + "\"), " +
                     std::to_string(c.iterations) + ", " + std::to_string(c.length) + ").hex()"))
        << c.password;
  }
  // Zero iterations and zero length are both refused before OpenSSL is called.
  EXPECT_FALSE(pbkdf2HmacSha512("pw", bytes("salt"), 0, 32));
  EXPECT_FALSE(pbkdf2HmacSha512("pw", bytes("salt"), 1, 0));
}

TEST(KdfTest, HmacMatchesAnIndependentImplementation) {
  for (const char* message : {"debugmenu|1800000000.5", "", "x"}) {
    const auto mac = hmacSha256(bytes("key bytes"), std::string_view(message));
    EXPECT_EQ(mac.size(), 32u);
    EXPECT_EQ(hexFromBytes(mac), python("hmac.new(b\"key bytes\", \"" + std::string(message) +
                                        "\".encode(), hashlib.sha256).hexdigest()"));
  }
  // The default span has a null pointer and size zero, so this covers the substitute key address
  // in hmacSha256.
  EXPECT_EQ(hexFromBytes(hmacSha256({}, std::string_view("m"))),
            python("hmac.new(b\"\", b\"m\", hashlib.sha256).hexdigest()"));
}

TEST(KdfTest, RandomBytesAndConstantTimeCompare) {
  auto a = randomBytes(16);
  auto b = randomBytes(16);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 16u);
  // Two independent 16-byte draws coincide with probability 2^-128, so a match means the generator
  // repeats itself.
  EXPECT_NE(*a, *b);
  EXPECT_EQ(randomBytes(0)->size(), 0u);
  struct Case {
    const char *x, *y;
    bool equal;
  };
  // Covers a difference in the last byte, a proper prefix, and empty text on both sides or just
  // one.
  for (const Case& c : {Case{"abc", "abc", true}, Case{"abc", "abd", false},
                        Case{"abc", "ab", false}, Case{"", "", true}, Case{"", "a", false}})
    EXPECT_EQ(constantTimeEqual(std::string_view(c.x), std::string_view(c.y)), c.equal)
        << c.x << " " << c.y;
}

}  // namespace
}  // namespace platform::crypto
