#include "FoundationKit/Utilities/Base64.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/files/testing/Command.h"

namespace foundationkit {
namespace {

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
  for (const char* bad : {"Zg=", "Zg", "Zm9v\n", " Zm9v",
                          "Zm9v====", "Z===", "Zh==", "Zm9=", "Zg==Zg==", "Zm-v", "Zm_v"}) {
    EXPECT_FALSE(base64Decode(bad).has_value()) << bad;
  }
}

TEST(Base64, RandomBytesMatchTheBase64Tool) {
  std::mt19937 random(65);
  for (int round = 0; round < 8; ++round) {
    std::vector<uint8_t> bytes(random() % 200);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    const auto encoded = base64Encode(bytes);
    std::string octal;
    for (auto b : bytes) {
      char two[8];
      snprintf(two, sizeof two, "\\%03o", b);
      octal += two;
    }
    EXPECT_EQ(platform::files::testing::commandOutput("printf '" + octal + "' | base64 -w0"),
              encoded);
    EXPECT_EQ(base64Decode(encoded), bytes);
  }
}

}  // namespace
}  // namespace foundationkit
