/*
 * Tests the app identity table, the shared constants, the service keys and the speech socket
 * settings. Apps are built from bundles made in memory, while the start-up and socket tests set up
 * a scoped configuration and an environment before reading. The key getters read once per process,
 * so a value fetched by one test stays for the tests after it, and StartUpLogHoldsNoKey has to be
 * the first to call them. That test also follows the keys from the configuration through start-up
 * into a real log file.
 */
#include "SharedAppKit/Environment/Global.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "FoundationKit/Logging/FileLogger.h"
#include "FoundationKit/Logging/Log.h"
#include "FoundationKit/Logging/Redaction.h"
#include "SharedAppKit/Environment/Environment.h"
#include "SharedAppKit/Environment/Logging.h"
#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "platform/files/testing/TemporaryHome.h"

namespace sharedappkit {
namespace {

using foundationkit::Configuration;
using foundationkit::TranslationApp;
using platform::files::Bundle;

Bundle bundleWith(const nlohmann::json& info) { return Bundle({"/nonexistent"}, info); }

TEST(GlobalApp, BundleIdentifiersOfThisProductAndEverythingElse) {
  struct Case {
    nlohmann::json info;
    Global::App::Case expected;
  };
  // Near misses stand next to the two accepted identifiers: one capital letter, one trailing
  // space, a number instead of text and no entry at all fall to familyApp, so the match is exact
  // and a wrong type does not throw.
  const std::vector<Case> cases = {
      {{{"CFBundleIdentifier", "com.quorvex.stilora.ios"}}, Global::App::stilora},
      {{{"CFBundleIdentifier", "com.quorvex.stilora.ios.keyboard"}}, Global::App::stilora},
      {{{"CFBundleIdentifier", "com.quorvex.Stilora.ios"}}, Global::App::familyApp},
      {{{"CFBundleIdentifier", "com.quorvex.stilora.ios.keyboard "}}, Global::App::familyApp},
      {{{"CFBundleIdentifier", "org.example.other"}}, Global::App::familyApp},
      {{{"CFBundleIdentifier", 7}}, Global::App::familyApp},
      {nlohmann::json::object(), Global::App::familyApp},
  };
  for (const Case& c : cases) EXPECT_EQ(Global::App(bundleWith(c.info)), c.expected) << c.info;
}

TEST(GlobalApp, PerCaseValues) {
  const Global::App stilora = Global::App::stilora;
  EXPECT_EQ(stilora.localAppGroupIdentifier(), "group.com.quorvex.stilora.ios");
  EXPECT_EQ(stilora.sharedAppGroupIdentifier(), "group.com.quorvex.stilora.ios");
  EXPECT_EQ(stilora.sharedKeychainAccessGroup(), std::nullopt);
  EXPECT_EQ(stilora.filePrefix(), "stilora_");
  EXPECT_EQ(stilora.translationApp(), TranslationApp::stilora);

  const Global::App other = Global::App::familyApp;
  EXPECT_NE(other, stilora);
  EXPECT_NE(other.translationApp(), TranslationApp::stilora);
  // The family case answers with the group that Global publishes, and that group has to differ
  // from this product's, or the two would share one container.
  EXPECT_EQ(other.sharedAppGroupIdentifier(), Global::sharedAppGroupIdentifier());
  EXPECT_NE(other.sharedAppGroupIdentifier(), stilora.sharedAppGroupIdentifier());
}

TEST(Global, ShippedConstantsAndSettablePolicyVersion) {
  EXPECT_EQ(Global::currentPrivacyPolicyVersion(), 9);
  // The version is process-wide state, so it goes 9, 10 and back to 9; leaving 10 behind would
  // break a repeated run of the first check in the same process.
  Global::setCurrentPrivacyPolicyVersion(10);
  EXPECT_EQ(Global::currentPrivacyPolicyVersion(), 10);
  Global::setCurrentPrivacyPolicyVersion(9);
  EXPECT_TRUE(Global::termsOfServiceURL().ends_with("/terms-of-service"));
  EXPECT_TRUE(Global::writeReviewURL().ends_with("action=write-review"));
  EXPECT_FALSE(Global::sharedAppGroupIdentifier().empty());
}

TEST(GlobalServiceKeys, ReadFromTheConfigurationAndEmptyWhenMissingOrNotText) {
  struct Case {
    nlohmann::json global;
    Global::ServiceKeys expected;
  };
  // Each bad entry becomes an empty string on its own: with only the id set, the result is only-id
  // and two empty strings. The 5 is not text, and the four bytes of bad plus 0xC3 are not valid
  // UTF-8, since 0xC3 opens a two-byte sequence that has no second byte here.
  const std::vector<Case> cases = {
      {{{"speechAsrApiId", "dummy-asr-id"},
        {"speechAsrApiKey", "dummy-asr-key"},
        {"quorvexTTSChecksumSalt", "dummy-salt"}},
       {"dummy-asr-id", "dummy-asr-key", "dummy-salt"}},
      {{{"speechAsrApiId", "only-id"}}, {"only-id", "", ""}},
      {{{"speechAsrApiId", 5}, {"speechAsrApiKey", std::string("bad\xc3", 4)}}, {"", "", ""}},
      {nlohmann::json::object(), {"", "", ""}},
  };
  for (const Case& c : cases) {
    const Configuration configuration(nlohmann::json{{"global", c.global}});
    EXPECT_EQ(Global::ServiceKeys::read(configuration), c.expected) << c.global;
  }
}

// An unreadable file gives an empty string, so a caller has to find something it expects before it
// can rely on something being absent.
std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Start-up with dummy keys: nothing it prints and nothing the file logger
// writes carries them, even a line that names them.
TEST(GlobalServiceKeys, StartUpLogHoldsNoKey) {
  platform::files::testing::TemporaryHome home;
  foundationkit::testing::ScopedConfiguration configuration(
      home.path() / "config", {{"global",
                                {{"speechAsrApiId", "DUMMY-ID-4f1c"},
                                 {"speechAsrApiKey", "DUMMY-KEY-9e2d"},
                                 {"quorvexTTSChecksumSalt", "DUMMY-SALT-77"}}}});
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Environment::setApp(Global::App::stilora);
  Environment::initCurrentEnvironment(foundationkit::testing::testDeviceInfo());
  setupConsoleAndFileLogging();
  const std::vector<std::string> keys = {Global::speechAsrApiId(), Global::speechAsrApiKey(),
                                         Global::quorvexTTSChecksumSalt()};
  const std::string printed =
      ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  // Cleared before the first ASSERT, which returns from the test early and would leave this
  // environment in place for later tests.
  Environment::set(nullptr);
  Environment::setApp(std::nullopt);
  // Read once per process, and nothing else in this test read them before.
  EXPECT_EQ(keys, (std::vector<std::string>{"DUMMY-ID-4f1c", "DUMMY-KEY-9e2d", "DUMMY-SALT-77"}));
  auto logger = std::dynamic_pointer_cast<foundationkit::FileLogger>(
      foundationkit::Log::loggers()[foundationkit::Log::Level::info].back());
  ASSERT_TRUE(logger);
  // Puts every value, not only the key's own, after the name speechAsrApiKey and once more bare,
  // so masking by name alone would not be enough.
  for (const std::string& key : keys)
    logger->log("speechAsrApiKey=" + key + " salt " + key, "start",
                foundationkit::Log::Level::info);
  const std::string written = contents(logger->fileUrl());
  // Shows that the lines did reach the file; without it the searches below would also succeed on
  // an empty one.
  EXPECT_NE(written.find("REDACTED"), std::string::npos);
  for (const char* key : {"DUMMY-ID-4f1c", "DUMMY-KEY-9e2d", "DUMMY-SALT-77"}) {
    EXPECT_EQ(printed.find(key), std::string::npos) << key;
    EXPECT_EQ(written.find(key), std::string::npos) << key;
  }
}

}  // namespace
}  // namespace sharedappkit

namespace sharedappkit {
namespace {

TEST(GlobalAsrConfiguration, SocketOfTheCurrentEnvironment) {
  platform::files::testing::TemporaryHome home;
  foundationkit::testing::ScopedConfiguration configuration(
      home.path() / "config",
      {{"global", {{"speechAsrApiId", "asr-id-77"}, {"speechAsrApiKey", "asr-key-88"}}}});
  sharedappkit::testing::ScopedTestEnvironment environment;
  const speechkit::SpeechSocketConfiguration asr = Global::asrConfiguration();
  const foundationkit::DeviceInfo& device = environment.environment().deviceInfo();
  EXPECT_EQ(asr.port(), 443);
  EXPECT_EQ(asr.uri(), "/NmspServlet/");
  EXPECT_EQ(asr.userAgent(), device.userAgent());
  EXPECT_FALSE(asr.userAgent().empty());
  EXPECT_EQ(asr.appName(), device.app.bundleIndentifier);
  // Compared with the getters and not with asr-id-77: if StartUpLogHoldsNoKey ran earlier in this
  // process, the getters still hold its DUMMY values.
  EXPECT_EQ(asr.appID(), Global::speechAsrApiId());
  EXPECT_EQ(asr.appKey(), Global::speechAsrApiKey());
  EXPECT_EQ(asr.userID(), "1234");
  EXPECT_FALSE(asr.defaultHost());
  EXPECT_TRUE(asr.useSSL());
}

}  // namespace
}  // namespace sharedappkit
