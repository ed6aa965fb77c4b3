/*
 * Checks how application and device facts become user-agent text, request headers, base URLs and
 * the test-run query item. The fixture supplies a temporary home and a configuration; a test then
 * writes bundle folders into that home and builds identity objects from them. Locale, main bundle
 * and configuration are overridden by scoped objects, so a value has to be read while its override
 * is still alive. The tracking manager is process-wide state with no such scope, and the test that
 * sets it resets it by hand.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "FoundationKit/Identity/ApplicationInfo.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "FoundationKit/Identity/TestRun.h"
#include "FoundationKit/Identity/Tracking.h"
#include "platform/files/testing/ScopedEnvironment.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/text/testing/FixedLocaleEnvironment.h"

namespace foundationkit {
namespace {

namespace fs = std::filesystem;
using platform::files::Bundle;
using platform::files::testing::ScopedEnvironment;
using platform::files::testing::TemporaryHome;
using platform::text::Locale;
using platform::text::testing::FixedLocaleEnvironment;

// Gives no vendor identifier, so the 36-character identifier checked below has to come from the
// defaults store instead.
struct FakeDevice : Device {
  std::optional<Uuid> identifierForVendor() const override { return std::nullopt; }
  std::string modelName() const override { return "iPhone14,2"; }
  std::string operatingSystemName() const override { return "iOS 17.4"; }
  std::string name() const override { return "Anna's phone"; }
};

// Hands out the identifier whatever `status` says. In the denied and restricted cases a missing
// header therefore proves that `DeviceInfo` checks the status itself.
struct AuthorisedTracking : TrackingManager {
  TrackingAuthorizationStatus status = TrackingAuthorizationStatus::authorized;
  TrackingAuthorizationStatus trackingAuthorizationStatus() const override { return status; }
  std::optional<std::string> advertisingIdentifier() const override {
    return "6D92078A-8246-4BA4-AE5B-76104861E7DC";
  }
};

const nlohmann::json kConfiguration = {
    {"api",
     {{"secureHost", "api.stilora.test"},
      {"chinaHost", "api.stilora-china.test"},
      {"fallbackHost", "api.stilora.test"},
      {"stagingHost", "staging.stilora.test"},
      {"accountsStagingHost", "accounts-staging.stilora.test"},
      {"medicalHost", "medical.stilora.test"},
      {"marketingHost", "marketing.test"}}},
    {"identity",
     {{"fallbackBundleIdentifier", "com.quorvex.fallback"},
      {"keyboardBundleIdentifiers",
       {"com.quorvex.stilora.ios.keyboard", "com.quorvex.other.keyboard",
        "com.quorvex.third.keyboard"}}}}};

class IdentityTest : public ::testing::Test {
 protected:
  // Must be declared before `configuration`, whose initialiser calls `home.path()`. Destruction
  // runs the other way, so the configuration goes while the home still exists.
  TemporaryHome home;
  testing::ScopedConfiguration configuration{home.path(), kConfiguration};

  // Each call gets its own folder ("bundle-1", "bundle-2"), so one test can hold several bundles
  // at once. The output stream is a temporary that closes at the end of its statement, which puts
  // the text on disk before `atPath` reads the folder.
  Bundle bundleWith(const std::string& info) {
    const fs::path folder = home.path() / ("bundle-" + std::to_string(++bundles_));
    fs::create_directories(folder);
    std::ofstream(folder / "Info.json") << info;
    return *Bundle::atPath(folder);
  }

 private:
  int bundles_ = 0;
};

TEST_F(IdentityTest, ApplicationInfoFromTheInformationList) {
  struct Case {
    std::string info;
    ApplicationInfo expected;
  };
  // Each entry falls back on its own: a bundle with only an identifier keeps it and reads "10.x"
  // for version and build, while a missing identifier comes from `fallbackBundleIdentifier` in the
  // configuration.
  const Case cases[] = {
      {R"({"CFBundleIdentifier": "com.quorvex.stilora.ios.keyboard",
           "CFBundleShortVersionString": "2.3", "CFBundleVersion": "412"})",
       {"com.quorvex.stilora.ios.keyboard", "2.3", "412"}},
      {R"({"CFBundleIdentifier": "com.quorvex.stilora.ios"})",
       {"com.quorvex.stilora.ios", "10.x", "10.x"}},
      // Entries that are not texts count as absent.
      {R"({"CFBundleIdentifier": 42, "CFBundleVersion": 412})",
       {"com.quorvex.fallback", "10.x", "10.x"}},
      {"{}", {"com.quorvex.fallback", "10.x", "10.x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    EXPECT_EQ(ApplicationInfo(bundleWith(c.info)), c.expected);
  }
  // Without version and build the User-Agent reads "<id> 10.x rv:10.x (".
  FixedLocaleEnvironment locale(Locale::fromIdentifier("en_US"), "Europe/Berlin");
  const DeviceInfo device("ID", std::nullopt, "m", "n", "os", ApplicationInfo(bundleWith("{}")));
  EXPECT_TRUE(device.userAgent().starts_with("com.quorvex.fallback 10.x rv:10.x ("));
}

TEST_F(IdentityTest, UserAgentAndHeaders) {
  FixedLocaleEnvironment locale(Locale::fromIdentifier("de_DE"), "Europe/Berlin");
  const ApplicationInfo app("com.quorvex.stilora.ios.keyboard", "2.3", "412");
  const DeviceInfo device(app, UserDefaults::standard(), std::make_shared<FakeDevice>());

  EXPECT_EQ(device.userAgent(),
            "com.quorvex.stilora.ios.keyboard 2.3 rv:412 (iPhone14,2; iOS 17.4; de_DE)");
  EXPECT_EQ(device.gzipUserAgent(),
            "com.quorvex.stilora.ios.keyboard 2.3 rv:412 (iPhone14,2; iOS 17.4; de_DE; gzip)");
  {  // Built anew on each read.
    // Overrides the outer locale for this block only. The device was built under de_DE, so a text
    // stored at construction would fail the check.
    FixedLocaleEnvironment other(Locale::fromIdentifier("es_ES"), "Europe/Madrid");
    EXPECT_TRUE(device.userAgent().ends_with("; es_ES)"));
  }

  const auto headers = device.httpHeaders();
  // The four are GUDID, x-correlation-id, User-Agent and Device-Name; IDFA would be the fifth.
  EXPECT_EQ(headers.size(), 4u);
  EXPECT_EQ(headers.at("GUDID"), device.identifier);
  EXPECT_EQ(headers.at("x-correlation-id"), headers.at("GUDID"));
  EXPECT_EQ(headers.at("User-Agent"), device.userAgent());
  EXPECT_EQ(headers.at("Device-Name"), "Anna's phone");
  EXPECT_FALSE(headers.contains("IDFA"));
  EXPECT_FALSE(DeviceInfo::iCloudEnabled());

  // The identifier persists in the store it was given.
  const DeviceInfo again(app, UserDefaults::standard(), std::make_shared<FakeDevice>());
  EXPECT_EQ(again.identifier, device.identifier);
  // The length of a UUID text: 32 hexadecimal digits and four hyphens.
  EXPECT_EQ(device.identifier.size(), 36u);
}

TEST_F(IdentityTest, AdvertisingIdentifierOnlyWhenTrackingIsAuthorised) {
  FixedLocaleEnvironment locale(Locale::fromIdentifier("en_US"), "Europe/Berlin");
  const ApplicationInfo app("com.quorvex.stilora.ios.keyboard", "2.3", "412");
  struct Case {
    std::optional<TrackingAuthorizationStatus> status;  // absent: the platform's own
    size_t headers;
  };
  const Case cases[] = {
      {std::nullopt, 4},
      {TrackingAuthorizationStatus::notDetermined, 4},
      {TrackingAuthorizationStatus::restricted, 4},
      {TrackingAuthorizationStatus::denied, 4},
      {TrackingAuthorizationStatus::authorized, 5},
  };
  for (const Case& c : cases) {
    // Without a status nothing is installed, so `current()` supplies the platform's manager, which
    // reports "not determined" and leaves four headers.
    if (c.status) {
      auto tracking = std::make_shared<AuthorisedTracking>();
      // Set before installing, because `setCurrent` keeps a pointer to const and the device below
      // must already see this status.
      tracking->status = *c.status;
      TrackingManager::setCurrent(tracking);
    }
    const DeviceInfo device(app, UserDefaults::standard(), std::make_shared<FakeDevice>());
    const auto headers = device.httpHeaders();
    EXPECT_EQ(headers.size(), c.headers);
    if (c.headers == 5) {
      EXPECT_EQ(headers.at("IDFA"), "6D92078A-8246-4BA4-AE5B-76104861E7DC");
      EXPECT_EQ(device.idfa, headers.at("IDFA"));
    }
    // Resets the process-wide manager so that no later case or test inherits an authorised one. A
    // failed EXPECT does not leave the loop, so this still runs after one.
    TrackingManager::setCurrent(nullptr);
  }
}

TEST_F(IdentityTest, TestRunQueryItem) {
  struct Case {
    bool mode;
    const char* url;
    // How often the item is appended to the same components; the case with 2 shows that a second
    // call adds a second item.
    int times;
    const char* expected;
  };
  const Case cases[] = {
      {false, "https://api.test/v3", 1, "https://api.test/v3"},
      {false, "https://api.test/v3?key=k", 1, "https://api.test/v3?key=k"},
      {true, "https://api.test/v3", 1, "https://api.test/v3?test_run=3"},
      {true, "https://api.test/v3?key=k", 1, "https://api.test/v3?key=k&test_run=3"},
      {true, "https://api.test/v3", 2, "https://api.test/v3?test_run=3&test_run=3"},
  };
  EXPECT_FALSE(ApplicationInfo::isTestServerMode());  // unset reads false
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    ApplicationInfo::setTestServerMode(c.mode);
    EXPECT_EQ(ApplicationInfo::isTestServerMode(), c.mode);
    auto components = platform::net::UrlComponents::parse(c.url);
    for (int i = 0; i < c.times; ++i) appendTestRunIfRequired(*components);
    EXPECT_EQ(components->string(), c.expected);
  }
  // Another process's write shows at the next read.
  UserDefaults::standard()->set("isTestServerMode", DefaultsValue(false));
  // The last case left the mode true, and the write above went straight to the store, past
  // `setTestServerMode`. A value remembered in memory would still read true here.
  EXPECT_FALSE(ApplicationInfo::isTestServerMode());
}

TEST_F(IdentityTest, IsKeyboardComparesTheMainBundle) {
  struct Case {
    std::optional<std::string> identifier;
    bool keyboard;
  };
  const Case cases[] = {
      {"com.quorvex.stilora.ios.keyboard", true},
      {"com.quorvex.other.keyboard", true},
      {"com.quorvex.third.keyboard", true},
      {"com.quorvex.stilora.ios", false},
      {std::nullopt, false},
  };
  // The device's own application identifier "x" is not in the keyboard list, so a true result
  // below can only come from the main bundle.
  const DeviceInfo device("ID", std::nullopt, "m", "n", "os", ApplicationInfo("x", "1", "1"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier.value_or("none"));
    // Empty braces make a JSON null, not an empty object, so the case without an identifier writes
    // the text "null" as its information list.
    const nlohmann::json info =
        c.identifier ? nlohmann::json{{"CFBundleIdentifier", *c.identifier}} : nlohmann::json{};
    const Bundle bundle = bundleWith(info.dump());
    // Names the main bundle for this pass of the loop; the next pass starts after it has been
    // undone.
    ScopedEnvironment main("STILORA_BUNDLE", bundle.bundlePath().string());
    EXPECT_EQ(device.isKeyboard(), c.keyboard);
  }
}

TEST_F(IdentityTest, BaseUrlsAreHttpsAndChinaChangesOnlyTheSecureHost) {
  // A Shanghai time zone with a German locale: the zone alone must not select the China host.
  FixedLocaleEnvironment germany(Locale::fromIdentifier("de_DE"), "Asia/Shanghai");
  const std::optional<std::string> secure = ApplicationInfo::secureBaseUrl();
  EXPECT_EQ(secure, "https://api.stilora.test");
  EXPECT_EQ(ApplicationInfo::fallbackBaseUrl(), "https://api.stilora.test");
  EXPECT_EQ(ApplicationInfo::stagingBaseUrl(), "https://staging.stilora.test");
  EXPECT_EQ(ApplicationInfo::accountsStagingBaseUrl(), "https://accounts-staging.stilora.test");
  EXPECT_EQ(ApplicationInfo::medicalBaseUrl(), "https://medical.stilora.test");
  EXPECT_EQ(ApplicationInfo::marketingApiUrl(), "https://marketing.test");
  {
    // Locale and zone both point to China here, the one combination in this test that switches the
    // secure host. The fallback host stays as it was.
    FixedLocaleEnvironment china(Locale::fromIdentifier("zh_CN"), "Asia/Shanghai");
    EXPECT_EQ(ApplicationInfo::secureBaseUrl(), "https://api.stilora-china.test");
    EXPECT_EQ(ApplicationInfo::fallbackBaseUrl(), "https://api.stilora.test");
  }
  {
    // The opposite half: a Chinese locale outside the Chinese time zone gives the ordinary host
    // again.
    FixedLocaleEnvironment chinaLocaleElsewhere(Locale::fromIdentifier("zh_CN"), "Europe/Berlin");
    EXPECT_EQ(ApplicationInfo::secureBaseUrl(), secure);
  }
}

TEST_F(IdentityTest, UnconfiguredHostsHaveNoBaseUrl) {
  // Replaces the fixture's configuration rather than merging with it: the staging host set there
  // is absent here, and its base URL becomes null.
  testing::ScopedConfiguration empty(home.path() / "empty", {{"api", {{"secureHost", ""}}}});
  EXPECT_EQ(ApplicationInfo::secureBaseUrl(), std::nullopt);
  EXPECT_EQ(ApplicationInfo::stagingBaseUrl(), std::nullopt);
}

TEST_F(IdentityTest, ClientIdFromTheMainBundle) {
  const Bundle with = bundleWith(R"({"APP_ID": "client-1"})");
  // A number under APP_ID counts as absent and is not turned into the text "1".
  const Bundle numeric = bundleWith(R"({"APP_ID": 1})");
  {
    ScopedEnvironment main("STILORA_BUNDLE", with.bundlePath().string());
    EXPECT_EQ(ApplicationInfo::clientId(), "client-1");
  }
  ScopedEnvironment main("STILORA_BUNDLE", numeric.bundlePath().string());
  EXPECT_EQ(ApplicationInfo::clientId(), std::nullopt);
}

}  // namespace
}  // namespace foundationkit
