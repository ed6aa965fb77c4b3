/*
 * Tests the cipher against a published vector, against itself and against the openssl tool, and
 * then the hexadecimal helpers. The round trips alone would pass if both directions shared a
 * mistake, so the vector and the tool give an outside reference. The fixtures are themselves built
 * with bytesFromHex, which makes the other tests depend on it.
 */
#include "platform/crypto/AesCbc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files/testing/Command.h"

namespace platform::crypto {
namespace {

// Throws on malformed text, so a mistyped constant stops the test instead of yielding empty bytes.
std::vector<uint8_t> hexBytes(std::string_view hex) { return bytesFromHex(hex).value(); }

std::vector<uint8_t> textBytes(std::string_view text) { return {text.begin(), text.end()}; }

const std::vector<uint8_t> kKey =
    hexBytes("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const std::vector<uint8_t> kIv = hexBytes("000102030405060708090a0b0c0d0e0f");

// NIST SP 800-38A, F.2.5 (CBC-AES256.Encrypt): the first two blocks. With
// PKCS#7 a whole padding block follows them.
TEST(AesCbc, MatchesThePublishedVectorAndPadsAWholeBlock) {
  const auto plain = hexBytes("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  const auto expected =
      hexBytes("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d");
  auto cipher = aes256CbcEncrypt(plain, kKey, kIv);
  ASSERT_TRUE(cipher);
  // 32 bytes of text plus a full padding block. The vector has no padding, so just the first 32
  // bytes are compared with it.
  ASSERT_EQ(cipher->size(), 48u);
  EXPECT_EQ(std::vector<uint8_t>(cipher->begin(), cipher->begin() + 32), expected);
  EXPECT_EQ(aes256CbcDecrypt(*cipher, kKey, kIv), plain);
}

TEST(AesCbc, RoundTripsEveryLengthAroundTheBlockSize) {
  for (size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 1000u}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> plain(length);
    for (size_t i = 0; i < length; ++i) plain[i] = static_cast<uint8_t>(i * 7 + 3);
    auto cipher = aes256CbcEncrypt(plain, kKey, kIv);
    ASSERT_TRUE(cipher);
    // Padding adds at least one byte: 15 gives 16, while 16 and 17 both give 32.
    EXPECT_EQ(cipher->size(), (length / 16 + 1) * 16);
    EXPECT_EQ(aes256CbcDecrypt(*cipher, kKey, kIv), plain);
  }
}

TEST(AesCbc, RejectsWhatCannotBeDecipheredWhole) {
  // 18 bytes of text, hence two blocks, the second ending in 14 padding bytes.
  const auto cipher = aes256CbcEncrypt(textBytes("a vocabulary line\n"), kKey, kIv).value();
  auto wrongKey = kKey;
  // One flipped bit keeps the length valid, so only the padding check can refuse this key. The
  // inputs are fixed, so the outcome is the same on each run.
  wrongKey[5] ^= 0x40;
  auto truncated = cipher;
  // The first block deciphers correctly but ends in the letter 'n', value 110, which is too large
  // for a padding count.
  truncated.resize(16);
  auto tampered = cipher;
  // Changing any bit of the last cipher block garbles that whole block when deciphered, its
  // padding included.
  tampered.back() ^= 0x01;
  struct Case {
    const char* name;
    std::vector<uint8_t> cipher, key, iv;
  };
  const Case cases[] = {
      {"wrong key", cipher, wrongKey, kIv},
      {"short key", cipher, std::vector<uint8_t>(kKey.begin(), kKey.begin() + 16), kIv},
      {"short iv", cipher, kKey, std::vector<uint8_t>(kIv.begin(), kIv.begin() + 8)},
      {"truncated to one block", truncated, kKey, kIv},
      {"not whole blocks", std::vector<uint8_t>(cipher.begin(), cipher.end() - 1), kKey, kIv},
      {"empty", {}, kKey, kIv},
      {"last byte changed", tampered, kKey, kIv},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(aes256CbcDecrypt(c.cipher, c.key, c.iv));
  }
  // The altered key still has 32 bytes, so it is the 15-byte IV that is refused.
  EXPECT_FALSE(aes256CbcEncrypt(textBytes("x"), wrongKey, std::vector<uint8_t>(15)));
}

// The openssl command line is the tool the resources could be made with.
TEST(AesCbc, ReadsFilesTheOpensslToolEnciphers) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const auto folder =
      std::filesystem::temp_directory_path() / ("aescbc-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto plainPath = folder / "plain.txt";
  const auto cipherPath = folder / "cipher.bin";
  const std::string plain = "|<EOS>_|\n|the_|\n|\xc3\xa9|\n";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // tool reads it.
  std::ofstream(plainPath, std::ios::binary) << plain;
  // The same key and IV as kKey and kIv, as the text the command line takes.
  const std::string keyHex = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
  const std::string ivHex = "000102030405060708090a0b0c0d0e0f";
  auto result =
      files::testing::runCommand("openssl enc -aes-256-cbc -nosalt -K " + keyHex + " -iv " + ivHex +
                                 " -in " + plainPath.string() + " -out " + cipherPath.string());
  ASSERT_EQ(result.status, 0);

  EXPECT_EQ(aes256CbcDecryptFile(cipherPath, kKey, kIv), textBytes(plain));
  std::ifstream file(cipherPath, std::ios::binary);
  std::vector<uint8_t> fromTool((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  // With key and IV given and no salt header the output is deterministic, so both must agree byte
  // for byte, padding included.
  EXPECT_EQ(aes256CbcEncrypt(textBytes(plain), kKey, kIv), fromTool);
  EXPECT_FALSE(aes256CbcDecryptFile(folder / "missing.bin", kKey, kIv));
  std::filesystem::remove_all(folder);
}

TEST(AesCbc, ReadsHexadecimalKeys) {
  struct Case {
    std::string_view text;
    std::optional<std::vector<uint8_t>> bytes;
  };
  // "0xabc" fails for its odd count. "0x 1" has an even count after the prefix, so there the space
  // itself must be refused.
  const Case cases[] = {
      {"0x00ff10", std::vector<uint8_t>{0x00, 0xff, 0x10}},
      {"0XAbCd", std::vector<uint8_t>{0xab, 0xcd}},
      {"abcd", std::vector<uint8_t>{0xab, 0xcd}},
      {"", std::vector<uint8_t>{}},
      {"0x", std::vector<uint8_t>{}},
      {"0xabc", std::nullopt},
      {"0xzz", std::nullopt},
      {"0x 1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(bytesFromHex(c.text), c.bytes);
  }
  // The bytes 0x00 and 0x0f would lose digits if leading zeros were dropped.
  const std::vector<uint8_t> bytes = {0x00, 0x0f, 0xf0, 0xab, 0xff};
  EXPECT_EQ(hexFromBytes(bytes), "000ff0abff");
  EXPECT_EQ(bytesFromHex(hexFromBytes(bytes)), bytes);
  EXPECT_EQ(hexFromBytes({}), "");
}

}  // namespace
}  // namespace platform::crypto
