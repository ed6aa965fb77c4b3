#include "FoundationKit/Logging/Redaction.h"

#include <gtest/gtest.h>

namespace foundationkit {
namespace {

class RedactionTest : public ::testing::Test {
 protected:
  ~RedactionTest() override {
    Redaction::setSecretNames(Redaction::defaultSecretNames());
    Redaction::setSecretValues({});
  }
};

TEST_F(RedactionTest, MasksSecretQueryItemsAndHeaders) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"GET https://h/x?key=abc&q=1", "GET https://h/x?key=REDACTED&q=1"},
      {"https://h/x?q=1&api_key=abc#frag", "https://h/x?q=1&api_key=REDACTED#frag"},
      {"https://h/x?APIKEY=abc", "https://h/x?APIKEY=REDACTED"},
      {"https://h/x?token=a%2Fb&key=", "https://h/x?token=REDACTED&key="},
      {"X-API-Key: s3cr3t", "X-API-Key: REDACTED"},
      {"x-api-key:s3cr3t\nAccept: */*", "x-api-key:REDACTED\nAccept: */*"},
      {R"({"X-API-Key": "s3cr3t", "Accept": "json"})",
       R"({"X-API-Key": "REDACTED", "Accept": "json"})"},
      // Names that only contain a secret name stay.
      {"monkey=1&access_token=2&keys=3&key_id=4", "monkey=1&access_token=2&keys=3&key_id=4"},
      {"no secrets here", "no secrets here"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Redaction::redact(c.text), c.expected) << c.text;
}

TEST_F(RedactionTest, MasksConfiguredValuesAnywhereAndFollowsTheNameSetting) {
  Redaction::setSecretValues({"0123456789abcdef", "", "0123"});
  EXPECT_EQ(Redaction::redact("iv 0123456789abcdef salt 0123 in a0123b"),
            "iv REDACTED salt REDACTED in aREDACTEDb");

  Redaction::setSecretNames({"session"});
  EXPECT_EQ(Redaction::secretNames(), std::vector<std::string>{"session"});
  EXPECT_EQ(Redaction::redact("?session=x&key=y"), "?session=REDACTED&key=y");
}

TEST_F(RedactionTest, AddingKeepsWhatIsInForce) {
  Redaction::setSecretValues({"first-secret"});
  Redaction::addSecretValues({"second-secret", ""});
  Redaction::addSecretNames({"speechAsrApiKey"});
  EXPECT_EQ(Redaction::redact("first-secret second-secret ?speechAsrApiKey=x&key=y"),
            "REDACTED REDACTED ?speechAsrApiKey=REDACTED&key=REDACTED");
}

}  // namespace
}  // namespace foundationkit
