/*
 * Tests the codec against fixed vectors and against two outside implementations, Python's base64
 * module and the base64 command, so an error shared by our encoder and decoder would still show.
 * The comparisons run shell commands and need both tools installed.
 */
#include "FoundationKit/Utilities/Base64.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/files/testing/Command.h"

namespace foundationkit {
namespace {

// Converts each char to its unsigned value, so "\xff" becomes 255 even where char is signed.
std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, KnownVectorsBothWays) {
  // RFC 4648, section 10.
  const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"},
                                                       {"\xff\xfe", "//4="}};
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64Encode(bytesOf(plain)), encoded);
    EXPECT_EQ(base64Decode(encoded), bytesOf(plain)) << encoded;
  }
}

TEST(Base64, StrictDecodingRefusesEverythingElse) {
  // The texts fail for different reasons: "Zg=" has a bad length, "Z===" has an "=" where a second
  // character must be, "Zh==" has set bits after its only byte, and "Zm-v" uses a character
  // outside the alphabet.
  for (const char* bad : {"Zg=", "Zg", "Zm9v\n", " Zm9v",
                          "Zm9v====", "Z===", "Zh==", "Zm9=", "Zg==Zg==", "Zm-v", "Zm_v"}) {
    EXPECT_FALSE(base64Decode(bad).has_value()) << bad;
  }
}

// Python's strict decoding (b64decode with validate=True) on the same texts:
// the bytes it gives, or nothing where it raises.
TEST(Base64, DecodingAgreesWithPythonsStrictDecoder) {
  const char* texts[] = {"",           "Zm9vYmFy", "Zm9vYg==",     "Zm9vYmE=", "Zm9v YmFy",
                         "Zm9v\nYmFy", " Zm9v",    "Zm9vYg",       "Zm9vYg=",  "Zm9v!mFy",
                         "Zm9v-_Fy",   "=Zm9v",    "Zm9vYg==Zg==", "////",     "++++"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // Single quotes carry spaces, newlines and "!" to Python unchanged; a text added here must not
    // contain a single quote itself. The result is printed as hex so that decoded bytes of any
    // value survive as plain output.
    const auto python = platform::files::testing::runCommand(
        "python3 -c \"import base64, sys; "
        "sys.stdout.write(base64.b64decode(sys.argv[1], validate=True).hex())\" '" +
        std::string(text) + "' 2>/dev/null");
    const auto ours = base64Decode(text);
    ASSERT_EQ(ours.has_value(), python.status == 0) << python.output;
    if (!ours) continue;
    std::string hex;
    for (uint8_t b : *ours) {
      char two[3];
      snprintf(two, sizeof two, "%02x", b);
      hex += two;
    }
    EXPECT_EQ(hex, python.output);
  }
}

TEST(Base64, RandomBytesMatchTheBase64Tool) {
  // The fixed seed gives the same eight inputs, of 0 to 199 bytes, on every run.
  std::mt19937 random(65);
  for (int round = 0; round < 8; ++round) {
    std::vector<uint8_t> bytes(random() % 200);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    const auto encoded = base64Encode(bytes);
    std::string octal;
    for (auto b : bytes) {
      char two[8];
      // A shell argument cannot hold a zero byte, so printf gets octal escapes. Three digits each
      // keep the next byte from being read as part of the escape.
      snprintf(two, sizeof two, "\\%03o", b);
      octal += two;
    }
    // -w0 turns off line wrapping, which base64Encode does not do either.
    EXPECT_EQ(platform::files::testing::commandOutput("printf '" + octal + "' | base64 -w0"),
              encoded);
    EXPECT_EQ(base64Decode(encoded), bytes);
  }
}

}  // namespace
}  // namespace foundationkit
