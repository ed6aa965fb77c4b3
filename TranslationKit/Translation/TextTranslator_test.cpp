/*
 * Runs TextTranslator against scripted services, an in-memory cache and a recording store, with a
 * virtual clock and main loop. A test scripts one or two services, hands them to a translator that
 * shares the fixture's cache and store, and starts a request. Nothing queued on the main loop is
 * delivered until `runUntilIdle`, so looking at the outcome before that call separates answers
 * given inside `translate` from queued ones. The checks then compare what the service was sent,
 * what the completion got, and what was stored and cached.
 */
#include "TranslationKit/Translation/TextTranslator.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TranslationKit/Api/TranslationApiKey.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Translation/MemoryTranslationCache.h"
#include "TranslationKit/Translation/TranslatorError.h"
#include "TranslationKit/Translation/testing/RecordingTranslationStore.h"
#include "TranslationKit/Translation/testing/ScriptedTranslationService.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/net/UrlError.h"
#include "platform/text/Graphemes.h"

namespace translationkit {
namespace {

using platform::net::UrlError;
using testing::CallLog;
using testing::RecordingTranslationStore;
using testing::ScriptedTranslationService;
using Delivery = ScriptedTranslationService::Delivery;
using TextResult = platform::Result<std::shared_ptr<const TextTranslationResult>>;

const Dialect& dialect(DialectKey key) { return Dialect::dialects().at(key); }

// The source side is fixed and does not echo the request, so tests tell answers apart by target
// text or by comparing the shared pointers.
std::shared_ptr<const TextTranslationResult> answer(const std::string& text) {
  return std::make_shared<const TextTranslationResult>(
      TextTranslation::plain("source", dialect(DialectKey::en_us)),
      TextTranslation::plain(text, dialect(DialectKey::de)), std::nullopt, std::nullopt,
      nlohmann::json::object());
}

// GoogleTest builds a new fixture object for each test, so the log, cache and store below start
// fresh every time and are shared only within one test.
class TextTranslatorTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  // Scripts a service that fails text requests with `failure`, or, when there is none, answers
  // them with its own name: service "B" gives "B-answer", which shows who answered after a
  // fallback.
  std::shared_ptr<ScriptedTranslationService> service(const std::string& name,
                                                      std::optional<platform::Error> failure,
                                                      Delivery delivery = Delivery::onMain) {
    auto made = std::make_shared<ScriptedTranslationService>(name, log_, delivery);
    made->setTextAnswer(failure ? TextResult::failure(*failure)
                                : TextResult::success(answer(name + "-answer")));
    return made;
  }
  // Constructing a translator empties `cache_`, so entries a test wants to keep must be added
  // after this call. The result has to be owned by a shared_ptr because TextTranslator derives
  // from enable_shared_from_this.
  std::shared_ptr<TextTranslator> translator(std::shared_ptr<ScriptedTranslationService> primary,
                                             Translator::Services fallbacks = {}) {
    return std::make_shared<TextTranslator>(std::move(primary), std::move(fallbacks), cache_,
                                            store_);
  }

  // Results are collected in a vector rather than one slot, so a completion that ran twice or not
  // at all shows in the size.
  struct Outcome {
    std::vector<TextResult> results;
    bool onMain = false;
  };
  // Translates, noting whether the completion ran before `translate`
  // returned; then runs the main loop.
  std::shared_ptr<Outcome> run(
      TextTranslator& subject, const std::string& text, std::vector<TargetAddition> additions = {},
      TextTranslationInputType input = TextTranslationInputType::keyboardExtension,
      bool* before = nullptr) {
    // Shared with the callback, which holds its own reference, so the outcome stays valid however
    // late the completion runs.
    auto outcome = std::make_shared<Outcome>();
    subject.translate(text, dialect(DialectKey::en_us), dialect(DialectKey::de), additions, input,
                      [outcome](TextResult result) {
                        outcome->results.push_back(std::move(result));
                        outcome->onMain = platform::dispatch::RunLoop::isMainThread();
                      });
    // Has to be read before the loop runs: afterwards a queued answer has arrived too and could no
    // longer be told from a cache hit.
    if (before != nullptr) *before = !outcome->results.empty();
    runUntilIdle();
    return outcome;
  }

  std::shared_ptr<CallLog> log_ = std::make_shared<CallLog>();
  std::shared_ptr<MemoryTranslationCache> cache_ = std::make_shared<MemoryTranslationCache>();
  std::shared_ptr<RecordingTranslationStore> store_ = std::make_shared<RecordingTranslationStore>();
};

// Checks both the length limit and the order of its two steps. For a space followed by 9,999
// letters, trimming first leaves all 9,999; cutting first would keep the space and lose a letter,
// leaving 9,998. The blank row shows that an empty text is still sent to the service.
TEST_F(TextTranslatorTest, LongTextsAreTrimmedAndCutByCharacters) {
  std::string flags;
  // A flag is two regional indicator code points of four bytes each, so one character takes 8
  // bytes. The 10,000 flags make 80,000 bytes, and 79,992 remain after the cut; a limit counted in
  // bytes or code points would give another size.
  for (int i = 0; i < 10000; ++i) flags += "\U0001F1E9\U0001F1EA";
  const struct {
    const char* name;
    std::string text;
    std::size_t sentCharacters;
    std::size_t sentBytes;
  } rows[] = {
      {"9,999 characters whole", std::string(9999, 'a'), 9999, 9999},
      {"10,000 cut to 9,999", std::string(10000, 'b'), 9999, 9999},
      {"a leading space trimmed first", " " + std::string(9999, 'c'), 9999, 9999},
      {"flags never cut inside one", flags, 9999, 9999 * 8},
      {"blank stays blank", " \n\t ", 0, 0},
  };
  // Each row gets its own service, so `calls[0]` is the request of that row, and a new translator,
  // which empties the shared cache.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto a = service("A", std::nullopt);
    auto subject = translator(a);
    run(*subject, row.text);
    const auto calls = a->textCalls();
    // ASSERT stops the test here when there is no call, before `calls[0]` is read.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text.size(), row.sentBytes);
    EXPECT_EQ(platform::text::characterCount(calls[0].text), row.sentCharacters);
    // A failure prints only the expression, not the two long texts that EXPECT_EQ would show.
    EXPECT_TRUE(std::string_view(TextTranslator::limitedText(row.text)) == calls[0].text);
  }
}

// Both requests trim to "hello" and so share one cache key. The second is answered without another
// service call, yet it is saved to the store like the first.
TEST_F(TextTranslatorTest, RepeatedTextsAreAnsweredFromTheCacheAndRecordedAgain) {
  const auto a = service("A", std::nullopt);
  auto subject = translator(a);
  const auto first = run(*subject, "  hello\n");
  ASSERT_EQ(first->results.size(), 1u);
  // Moves the clock on, so that the second save can carry the later timestamp checked below.
  advance(5);
  bool before = false;
  const auto second =
      run(*subject, "hello", {}, TextTranslationInputType::keyboardExtension, &before);
  EXPECT_TRUE(before);
  ASSERT_EQ(second->results.size(), 1u);
  // Compares shared pointers: the hit must return the very object of the first answer, not an
  // equal copy.
  EXPECT_EQ(second->results[0].successValue(), first->results[0].successValue());
  EXPECT_EQ(a->textCalls().size(), 1u);
  const auto saves = store_->saves();
  ASSERT_EQ(saves.size(), 2u);
  EXPECT_GT(saves[1].timestamp, saves[0].timestamp);
  EXPECT_EQ(saves[1].type, TranslationStoreType::text);
}

// A request with additions skips reading the cache but still writes its result under the key of
// the plain request. Call by call: the plain request asks (1 call), the one with alternatives asks
// again (2 calls), and the last plain one is a hit (still 2 calls).
TEST_F(TextTranslatorTest, AlternativesAlwaysAskAndTheirResultServesPlainRequests) {
  const auto a = service("A", std::nullopt);
  auto subject = translator(a);
  run(*subject, "hello");
  // A new answer text makes the replaced cache entry distinguishable from the first one,
  // "A-answer".
  a->setTextAnswer(TextResult::success(answer("with alternatives")));
  const auto withAlternatives = run(*subject, "hello", {TargetAddition::alternatives});
  EXPECT_EQ(a->textCalls().size(), 2u);
  EXPECT_EQ(withAlternatives->results[0].successValue()->target().text(), "with alternatives");
  bool before = false;
  // The input type differs from the earlier requests and the cache still answers, so the type is
  // not part of the key.
  const auto plain = run(*subject, "hello", {}, TextTranslationInputType::paste, &before);
  EXPECT_TRUE(before);
  EXPECT_EQ(plain->results[0].successValue()->target().text(), "with alternatives");
  EXPECT_EQ(a->textCalls().size(), 2u);
}

// Calls `translate` directly instead of through `run`, because the completion itself has to look
// at the store.
TEST_F(TextTranslatorTest, FallsBackAfterAServerErrorAndRecordsBeforeDelivering) {
  const auto a = service("A", platform::Error("HttpError", 500, "server error"));
  const auto b = service("B", std::nullopt);
  auto subject = translator(a, {b});
  auto outcome = std::make_shared<Outcome>();
  std::size_t savesSeenByCompletion = 0;
  // The callback captures locals by reference, which holds up because `runUntilIdle` below runs it
  // while they are still in scope.
  subject->translate("hello", dialect(DialectKey::en_us), dialect(DialectKey::de), {},
                     TextTranslationInputType::keyboardExtension, [&, outcome](TextResult result) {
                       savesSeenByCompletion = store_->saves().size();
                       outcome->results.push_back(std::move(result));
                       outcome->onMain = platform::dispatch::RunLoop::isMainThread();
                     });
  EXPECT_TRUE(outcome->results.empty());
  runUntilIdle();
  ASSERT_EQ(outcome->results.size(), 1u);
  EXPECT_TRUE(outcome->onMain);
  EXPECT_EQ(outcome->results[0].successValue()->target().text(), "B-answer");
  // One save seen from inside the completion means the result was recorded first; delivery before
  // recording would give 0.
  EXPECT_EQ(savesSeenByCompletion, 1u);
  // Builds the key as the translator does, from both dialects and the text as sent. The `any_cast`
  // below throws unless the entry holds exactly this pointer type, so it checks the stored type as
  // well as the object.
  const auto key = calculateApiKey(dialect(DialectKey::en_us), dialect(DialectKey::de), {"hello"});
  EXPECT_EQ(
      std::any_cast<std::shared_ptr<const TextTranslationResult>>(cache_->textTranslation(key)),
      outcome->results[0].successValue());
}

// Unlike the server error above, a cancellation must not move on to the next service. Service B
// could answer, so its empty call list shows that the chain ended at A.
TEST_F(TextTranslatorTest, ACancelledRequestStopsAndRecordsNothing) {
  const auto a = service("A", UrlError::make(UrlError::Code::cancelled));
  const auto b = service("B", std::nullopt);
  auto subject = translator(a, {b});
  const auto outcome = run(*subject, "hello");
  ASSERT_EQ(outcome->results.size(), 1u);
  EXPECT_TRUE(isCancellation(outcome->results[0].failureError()));
  EXPECT_TRUE(b->textCalls().empty());
  EXPECT_TRUE(store_->saves().empty());
  const auto key = calculateApiKey(dialect(DialectKey::en_us), dialect(DialectKey::de), {"hello"});
  EXPECT_FALSE(cache_->textTranslation(key).has_value());
}

// The service reports success, but with parts where a text was asked for. The translator turns
// that into its own `noResult` error, and neither the store nor the cache gets an entry.
TEST_F(TextTranslatorTest, AMultipartOutputIsNoResultAndRecordsNothing) {
  const auto a = service("A", std::nullopt);
  a->setMultipartAnswer(platform::Result<MultipartTranslationResult>::success(
      MultipartTranslationResult(MultipartTranslation({{"k", "hello"}}, dialect(DialectKey::en_us)),
                                 MultipartTranslation({{"k", "hallo"}}, dialect(DialectKey::de)),
                                 nlohmann::json::object())));
  a->setTextAnsweredWithParts(true);
  auto subject = translator(a);
  const auto outcome = run(*subject, "hello");
  ASSERT_EQ(a->textCalls().size(), 1u);
  ASSERT_EQ(outcome->results.size(), 1u);
  EXPECT_TRUE(outcome->onMain);
  const auto& error = outcome->results[0].failureError();
  EXPECT_EQ(error.domain(), TranslatorError::errorDomain);
  EXPECT_EQ(error.code(), TranslatorError::noResult().errorCode());
  EXPECT_TRUE(store_->saves().empty());
  const auto key = calculateApiKey(dialect(DialectKey::en_us), dialect(DialectKey::de), {"hello"});
  EXPECT_FALSE(cache_->textTranslation(key).has_value());
}

// Conversion goes by code: actionExtension and action are both 18, lightweightUi and flashCards
// both 19. voiceAssistantExtension (20) has no common counterpart, and its row shows that
// translationWidget is sent in its place. The store gets the original type, so nothing is lost
// there.
TEST_F(TextTranslatorTest, InputTypesReachTheServiceConvertedAndTheStoreUnchanged) {
  const struct {
    TextTranslationInputType input;
    TranslationInputType sent;
  } rows[] = {
      {TextTranslationInputType::voiceAssistantExtension, TranslationInputType::translationWidget},
      {TextTranslationInputType::actionExtension, TranslationInputType::action},
      {TextTranslationInputType::lightweightUi, TranslationInputType::flashCards},
      {TextTranslationInputType::application, TranslationInputType::application},
  };
  const auto a = service("A", std::nullopt);
  auto subject = translator(a);
  for (const auto& row : rows) {
    SCOPED_TRACE(caseName(row.input));
    // The alternatives make the translator ask the service whatever the cache holds, so `back()`
    // is the call of this row.
    run(*subject, "text " + std::string(caseName(row.input)), {TargetAddition::alternatives},
        row.input);
    EXPECT_EQ(a->textCalls().back().input, row.sent);
    EXPECT_EQ(store_->saves().back().input, row.input);
  }
}

TEST_F(TextTranslatorTest, TheCacheGivenIsEmptiedAndOnlyResultsCount) {
  // Has to be added before the translator exists, since its construction is what clears the entry.
  cache_->addTextTranslation(answer("old"), "old-key");
  const auto a = service("A", std::nullopt);
  auto subject = translator(a);
  EXPECT_FALSE(cache_->textTranslation("old-key").has_value());
  const auto key = calculateApiKey(dialect(DialectKey::en_us), dialect(DialectKey::de), {"hello"});
  // Added after construction, so it survives. The cache holds untyped objects, and a string under
  // the right key must count as a miss, which sends the request to the service.
  cache_->addTextTranslation(std::string("not a result"), key);
  const auto outcome = run(*subject, "hello");
  EXPECT_EQ(a->textCalls().size(), 1u);
  EXPECT_EQ(outcome->results[0].successValue()->target().text(), "A-answer");
  EXPECT_THROW(std::make_shared<TextTranslator>(nullptr, Translator::Services{}, nullptr, nullptr),
               std::invalid_argument);
}

// The service calls back while `translate` is still running. Delivery must still go through the
// main queue, so callers see the same order whether a service is fast or slow.
TEST_F(TextTranslatorTest, AnImmediateServiceAnswerIsStillDeliveredLater) {
  const auto a = service("A", std::nullopt, Delivery::immediately);
  auto subject = translator(a);
  // Starts as true, so the check below passes only if `run` really set it to false.
  bool before = true;
  const auto outcome =
      run(*subject, "hello", {}, TextTranslationInputType::keyboardExtension, &before);
  EXPECT_FALSE(before);
  ASSERT_EQ(outcome->results.size(), 1u);
  EXPECT_TRUE(outcome->onMain);
}

// The service keeps its answer until `releaseHeld`, which lets the translator go away in the
// middle of a request.
TEST_F(TextTranslatorTest, AReleasedTranslatorStillDeliversButRecordsNothing) {
  const auto a = service("A", std::nullopt, Delivery::held);
  auto subject = translator(a);
  auto outcome = std::make_shared<Outcome>();
  subject->translate("hello", dialect(DialectKey::en_us), dialect(DialectKey::de), {},
                     TextTranslationInputType::keyboardExtension, [outcome](TextResult result) {
                       outcome->results.push_back(std::move(result));
                     });
  // Drops the last strong reference, since the pending request holds the translator only weakly.
  // The completion belongs to the request and still runs, while the recording step finds no
  // translator.
  subject.reset();
  a->releaseHeld();
  runUntilIdle();
  ASSERT_EQ(outcome->results.size(), 1u);
  EXPECT_TRUE(outcome->results[0].isSuccess());
  EXPECT_TRUE(store_->saves().empty());
}

}  // namespace
}  // namespace translationkit
