/*
 * Checks how the balancer splits, joins, refuses and reports, using a scripted service whose
 * answers arrive on main, on threads or when released. Most tests go through the fixture: `start`
 * begins a translation and returns an `Outcome` that its completion fills, and `runUntilIdle` then
 * lets pending answers arrive. What is read before that call therefore shows what happened inside
 * `translate` itself. The last test leaves the fixture aside and sets real threads against the
 * main run loop.
 */
#include "TranslationKit/Translation/MultipartTranslationBalancer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Translation/MemoryTranslationCache.h"
#include "TranslationKit/Translation/TranslatorError.h"
#include "TranslationKit/Translation/testing/ScriptedTranslationService.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"

namespace translationkit {
namespace {

using testing::CallLog;
using testing::ScriptedTranslationService;
using Texts = MultipartTranslation::Texts;
using Delivery = ScriptedTranslationService::Delivery;
using PartsResult = platform::Result<MultipartTranslationResult>;

const Dialect& dialect(DialectKey key) { return Dialect::dialects().at(key); }

// The tests rely on keys such as k000 and k142, padded so that the map's sorted order is also
// number order.
Texts parts(int count) { return testing::numberedParts(count); }

// Translates each text as "T(<text>)"; the source side it names is always
// one made-up part, to show that the balancer keeps the request's own. A
// chunk holding `failing` fails.
ScriptedTranslationService::MultipartResponder translating(
    std::optional<std::string> failing = {}) {
  // Captures `failing` by value, because the responder outlives the call that made it.
  return [=](const Texts& texts, const Dialect&, const Dialect& target) {
    if (failing && texts.contains(*failing)) {
      return PartsResult::failure(platform::Error("HttpError", 500, "down"));
    }
    Texts translated;
    for (const auto& [key, text] : texts) translated[key] = "T(" + text + ")";
    return PartsResult::success(MultipartTranslationResult(
        MultipartTranslation({{"other", "side"}}, dialect(DialectKey::fr_fr)),
        MultipartTranslation(translated, target), nlohmann::json{{"chunk", texts.size()}}));
  };
}

// Shared between a test and its completion. `results` is a vector so that a second completion
// shows up as a second entry instead of overwriting the first.
struct Outcome {
  std::vector<PartsResult> results;
  bool beforeReturn = false;
  bool onMain = false;
};

class MultipartTranslationBalancerTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  // With the default delivery an answer waits for the main loop, so a translation that needs the
  // service stays pending until the test pumps it.
  std::shared_ptr<ScriptedTranslationService> service(Delivery delivery = Delivery::onMain) {
    auto made = std::make_shared<ScriptedTranslationService>("A", log_, delivery);
    made->setMultipartResponder(translating());
    return made;
  }
  // There are no fallback services, so a chunk's fate depends on the cache and the one scripted
  // service.
  std::shared_ptr<MultipartTranslationBalancer> balancer(
      std::shared_ptr<ScriptedTranslationService> primary,
      std::shared_ptr<TranslationCache> cache = nullptr, int perRequest = 100) {
    return std::make_shared<MultipartTranslationBalancer>(primary, Translator::Services{}, cache,
                                                          nullptr, perRequest);
  }
  // Starts a balanced translation; `then` runs inside its completion.
  std::shared_ptr<Outcome> start(MultipartTranslationBalancer& subject, const Texts& texts,
                                 std::function<void()> then = nullptr) {
    // The completion may run long after `start` has returned, so it shares ownership of the
    // outcome.
    auto outcome = std::make_shared<Outcome>();
    subject.translate(texts, dialect(DialectKey::en_us), dialect(DialectKey::de),
                      MultipartTranslationInputType::lens, [outcome, then](PartsResult result) {
                        outcome->results.push_back(std::move(result));
                        outcome->onMain = platform::dispatch::RunLoop::isMainThread();
                        // Runs after the result is recorded, so a nested `start` happens with this
                        // outcome already filled.
                        if (then) then();
                      });
    // Nothing has pumped the loop since `translate` was called, so a result here was delivered on
    // the calling thread.
    outcome->beforeReturn = !outcome->results.empty();
    return outcome;
  }

  std::shared_ptr<CallLog> log_ = std::make_shared<CallLog>();
};

TEST_F(MultipartTranslationBalancerTest, ChunksInKeyOrderAssembleIntoOneResult) {
  const struct {
    int count;
    // The rows cover a short last chunk, an exact fit that must not add an empty chunk, and a
    // single part left over: 101 by 100 gives 100 and 1.
    std::vector<std::size_t> chunkSizes;
  } rows[] = {{250, {100, 100, 50}}, {100, {100}}, {101, {100, 1}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.count);
    const auto a = service();
    auto subject = balancer(a);
    const Texts request = parts(row.count);
    const auto outcome = start(*subject, request);
    runUntilIdle();
    ASSERT_EQ(outcome->results.size(), 1u);
    const auto calls = a->multipartCalls();
    ASSERT_EQ(calls.size(), row.chunkSizes.size());
    // Walks the request alongside the calls: for 250 parts the chunks must begin at k000, k100 and
    // k200, so none overlaps, skips parts or is sent out of order.
    auto next = request.begin();
    for (std::size_t c = 0; c < calls.size(); ++c) {
      EXPECT_EQ(calls[c].texts.size(), row.chunkSizes[c]);
      EXPECT_EQ(calls[c].texts.begin()->first, next->first);
      std::advance(next, static_cast<long>(calls[c].texts.size()));
    }
    const auto& result = outcome->results[0].successValue();
    // The responder names {"other": "side"} in another dialect as its source and a chunk size as
    // its data. Finding the request in both places shows that only the target is taken from a
    // chunk.
    EXPECT_EQ(result.source().data(), request);
    EXPECT_EQ(result.source().dialect().key(), DialectKey::en_us);
    EXPECT_EQ(result.data(), nlohmann::json(request));
    EXPECT_EQ(result.target().data().size(), request.size());
    EXPECT_EQ(result["k000"], "T(text 0)");
  }
}

TEST_F(MultipartTranslationBalancerTest, FailedChunksOnlyLeaveTheirPartsOut) {
  // k142 falls in the second chunk, k100 to k199, so its failure costs 100 parts and 150 of the
  // 250 remain.
  const struct {
    const char* name;
    std::optional<std::string> failing;
    std::optional<std::size_t> parts;  // none: noResult
  } rows[] = {{"the chunk of k142", "k142", 150u}, {"every chunk", "*", std::nullopt}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto a = service();
    // The "*" row fails each chunk whatever its keys; the other row leaves the choice to
    // `translating`.
    a->setMultipartResponder([&](const Texts& texts, const Dialect& s, const Dialect& t) {
      if (*row.failing == "*") return PartsResult::failure(platform::Error("HttpError", 500, ""));
      return translating(row.failing)(texts, s, t);
    });
    auto subject = balancer(a);
    const auto outcome = start(*subject, parts(250));
    runUntilIdle();
    ASSERT_EQ(outcome->results.size(), 1u);
    if (row.parts) {
      EXPECT_EQ(outcome->results[0].successValue().target().data().size(), *row.parts);
      EXPECT_FALSE(outcome->results[0].successValue()["k142"]);
    } else {
      // The chunks failed with an HttpError, yet the caller gets `noResult`: errors of single
      // chunks are not passed on.
      const auto* error = outcome->results[0].failureError().as<TranslatorError>();
      ASSERT_NE(error, nullptr);
      EXPECT_TRUE(error->is<TranslatorError::NoResult>());
    }
  }
}

TEST_F(MultipartTranslationBalancerTest, OneTranslationAtATime) {
  const auto a = service();
  auto subject = balancer(a);
  // The answer waits for the main loop, so this translation is still running when the second one
  // is asked for.
  const auto first = start(*subject, parts(3));
  const auto second = start(*subject, parts(2));
  ASSERT_EQ(second->results.size(), 1u);
  EXPECT_TRUE(second->beforeReturn);
  EXPECT_TRUE(second->results[0].failureError().as<TranslatorError>()->is<TranslatorError::Busy>());
  runUntilIdle();
  // The refused call must leave the running one's count and completion untouched.
  ASSERT_EQ(first->results.size(), 1u);
  EXPECT_TRUE(first->results[0].isSuccess());
  // Once the final report has cleared the state, the same balancer takes a new request.
  const auto third = start(*subject, parts(2));
  runUntilIdle();
  ASSERT_EQ(third->results.size(), 1u);
  EXPECT_TRUE(third->results[0].isSuccess());
}

TEST_F(MultipartTranslationBalancerTest, CachedChunksAndTheEmptyMultipart) {
  auto cache = std::make_shared<MemoryTranslationCache>();
  const auto a = service();
  auto subject = balancer(a, cache, 2);
  // Nothing to translate: noResult at once.
  const auto empty = start(*subject, {});
  EXPECT_TRUE(empty->beforeReturn);
  EXPECT_TRUE(
      empty->results[0].failureError().as<TranslatorError>()->is<TranslatorError::NoResult>());

  // The entry's source side holds no parts, so the hits expected below cannot depend on the source
  // texts.
  cache->addMultipartTranslation(MultipartTranslationResult(
      MultipartTranslation({}, dialect(DialectKey::en_us)),
      MultipartTranslation({{"k000", "A"}, {"k001", "B"}}, dialect(DialectKey::de)), {}));
  const auto cached = start(*subject, parts(2));
  EXPECT_TRUE(cached->beforeReturn);
  EXPECT_EQ(cached->results[0].successValue().target().data(),
            (Texts{{"k000", "A"}, {"k001", "B"}}));
  EXPECT_TRUE(a->multipartCalls().empty());

  // The first chunk from the cache, two from the service: the result on main.
  const auto mixed = start(*subject, parts(6));
  EXPECT_FALSE(mixed->beforeReturn);
  runUntilIdle();
  ASSERT_EQ(mixed->results.size(), 1u);
  EXPECT_TRUE(mixed->onMain);
  EXPECT_EQ(mixed->results[0].successValue().target().data().size(), 6u);
  EXPECT_EQ(a->multipartCalls().size(), 2u);
}

TEST_F(MultipartTranslationBalancerTest, CancellingMidFlightCompletesOnce) {
  const auto a = service(Delivery::held);
  auto subject = balancer(a, nullptr, 2);
  const auto outcome = start(*subject, parts(6));
  // Six parts by two make three requests, all held, so none has reported before the cancellation.
  ASSERT_EQ(a->heldCount(), 3u);
  subject->cancelAll();
  runUntilIdle();
  // Each cancelled chunk has to report for the count to reach three, and only the third report may
  // call the completion.
  ASSERT_EQ(outcome->results.size(), 1u);
  EXPECT_TRUE(
      outcome->results[0].failureError().as<TranslatorError>()->is<TranslatorError::NoResult>());
}

TEST_F(MultipartTranslationBalancerTest, CompletionsMayCallTheBalancerAgain) {
  auto cache = std::make_shared<MemoryTranslationCache>();
  cache->addMultipartTranslation(MultipartTranslationResult(
      MultipartTranslation({}, dialect(DialectKey::en_us)),
      MultipartTranslation({{"k000", "A"}, {"k001", "B"}}, dialect(DialectKey::de)), {}));
  const auto a = service();
  auto subject = balancer(a, cache);

  // A busy completion that asks again is busy again.
  const auto running = start(*subject, parts(5));
  std::shared_ptr<Outcome> retried;
  // The inner `start` takes both locks again on the same thread; it would deadlock if the busy
  // answer were given while they were held.
  const auto busy = start(*subject, parts(5), [&] { retried = start(*subject, parts(5)); });
  ASSERT_TRUE(retried);
  EXPECT_TRUE(
      retried->results[0].failureError().as<TranslatorError>()->is<TranslatorError::Busy>());
  runUntilIdle();
  EXPECT_EQ(running->results.size(), 1u);

  // A final completion that starts the next translation sees it accepted.
  std::shared_ptr<Outcome> next;
  // The inner call is accepted because the state is cleared before the completion runs. One
  // `runUntilIdle` carries both translations through.
  const auto first = start(*subject, parts(5), [&] { next = start(*subject, parts(4)); });
  runUntilIdle();
  ASSERT_TRUE(next);
  ASSERT_EQ(next->results.size(), 1u);
  EXPECT_TRUE(next->results[0].isSuccess());

  // Fully cached inside fully cached: both before the outer call returns.
  std::vector<int> order;
  std::shared_ptr<Outcome> inner;
  // Both requests lie within the cached k000 and k001, so the inner completion pushes 2 while the
  // outer one is still running.
  const auto outer = start(*subject, parts(2), [&] {
    order.push_back(1);
    inner = start(*subject, parts(1), [&] { order.push_back(2); });
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(outer->beforeReturn);
  EXPECT_TRUE(inner->beforeReturn);
}

TEST_F(MultipartTranslationBalancerTest, AReleasedBalancerCallsNothing) {
  const auto a = service(Delivery::held);
  auto subject = balancer(a, nullptr, 2);
  const auto outcome = start(*subject, parts(4));
  // This is the last strong reference; the two held chunks keep only weak ones. When released they
  // fail to lock the balancer and drop their reports.
  subject.reset();
  a->releaseHeld();
  runUntilIdle();
  EXPECT_TRUE(outcome->results.empty());
  EXPECT_THROW(balancer(a, nullptr, 0), std::invalid_argument);
}

// Four threads start translations over and over while main pumps the
// chunk reports, and every successful completion on main at once starts
// another (up to a bound): each call gets exactly one completion. Half the
// parts are cached, so threads also report cached chunks while main's
// completions call in: the lock-order case.
TEST(MultipartTranslationBalancerThreadsTest, EveryCallCompletesOnceUnderContention) {
  auto log = std::make_shared<CallLog>();
  auto a = std::make_shared<ScriptedTranslationService>("A", log, Delivery::onThread);
  a->setMultipartResponder(translating());
  auto cache = std::make_shared<MemoryTranslationCache>();
  cache->addMultipartTranslation(MultipartTranslationResult(
      MultipartTranslation({}, dialect(DialectKey::en_us)),
      MultipartTranslation({{"k000", "A"}, {"k001", "B"}}, dialect(DialectKey::de)), {}));
  auto subject =
      std::make_shared<MultipartTranslationBalancer>(a, Translator::Services{}, cache, nullptr, 2);
  // Indices 0 to 1999 belong to the threads and 2000 to 2299 to calls made from completions, so
  // each call has a slot of its own.
  constexpr int kThreadCalls = 4 * 500;
  constexpr int kMainCalls = 300;
  // Sized up front, since atomics cannot be moved and the vector could not grow.
  std::vector<std::atomic<int>> completions(kThreadCalls + kMainCalls);
  std::atomic<int> next = 0;
  std::atomic<int> mainCalls = 0;
  std::atomic<int> done = 0;
  // A std::function, so that the completion inside can call it again. Even indices ask for just
  // the pre-cached pair and can finish on the calling thread; odd ones add k002 and k003, a chunk
  // not put in the cache beforehand.
  std::function<void(int)> ask = [&](int index) {
    // Chunks of two: one cached, one or two from the service, by turns.
    const Texts texts = index % 2 == 0 ? parts(2) : parts(4);
    subject->translate(texts, dialect(DialectKey::en_us), dialect(DialectKey::de),
                       MultipartTranslationInputType::lens, [&, index](PartsResult result) {
                         ++completions[static_cast<std::size_t>(index)];
                         ++done;
                         // Busy answers and completions on other threads end here; only a success
                         // on main starts another call.
                         if (!result.isSuccess() || !platform::dispatch::RunLoop::isMainThread()) {
                           return;
                         }
                         // The counter keeps rising after the bound is reached, so only values
                         // below 300 may become an index, and later readers clamp it with
                         // `std::min`.
                         if (const int made = mainCalls.fetch_add(1); made < kMainCalls) {
                           ask(kThreadCalls + made);
                         }
                       });
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // The atomic increment hands each index to one thread only; 500 rounds in four threads use
      // up all 2000.
      for (int round = 0; round < kThreadCalls / 4; ++round) ask(next++);
    });
  }
  // Main has to pump while the threads ask, or chunk reports meant for it would never arrive. The
  // expected total grows with the calls made from completions, so it is computed afresh at each
  // check.
  const bool finished = platform::dispatch::RunLoop::main().runUntil(
      [&] {
        return next == kThreadCalls &&
               done == kThreadCalls + std::min(mainCalls.load(), kMainCalls);
      },
      60);
  for (auto& thread : threads) thread.join();
  // The condition is never true, so this pumps for the full time and gives a surplus completion
  // the chance to show up in the counts.
  platform::dispatch::RunLoop::main().runUntil([] { return false; }, 0.2);
  // The completions refer to locals of this test, so the service's threads must end before those
  // go out of scope.
  a->joinThreads();
  // Checked only after the joins, so that a timeout does not leave the test with threads still
  // running.
  EXPECT_TRUE(finished);
  const int asked = kThreadCalls + std::min(mainCalls.load(), kMainCalls);
  // A lost completion leaves 0 in its slot and a repeated one leaves 2. Slots beyond `asked` were
  // not used.
  for (int i = 0; i < asked; ++i) ASSERT_EQ(completions[static_cast<std::size_t>(i)], 1) << i;
}

}  // namespace
}  // namespace translationkit
