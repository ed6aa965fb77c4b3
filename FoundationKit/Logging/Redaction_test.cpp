/*
 * Checks masking by name, by value and by the escaped forms of a value, and how replacing rules
 * differs from adding to them. The rules are shared by the process, so the fixture sets the
 * default names and no values before each case and again after it. Without that, one case's
 * secrets would mask text in the next.
 */
#include "FoundationKit/Logging/Redaction.h"

#include <gtest/gtest.h>

#include "FoundationKit/Configuration/Configuration.h"

namespace foundationkit {
namespace {

class RedactionTest : public ::testing::Test {
 protected:
  // The configuration registers its secrets as it becomes current: it is
  // made current first, so that each case sets the rules alone.
  RedactionTest() {
    Configuration::current();
    Redaction::setSecretNames(Redaction::defaultSecretNames());
    Redaction::setSecretValues({});
  }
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
  // The empty string is ignored. "0123" also matches the start of the longer value, at [3, 7)
  // inside [3, 19); the two spans merge, so a single mask appears.
  Redaction::setSecretValues({"0123456789abcdef", "", "0123"});
  EXPECT_EQ(Redaction::redact("iv 0123456789abcdef salt 0123 in a0123b"),
            "iv REDACTED salt REDACTED in aREDACTEDb");

  // Replaces the whole list, so "key" is no longer a secret name and its value stays.
  Redaction::setSecretNames({"session"});
  EXPECT_EQ(Redaction::secretNames(), std::vector<std::string>{"session"});
  EXPECT_EQ(Redaction::redact("?session=x&key=y"), "?session=REDACTED&key=y");
}

TEST_F(RedactionTest, MasksAValueAlsoWhereJsonOrAUrlWroteItEscaped) {
  // The URLs below keep different characters: the first leaves '/' as it is, the second '+', '/'
  // and '=', the third none of them, so each needs its own stored form. "v" is not a secret name,
  // so only the value search can mask here.
  Redaction::setSecretValues({"a+b/c=\"d\\e f"});
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"raw a+b/c=\"d\\e f!", "raw REDACTED!"},
      {R"({"v":"a+b/c=\"d\\e f"})", R"({"v":"REDACTED"})"},
      {"https://h/x?v=a%2Bb/c%3D%22d%5Ce%20f&n=1", "https://h/x?v=REDACTED&n=1"},
      {"https://h/a+b/c=%22d%5Ce%20f/n", "https://h/REDACTED/n"},
      {"https://h/a%2Bb%2Fc%3D%22d%5Ce%20f", "https://h/REDACTED"},
      // Another text of the same length stays.
      {"https://h/a%2Bb%2Fc%3D%22d%5Ce%20g", "https://h/a%2Bb%2Fc%3D%22d%5Ce%20g"},
  };
  for (const Case& c : cases) EXPECT_EQ(Redaction::redact(c.text), c.expected) << c.text;
}

TEST_F(RedactionTest, AddingKeepsWhatIsInForce) {
  Redaction::setSecretValues({"first-secret"});
  Redaction::addSecretValues({"second-secret", ""});
  // The default "apikey" does match inside this name, but it follows a letter and is passed over,
  // so only the added name masks "x". The masked "key=y" shows that the defaults still hold.
  Redaction::addSecretNames({"speechAsrApiKey"});
  EXPECT_EQ(Redaction::redact("first-secret second-secret ?speechAsrApiKey=x&key=y"),
            "REDACTED REDACTED ?speechAsrApiKey=REDACTED&key=REDACTED");
}

}  // namespace
}  // namespace foundationkit
