// What of the host's text reaches the text-checking service (a local server
// on the real clock), and what of the typed text reaches files and the
// console.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "StiloraKeyboard/Controller/testing/ControllerHarness.h"
#include "StiloraKeyboard/HostText/DebugConsole.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/TemporaryFolder.h"

namespace stilora {
namespace {

using platform::dispatch::RunLoop;
using platform::host::HostConfig;
using platform::net::testing::LocalServer;
using platform::net::testing::ReceivedRequest;
using platform::net::testing::ScriptedResponse;

class OnlineGateTest : public testing::RealTimeControllerTest {
 protected:
  OnlineGateTest() {
    server.handle("/autocorrect/v1", [this](const ReceivedRequest& request) {
      std::lock_guard lock(mutex);
      texts.push_back(nlohmann::json::parse(request.body).at("text").get<std::string>());
      return ScriptedResponse(500, R"({"message": "not today"})");
    });
    config.emplace(folder.path(),
                   nlohmann::json{{"textChecking", {{"base", server.baseUrl()}, {"key", "k"}}}});
  }

  // The keyboard, with its client's connections, goes before the server
  // that would wait for them.
  ~OnlineGateTest() override { release(); }

  std::vector<std::string> received() {
    std::lock_guard lock(mutex);
    return texts;
  }

  // Shows the keyboard, lets start-up (the scan, the models) finish, then
  // runs the three ways text leaves: the whole-text fetch after a scan, the
  // server check and the live check. Gives what the server received once
  // a sentinel sent straight through the cache has arrived.
  std::vector<std::string> everythingSent(const HostConfig& host) {
    show(host, text, 8);
    const bool started = RunLoop::main().runUntil(
        [&] {
          return PredictionScheduling::shared().predictionsReady &&
                 controller->scanningTextProxy()->isIdle();
        },
        20);
    EXPECT_TRUE(started);
    controller->scanningTextProxyDidScanFullText();
    controller->scanningTextProxy()->forgetKnownText();
    controller->fetchAllRequiredAutocorrections();
    controller->runLiveCheck();
    controller->autocorrectionCache()->requestAutocorrections(
        "sentinel", translationkit::DialectKey::en_us, std::nullopt,
        TextReplacementAnchor::relativeToLocalContext, [](auto) {});
    const auto arrived = [&] {
      const auto r = received();
      return std::find(r.begin(), r.end(), "sentinel") != r.end();
    };
    EXPECT_TRUE(RunLoop::main().runUntil(arrived, 20));
    release();
    auto out = received();
    std::lock_guard lock(mutex);
    texts.clear();
    out.erase(std::remove(out.begin(), out.end(), "sentinel"), out.end());
    return out;
  }

  const std::string text = "Meet me at the station tomorrow. Bring the blue folder please.";
  LocalServer server;
  platform::net::testing::TemporaryFolder folder;
  std::optional<foundationkit::testing::ScopedConfiguration> config;
  std::mutex mutex;
  std::vector<std::string> texts;
};

TEST_F(OnlineGateTest, NoTextLeavesSecureUncheckedOrRestrictedFields) {
  struct Case {
    const char* name;
    std::function<void(HostConfig&)> change;
  };
  const std::vector<Case> cases{
      {"secure entry", [](HostConfig& h) { h.traits.isSecureTextEntry = true; }},
      {"no autocorrection",
       [](HostConfig& h) { h.traits.autocorrectionType = platform::host::AutocorrectionType::no; }},
      {"no spell checking",
       [](HostConfig& h) { h.traits.spellCheckingType = platform::host::SpellCheckingType::no; }},
      {"no full access", [](HostConfig& h) { h.hasFullAccess = false; }},
      {"the container app",
       [](HostConfig& h) { h.hostBundleID = std::string("com.quorvex.stilora.ios"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostConfig host = withFullAccess();
    c.change(host);
    EXPECT_EQ(everythingSent(host), std::vector<std::string>{});
  }
}

TEST_F(OnlineGateTest, AnAllowedFieldIsCheckedAndTheLiveCheckFollowsItsSetting) {
  auto sent = everythingSent(withFullAccess());
  std::sort(sent.begin(), sent.end());
  sent.erase(std::unique(sent.begin(), sent.end()), sent.end());
  // The sentences (after the scan and for the server check) and the whole
  // text (the live check).
  EXPECT_EQ(sent, (std::vector<std::string>{"Bring the blue folder please.",
                                            "Meet me at the station tomorrow.", text}));
  shared().setStiloraLiveTextCheck(false);
  shared().synchronize();
  sent = everythingSent(withFullAccess());
  EXPECT_EQ(std::count(sent.begin(), sent.end(), text), 0);
  EXPECT_FALSE(sent.empty());
}

TEST_F(OnlineGateTest, WithoutAConfiguredServiceNothingIsTriedAndNoErrorShows) {
  config.reset();
  HostConfig host = withFullAccess();
  show(host, text, 8);
  RunLoop::main().runUntil([&] { return controller->scanningTextProxy()->isIdle(); }, 20);
  controller->scanningTextProxy()->forgetKnownText();
  controller->fetchAllRequiredAutocorrections();
  controller->runLiveCheck();
  EXPECT_EQ(controller->autocorrectionCache()->numberOfActiveRequets(), 0);
  EXPECT_EQ(toolbar->bottomBadge, BottomBadgeState::none);
  EXPECT_TRUE(received().empty());
  release();
}

// The files under the home folder, read whole.
std::string everyFile(const std::filesystem::path& root) {
  std::string all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), {});
  }
  return all;
}

TEST_F(OnlineGateTest, TypedTextReachesNoFileAndTheConsoleOnlyWhenItIsOn) {
  const std::string marker = "Zqxjvmarker";
  for (const bool console : {false, true}) {
    SCOPED_TRACE(console ? "console on" : "console off");
    DebugConsole::Override consoleState(console);
    ::testing::internal::CaptureStderr();
    show(withFullAccess(), "Hello ", 6);
    RunLoop::main().runUntil([&] { return controller->scanningTextProxy()->isIdle(); }, 20);
    controller->setKeyboardDebugMode(true);
    for (char c : marker) controller->insertKeyText(std::string(1, c));
    RunLoop::main().runUntil(
        [&] {
          return app->text() == "Hello " + marker && controller->scanningTextProxy()->isIdle();
        },
        20);
    release();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(app->text(), "Hello " + marker);
    EXPECT_EQ(errors.find(marker) != std::string::npos, console);
    EXPECT_EQ(everyFile(home.path()).find(marker), std::string::npos);
  }
}

TEST_F(OnlineGateTest, TheSynonymsCacheAsksTheConfiguredEndpointForTheKeyboardsLife) {
  std::vector<std::string> agents;
  server.handle("/contextual_synonyms/v1", [&](const ReceivedRequest& request) {
    std::lock_guard lock(mutex);
    agents.push_back(request.header("User-Agent").value_or(""));
    return ScriptedResponse(200,
                            R"({"dialect":"en","text":"It is big.","total_time":0,"start":6,"end":9,
            "result":[{"token":"large","score":0.9}]})");
  });
  show({}, "It is big.", 10);
  const std::shared_ptr<SynonymsCache> cache = controller->synonymsCache();
  ASSERT_TRUE(cache);
  controller->didChangeKeyboardLanguage();
  EXPECT_EQ(controller->synonymsCache(), cache);

  const Word big{"big", "Adjective", keyboardkit::Utf16Range{6, 3}, {}};
  cache->fetchContextualSynonyms(big, "It is big.", keyboardkit::StringIndexRange(0, 10),
                                 translationkit::LanguageKey::en);
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return !cache->isWorking(); }, 20));
  EXPECT_EQ(cache->contextualSynonyms("It is big.").at(big),
            (std::vector<ContextualSynonym>{{"large", 0.9f}}));
  std::lock_guard lock(mutex);
  EXPECT_EQ(agents, std::vector<std::string>{
                        sharedappkit::Environment::current()->deviceInfo().userAgent()});
}

}  // namespace
}  // namespace stilora
