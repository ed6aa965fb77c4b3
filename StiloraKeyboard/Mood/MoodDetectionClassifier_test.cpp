/*
 * Runs the classifier against a local HTTP server and compares three views of each call: the
 * bodies the server received, the completions, and the cache's items. The fixture installs one
 * route that answers by text and builds a fresh classifier over it; its `classify` turns the
 * asynchronous call into a blocking one. Tests about timing swap in a route that waits on a
 * future, which keeps a request in flight while they cancel it or drop the classifier. The tests
 * at the end need no server and check the label table and the endpoint's URL.
 */
#include "StiloraKeyboard/Mood/MoodDetectionClassifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>
#include <type_traits>

#include "FoundationKit/Http/HttpSession.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "StiloraKeyboard/Synonyms/testing/TextCheckingServer.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/UrlError.h"
#include "platform/net/testing/Recorder.h"
#include "platform/systemlog/testing/CapturedSystemLog.h"

namespace stilora {
namespace {

using Client = MoodDetectionAPICLient;
using Label = MoodDetectionClassifier::Label;
using platform::net::testing::ReceivedRequest;
using platform::net::testing::Recorder;
using platform::net::testing::ScriptedResponse;
using translationkit::DialectKey;

// Breaks the build if a constructor taking a URL is added. Tests steer the client through the
// configuration instead, as the log test does with its unreachable address.
static_assert(!std::is_constructible_v<Client, std::optional<platform::net::Url>,
                                       std::shared_ptr<foundationkit::HttpSession>>,
              "every client talks to the mood endpoint");

// Holds copies of one completion's arguments, so the test thread can read them after the callback
// and its references are gone.
struct Classified {
  std::string text;
  DialectKey dialect;
  std::vector<MoodDetectionResult> results;
};

// Wraps a score list in the reply's outer object. The dialect has to be there: a reply without it
// counts as a failure, as the "no dialect" case shows.
std::string answer(const nlohmann::json& result) {
  return nlohmann::json{{"dialect", "multi"}, {"result", result}}.dump();
}

class MoodDetectionTest : public ::testing::Test {
 protected:
  // Declared before `classifier`, so on teardown the fixture lets go of the classifier first and
  // the server goes after it.
  testing::TextCheckingServer fake{"org.stilora.mood-tests"};
  Recorder<nlohmann::json> bodies;
  // Answers by text; a text not listed gets joy 0.92.
  std::map<std::string, ScriptedResponse> answers;
  // The route reads `answers` away from the test thread, which may be writing to the map through
  // `setAnswer`.
  std::mutex answersMutex;
  std::shared_ptr<MoodDetectionClassifier> classifier;

  void SetUp() override {
    // The body is recorded before the response is returned, so once a completion carrying an
    // answer arrives, `bodies` already counts its request. The tests' exact counts depend on this
    // order.
    fake.server().handle("/detect_mood/v1", [this](const ReceivedRequest& request) {
      EXPECT_EQ(request.query, std::string("key=") + testing::TextCheckingServer::kEncodedKey);
      const nlohmann::json body = nlohmann::json::parse(request.body);
      bodies.record(body);
      // Held until the response is copied into the return value, so a concurrent `setAnswer`
      // cannot change the entry halfway through.
      std::lock_guard lock(answersMutex);
      const auto found = answers.find(body.value("text", ""));
      return found != answers.end()
                 ? found->second
                 : ScriptedResponse(200, answer({{{"emotion", "joy"}, {"score", 0.92}}}));
    });
    classifier = MoodDetectionClassifier::make(
        std::make_shared<Client>(foundationkit::testing::testDeviceInfo(), fake.trusting()));
  }

  void setAnswer(const std::string& text, ScriptedResponse response) {
    std::lock_guard lock(answersMutex);
    answers[text] = std::move(response);
  }

  // Classifies and waits for the one completion.
  Classified classify(const std::string& text, DialectKey dialect = DialectKey::en_us) {
    // The callback refers to this local by reference, which works because the method waits for the
    // completion before it returns.
    Recorder<Classified> done;
    classifier->classify(
        text, dialect, [&](const std::string& t, DialectKey d, std::vector<MoodDetectionResult> r) {
          done.record({t, d, std::move(r)});
        });
    EXPECT_TRUE(done.waitForCount(1));
    // A second completion can only be ruled out by waiting for it. Each call therefore takes at
    // least these 50 ms, and a duplicate arriving later would go unnoticed here.
    EXPECT_FALSE(done.waitForCount(2, std::chrono::milliseconds(50)));
    return done.entries().at(0).value;
  }
};

// The caller's dialect comes back in the completion and is part of the cache key, yet it never
// reaches the server. Each round puts the dialect's number in its text, so the body checked cannot
// be mistaken for another round's.
TEST_F(MoodDetectionTest, TheRequestAlwaysNamesTheDialectMulti) {
  const foundationkit::DeviceInfo device = foundationkit::testing::testDeviceInfo();
  for (DialectKey dialect : {DialectKey::en_us, DialectKey::de, DialectKey::es_es}) {
    const std::string text = "I am so happy today! " + std::to_string(static_cast<int>(dialect));
    const Classified out = classify(text, dialect);
    EXPECT_EQ(out.text, text);
    EXPECT_EQ(out.dialect, dialect);
    // Compares the whole object, so an extra field in the request fails as surely as a wrong one.
    EXPECT_EQ(bodies.entries().back().value,
              (nlohmann::json{{"dialect", "multi"}, {"text", text}}));
  }
  // From here the route writes to a local, so no request may follow the `classify` below, which
  // waits for its answer.
  Recorder<ReceivedRequest> seen;
  fake.server().handle("/detect_mood/v1", [&](const ReceivedRequest& request) {
    seen.record(request);
    return ScriptedResponse(200, answer(nlohmann::json::array()));
  });
  classify("Headers.");
  ASSERT_EQ(seen.count(), 1u);
  const ReceivedRequest request = seen.entries().at(0).value;
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("User-Agent"), device.userAgent());
  for (const auto& [name, value] : device.httpHeaders()) EXPECT_EQ(request.header(name), value);
}

TEST_F(MoodDetectionTest, ScoresAreFilteredAndOrdered) {
  // The float 0.7f is about 0.69999999 as a double, just under the limit of 0.7. The next float up
  // is about 0.70000005 and passes.
  const float justAbove = std::nextafterf(0.7f, 1.0f);
  struct Case {
    const char* name;
    nlohmann::json result;
    // Expected scores are floats widened to double because the server's score passes through a
    // float: 0.9f becomes about 0.89999998, and an exact comparison with the double 0.9 would
    // fail.
    std::vector<MoodDetectionResult> expected;
  };
  const Case cases[] = {
      {"0.7 widens below 0.7 and is dropped; the next float is kept",
       {{{"emotion", "joy"}, {"score", 0.7f}}, {{"emotion", "love"}, {"score", justAbove}}},
       {{Label::love, static_cast<double>(justAbove)}}},
      {"best first, equal scores in the server's order, overview like any other",
       {{{"emotion", "fear"}, {"score", 0.75}},
        {{"emotion", "overview"}, {"score", 0.9}},
        {{"emotion", "trust"}, {"score", 0.8}},
        {{"emotion", "anger"}, {"score", 0.9}},
        {{"emotion", "sadness"}, {"score", 0.1}}},
       {{Label::overview, static_cast<double>(0.9f)},
        {Label::anger, static_cast<double>(0.9f)},
        {Label::trust, static_cast<double>(0.8f)},
        {Label::fear, static_cast<double>(0.75f)}}},
      {"names match case-sensitively",
       {{{"emotion", "Joy"}, {"score", 0.8}}, {{"emotion", "glee"}, {"score", 0.71}}},
       {{Label::unknown, static_cast<double>(0.8f)}, {Label::unknown, static_cast<double>(0.71f)}}},
      {"nothing confident", {{{"emotion", "joy"}, {"score", 0.2}}}, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new text for each case; a repeated one would be answered from the cache with the previous
    // case's results.
    const std::string text = "text " + std::to_string(n++);
    setAnswer(text, ScriptedResponse(200, answer(c.result)));
    // The cache lookup returns an optional, and an absent one does not equal an empty list. The
    // last case thus proves that "nothing confident" was stored, not skipped.
    EXPECT_EQ(classify(text).results, c.expected);
    // The filtered list is what the cache keeps, empty or not.
    EXPECT_EQ(classifier->resultsCache().results(text, DialectKey::en_us), c.expected);
  }
}

TEST_F(MoodDetectionTest, TheCacheKeepsTenAndAnswersWithoutARequest) {
  setAnswer("empty", ScriptedResponse(200, answer(nlohmann::json::array())));
  EXPECT_TRUE(classify("empty").results.empty());
  for (int i = 1; i <= 10; ++i) classify("text " + std::to_string(i));
  // One request for "empty" and ten for "text 1" to "text 10". The eleventh insertion into a cache
  // of ten pushed out "empty".
  EXPECT_EQ(bodies.count(), 11u);
  const auto items = classifier->resultsCache().cacheItems();
  ASSERT_EQ(items.size(), MoodDetectionResultCache::cacheLimit);
  EXPECT_EQ(items.front().text, "text 1");  // the 11th text evicted the oldest
  // "empty" has to be asked again, as request 12. Storing it evicts "text 1" and leaves "text 2"
  // to "text 10" beside it, so "text 5" below is still a hit.
  EXPECT_EQ(classify("empty").results, std::vector<MoodDetectionResult>{});
  EXPECT_EQ(bodies.count(), 12u);

  // A hit completes inside `classify`, on the calling thread, with no request.
  bool completed = false;
  // A plain bool is enough for `completed`, because on a hit the callback runs on this thread
  // before `classify` returns.
  classifier->classify(
      "text 5", DialectKey::en_us,
      [&](const std::string& text, DialectKey, std::vector<MoodDetectionResult> r) {
        completed = true;
        EXPECT_EQ(text, "text 5");
        EXPECT_EQ(r.size(), 1u);
      });
  EXPECT_TRUE(completed);
  EXPECT_EQ(bodies.count(), 12u);

  // A cached empty answer is an answer.
  classify("empty");
  EXPECT_EQ(bodies.count(), 12u);

  // One text in two dialects: two entries, two requests, both "multi".
  classify("Same text", DialectKey::en_us);
  classify("Same text", DialectKey::de);
  EXPECT_EQ(bodies.count(), 14u);
  EXPECT_TRUE(classifier->resultsCache().results("Same text", DialectKey::de));
  EXPECT_TRUE(classifier->resultsCache().results("Same text", DialectKey::en_us));

  MoodDetectionResultCache cache;
  // Of 25 insertions the ten with confidences 15 to 24 remain. The lookup starts at the oldest, so
  // it returns 15.
  for (int i = 0; i < 25; ++i) {
    cache.add("same", DialectKey::en_us, {{Label::joy, static_cast<double>(i)}});
    EXPECT_LE(cache.cacheItems().size(), MoodDetectionResultCache::cacheLimit);
  }
  // No check for duplicates: the oldest of the kept copies answers.
  EXPECT_EQ(cache.results("same", DialectKey::en_us)->at(0).confidence, 15.0);
}

TEST_F(MoodDetectionTest, FailuresGiveAnEmptyListAndCacheNothing) {
  // This body would give a result under status 200, so in the first case the status alone has to
  // cause the failure.
  const std::string good = answer({{{"emotion", "joy"}, {"score", 0.9}}});
  struct Case {
    const char* name;
    ScriptedResponse response;
  };
  const Case cases[] = {
      {"500 whose body decodes", {500, good}},
      {"no body", {200, ""}},
      {"not JSON", {200, "<html>", "text/html"}},
      {"no dialect", {200, R"({"result":[{"emotion":"joy","score":0.9}]})"}},
      {"score as a text",
       {200, R"({"dialect":"multi","result":[{"emotion":"joy","score":"0.9"}]})"}},
      {"no emotion", {200, R"({"dialect":"multi","result":[{"score":0.9}]})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setAnswer(c.name, c.response);
    EXPECT_TRUE(classify(c.name).results.empty());
    // The completion looks the same for a failure and for a confident-free answer; only the cache
    // tells them apart. Absent here means the text will be asked again next time.
    EXPECT_EQ(classifier->resultsCache().results(c.name, DialectKey::en_us), std::nullopt);
  }
  EXPECT_TRUE(classifier->resultsCache().cacheItems().empty());

  // Text that is not UTF-8 completes at once and sends nothing.
  const size_t before = bodies.count();
  bool completed = false;
  // The string ends in a UTF-8 lead byte with no continuation byte. The callback must run before
  // `classify` returns, and it sets `completed` only if the list is empty.
  classifier->classify("caf\xc3", DialectKey::en_us,
                       [&](const std::string&, DialectKey, std::vector<MoodDetectionResult> r) {
                         completed = r.empty();
                       });
  EXPECT_TRUE(completed);
  EXPECT_EQ(bodies.count(), before);
}

TEST_F(MoodDetectionTest, FailuresAreLoggedWithoutTheKey) {
  // Starts capturing before the first failure, so both failures of this test land in it.
  platform::systemlog::testing::CapturedSystemLog log;
  // A server that names the URL it was asked, key and all.
  setAnswer(
      "echo",
      ScriptedResponse(
          500, nlohmann::json{{"message", std::string("no mood at ") + fake.server().baseUrl() +
                                              "/detect_mood/v1?key=" +
                                              testing::TextCheckingServer::kEncodedKey + " for " +
                                              testing::TextCheckingServer::kDummyKey}}
                   .dump()));
  EXPECT_TRUE(classify("echo").results.empty());
  // Starting a server and stopping it yields a well-formed local address at which nobody listens
  // any more.
  platform::net::testing::LocalServer gone;
  const std::string unreachable = gone.baseUrl();
  gone.stop();
  platform::net::testing::TemporaryFolder folder;
  // The dead address is in force before the new client below is made, and stays so until the test
  // ends.
  foundationkit::testing::ScopedConfiguration elsewhere(
      folder.path(),
      {{"textChecking", {{"base", unreachable}, {"key", testing::TextCheckingServer::kDummyKey}}}});
  classifier = MoodDetectionClassifier::make(
      std::make_shared<Client>(foundationkit::testing::testDeviceInfo(), fake.trusting()));
  EXPECT_TRUE(classify("nobody listens").results.empty());

  const auto entries = log.entries();
  // One entry for the status 500 and one for the failed connection. Each must go through the same
  // redaction, though only the first has a server message that repeats the key.
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.message);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(entry.message.rfind("Mood detection failed (http", 0), 0u);
    EXPECT_NE(entry.message.find("127.0.0.1:"), std::string::npos);
    EXPECT_NE(entry.message.find("/detect_mood/v1?key=REDACTED"), std::string::npos);
    // The key is searched for in both spellings, since the echoed message contains the
    // percent-encoded form in the URL and the raw form after it.
    EXPECT_EQ(entry.message.find(testing::TextCheckingServer::kDummyKey), std::string::npos);
    EXPECT_EQ(entry.message.find(testing::TextCheckingServer::kEncodedKey), std::string::npos);
  }
}

TEST_F(MoodDetectionTest, ANewRequestCancelsThePreviousOne) {
  // Nothing was sent yet: cancelling does nothing.
  EXPECT_EQ(classifier->moodDetectionAPICLient()->currentTask(), nullptr);
  classifier->cancelCurrentTask();

  // The route holds its own copy of the future: the slow request's handler
  // may still be returning when the test's locals are gone.
  std::promise<void> go;
  // If an ASSERT ends the test early, destroying `go` also makes this future ready, so the waiting
  // handler is not left hanging.
  std::shared_future<void> released = go.get_future().share();
  fake.server().handle("/detect_mood/v1", [&, released](const ReceivedRequest& request) {
    const nlohmann::json body = nlohmann::json::parse(request.body);
    bodies.record(body);
    if (body["text"] == "slow") released.wait();
    return ScriptedResponse(200, answer({{{"emotion", "anger"}, {"score", 0.88}}}));
  });
  Recorder<Classified> done;
  auto record = [&](const std::string& t, DialectKey d, std::vector<MoodDetectionResult> r) {
    done.record({t, d, std::move(r)});
  };
  classifier->classify("slow", DialectKey::en_us, record);
  // "slow" must have reached the server before "fast" starts; otherwise the cancellation might hit
  // a request that was never sent.
  ASSERT_TRUE(bodies.waitForCount(1));
  classifier->classify("fast", DialectKey::en_us, record);
  // Both completions are awaited while the slow answer is still held back, so the one for "slow"
  // can only come from its cancellation.
  ASSERT_TRUE(done.waitForCount(2));
  go.set_value();
  // Keyed by text, because the test does not depend on which of the two completions arrives first.
  std::map<std::string, Classified> byText;
  for (const auto& entry : done.entries()) {
    EXPECT_FALSE(entry.onMain);
    byText[entry.value.text] = entry.value;
  }
  EXPECT_TRUE(byText.at("slow").results.empty());
  EXPECT_EQ(byText.at("fast").results,
            (std::vector<MoodDetectionResult>{{Label::anger, static_cast<double>(0.88f)}}));
  EXPECT_EQ(classifier->resultsCache().results("slow", DialectKey::en_us), std::nullopt);
  EXPECT_FALSE(done.waitForCount(3, std::chrono::milliseconds(50)));
  // The held answer leaves the server before the test's locals go.
  EXPECT_TRUE(fake.server().waitFor([&] { return fake.server().answeredCount() == 2; }));
}

TEST_F(MoodDetectionTest, AReplacedClassifierStillCompletesOnce) {
  struct Case {
    const char* name;
    bool cancel;  // else the route answers
  };
  for (const Case c : {Case{"answered", false}, Case{"cancelled", true}}) {
    SCOPED_TRACE(c.name);
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    Recorder<int> entered;
    fake.server().handle("/detect_mood/v1", [&, released](const ReceivedRequest&) {
      entered.record(0);
      released.wait();
      return ScriptedResponse(200, answer({{{"emotion", "joy"}, {"score", 0.92}}}));
    });
    // A separate classifier from the fixture's own, so after `setShared(nullptr)` nothing in the
    // test keeps it alive.
    MoodDetectionClassifier::setShared(MoodDetectionClassifier::make(
        std::make_shared<Client>(foundationkit::testing::testDeviceInfo(), fake.trusting())));
    Recorder<Classified> done;
    // A weak pointer watches the classifier's lifetime without extending it.
    std::weak_ptr<MoodDetectionClassifier> first = MoodDetectionClassifier::shared();
    MoodDetectionClassifier::shared()->classify(
        "stalled", DialectKey::en_us,
        [&](const std::string& t, DialectKey d, std::vector<MoodDetectionResult> r) {
          done.record({t, d, std::move(r)});
        });
    // Waits until the route holds the request, so the classifier is dropped in mid-flight and not
    // before sending.
    ASSERT_TRUE(entered.waitForCount(1));
    // Taken while the classifier is still reachable; the cancelled case needs the client after the
    // shared reference is gone.
    std::shared_ptr<Client> client = first.lock()->moodDetectionAPICLient();
    MoodDetectionClassifier::setShared(nullptr);  // released but for its request
    if (c.cancel) {
      // The route still holds its answer: only the cancel can end it.
      client->cancelCurrentTask();
      client.reset();
      EXPECT_TRUE(done.waitForCount(1));
      go.set_value();
    } else {
      client.reset();
      go.set_value();
    }
    ASSERT_TRUE(done.waitForCount(1));
    EXPECT_FALSE(done.waitForCount(2, std::chrono::milliseconds(100)));
    EXPECT_EQ(done.entries().at(0).value.text, "stalled");
    // The list is empty exactly when the request was cancelled; the answered case still delivers
    // its joy result although the classifier was replaced.
    EXPECT_EQ(done.entries().at(0).value.results.empty(), c.cancel);
    // The request let go of the classifier once its answer had run.
    for (int i = 0; i < 2000 && !first.expired(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(first.expired());
    // The server counts across both rounds: one answer after the first, two after the second, the
    // cancelled request's included. Waiting for it keeps a late handler from outliving this
    // round's locals.
    const int answered = c.cancel ? 2 : 1;
    EXPECT_TRUE(fake.server().waitFor([&] { return fake.server().answeredCount() == answered; }));
  }
}

// Twenty texts cycle through a cache of ten, so lookups on this thread overlap insertions from the
// transport's queue. Misses cancel one another, yet each call must still complete.
TEST_F(MoodDetectionTest, LookupsOnMainRaceInsertionsSafely) {
  std::vector<std::string> texts;
  for (int i = 0; i < 20; ++i) texts.push_back("mood text " + std::to_string(i));
  // Atomic because hits count on the calling thread and answers on the transport's queue.
  std::atomic<int> completed{0};
  auto& main = platform::dispatch::RunLoop::main();
  // Every fiftieth round pauses until nearly all calls so far are done: at i = 49 it waits for
  // more than 44 completions, which leaves up to five still running when the lookups resume.
  for (int i = 0; i < 1000; ++i) {
    classifier->classify(texts[static_cast<std::size_t>(i) % texts.size()], DialectKey::en_us,
                         [&](const std::string&, DialectKey, std::vector<MoodDetectionResult>) {
                           completed.fetch_add(1);
                         });
    // Let a few answers land between the lookups.
    if (i % 50 == 49) main.runUntil([&] { return completed.load() > i - 5; }, 20);
  }
  // Cancelled calls count too, so the total has to reach exactly 1000.
  EXPECT_TRUE(main.runUntil([&] { return completed.load() == 1000; }, 60));
  EXPECT_LE(classifier->resultsCache().cacheItems().size(), MoodDetectionResultCache::cacheLimit);
}

TEST(MoodDetectionLabelTest, DisplayNamesAndWireForms) {
  // Wire form and display text are listed separately because one does not follow from the other:
  // "anger" shows as "Angry", "anticipation" as "Hopeful".
  struct Case {
    Label label;
    const char* wire;
    const char* display;
  };
  const Case cases[] = {
      {Label::unknown, "unknown", "Unknown"},
      {Label::anger, "anger", "Angry"},
      {Label::anticipation, "anticipation", "Hopeful"},
      {Label::disgust, "disgust", "Disgusted"},
      {Label::fear, "fear", "Fearful"},
      {Label::joy, "joy", "Joyful"},
      {Label::love, "love", "Affectionate"},
      {Label::optimism, "optimism", "Optimistic"},
      {Label::pessimism, "pessimism", "Pessimistic"},
      {Label::sadness, "sadness", "Sad"},
      {Label::surprise, "surprise", "Surprised"},
      {Label::trust, "trust", "Trustworthy"},
      {Label::neutral, "neutral", "Neutral"},
      {Label::overview, "overview", "Overview"},
  };
  // Catches a label added without a row here, and keeps the index loop below within both lists.
  ASSERT_EQ(allMoodLabels().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.wire);
    EXPECT_EQ(allMoodLabels()[i], c.label);  // the declared order
    EXPECT_EQ(rawValue(c.label), c.wire);
    EXPECT_EQ(moodLabel(c.wire), c.label);
    EXPECT_EQ(MoodDetectionClassifier::displayName(c.label), c.display);
  }
  EXPECT_EQ(moodLabel("JOY"), std::nullopt);
}

TEST(MoodDetectionEndpointTest, EndpointFromTheConfiguration) {
  // The space in the key must be percent-encoded: "k y" becomes "k%20y" in the query.
  EXPECT_EQ(Client::endpointUrl(
                foundationkit::Configuration(nlohmann::json{
                    {"textChecking", {{"base", "https://api.example.com"}, {"key", "k y"}}}}))
                ->text(),
            "https://api.example.com/detect_mood/v1?key=k%20y");
  // With no settings at all there is no URL, rather than one with a missing base or key.
  EXPECT_EQ(Client::endpointUrl(foundationkit::Configuration(nlohmann::json::object())),
            std::nullopt);
}

}  // namespace
}  // namespace stilora
