#include "SharedAppKit/Environment/Environment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "SharedAppKit/Events/testing/RecordingEventRecorder.h"
#include "platform/files/testing/ScopedEnvironment.h"
#include "platform/files/testing/TemporaryHome.h"

namespace sharedappkit {
namespace {

namespace fs = std::filesystem;
using foundationkit::LocalSettingsKey;
using foundationkit::TranslationApp;
using Mode = Environment::EnvironmentMode;
using platform::files::testing::ScopedEnvironment;
using platform::files::testing::TemporaryHome;
using testing::RecordingEventRecorder;
using testing::ScopedTestEnvironment;

void write(const fs::path& file, const std::string& content = "x") {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

class EnvironmentTest : public ::testing::Test {
 protected:
  ~EnvironmentTest() override {
    Environment::set(nullptr);
    Environment::setApp(std::nullopt);
  }
  TemporaryHome home;
};

TEST_F(EnvironmentTest, InitCurrentEnvironmentWiresTheRunningApp) {
  struct Case {
    std::string bundleIdentifier;
    std::string appGroup;
    TranslationApp translationApp;
  };
  const std::vector<Case> cases = {
      {"com.quorvex.stilora.ios.keyboard", "group.com.quorvex.stilora.ios",
       TranslationApp::stilora},
      {"com.quorvex.stilora.ios", "group.com.quorvex.stilora.ios", TranslationApp::stilora},
      {"org.example.other", Global::sharedAppGroupIdentifier(), TranslationApp::main},
  };
  std::shared_ptr<Environment> earlier;
  for (const Case& c : cases) {
    write(home.path() / c.bundleIdentifier / "Info.json",
          nlohmann::json{{"CFBundleIdentifier", c.bundleIdentifier}}.dump());
    ScopedEnvironment bundle("STILORA_BUNDLE", (home.path() / c.bundleIdentifier).string());
    Environment::setApp(std::nullopt);
    Environment::initCurrentEnvironment(foundationkit::testing::testDeviceInfo());
    const std::shared_ptr<Environment> current = Environment::current();
    EXPECT_NE(current, earlier);
    EXPECT_EQ(current->localAppGroupIdentifier(), c.appGroup);
    EXPECT_EQ(current->sharedAppGroupIdentifier(), c.appGroup);
    EXPECT_EQ(current->sharedKeychainGroupIdentifier(), std::nullopt);
    EXPECT_EQ(current->translationApp(), c.translationApp);
    EXPECT_EQ(current->settings().local().suiteName(), c.appGroup);
    EXPECT_EQ(current->settings().shared().suiteName(), c.appGroup);
    EXPECT_EQ(current->deviceInfo(), foundationkit::testing::testDeviceInfo());
    EXPECT_TRUE(current->eventTracker().isCollecting());
    earlier = current;
  }
}

TEST_F(EnvironmentTest, ModeFollowsTheBundleFolder) {
  struct Case {
    std::string receipt;  // empty: no Info.json entry
    bool provisioned;
    Mode expected;
  };
  const std::vector<Case> cases = {
      {"StoreKit/sandboxReceipt", false, Mode::testFlight},
      {"StoreKit/sandboxReceipt", true, Mode::production},
      {"StoreKit/receipt", false, Mode::unknown},
      {"", true, Mode::production},
      {"", false, Mode::unknown},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path folder = home.path() / ("bundle" + std::to_string(n++));
    nlohmann::json info = {{"CFBundleIdentifier", "com.quorvex.stilora.ios.keyboard"}};
    if (!c.receipt.empty()) info["StiloraStoreReceipt"] = c.receipt;
    write(folder / "Info.json", info.dump());
    if (c.provisioned) write(folder / "embedded.mobileprovision");
    ScopedEnvironment bundle("STILORA_BUNDLE", folder.string());
    ScopedTestEnvironment environment;
    EXPECT_EQ(environment.environment().mode(), c.expected) << c.receipt << c.provisioned;
    // Computed once: a later change of the bundle does not show.
    fs::remove(folder / "embedded.mobileprovision");
    EXPECT_EQ(environment.environment().mode(), c.expected);
    environment.environment().setMode(Mode::debug);
    EXPECT_EQ(environment.environment().mode(), Mode::debug);
  }
}

TEST_F(EnvironmentTest, FirstSessionUnlessLaunchedBeforeHoldsTrue) {
  struct Case {
    std::optional<foundationkit::DefaultsValue> stored;
    bool expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, true}, {true, false}, {false, true}, {"true", true}, {1, true},
  };
  for (const Case& c : cases) {
    ScopedTestEnvironment environment;
    auto& local = environment.environment().settings().local();
    local.removeObject(LocalSettingsKey::launchedBefore);
    if (c.stored) local.saveObject(*c.stored, LocalSettingsKey::launchedBefore);
    EXPECT_EQ(environment.environment().isFirstSession(), c.expected)
        << (c.stored ? c.stored->description() : "nothing");
  }
}

TEST_F(EnvironmentTest, TrackEventIsQueuedWhileTrackGoesStraightToTheRecorders) {
  ScopedTestEnvironment scoped;
  Environment& environment = scoped.environment();
  auto early = std::make_shared<RecordingEventRecorder>();
  environment.eventTracker().registerRecorders(early);
  environment.trackEvent(userevent::FirstLaunch{});
  environment.track(AnalyticsEvent::keyboard_extension_launched, {{"count", 2}});
  ASSERT_EQ(early->calls().size(), 1u);
  EXPECT_EQ(early->calls()[0].operation, "track");

  auto late = std::make_shared<RecordingEventRecorder>();
  environment.eventTracker().registerRecorders(late);
  environment.eventTracker().didAddAllEventRecorders();
  EXPECT_EQ(early->calls().back().operation, "recordFirstLaunch");
  EXPECT_EQ(late->calls().size(), 1u);
  EXPECT_EQ(late->calls()[0].operation, "recordFirstLaunch");
}

TEST_F(EnvironmentTest, GetOrCreateFromTwoThreadsMakesOneInstance) {
  ScopedTestEnvironment scoped;
  AppExtensions& extensions = scoped.environment().appExtensions();
  std::atomic<int> made{0};
  std::atomic<bool> go{false};
  auto factory = [&] {
    ++made;
    // Keeps the first maker busy while the other thread asks.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::make_shared<std::string>("store");
  };
  std::shared_ptr<std::string> results[2];
  std::thread threads[2];
  for (int i = 0; i < 2; ++i)
    threads[i] = std::thread([&, i] {
      while (!go) std::this_thread::yield();
      results[i] =
          extensions.getOrCreate<std::shared_ptr<std::string>>("userDictionaryStore", factory);
    });
  go = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(made, 1);
  ASSERT_TRUE(results[0]);
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(std::any_cast<std::shared_ptr<std::string>>(*extensions.value("userDictionaryStore")),
            results[0]);
}

TEST(AppExtensions, SetValueRemoveAndFailedFactories) {
  AppExtensions extensions;
  EXPECT_FALSE(extensions.value("k"));
  extensions.set("k", 3);
  EXPECT_EQ(extensions.getOrCreate<int>("k", [] { return 4; }), 3);
  EXPECT_THROW(extensions.getOrCreate<std::string>("k", [] { return std::string(); }),
               std::bad_any_cast);
  extensions.remove("k");
  EXPECT_FALSE(extensions.value("k"));

  EXPECT_THROW(extensions.getOrCreate<int>("t", []() -> int { throw std::runtime_error("no"); }),
               std::runtime_error);
  EXPECT_FALSE(extensions.value("t"));
  EXPECT_EQ(extensions.getOrCreate<int>("t", [] { return 5; }), 5);
}

TEST(LazySlot, AnAbsentValueIsMadeOnce) {
  int asked = 0;
  LazySlot<std::shared_ptr<int>> favorites([&] {
    ++asked;
    return std::shared_ptr<int>();
  });
  EXPECT_FALSE(favorites.isMade());
  EXPECT_EQ(favorites.get(), nullptr);
  EXPECT_EQ(favorites.get(), nullptr);
  EXPECT_EQ(asked, 1);
  favorites.set(std::make_shared<int>(7));
  EXPECT_EQ(*favorites.get(), 7);
  EXPECT_EQ(asked, 1);
}

TEST(EnvironmentDeathTest, ReadingBeforeStartUpStopsWithAMessage) {
  Environment::set(nullptr);
  EXPECT_DEATH(Environment::current(), "read before start-up");
}

}  // namespace
}  // namespace sharedappkit
