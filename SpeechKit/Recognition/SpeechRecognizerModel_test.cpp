/*
 * Drives the session state machine through its public calls and checks the state it ends in and
 * the exact calls recorded by a fake, which is service and delegate at once and owns the model.
 * The fixture's tests run on virtual time, so they can step to either side of the finalize
 * time-out. A helper brings a fresh model to a starting point and clears the record first. The
 * race tests use real threads and the real main loop, and the last suite checks the date text.
 */
#include "SpeechKit/Recognition/SpeechRecognizerModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "SpeechKit/testing/FakeRecognitionService.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/text/testing/FixedLocaleEnvironment.h"

namespace speechkit {
namespace {

using State = SpeechRecognizerModel::State;
using Log = std::vector<std::string>;
using testing::FakeRecognitionService;

const platform::Error kTransport("Transport", 9, "socket closed");
const std::string kTransportError = "error(recoverable:Transport:9)";
// Recorded when `received()` gets empty text. The error is unrecoverable in kind, yet the session
// keeps its state and the empty text is still delivered after it.
const std::string kEmptyTextError =
    "error(unrecoverable:SpeechKit.SpeechRecognitionServiceError:1)";

// Finer than `State`: started with and without voice are both `State::started`, but the voice flag
// decides whether `finalize()` waits for an answer or completes at once.
enum class From { initial, started, startedWithVoice, waiting, finalReceived, cancelled };

std::string name(From from) {
  switch (from) {
    case From::initial:
      return "initial";
    case From::started:
      return "started";
    case From::startedWithVoice:
      return "started with voice";
    case From::waiting:
      return "waiting";
    case From::finalReceived:
      return "final received";
    case From::cancelled:
      return "cancelled";
  }
  return "?";
}

// `service` must stay declared before `model`, whose initializer reads it. A time-out fires when a
// test advances the virtual clock to it.
class SpeechRecognizerModelTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  std::shared_ptr<FakeRecognitionService> service =
      FakeRecognitionService::make(translationkit::Dialect::auto_());
  std::shared_ptr<SpeechRecognizerModel> model = service->model();

  // Expects a model still in `initial`. After `waiting` a time-out stays armed, so the caller has
  // to reckon with a completion 3 s later.
  void reach(From from) {
    switch (from) {
      case From::initial:
        break;
      case From::started:
        model->started();
        break;
      case From::startedWithVoice:
        model->started();
        model->speechDetected();
        break;
      case From::waiting:
        model->started();
        model->speechDetected();
        model->finalize();
        break;
      // No voice is reported here, so `finalize()` completes at once instead of waiting.
      case From::finalReceived:
        model->started();
        model->finalize();
        break;
      case From::cancelled:
        model->started();
        model->cancel();
        break;
    }
    service->clearLog();
  }

  size_t completions() const {
    Log log = service->log();
    return static_cast<size_t>(std::count_if(
        log.begin(), log.end(), [](const std::string& e) { return e.rfind("complete(", 0) == 0; }));
  }
};

// A row gives a starting point, an operation, and the state and calls that must follow. Finalizing
// without voice gives `reset` and `complete(none)`; with voice it gives `finalize` and leaves the
// completion to the answer or the time-out.
TEST_F(SpeechRecognizerModelTest, StateTable) {
  using Op = std::function<void(SpeechRecognizerModel&, FakeRecognitionService&)>;
  const Op started = [](SpeechRecognizerModel& m, FakeRecognitionService&) { m.started(); };
  const Op finalize = [](SpeechRecognizerModel& m, FakeRecognitionService&) { m.finalize(); };
  // The failure has to be set first, since it surfaces during `finalize()`: the log shows
  // `finalize`, the error and `reset`, and the model ends cancelled instead of waiting.
  const Op failingFinalize = [](SpeechRecognizerModel& m, FakeRecognitionService& s) {
    s.failFinalizeWith(kTransport);
    m.finalize();
  };
  const Op finalResponse = [](SpeechRecognizerModel& m, FakeRecognitionService&) {
    m.finalResponseReceived();
  };
  const Op receivedText = [](SpeechRecognizerModel& m, FakeRecognitionService&) {
    m.received({"hello", 0.5f}, nullptr);
  };
  const Op receivedEmpty = [](SpeechRecognizerModel& m, FakeRecognitionService&) {
    m.received({"", 0.1f}, nullptr);
  };
  const Op cancelWithError = [](SpeechRecognizerModel& m, FakeRecognitionService&) {
    m.cancelWithError(ASRError::recoverable(kTransport));
  };
  const Op cancel = [](SpeechRecognizerModel& m, FakeRecognitionService&) { m.cancel(); };

  const struct Row {
    From from;
    std::string operation;
    Op op;
    State to;
    Log calls;
  } rows[] = {
      {From::started, "started", started, State::started, {"reset"}},
      {From::waiting, "started", started, State::started, {"reset"}},
      {From::finalReceived, "started", started, State::started, {"reset"}},
      {From::initial, "started", started, State::started, {}},
      {From::cancelled, "started", started, State::started, {}},
      {From::started,
       "finalize",
       finalize,
       State::finalTranscriptionReceived,
       {"reset", "complete(none)"}},
      {From::startedWithVoice,
       "finalize",
       finalize,
       State::waitingForFinalTranscription,
       {"finalize"}},
      {From::startedWithVoice,
       "failing finalize",
       failingFinalize,
       State::cancelled,
       {"finalize", kTransportError, "reset"}},
      {From::waiting,
       "finalResponseReceived",
       finalResponse,
       State::finalTranscriptionReceived,
       {"reset", "complete(none)"}},
      {From::started, "received", receivedText, State::started, {"received(hello)"}},
      {From::waiting,
       "received",
       receivedText,
       State::waitingForFinalTranscription,
       {"received(hello)"}},
      {From::started,
       "received empty",
       receivedEmpty,
       State::started,
       {kEmptyTextError, "received()"}},
      {From::waiting,
       "received empty",
       receivedEmpty,
       State::waitingForFinalTranscription,
       {kEmptyTextError, "received()"}},
      {From::started,
       "cancelWithError",
       cancelWithError,
       State::cancelled,
       {kTransportError, "reset"}},
      {From::waiting,
       "cancelWithError",
       cancelWithError,
       State::cancelled,
       {kTransportError, "reset"}},
      {From::started, "cancel", cancel, State::cancelled, {"reset"}},
      {From::waiting, "cancel", cancel, State::cancelled, {"reset"}},
      {From::finalReceived, "cancel", cancel, State::cancelled, {"reset"}},
      {From::initial, "cancel", cancel, State::initial, {}},
      {From::cancelled, "cancel", cancel, State::cancelled, {}},
      // Every other combination changes nothing and calls nothing.
      {From::initial, "finalize", finalize, State::initial, {}},
      {From::initial, "finalResponseReceived", finalResponse, State::initial, {}},
      {From::initial, "received", receivedText, State::initial, {}},
      {From::initial, "cancelWithError", cancelWithError, State::initial, {}},
      {From::started, "finalResponseReceived", finalResponse, State::started, {}},
      {From::waiting, "finalize", finalize, State::waitingForFinalTranscription, {}},
      {From::finalReceived, "finalize", finalize, State::finalTranscriptionReceived, {}},
      {From::finalReceived,
       "finalResponseReceived",
       finalResponse,
       State::finalTranscriptionReceived,
       {}},
      {From::finalReceived, "received", receivedText, State::finalTranscriptionReceived, {}},
      {From::finalReceived,
       "cancelWithError",
       cancelWithError,
       State::finalTranscriptionReceived,
       {}},
      {From::cancelled, "finalize", finalize, State::cancelled, {}},
      {From::cancelled, "finalResponseReceived", finalResponse, State::cancelled, {}},
      {From::cancelled, "received", receivedText, State::cancelled, {}},
      {From::cancelled, "cancelWithError", cancelWithError, State::cancelled, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(name(row.from) + " + " + row.operation);
    // Service and model are replaced together, because the model reports to the service it came
    // from.
    service = FakeRecognitionService::make(translationkit::Dialect::auto_());
    model = service->model();
    reach(row.from);
    row.op(*model, *service);
    EXPECT_EQ(model->state(), row.to) << toString(model->state());
    EXPECT_EQ(service->log(), row.calls);
    // Let a running time-out go before the next row.
    advance(10);
  }
}

// A new start wipes what the last session left. If the voice flag survived, a later `finalize()`
// without speech would wait instead of completing at once.
TEST_F(SpeechRecognizerModelTest, StartedClearsTheSession) {
  reach(From::startedWithVoice);
  model->received({"words", 0.8f}, nullptr);
  model->finalize();
  model->finalResponseReceived();
  ASSERT_EQ(model->state(), State::finalTranscriptionReceived);
  ASSERT_TRUE(model->hasTranscription());

  model->started();
  EXPECT_EQ(model->state(), State::started);
  EXPECT_FALSE(model->hasSpeech());
  EXPECT_FALSE(model->hasTranscription());
  EXPECT_EQ(model->translation(), nullptr);
}

// At 2.99 s the model still waits; 0.01 s more makes the default 3 s. The completion then carries
// the last text received.
TEST_F(SpeechRecognizerModelTest, TimeOutCompletesAtThreeSecondsWithTheLastTranscription) {
  reach(From::startedWithVoice);
  model->received({"partial", 0.4f}, nullptr);
  model->finalize();
  advance(2.99);
  EXPECT_EQ(model->state(), State::waitingForFinalTranscription);
  EXPECT_EQ(completions(), 0u);
  advance(0.01);
  EXPECT_EQ(model->state(), State::finalTranscriptionReceived);
  EXPECT_EQ(service->log(), (Log{"received(partial)", "finalize", "reset", "complete(partial)"}));

  // A final answer after the time-out changes nothing.
  model->finalResponseReceived();
  model->received({"late", 0.9f}, nullptr);
  EXPECT_EQ(completions(), 1u);
  EXPECT_EQ(model->transcription()->text, "partial");
}

// The answer comes at 1 s and the clock then runs to 11 s. A time-out that still acted would add a
// second completion.
TEST_F(SpeechRecognizerModelTest, FinalAnswerWithinTheTimeOutCompletesOnce) {
  reach(From::waiting);
  advance(1);
  model->finalResponseReceived();
  advance(10);
  EXPECT_EQ(service->log(), (Log{"reset", "complete(none)"}));
}

// The limit is read at arming, so a wait already running keeps its own. 2.5 s is past the new
// limit of 1 s, and 0.5 s more reaches the old 3 s.
TEST_F(SpeechRecognizerModelTest, ChangedTimeOutAppliesAtTheNextFinalize) {
  reach(From::waiting);
  model->setFinalizeTimeout(1.0);
  advance(2.5);
  EXPECT_EQ(completions(), 0u) << "the armed time-out keeps its 3 s";
  advance(0.5);
  EXPECT_EQ(completions(), 1u);

  // Drops the first completion, because `completions()` counts the whole log.
  service->clearLog();
  model->started();
  model->speechDetected();
  model->finalize();
  advance(0.99);
  EXPECT_EQ(completions(), 0u);
  advance(0.01);
  EXPECT_EQ(completions(), 1u);
}

// Text counts as speech even without `speechDetected()`. Otherwise `finalize()` would complete at
// once and not ask the service for its final answer.
TEST_F(SpeechRecognizerModelTest, TextBeforeVoiceSetsTheVoiceFlag) {
  reach(From::started);
  model->received({"spoken", 0.7f}, nullptr);
  EXPECT_TRUE(model->hasSpeech());
  model->finalize();
  EXPECT_EQ(model->state(), State::waitingForFinalTranscription);
  EXPECT_EQ(service->log(), (Log{"received(spoken)", "finalize"}));
  advance(3);
}

// Empty text takes back the voice reported earlier, so the service gets no `finalize`. The empty
// transcription is kept: the completion is `complete()`, not the `complete(none)` of a session
// without results.
TEST_F(SpeechRecognizerModelTest, EmptyTextClearsTheVoiceSoFinalizeCompletesAtOnce) {
  reach(From::startedWithVoice);
  model->received({"", 0.0f}, nullptr);
  EXPECT_FALSE(model->hasSpeech());
  model->finalize();
  EXPECT_EQ(service->log(), (Log{kEmptyTextError, "received()", "reset", "complete()"}));
}

TEST_F(SpeechRecognizerModelTest, DoneOnlyInTheTwoEndStates) {
  const struct {
    From from;
    bool done;
  } cases[] = {{From::initial, false},
               {From::started, false},
               {From::waiting, false},
               {From::finalReceived, true},
               {From::cancelled, true}};
  for (const auto& c : cases) {
    service = FakeRecognitionService::make(translationkit::Dialect::auto_());
    model = service->model();
    reach(c.from);
    EXPECT_EQ(model->done(), c.done) << name(c.from);
    advance(10);
  }
}

TEST_F(SpeechRecognizerModelTest, WithoutADelegateStatesStillChange) {
  auto alone = SpeechRecognizerModel::make(service, std::weak_ptr<SpeechRecognizerModelDelegate>());
  alone->started();
  alone->speechDetected();
  alone->finalize();
  EXPECT_EQ(alone->state(), State::waitingForFinalTranscription);
  advance(3);
  EXPECT_EQ(alone->state(), State::finalTranscriptionReceived);
  alone->started();
  alone->cancel();
  EXPECT_EQ(alone->state(), State::cancelled);
  // The service is alive, but calls go out just when delegate and service both exist, so not even
  // `finalize` reached it.
  EXPECT_TRUE(service->log().empty());
}

// An armed time-out keeps its model alive after the service and the fixture have let go. Once it
// has fired, nothing may hold the model any longer.
TEST_F(SpeechRecognizerModelTest, ModelOfAGoneServiceIsReleasedByItsTimeOut) {
  std::weak_ptr<SpeechRecognizerModel> weakModel = model;
  reach(From::waiting);
  runUntilIdle();
  model.reset();
  service.reset();
  EXPECT_FALSE(weakModel.expired()) << "the armed time-out holds the model";
  advance(3);
  EXPECT_TRUE(weakModel.expired());
}

// Real threads: the final answer from another thread races the time-out on
// main; exactly one completion comes each time.
TEST(SpeechRecognizerModelRace, FinalAnswerAndTimeOutCompleteOnce) {
  using platform::dispatch::RunLoop;
  for (int run = 0; run < 1000; ++run) {
    auto service = FakeRecognitionService::make(translationkit::Dialect::auto_());
    auto model = service->model();
    // With a limit of 0 the time-out is due as soon as the main loop runs, which is in
    // `runUntil()` below, while the other thread answers.
    model->setFinalizeTimeout(0);
    model->started();
    model->speechDetected();
    model->finalize();
    std::atomic<bool> go{false};
    std::atomic<bool> answered{false};
    // Starts after `finalize()`, so the answer finds the model waiting; in `started` it would be
    // ignored. Spinning on `go` keeps the thread's start-up time from deciding the race.
    std::thread other([&] {
      while (!go.load()) std::this_thread::yield();
      model->finalResponseReceived();
      answered = true;
    });
    go = true;
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return answered.load(); }, 60));
    // The thread uses this run's locals by reference, so it must end before they do.
    other.join();
    // Anything the time-out posted runs before this marker.
    std::atomic<bool> marker{false};
    RunLoop::main().async([&] { marker = true; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return marker.load(); }, 60));
    const Log log = service->log();
    // Both winners leave the same log, as no text was received before the completion.
    ASSERT_EQ(log, (Log{"finalize", "reset", "complete(none)"})) << "run " << run;
  }
}

// Main finalizes somewhere among the results of the other thread. How many texts land before that
// varies, so completions are counted and the whole log is not compared.
TEST(SpeechRecognizerModelRace, ResultsFromAnotherThreadWhileMainFinalizes) {
  using platform::dispatch::RunLoop;
  for (int run = 0; run < 50; ++run) {
    auto service = FakeRecognitionService::make(translationkit::Dialect::auto_());
    auto model = service->model();
    model->setFinalizeTimeout(0);
    model->started();
    std::thread recognizer([&] {
      for (int i = 0; i < 20; ++i) {
        model->speechDetected();
        model->received({"word " + std::to_string(i), 0.5f}, nullptr);
      }
    });
    // Sets the voice flag however far the other thread has got; without it the session could
    // complete with no wait.
    model->speechDetected();
    model->finalize();
    // All 20 results are in before the main loop runs, so the time-out cannot fire among them.
    recognizer.join();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return model->done(); }, 60));
    const Log log = service->log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& e) { return e.rfind("complete(", 0) == 0; }),
              1);
  }
}

}  // namespace
}  // namespace speechkit

namespace speechkit {
namespace {

TEST(FullDateString, PatternInTheCurrentLocaleAndTimeZone) {
  using namespace std::chrono;
  // 2021-03-04 05:06:07.089 UTC.
  const platform::text::Date date = platform::text::Date(milliseconds(1614834367089LL));
  const struct {
    std::string locale;
    std::string zone;
    std::string text;
  } cases[] = {
      {"en_US", "UTC", "2021-03-04 5:6:07.0890"},
      {"en_US", "Asia/Tokyo", "2021-03-04 14:6:07.0890"},
      {"de_DE", "America/New_York", "2021-03-04 0:6:07.0890"},
      {"en_US", "Not/AZone", "2021-03-04 5:6:07.0890"},
  };
  for (const auto& c : cases) {
    // Must exist while `fullDateString()` reads the current locale and zone. A formatter kept from
    // an earlier call would carry one row's zone into the next.
    platform::text::testing::FixedLocaleEnvironment environment(
        platform::text::Locale::fromIdentifier(c.locale), c.zone);
    EXPECT_EQ(fullDateString(date), c.text) << c.locale << " " << c.zone;
  }
}

}  // namespace
}  // namespace speechkit
