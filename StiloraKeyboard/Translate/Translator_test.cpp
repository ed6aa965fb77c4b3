/*
 * Exercises the keyboard translator against two local fake servers, one in the role of the secure
 * host and one in that of the fallback. The fixture sets up the configuration, the environment and
 * the servers, and each test makes its translator through it. Tests start a translation, run the
 * main loop until a result arrives, then compare the requests the servers saw and the events the
 * recorder took. Settings and servers are shared by all rows of one test, so rows set the values
 * they depend on and compare request counts with a count taken beforehand.
 */
#include "StiloraKeyboard/Translate/Translator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "FoundationKit/Settings/UserSettings.h"
#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "SharedAppKit/Events/UserEventTracker.h"
#include "SharedAppKit/Events/testing/RecordingEventRecorder.h"
#include "TranslationKit/Api/TranslationApiClient.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Translation/MemoryTranslationCache.h"
#include "TranslationKit/testing/FakeTranslationServer.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/testing/TemporaryFolder.h"

namespace stilora {
namespace {

using foundationkit::LocalSettingsKey;
using foundationkit::SharedSettingsKey;
using nlohmann::json;
using platform::dispatch::RunLoop;
using translationkit::Dialect;
using translationkit::testing::FakeTranslationServer;
using TextResult = platform::Result<std::shared_ptr<const translationkit::TextTranslationResult>>;
using PartsResult = platform::Result<translationkit::MultipartTranslationResult>;

// The source half is fixed to the text and dialect that the fixture's translate() sends; only the
// translation varies.
std::string textAnswer(const std::string& translated) {
  return json{{"source", {{"text", "Hallo"}, {"dialect", "de"}}},
              {"target", {{"text", translated}, {"dialect", "en-US"}}}}
      .dump();
}

// Builds the answer from the request itself, so every chunk gets back exactly the keys it sent.
FakeTranslationServer::Responder translatingParts() {
  return [](const platform::net::testing::ReceivedRequest& request) {
    const auto texts = json::parse(request.body)["source"]["data"];
    json translated = json::object();
    // Wraps each text and keeps its key: "Teil 249" comes back as "T(Teil 249)", which shows that
    // a part was not mixed up with another.
    for (const auto& [key, text] : texts.items())
      translated[key] = "T(" + text.get<std::string>() + ")";
    return FakeTranslationServer::Answer{
        200,
        json{{"source", {{"dialect", "de"}, {"data", texts}}},
             {"target", {{"dialect", "en-US"}, {"data", translated}}}}
            .dump(),
        0};
  };
}

// The secure and the fallback API hosts on two ports of 127.0.0.1, both
// signed by one test authority, and an environment whose usage events reach
// a recorder.
class KeyboardTranslatorTest : public ::testing::Test {
 protected:
  // The body runs after all members are constructed, so the recorder declared further down already
  // exists. It is registered before the tracker is told that the list of recorders is complete.
  KeyboardTranslatorTest() {
    scoped.environment().eventTracker().registerRecorders(recorder);
    scoped.environment().eventTracker().didAddAllEventRecorders();
  }

  // The secure server's session configuration is used for both hosts, which works because both
  // servers are created from the same certificates.
  std::shared_ptr<Translator> make(
      bool enableHistory = false,
      std::shared_ptr<translationkit::TranslationCache> cache = nullptr) {
    return Translator::make(
        scoped.pointer(), enableHistory, std::move(cache),
        {secure.endpoint(), fallback.endpoint(), secure.sessionConfiguration()});
  }
  // The lookup result is dereferenced unchecked, so the code must name a dialect the environment
  // knows.
  Dialect dialect(const char* code) {
    return *scoped.environment().dialects().dialectForString(code);
  }
  foundationkit::UserSettings& settings() { return scoped.environment().settings(); }

  // Collects every callback in a list, so that a second delivery shows up as a second entry.
  struct Outcome {
    std::vector<TextResult> results;
  };
  // The outcome is shared with the callback, so a delivery after the caller has dropped its
  // pointer still writes to live memory.
  std::shared_ptr<Outcome> translate(Translator& translator, std::optional<bool> trackEvent = {}) {
    auto outcome = std::make_shared<Outcome>();
    auto callback = [outcome](TextResult result) { outcome->results.push_back(std::move(result)); };
    // Tests whether a value is present, not whether it is true: an explicit false calls the
    // overload with the flag, while no value goes through the base interface.
    if (trackEvent)
      translator.translate("Hallo", dialect("de"), dialect("en-US"), {},
                           translationkit::TextTranslationInputType::keyboardExtension, *trackEvent,
                           callback);
    else
      translator.translate("Hallo", dialect("de"), dialect("en-US"), {},
                           translationkit::TextTranslationInputType::keyboardExtension, callback);
    return outcome;
  }
  // Keeps the main loop turning while it waits. The limit makes a result that never comes fail the
  // surrounding ASSERT_TRUE instead of blocking the run.
  bool waitFor(const std::function<bool()>& condition) {
    return RunLoop::main().runUntil(condition, 30);
  }
  // Lets late deliveries arrive, so that a second callback would be seen.
  void settle() {
    // The condition never holds, so the loop runs for the whole 0.2 seconds.
    RunLoop::main().runUntil([] { return false; }, 0.2);
  }
  // Keeps only the translation calls. Their arguments are source, target, the online flag and the
  // error message, which is null on success.
  std::vector<json> translationEvents() const {
    std::vector<json> events;
    for (const auto& call : recorder->calls())
      if (call.operation == "recordTranslation") events.push_back(call.arguments);
    return events;
  }

  // Members are constructed in this order and destroyed in reverse. The home must exist before the
  // configuration that takes its path, and the configuration is in place before the environment is
  // made.
  platform::files::testing::TemporaryHome home;
  foundationkit::testing::ScopedConfiguration configuration{
      home.path() / "config",
      json{{"translation", {{"keyPrefix", "testkey01-"}, {"keySuffix", "-sfx123"}}}}};
  sharedappkit::testing::ScopedTestEnvironment scoped;
  std::shared_ptr<sharedappkit::testing::RecordingEventRecorder> recorder =
      std::make_shared<sharedappkit::testing::RecordingEventRecorder>();
  // The folder comes before the certificates written to it, and the certificates before both
  // servers that use them, so the servers are destroyed first.
  platform::net::testing::TemporaryFolder folder;
  platform::net::testing::TestCertificates certificates =
      platform::net::testing::TestCertificates::create(folder.path());
  FakeTranslationServer secure{certificates};
  FakeTranslationServer fallback{certificates};
};

// Which endpoints the clients use, in order, with the primary's own
// time-out; then the same order over the wire with the primary failing.
TEST_F(KeyboardTranslatorTest, TheSecureSwitchChoosesTheEndpoints) {
  struct Row {
    const char* name;
    std::optional<platform::defaults::Value> stored;  // none: removed
    bool secure;
  };
  // Only a stored boolean true selects the secure host. The text "true" and the integer 1 look
  // similar but must lead to the fallback, as must a missing value.
  const std::vector<Row> rows = {
      {"true", platform::defaults::Value(true), true},
      {"false", platform::defaults::Value(false), false},
      {"the text true", platform::defaults::Value("true"), false},
      {"the number 1", platform::defaults::Value(int64_t{1}), false},
      {"absent", std::nullopt, false},
  };
  const std::string secureUrl = secure.endpoint().url()->text();
  const std::string fallbackUrl = fallback.endpoint().url()->text();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.stored)
      settings().shared().saveObject(*row.stored, SharedSettingsKey::secureConnection);
    else
      settings().shared().removeObject(SharedSettingsKey::secureConnection);
    // Made after the setting is stored, since the endpoints are chosen while the translator is
    // being built.
    auto translator = make();
    std::vector<std::pair<std::string, std::optional<double>>> clients;
    for (const auto& service : translator->services()) {
      // The service interface hides the address and the time-out, so the concrete client type is
      // needed to compare them.
      auto client = std::dynamic_pointer_cast<translationkit::TranslationApiClient>(service);
      ASSERT_TRUE(client);
      clients.emplace_back(client->baseUrl()->text(), client->timeoutInterval());
    }
    using Clients = decltype(clients);
    // The host chosen as primary appears three times: as primary with 5 seconds, as its own first
    // retry, and again at the head of the remaining endpoints. Only the secure case adds the other
    // host at the end.
    const Clients wanted =
        row.secure
            ? Clients{{secureUrl, 5.0},
                      {secureUrl, std::nullopt},
                      {secureUrl, std::nullopt},
                      {fallbackUrl, std::nullopt}}
            : Clients{{fallbackUrl, 5.0}, {fallbackUrl, std::nullopt}, {fallbackUrl, std::nullopt}};
    EXPECT_EQ(clients, wanted);
    // Both translators ask the same client objects.
    EXPECT_EQ(translator->multipartTranslator()->services(), translator->services());
    EXPECT_EQ(translator->multipartTranslator()->numberOfBlocksPerRequest(), 100);
    // The balancer is built without a cache even though the text translator has one.
    EXPECT_EQ(translator->multipartTranslator()->cache(), nullptr);
  }

  // Over the wire: the secure host fails every time and the fallback host
  // fails until its third request.
  secure.setAnswer(FakeTranslationServer::textPath, {500, "{}", 0});
  for (const bool ssl : {true, false}) {
    SCOPED_TRACE(ssl);
    // Set again in each round, so that both rounds start with the two failures.
    fallback.setAnswers(FakeTranslationServer::textPath,
                        {{500, "{}", 0}, {500, "{}", 0}, {200, textAnswer("Hello"), 0}});
    settings().shared().saveObject(ssl, SharedSettingsKey::secureConnection);
    // The servers keep their request lists across rounds, so only the difference belongs to this
    // round.
    const auto secureBefore = secure.requests().size();
    const auto fallbackBefore = fallback.requests().size();
    auto translator = make();
    auto outcome = translate(*translator);
    ASSERT_TRUE(waitFor([&] { return !outcome->results.empty(); }));
    // With the switch on, the three secure clients fail and the single fallback request meets the
    // first 500, so the whole call fails. With it off, the three fallback clients meet 500, 500
    // and 200, and the last one succeeds.
    EXPECT_EQ(secure.requests().size() - secureBefore, ssl ? 3u : 0u);
    EXPECT_EQ(fallback.requests().size() - fallbackBefore, ssl ? 1u : 3u);
    ASSERT_EQ(outcome->results.size(), 1u);
    EXPECT_EQ(outcome->results[0].isSuccess(), !ssl);
    if (!ssl) {
      ASSERT_TRUE(outcome->results[0].isSuccess()) << outcome->results[0].failureError().message();
      EXPECT_EQ(outcome->results[0].successValue()->target().text(), "Hello");
    }
  }
}

// Only the secure switch and the two offline switches cancel and rebuild.
// The cancelled request reports -999 once, through the released client, and
// is tracked as a failed translation.
TEST_F(KeyboardTranslatorTest, OnlyTheTranslationSwitchesCancelAndRebuild) {
  // The last flag says whether the change must replace both translators and cancel the running
  // request.
  struct Row {
    const char* name;
    std::function<void(foundationkit::UserSettings&)> change;
    bool rebuilds;
  };
  const std::vector<Row> rows = {
      {"secure connection",
       [](auto& s) { s.shared().saveObject(false, SharedSettingsKey::secureConnection); }, true},
      {"offline translation",
       [](auto& s) { s.local().saveObject(true, LocalSettingsKey::offlineTranslation); }, true},
      {"always offline",
       [](auto& s) { s.local().saveObject(true, LocalSettingsKey::alwaysOfflineTranslation); },
       true},
      {"another shared key",
       [](auto& s) { s.shared().saveObject(false, SharedSettingsKey::autoCorrection); }, false},
      {"another local key",
       [](auto& s) { s.local().saveObject(true, LocalSettingsKey::launchedBefore); }, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Puts the three switches back to one starting state, because the previous row left its change
    // behind. The secure row then really changes true to false.
    settings().shared().saveObject(true, SharedSettingsKey::secureConnection);
    settings().local().removeObject(LocalSettingsKey::offlineTranslation);
    settings().local().removeObject(LocalSettingsKey::alwaysOfflineTranslation);
    // Rows that rebuild need the request still unanswered when the setting changes; the others
    // need an answer, as their translation has to finish normally.
    secure.setAnswer(FakeTranslationServer::textPath,
                     {200, textAnswer("Hello"), row.rebuilds ? 30.0 : 0.5});
    recorder->clear();
    auto translator = make();
    // These copies keep the old translators alive through the rebuild, so a new object cannot land
    // at the same address and pass for the old one.
    const auto text = translator->textTranslator();
    const auto multipart = translator->multipartTranslator();
    const auto before = secure.requests().size();
    auto outcome = translate(*translator);
    // Waits until the server has the request, so that the change hits a running translation and
    // not one still to be sent.
    ASSERT_TRUE(secure.waitForRequests(before + 1));
    row.change(settings());
    // Compared straight after the change, without running the loop: the observer is called while
    // the setting is being saved.
    EXPECT_EQ(translator->textTranslator() != text, row.rebuilds);
    EXPECT_EQ(translator->multipartTranslator() != multipart, row.rebuilds);
    ASSERT_TRUE(waitFor([&] { return !outcome->results.empty(); }));
    // The first callback has arrived by now; the extra time would expose a second one from the
    // cancelled request.
    settle();
    ASSERT_EQ(outcome->results.size(), 1u);
    const auto events = translationEvents();
    // A cancelled translation is tracked too, so each row ends with exactly one event.
    ASSERT_EQ(events.size(), 1u);
    if (row.rebuilds) {
      ASSERT_TRUE(outcome->results[0].isFailure());
      const auto& error = outcome->results[0].failureError();
      EXPECT_TRUE(translationkit::isCancellation(error)) << error.domain() << " " << error.code();
      EXPECT_EQ(error.code(), -999);
      // The fourth argument carries the message of the same error the caller received.
      EXPECT_EQ(events[0][3], error.message());
    } else {
      ASSERT_TRUE(outcome->results[0].isSuccess()) << outcome->results[0].failureError().message();
      EXPECT_EQ(events[0][3], nullptr);
    }
    // Only the first request was sent: a cancellation tries no fallback.
    EXPECT_EQ(secure.requests().size(), before + 1);
  }
}

// Follows one cache and one store through a rebuild: the objects stay the same, while the cache's
// entries go.
TEST_F(KeyboardTranslatorTest, ARebuildKeepsTheStoreAndTheCacheButEmptiesIt) {
  auto cache = std::make_shared<translationkit::MemoryTranslationCache>();
  auto translator = make(true, cache);
  ASSERT_TRUE(translator->store());
  EXPECT_EQ(translator->store(), scoped.environment().historyStore());
  EXPECT_EQ(translator->cache(), cache);
  // Put in before the rebuild, so that its absence afterwards shows the cache was emptied and not
  // merely passed along.
  cache->addTextTranslation(std::string("kept?"), "key");
  // Any of the three watched switches would do; this one leaves the endpoints as they were.
  settings().local().saveObject(true, LocalSettingsKey::offlineTranslation);
  EXPECT_EQ(translator->cache(), cache);
  EXPECT_EQ(translator->store(), scoped.environment().historyStore());
  // The balancer is new as well and must have been given the same store as the text translator.
  EXPECT_EQ(translator->multipartTranslator()->store(), translator->store());
  EXPECT_FALSE(cache->textTranslation("key").has_value());

  // Without history there is no store; without a cache it makes its own.
  auto plain = make(false);
  // The history flag alone decides: the environment has a store, but this translator must not pick
  // it up.
  EXPECT_EQ(plain->store(), nullptr);
  EXPECT_TRUE(std::dynamic_pointer_cast<translationkit::MemoryTranslationCache>(plain->cache()));
}

// What the usage event says: `trackEvent` false tracks nothing and still
// calls back; with the offline switch on the event says offline although
// the request went to the online service.
TEST_F(KeyboardTranslatorTest, UsageEvents) {
  secure.setAnswer(FakeTranslationServer::textPath, {200, textAnswer("Hello"), 0});
  struct Row {
    const char* name;
    // No value means the call goes through the base interface, which tracks by default.
    std::optional<bool> trackEvent;
    std::optional<bool> offline;  // none: not stored
    std::vector<json> events;
  };
  // The third argument is the online flag, so the row with the offline switch on expects false.
  // The target is recorded in lower case, as "en-us".
  const std::vector<Row> rows = {
      {"the trait", std::nullopt, std::nullopt, {json::array({"de", "en-us", true, nullptr})}},
      {"not tracked", false, std::nullopt, {}},
      {"tracked, offline switch on", true, true, {json::array({"de", "en-us", false, nullptr})}},
      {"tracked, offline switch off", true, false, {json::array({"de", "en-us", true, nullptr})}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.offline)
      settings().local().saveObject(*row.offline, LocalSettingsKey::offlineTranslation);
    else
      settings().local().removeObject(LocalSettingsKey::offlineTranslation);
    recorder->clear();
    const auto before = secure.requests().size();
    // Made after the switch is stored, so the change cannot cancel this row's request.
    auto translator = make();
    auto outcome = translate(*translator, row.trackEvent);
    ASSERT_TRUE(waitFor([&] { return !outcome->results.empty(); }));
    ASSERT_TRUE(outcome->results[0].isSuccess()) << outcome->results[0].failureError().message();
    // Holds for the offline row too: the switch changes what the event says, not where the request
    // goes.
    EXPECT_EQ(secure.requests().size(), before + 1);
    // Needs no settling time, because the event is tracked before the callback that ended the
    // wait.
    EXPECT_EQ(translationEvents(), row.events);
  }
}

// 250 parts go out as three requests of at most 100 and make one event.
TEST_F(KeyboardTranslatorTest, AMultipartGoesOutInChunksOfAHundred) {
  secure.setResponder(FakeTranslationServer::multipartPath, translatingParts());
  auto translator = make();
  translationkit::MultipartTranslation::Texts parts;
  for (int i = 0; i < 250; ++i) {
    char key[16];
    // Padding to three digits gives all keys the same width, from k000 to k249, so their text
    // order matches their number order.
    std::snprintf(key, sizeof key, "k%03d", i);
    parts[key] = "Teil " + std::to_string(i);
  }
  // Captured by reference in the callback, so it has to stay in scope until the result has
  // arrived.
  std::vector<PartsResult> results;
  translator->translate(parts, dialect("de"), dialect("en-US"),
                        translationkit::MultipartTranslationInputType::lens,
                        [&](PartsResult result) { results.push_back(std::move(result)); });
  ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
  settle();
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0].isSuccess()) << results[0].failureError().message();
  // The caller gets one result with all parts joined again, whatever number of requests it took.
  EXPECT_EQ(results[0].successValue().target().data().size(), 250u);
  EXPECT_EQ(results[0].successValue()["k249"], std::optional<std::string>("T(Teil 249)"));
  // A multiset ignores the order in which the requests arrived but still counts the two equal
  // sizes.
  std::multiset<std::size_t> sizes;
  for (const auto& request : secure.requests())
    sizes.insert(json::parse(request.body)["source"]["data"].size());
  // 250 parts at 100 per request make two full requests and one with the remaining 50.
  EXPECT_EQ(sizes, (std::multiset<std::size_t>{50, 100, 100}));
  // One event for three requests, since tracking wraps the call as a whole.
  EXPECT_EQ(translationEvents(), (std::vector<json>{json::array({"de", "en-us", true, nullptr})}));
}

TEST_F(KeyboardTranslatorTest, ReleasingTheTranslatorRemovesItsObserver) {
  // Taken as a baseline, because the environment may have observers of its own.
  const auto observers = settings().observers().size();
  auto translator = make();
  EXPECT_EQ(settings().observers().size(), observers + 1);
  // Measures the weak list itself, where an expired entry would stay until a clean-up removes it.
  const auto listed = settings().weakObservers.size();
  // Drops the last reference, so the destructor runs here and cleans the list before the next
  // check.
  translator.reset();
  EXPECT_EQ(settings().weakObservers.size(), listed - 1);
  EXPECT_EQ(settings().observers().size(), observers);
}

}  // namespace
}  // namespace stilora
