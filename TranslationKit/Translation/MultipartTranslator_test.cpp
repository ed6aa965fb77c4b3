/*
 * Runs the translator against scripted services, a real in-memory cache and a virtual main queue.
 * Each test prepares the cache or the service's answer, sends one or more multiparts, and then
 * looks at three things: what the callback received, which texts reached the service, and what the
 * cache knows afterwards. Whether the callback ran before the call returned separates fully cached
 * requests from those that went through the queue.
 */
#include "TranslationKit/Translation/MultipartTranslator.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Translation/MemoryTranslationCache.h"
#include "TranslationKit/Translation/TranslatorError.h"
#include "TranslationKit/Translation/testing/ScriptedTranslationService.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/net/UrlError.h"

namespace translationkit {
namespace {

using platform::net::UrlError;
using testing::CallLog;
using testing::ScriptedTranslationService;
using Texts = MultipartTranslation::Texts;
using Delivery = ScriptedTranslationService::Delivery;
using PartsResult = platform::Result<MultipartTranslationResult>;

const Dialect& dialect(DialectKey key) { return Dialect::dialects().at(key); }

// Translates every text as "T(<text>)", naming `answeredSource` (or the
// requested source) as the source dialect, plus the `extra` parts.
ScriptedTranslationService::MultipartResponder translating(
    std::optional<DialectKey> answeredSource = std::nullopt, Texts extra = {}) {
  // Captures by copy, since the responder is called long after the arguments of `translating` are
  // gone.
  return [=](const Texts& texts, const Dialect& source, const Dialect& target) {
    Texts translated = extra;
    // Written over the `extra` parts, so a requested key that is also in `extra` ends up with its
    // "T(…)" text.
    for (const auto& [key, text] : texts) translated[key] = "T(" + text + ")";
    const Dialect& named = answeredSource ? dialect(*answeredSource) : source;
    // The source side holds just the requested texts, so the `extra` parts appear in the target
    // alone.
    return PartsResult::success(MultipartTranslationResult(MultipartTranslation(texts, named),
                                                           MultipartTranslation(translated, target),
                                                           nlohmann::json{{"answer", translated}}));
  };
}

// Each test gets its own call log and cache. The services deliver on the main queue, so their
// answers arrive only once the test drains it.
class MultipartTranslatorTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  std::shared_ptr<ScriptedTranslationService> service(const std::string& name) {
    auto made = std::make_shared<ScriptedTranslationService>(name, log_, Delivery::onMain);
    // The default answer; tests that need another dialect, extra parts or a failure replace it.
    made->setMultipartResponder(translating());
    return made;
  }

  // Collects every call of the callback, so a test can tell one delivery from none or several.
  struct Outcome {
    std::vector<PartsResult> results;
    bool beforeReturn = false;
  };
  std::shared_ptr<Outcome> run(MultipartTranslator& subject, const Texts& texts,
                               DialectKey source = DialectKey::en_us) {
    // Shared with the callback, which may run after `translate` has returned.
    auto outcome = std::make_shared<Outcome>();
    subject.translate(
        texts, dialect(source), dialect(DialectKey::de), MultipartTranslationInputType::lens,
        [outcome](PartsResult result) { outcome->results.push_back(std::move(result)); });
    // Has to be read before the queue is drained; afterwards it would be true for queued answers
    // as well.
    outcome->beforeReturn = !outcome->results.empty();
    runUntilIdle();
    return outcome;
  }

  std::shared_ptr<CallLog> log_ = std::make_shared<CallLog>();
  std::shared_ptr<MemoryTranslationCache> cache_ = std::make_shared<MemoryTranslationCache>();
};

TEST_F(MultipartTranslatorTest, CachedPartsAreAnsweredWithoutARequest) {
  const auto a = service("A");
  auto subject = std::make_shared<MultipartTranslator>(a, Translator::Services{}, cache_, nullptr);
  // The source side is empty and the request below sends "x" and "y", yet both parts are hits: the
  // cache goes by key and dialects, not by the source text.
  cache_->addMultipartTranslation(MultipartTranslationResult(
      MultipartTranslation({}, dialect(DialectKey::en_us)),
      MultipartTranslation({{"a", "A"}, {"b", "B"}}, dialect(DialectKey::de)), {}));
  const auto outcome = run(*subject, {{"a", "x"}, {"b", "y"}});
  EXPECT_TRUE(outcome->beforeReturn);
  ASSERT_EQ(outcome->results.size(), 1u);
  const auto& result = outcome->results[0].successValue();
  EXPECT_EQ(result.target().data(), (Texts{{"a", "A"}, {"b", "B"}}));
  // The source comes from the request, not from the cache, which was given no source texts.
  EXPECT_EQ(result.source().data(), (Texts{{"a", "x"}, {"b", "y"}}));
  // With no service answer to keep, the data is the hits themselves written as JSON.
  EXPECT_EQ(result.data(), (nlohmann::json{{"a", "A"}, {"b", "B"}}));
  EXPECT_TRUE(a->multipartCalls().empty());
}

TEST_F(MultipartTranslatorTest, OnlyMissingPartsAreSentAndTheHitsJoinTheAnswer) {
  const auto a = service("A");
  // The answer also carries "a", which the cache knows too: the answer wins.
  a->setMultipartResponder(translating(std::nullopt, {{"a", "service A"}}));
  auto subject = std::make_shared<MultipartTranslator>(a, Translator::Services{}, cache_, nullptr);
  cache_->addMultipartTranslation(MultipartTranslationResult(
      MultipartTranslation({}, dialect(DialectKey::en_us)),
      MultipartTranslation({{"a", "cached A"}, {"b", "cached B"}}, dialect(DialectKey::de)), {}));
  const Texts request = {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}};
  const auto outcome = run(*subject, request);
  EXPECT_FALSE(outcome->beforeReturn);
  ASSERT_EQ(outcome->results.size(), 1u);
  ASSERT_EQ(a->multipartCalls().size(), 1u);
  // "a" and "b" were hits, so three of the five parts are sent.
  EXPECT_EQ(a->multipartCalls()[0].texts, (Texts{{"c", "3"}, {"d", "4"}, {"e", "5"}}));
  EXPECT_EQ(a->multipartCalls()[0].input, TranslationInputType::lens);
  const auto& result = outcome->results[0].successValue();
  // "a" is in both the answer and the hits and keeps the service's text; "b" is only in the hits
  // and is filled in from them.
  EXPECT_EQ(
      result.target().data(),
      (Texts{{"a", "service A"}, {"b", "cached B"}, {"c", "T(3)"}, {"d", "T(4)"}, {"e", "T(5)"}}));
  // The merge touches the target alone, so the source still lists just the parts that were sent.
  EXPECT_EQ(result.source().data(), (Texts{{"c", "3"}, {"d", "4"}, {"e", "5"}}));
  EXPECT_TRUE(result.data().contains("answer"));

  // Now every part is known.
  const auto again = run(*subject, request);
  // "c", "d" and "e" were learned from the first answer, so the second run needs no service and
  // the call count stays at 1.
  EXPECT_TRUE(again->beforeReturn);
  EXPECT_EQ(a->multipartCalls().size(), 1u);
}

TEST_F(MultipartTranslatorTest, TheCacheLearnsTheDialectsTheAnswerNamed) {
  const auto a = service("A");
  a->setMultipartResponder(translating(DialectKey::en_us));
  auto subject = std::make_shared<MultipartTranslator>(a, Translator::Services{}, cache_, nullptr);
  // Asked with `auto`, but the answer names en-US, and the part is cached under that dialect.
  run(*subject, {{"a", "x"}}, DialectKey::auto_);
  run(*subject, {{"a", "x"}}, DialectKey::auto_);
  // The second `auto` request finds nothing under `auto` and goes to the service again.
  EXPECT_EQ(a->multipartCalls().size(), 2u);
  // The text looked up is empty because only the key counts for a match.
  EXPECT_EQ(cache_
                ->matchMultipartTranslations({{"a", ""}}, dialect(DialectKey::en_us),
                                             dialect(DialectKey::de))
                ->hits,
            (Texts{{"a", "T(x)"}}));
}

TEST_F(MultipartTranslatorTest, FailuresLeaveTheCacheAsItWas) {
  const auto a = service("A");
  a->setMultipartResponder(nullptr);
  // Takes the place of the default responder removed above, so the request ends in this error.
  a->setMultipartAnswer(PartsResult::failure(platform::Error("HttpError", 500, "down")));
  auto subject = std::make_shared<MultipartTranslator>(a, Translator::Services{}, cache_, nullptr);
  cache_->addMultipartTranslation(MultipartTranslationResult(
      MultipartTranslation({}, dialect(DialectKey::en_us)),
      MultipartTranslation({{"a", "cached"}}, dialect(DialectKey::de)), {}));
  const auto outcome = run(*subject, {{"a", "1"}, {"b", "2"}});
  ASSERT_EQ(outcome->results.size(), 1u);
  // The error arrives unchanged, and the hit for "a" is not handed out as a partial success.
  EXPECT_EQ(outcome->results[0].failureError().code(), 500);
  const auto known = cache_->matchMultipartTranslations(
      {{"a", ""}, {"b", ""}}, dialect(DialectKey::en_us), dialect(DialectKey::de));
  // "b" was asked for but never answered, so only the part stored beforehand is known.
  EXPECT_EQ(known->hits, (Texts{{"a", "cached"}}));
}

TEST_F(MultipartTranslatorTest, TheEmptyMultipartIsAnsweredAtOnce) {
  // Without a cache every part counts as missing, but an empty multipart has no parts, so both
  // rounds end before a service is asked.
  for (const auto& cache :
       {std::shared_ptr<TranslationCache>(cache_), std::shared_ptr<TranslationCache>()}) {
    const auto a = service("A");
    auto subject = std::make_shared<MultipartTranslator>(a, Translator::Services{}, cache, nullptr);
    const auto outcome = run(*subject, {});
    EXPECT_TRUE(outcome->beforeReturn);
    ASSERT_EQ(outcome->results.size(), 1u);
    EXPECT_TRUE(outcome->results[0].successValue().source().data().empty());
    EXPECT_TRUE(outcome->results[0].successValue().target().data().empty());
    EXPECT_TRUE(a->multipartCalls().empty());
  }
}

TEST_F(MultipartTranslatorTest, ACancelledPrimaryIsNotFollowedByTheFallback) {
  const auto a = service("A");
  a->setMultipartResponder(nullptr);
  // A cancellation ends the request, unlike a failure that would be worth trying on another
  // service.
  a->setMultipartAnswer(PartsResult::failure(UrlError::make(UrlError::Code::cancelled)));
  const auto b = service("B");
  auto subject =
      std::make_shared<MultipartTranslator>(a, Translator::Services{b}, nullptr, nullptr);
  const auto outcome = run(*subject, {{"a", "1"}});
  ASSERT_EQ(outcome->results.size(), 1u);
  // The cancellation reaches the caller as the error itself, not replaced by one of the
  // translator's own.
  EXPECT_TRUE(isCancellation(outcome->results[0].failureError()));
  EXPECT_TRUE(b->multipartCalls().empty());
  EXPECT_THROW(
      std::make_shared<MultipartTranslator>(nullptr, Translator::Services{}, nullptr, nullptr),
      std::invalid_argument);
}

}  // namespace
}  // namespace translationkit
