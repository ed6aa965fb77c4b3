/*
 * Drives the fallback chain with scripted services and checks both the answers and the exact order
 * of calls. The services of a fixture write to one shared log, so a single list shows how destroy,
 * translate and cancelAll interleave across them. Answers collects what the chain reports, and the
 * delivery mode decides whether that happens inside the call, on the main queue, on another thread
 * or only on cancellation. The last test covers how translator errors turn into platform errors.
 */
#include "TranslationKit/Translation/Translator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Translation/TranslatorError.h"
#include "TranslationKit/Translation/testing/ScriptedTranslationService.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/net/UrlError.h"

namespace translationkit {
namespace {

using platform::net::UrlError;
using testing::CallLog;
using testing::ScriptedTranslationService;
using Delivery = ScriptedTranslationService::Delivery;
using TextAnswer = platform::Result<std::shared_ptr<const TextTranslationResult>>;
using Strings = std::vector<std::string>;

const Dialect& dialect(DialectKey key) { return Dialect::dialects().at(key); }

// The source is the same "house" each time and only the target varies, so the target text alone
// tells which service answered.
std::shared_ptr<const TextTranslationResult> textResult(const std::string& target) {
  return std::make_shared<const TextTranslationResult>(
      TextTranslation::plain("house", dialect(DialectKey::en_us)),
      TextTranslation::plain(target, dialect(DialectKey::de)), std::nullopt, std::nullopt,
      nlohmann::json{{"target", target}});
}

TranslatorRequest textRequest() {
  return {TextInput{dialect(DialectKey::en_us),
                    dialect(DialectKey::de),
                    {TargetAddition::alternatives},
                    "house"},
          TranslationInputType::keyboardExtension};
}

// Its input type differs from the text request's, and it holds two keys, so a mixed-up or
// shortened request shows in the recorded calls.
TranslatorRequest multipartRequest() {
  return {MultipartInput{
              dialect(DialectKey::en_us), dialect(DialectKey::de), {{"a", "house"}, {"b", "tree"}}},
          TranslationInputType::lens};
}

// Every callback of one translate call; waits, bounded, for the first.
class Answers {
 public:
  // The returned function keeps a plain pointer to this object, which must therefore outlive the
  // chain. Each call is appended rather than overwriting the last, so a callback that ran twice
  // would show as a size of 2.
  TranslatorOutputCallback callback() {
    return [this](platform::Result<TranslatorOutput> result) {
      std::lock_guard lock(mutex_);
      results_.push_back(std::move(result));
      threads_.push_back(std::this_thread::get_id());
      cv_.notify_all();
    };
  }
  bool waitForOne() {
    std::unique_lock lock(mutex_);
    // The predicate covers an answer that came before the wait began as well as spurious wakeups.
    // After ten seconds without an answer the result is false, so a stuck chain fails the test
    // instead of hanging it.
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !results_.empty(); });
  }
  std::vector<platform::Result<TranslatorOutput>> results() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can read it while a service thread may
    // still be adding.
    return results_;
  }
  std::thread::id thread() const {
    std::lock_guard lock(mutex_);
    // Needs at least one recorded answer, since front() on an empty vector is undefined; wait for
    // one first.
    return threads_.front();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<platform::Result<TranslatorOutput>> results_;
  // Filled in step with results_ under the same lock: entry i is the thread that delivered result
  // i.
  std::vector<std::thread::id> threads_;
};

class TranslatorChainTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  // Makes a service whose text answer is the given failure or, without one, a success named after
  // it: "C" answers "C-answer". It takes the log current at this moment, so a test that replaces
  // log_ must do so before calling this. A multipart answer has to be set separately.
  std::shared_ptr<ScriptedTranslationService> service(const std::string& name, Delivery delivery,
                                                      std::optional<platform::Error> failure) {
    auto made = std::make_shared<ScriptedTranslationService>(name, log_, delivery);
    if (failure) {
      made->setTextAnswer(TextAnswer::failure(*failure));
    } else {
      made->setTextAnswer(TextAnswer::success(textResult(name + "-answer")));
    }
    all_.push_back(made);
    return made;
  }

  // Runs the chain to its end, whichever way the services deliver.
  void finish(Answers& answers, Delivery delivery) {
    if (delivery == Delivery::onMain) runUntilIdle();
    // Waiting comes before joining because a fallback's thread starts only once the service before
    // it has failed. Once the answer is in, no further service will be asked. A failed assertion
    // here leaves only this helper, not the calling test.
    if (delivery == Delivery::onThread) {
      ASSERT_TRUE(answers.waitForOne());
    }
    for (auto& made : all_) made->joinThreads();
  }

  std::shared_ptr<CallLog> log_ = std::make_shared<CallLog>();
  std::vector<std::shared_ptr<ScriptedTranslationService>> all_;
};

std::string targetText(const platform::Result<TranslatorOutput>& result) {
  // std::get throws if the output is of the multipart kind, so an answer of the wrong kind fails
  // the test.
  return std::get<TextOutput>(result.successValue()).result->target().text();
}

TEST_F(TranslatorChainTest, FallsBackPastTransportFailuresToTheFirstSuccess) {
  for (auto delivery : {Delivery::immediately, Delivery::onMain, Delivery::onThread}) {
    SCOPED_TRACE(static_cast<int>(delivery));
    // Each delivery mode starts with an empty log and no services from the previous round;
    // otherwise the expected entries would follow older ones.
    log_ = std::make_shared<CallLog>();
    all_.clear();
    const Translator::Services services = {
        service("A", delivery, UrlError::make(UrlError::Code::timedOut)),
        service("B", delivery, UrlError::make(UrlError::Code::cannotConnectToHost)),
        service("C", delivery, std::nullopt)};
    Answers answers;
    Translator::translate(services, textRequest(), answers.callback());
    finish(answers, delivery);

    const auto results = answers.results();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].isSuccess());
    EXPECT_EQ(targetText(results[0]), "C-answer");
    // Each round destroys its fallbacks before asking its head. With A, B and C that is B and C,
    // then A is asked and destroyed on failure; the next round over B and C destroys C again
    // before asking B. C succeeds, so no destroy follows its answer.
    EXPECT_EQ(log_->entries(), (Strings{"B.destroy", "C.destroy", "A.translate", "A.destroy",
                                        "C.destroy", "B.translate", "B.destroy", "C.translate"}));
  }
}

// Both rows carry a failure from A, and the second reuses the code -999 under another domain. The
// first must end the chain with A's error, while the second must move on to B.
TEST_F(TranslatorChainTest, CancellationStopsTheChainOnlyInTheTransportDomain) {
  const struct {
    const char* name;
    platform::Error error;
    Strings log;
  } rows[] = {
      {"cancelled",
       UrlError::make(UrlError::Code::cancelled),
       {"B.destroy", "C.destroy", "A.translate", "A.destroy"}},
      {"-999 elsewhere",
       platform::Error("Elsewhere", -999, "not a cancellation"),
       {"B.destroy", "C.destroy", "A.translate", "A.destroy", "C.destroy", "B.translate"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    log_ = std::make_shared<CallLog>();
    const Translator::Services services = {service("A", Delivery::onMain, row.error),
                                           service("B", Delivery::onMain, std::nullopt),
                                           service("C", Delivery::onMain, std::nullopt)};
    Answers answers;
    Translator::translate(services, textRequest(), answers.callback());
    runUntilIdle();
    const auto results = answers.results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(log_->entries(), row.log);
    // One check serves both rows: the cancelled row must end in failure, and the other must end in
    // B's success.
    EXPECT_EQ(results[0].isFailure(), isCancellation(row.error));
    if (results[0].isFailure()) {
      EXPECT_EQ(results[0].failureError(), row.error);
    }
  }
}

// With no fallbacks the first answer is final even when it fails. The chain returns before
// reaching destroy, which is why the log holds nothing but A.translate.
TEST_F(TranslatorChainTest, ASingleServicePassesItsFailureThroughUntouched) {
  const auto only = service("A", Delivery::immediately,
                            TranslatorError::make(TranslatorError::invalidInputParameters("bad")));
  Answers answers;
  Translator::translate({only}, textRequest(), answers.callback());
  const auto results = answers.results();
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0].isFailure());
  const auto& error = results[0].failureError();
  EXPECT_EQ(error.domain(), "TranslationKit.TranslatorError");
  EXPECT_EQ(error.code(), 0);
  // Stops the test on null, because the next line dereferences the pointer.
  ASSERT_NE(error.as<TranslatorError>(), nullptr);
  EXPECT_EQ(*error.as<TranslatorError>(), TranslatorError::invalidInputParameters("bad"));
  EXPECT_EQ(log_->entries(), Strings{"A.translate"});
}

TEST_F(TranslatorChainTest, EachRequestKindReachesItsOperationAndComesBackAsItsOutput) {
  const auto a = service("A", Delivery::immediately, UrlError::make(UrlError::Code::timedOut));
  const auto b = service("B", Delivery::onMain, std::nullopt);
  const MultipartTranslationResult multipart(
      MultipartTranslation({{"a", "house"}}, dialect(DialectKey::en_us)),
      MultipartTranslation({{"a", "Haus"}}, dialect(DialectKey::de)), nlohmann::json::object());
  // The answer has only key "a" although the request also has "b". The chain does not compare
  // keys, so the answer must arrive as scripted.
  b->setMultipartAnswer(platform::Result<MultipartTranslationResult>::success(multipart));

  Answers text;
  Translator::translate({a, b}, textRequest(), text.callback());
  Answers parts;
  Translator::translate({a, b}, multipartRequest(), parts.callback());
  // Both chains are started before the main queue runs, so they are under way together on the same
  // two services. Separate collectors keep their answers apart.
  runUntilIdle();

  ASSERT_EQ(text.results().size(), 1u);
  EXPECT_EQ(targetText(text.results()[0]), "B-answer");
  const auto partsResults = parts.results();
  ASSERT_EQ(partsResults.size(), 1u);
  const auto& output = std::get<MultipartOutput>(partsResults[0].successValue());
  EXPECT_EQ(output.result["a"], "Haus");

  // B is asked only after A has failed, so matching fields here show that the fallback received
  // the original request unchanged.
  const auto textCalls = b->textCalls();
  ASSERT_EQ(textCalls.size(), 1u);
  EXPECT_EQ(textCalls[0].text, "house");
  EXPECT_EQ(textCalls[0].source, DialectKey::en_us);
  EXPECT_EQ(textCalls[0].target, DialectKey::de);
  EXPECT_EQ(textCalls[0].targetAdditions,
            std::vector<TargetAddition>{TargetAddition::alternatives});
  EXPECT_EQ(textCalls[0].input, TranslationInputType::keyboardExtension);
  const auto multipartCalls = b->multipartCalls();
  ASSERT_EQ(multipartCalls.size(), 1u);
  // Both keys must reach the service, even though its scripted answer covers one.
  EXPECT_EQ(multipartCalls[0].texts, (MultipartTranslation::Texts{{"a", "house"}, {"b", "tree"}}));
  EXPECT_EQ(multipartCalls[0].input, TranslationInputType::lens);
}

TEST_F(TranslatorChainTest, TheCallbackRunsOnTheAnsweringServicesThread) {
  const auto a = service("A", Delivery::onThread, UrlError::make(UrlError::Code::timedOut));
  const auto b = service("B", Delivery::onThread, std::nullopt);
  Answers answers;
  Translator::translate({a, b}, textRequest(), answers.callback());
  // An answer can only come from B or from a failed last step, so B has been asked by now and its
  // thread can be joined.
  ASSERT_TRUE(answers.waitForOne());
  a->joinThreads();
  b->joinThreads();
  const auto bThreads = b->answeringThreads();
  ASSERT_EQ(bThreads.size(), 1u);
  EXPECT_EQ(answers.thread(), bThreads[0]);
  // B is asked from within A's failure callback, yet the final answer must arrive on B's own
  // thread, neither on A's nor on the one running the test.
  EXPECT_NE(answers.thread(), a->answeringThreads().at(0));
  EXPECT_NE(answers.thread(), std::this_thread::get_id());
}

// Adds just enough to a translator to call cancelAll on a real list. The list is a member because
// services() hands out a reference, and the null store and cache do no harm as neither cancelAll
// nor the chain asks for them.
class ListTranslator final : public Translator {
 public:
  explicit ListTranslator(Services services) : services_(std::move(services)) {}
  const Services& services() const override { return services_; }
  std::shared_ptr<TranslationStore> store() const override { return nullptr; }
  std::shared_ptr<TranslationCache> cache() const override { return nullptr; }

 private:
  Services services_;
};

TEST_F(TranslatorChainTest, CancelAllReachesEveryServiceInOrder) {
  const auto a = service("A", Delivery::held, std::nullopt);
  const auto b = service("B", Delivery::held, std::nullopt);
  ListTranslator translator({a, b, service("C", Delivery::held, std::nullopt)});
  Answers answers;
  Translator::translate(translator.services(), textRequest(), answers.callback());
  // Confirms that A's request is still pending, so the answer checked below can only be the result
  // of cancelAll.
  ASSERT_EQ(a->heldCount(), 1u);
  translator.cancelAll();
  const auto results = answers.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(isCancellation(results[0].failureError()));
  // A.destroy sits between the cancelAll entries because cancelling A delivers its failure at
  // once, and the chain handles it before the loop reaches B. No B.translate appears, since a
  // cancellation ends the chain.
  EXPECT_EQ(log_->entries(), (Strings{"B.destroy", "C.destroy", "A.translate", "A.cancelAll",
                                      "A.destroy", "B.cancelAll", "C.cancelAll"}));
}

// The witness is copied into the callback, which raises its count to 2 for as long as the callback
// exists. A count of 1 afterwards shows that the callback was dropped and not kept somewhere
// waiting for an answer.
TEST_F(TranslatorChainTest, AnEmptyListCallsNothingAndKeepsNothing) {
  auto witness = std::make_shared<int>(0);
  bool called = false;
  Translator::translate({}, textRequest(),
                        [&called, witness](platform::Result<TranslatorOutput>) { called = true; });
  runUntilIdle();
  EXPECT_FALSE(called);
  EXPECT_EQ(witness.use_count(), 1);
}

// The codes come from the position in the variant, so reordering its cases would change them and
// break these rows.
TEST(TranslatorErrorTest, EveryCaseBridgesByPosition) {
  const struct {
    TranslatorError error;
    int64_t code;
  } rows[] = {
      {TranslatorError::invalidInputParameters("Target missing."), 0},
      {TranslatorError::parsingFailure(), 1},
      {TranslatorError::invalidApiResponse(), 2},
      {TranslatorError::busy(), 3},
      {TranslatorError::noResult(), 4},
      {TranslatorError::notPrepared(), 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    const auto error = TranslatorError::make(row.error);
    EXPECT_EQ(error.domain(), "TranslationKit.TranslatorError");
    EXPECT_EQ(error.code(), row.code);
    // Nothing besides the message every error carries.
    EXPECT_EQ(error.userInfo().size(), 1u);
    EXPECT_NE(error.userInfoText(platform::Error::localizedDescriptionKey), nullptr);
    EXPECT_FALSE(error.message().empty());
    ASSERT_NE(error.as<TranslatorError>(), nullptr);
    EXPECT_EQ(*error.as<TranslatorError>(), row.error);
    // None of these errors may stop a fallback chain the way a cancelled request does.
    EXPECT_FALSE(isCancellation(error));
  }
  // This case passes on its own text, whereas the others have a fixed one.
  EXPECT_EQ(
      TranslatorError::make(TranslatorError::invalidInputParameters("Target missing.")).message(),
      "Target missing.");
  // The case can still be queried by type after the round trip through the platform error.
  EXPECT_TRUE(TranslatorError::make(TranslatorError::busy())
                  .as<TranslatorError>()
                  ->is<TranslatorError::Busy>());
}

}  // namespace
}  // namespace translationkit
