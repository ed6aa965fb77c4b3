/*
 * Drives the service through whole sessions against a scripted recognizer and, in the last test, a
 * PocketSphinx one. A script ties results and errors to the arrival of audio buffers, the service
 * turns them into delegate calls, and a recorder keeps those as short strings that are compared in
 * order. Handlers run on another thread, so the tests wait on the recorder for calls and drain the
 * scripted system before reading the state a handler leaves. A session has no request until its
 * authorization is answered, so audio that must count is sent only after a drain or a wait for the
 * request.
 */
#include "SpeechKit/System/AppleSpeechRecognitionService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/speech/PocketSphinxRecognizer.h"
#include "platform/speech/testing/ScriptedRecognizer.h"
#include "platform/speech/testing/WavSamples.h"

namespace speechkit {
namespace {

using platform::speech::testing::RecognizerScript;
using platform::speech::testing::ScriptedEvent;
using platform::speech::testing::ScriptedRecognizerSystem;
using translationkit::Asr;
using translationkit::AsrKey;
using translationkit::Dialect;
using translationkit::DialectKey;
using Code = SpeechRecognitionServiceError::Code;
using Log = std::vector<std::string>;

// Dialects made here differ only in their recognition map; nullopt gives one with no recognition
// entries at all.
Dialect dialect(std::optional<translationkit::AsrMap> asr) {
  return Dialect(DialectKey::en_us, std::nullopt, std::nullopt, std::move(asr), 0, "English",
                 "English", {});
}

// Holds an entry for a second provider beside the system one, so creation has to pick the right
// entry rather than the sole one.
Dialect english() {
  return dialect(translationkit::AsrMap{
      {Asr::Provider::apple, {AsrKey::en_us, Asr::Provider::apple}},
      {Asr::Provider::quorvexOnline, {AsrKey::en_us, Asr::Provider::quorvexOnline}}});
}

// Puts recoverability and code into one string. A third part appears only when the service's own
// error wraps another: a connectionFailed around code 4 reads "error(unrecoverable:0:4)", while a
// plain recognizer error 4 reads "error(unrecoverable:4)".
std::string describe(const ASRError& error) {
  std::string entry = std::string("error(") +
                      (error.isRecoverable() ? "recoverable" : "unrecoverable") + ":" +
                      std::to_string(error.underlyingError().code());
  if (const auto* kind = error.underlyingError().as<SpeechRecognitionServiceError>())
    if (kind->underlyingError()) entry += ":" + std::to_string(kind->underlyingError()->code());
  return entry + ")";
}

// What the service tells its delegate, from whichever thread, and which
// service it names.
class Recorder : public SpeechRecognitionServiceDelegate {
 public:
  void speechRecognitionService(SpeechRecognitionService& service, const ASRError& error) override {
    add(service, describe(error));
  }
  void speechRecognitionService(SpeechRecognitionService& service,
                                const Transcription& t) override {
    // Three fixed decimals let confidences be compared as text. Values from 0 to 1 need six bytes
    // with the terminator, and snprintf cuts anything longer than the array.
    char confidence[16];
    std::snprintf(confidence, sizeof confidence, "%.3f", t.confidence);
    add(service, "received(" + t.text + "," + confidence + ")");
  }
  void speechRecognitionServiceSessionComplete(SpeechRecognitionService& service,
                                               const std::optional<Transcription>& best,
                                               const TranslationResultPtr&) override {
    add(service, "complete(" + (best ? best->text : std::string("none")) + ")");
  }

  // Waits (at most 30 s) until `count` calls came.
  Log waitFor(size_t count) {
    // A timeout still returns the log, so a missing call shows up as a failed comparison instead
    // of a hang. The whole log comes back, not just the first `count` entries, so surplus calls
    // already made are seen too.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return log_.size() >= count; });
    return log_;
  }
  Log log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  std::vector<const SpeechRecognitionService*> services() const {
    std::lock_guard lock(mutex_);
    return services_;
  }

 private:
  // The entry and the service are stored under one lock, so both vectors keep the same length and
  // order whichever thread calls.
  void add(SpeechRecognitionService& service, std::string entry) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(entry));
    services_.push_back(&service);
    changed_.notify_all();
  }
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Log log_;
  // Kept for identity comparison only; the recorder does not own these services.
  std::vector<const SpeechRecognitionService*> services_;
};

std::shared_ptr<platform::audio::PcmBuffer> silence() {
  auto buffer = platform::audio::PcmBuffer::make(platform::audio::PcmFormat::pcm16k(), 1600);
  buffer->setFrameLength(1600);
  return buffer;
}

class SystemService : public ::testing::Test {
 protected:
  // Creates the service but starts no session. The script has to be set first because creation
  // already checks the locales it offers. The service takes its delegate as a weak pointer, so the
  // fixture's `recorder_` is what keeps the recorder alive.
  std::shared_ptr<AppleSpeechRecognitionService> start(RecognizerScript script,
                                                       bool onDevice = false) {
    system_.setScript(std::move(script));
    auto service = AppleSpeechRecognitionService::make(english(), onDevice);
    service->setRecognitionServiceDelegate(recorder_);
    return service;
  }

  ScriptedRecognizerSystem system_;
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

// Status 3 is left out of the table; 4 and -1 show that values outside the known ones still end in
// an error. The empty request and locale lists prove that no recognizer is even made before
// authorization is granted.
TEST_F(SystemService, AuthorizationStatusesBecomeRecoverableErrorsWithoutRequest) {
  const struct {
    int64_t status;
    Code code;
  } cases[] = {{0, Code::authorizationNotDetermined},
               {1, Code::authorizationDenied},
               {2, Code::authorizationRestricted},
               {4, Code::futureUndefined},
               {-1, Code::futureUndefined}};
  for (const auto& c : cases) {
    // A fresh recorder for each case, since an entry left from the case before would satisfy
    // waitFor(1) at once.
    recorder_ = std::make_shared<Recorder>();
    RecognizerScript script;
    script.authorization = c.status;
    auto service = start(script);
    service->startRecognition();
    EXPECT_EQ(recorder_->waitFor(1),
              Log{"error(recoverable:" + std::to_string(static_cast<int64_t>(c.code)) + ")"})
        << c.status;
    system_.drain();  // the handler that told the delegate has returned
    EXPECT_TRUE(service->cancelled());
    EXPECT_TRUE(system_.record().requests.empty()) << c.status;
    EXPECT_TRUE(system_.record().madeLocales.empty()) << c.status;
  }
}

// Both the code and its underlying code decide: 203 without 202 beneath it, or 202 beneath 1110,
// is not recoverable, and 4 over 15 is not taken for a lost connection.
TEST_F(SystemService, RecognizerErrorsByCode) {
  const struct {
    int64_t code;
    std::optional<int64_t> underlying;
    std::string expected;
  } cases[] = {
      {203, 202, "error(recoverable:203)"},
      {4, 16, "error(unrecoverable:0:4)"},  // connectionFailed wrapping the error
      {203, std::nullopt, "error(unrecoverable:203)"},
      {4, 15, "error(unrecoverable:4)"},
      {1110, 202, "error(unrecoverable:1110)"},
  };
  for (const auto& c : cases) {
    // The scripted event serves only to build the error here; no session runs, so its buffer
    // position has no effect.
    const platform::Error error = ScriptedEvent::errorAt(1, c.code, c.underlying).error.value();
    EXPECT_EQ(describe(AppleSpeechRecognitionService::toASRError(error)), c.expected) << c.code;
  }
  // The wrapped error is the one received, whole.
  const platform::Error lost = ScriptedEvent::errorAt(1, 4, 16).error.value();
  const ASRError mapped = AppleSpeechRecognitionService::toASRError(lost);
  const auto* kind = mapped.underlyingError().as<SpeechRecognitionServiceError>();
  ASSERT_TRUE(kind);
  EXPECT_EQ(kind->code(), Code::connectionFailed);
  EXPECT_EQ(kind->underlyingError(), lost);

  // Through a running session: the error ends it.
  RecognizerScript script;
  script.events = {ScriptedEvent::errorAt(1, 203, 202)};
  auto service = start(script);
  service->startRecognition();
  // Lets the authorization handler create the request. A buffer sent earlier would be dropped, and
  // the error scripted for the first buffer would not come.
  system_.drain();
  service->appendAudioPCMBuffer(*silence());
  EXPECT_EQ(recorder_->waitFor(1), Log{"error(recoverable:203)"});
  system_.drain();
  EXPECT_TRUE(service->cancelled());
}

// The means are (0.5 + 1.0) / 2 = 0.75 and (0.25 + 0.5 + 0.0) / 3 = 0.25, so a segment of zero
// confidence still counts in the divisor. A result without segments gives 0 instead of dividing by
// zero.
TEST_F(SystemService, ConfidenceIsTheMeanOfTheSegments) {
  RecognizerScript script;
  script.events = {ScriptedEvent::resultAt(1, "half sure", {0.5f, 1.0f}, false),
                   ScriptedEvent::resultAt(2, "unsure", {}, false),
                   ScriptedEvent::resultAt(3, "three", {0.25f, 0.5f, 0.0f}, false)};
  auto service = start(script);
  service->startRecognition();
  system_.drain();
  for (int i = 0; i < 3; ++i) service->appendAudioPCMBuffer(*silence());
  EXPECT_EQ(recorder_->waitFor(3),
            (Log{"received(half sure,0.750)", "received(unsure,0.000)", "received(three,0.250)"}));
}

TEST_F(SystemService, RequestCarriesTheSessionsSettings) {
  auto service = start({}, /*onDevice=*/true);
  service->startRecognition({"alpha", "beta"}, false, SpeechRecognizableTaskHint::dictation);
  system_.drain();
  auto record = system_.record();
  ASSERT_EQ(record.requests.size(), 1u);
  const auto& first = *record.requests[0];
  EXPECT_EQ(first.contextualStrings, (std::vector<std::string>{"alpha", "beta"}));
  // The identifier is the first contextual string; the second session below passes none and so has
  // no identifier.
  EXPECT_EQ(first.interactionIdentifier, "alpha");
  EXPECT_FALSE(first.shouldReportPartialResults);
  EXPECT_EQ(first.taskHint, platform::speech::TaskHint::dictation);
  EXPECT_TRUE(first.requiresOnDeviceRecognition);
  EXPECT_EQ(record.madeLocales, std::vector<std::string>{"en-US"});

  service->startRecognition();
  system_.drain();
  // `first` still refers to the request object itself, so the checks at the end see what the
  // second start did to it.
  record = system_.record();
  ASSERT_EQ(record.requests.size(), 2u);
  const auto& plain = *record.requests[1];
  EXPECT_TRUE(plain.contextualStrings.empty());
  EXPECT_FALSE(plain.interactionIdentifier);
  EXPECT_TRUE(plain.shouldReportPartialResults);
  EXPECT_EQ(plain.taskHint, platform::speech::TaskHint::unspecified);
  // The new session ended the first: its request ended, its task cancelled.
  EXPECT_TRUE(first.audioEnded());
  EXPECT_EQ(record.cancels, 1u);
}

// Of the seven buffers sent, one precedes any session, three precede authorization and one follows
// the cancel; only the two in between reach the recognizer. Dropped audio is not held back and
// replayed once the request exists.
TEST_F(SystemService, AudioBeforeAuthorizationAndAfterResetIsDropped) {
  RecognizerScript script;
  script.holdAuthorization = true;
  auto service = start(script);
  service->appendAudioPCMBuffer(*silence());  // before any session
  service->startRecognition();
  for (int i = 0; i < 3; ++i) service->appendAudioPCMBuffer(*silence());
  system_.releaseAuthorization();
  system_.drain();
  for (int i = 0; i < 2; ++i) service->appendAudioPCMBuffer(*silence());
  EXPECT_EQ(system_.record().buffersReceived, 2u);
  service->cancel();
  EXPECT_FALSE(service->request());
  service->appendAudioPCMBuffer(*silence());
  system_.drain();
  EXPECT_EQ(system_.record().buffersReceived, 2u);
  EXPECT_EQ(system_.record().cancels, 1u);
  // Cancelling is silent: the delegate gets neither an error nor a completion.
  EXPECT_TRUE(recorder_->log().empty());
}

// An authorization answered after its session was replaced or cancelled
// starts no task: it would feed the session that runs now.
TEST_F(SystemService, LateAuthorizationOfAnEndedSessionStartsNothing) {
  RecognizerScript script;
  script.holdAuthorization = true;
  auto service = start(script);
  service->startRecognition();
  // Both authorizations are now pending. Releasing them answers both, yet only the second session
  // may create a request, which its contextual string identifies.
  service->startRecognition({"second"}, true, SpeechRecognizableTaskHint::unspecified);
  system_.releaseAuthorization();
  system_.drain();
  auto record = system_.record();
  EXPECT_EQ(record.authorizationRequests, 2u);
  ASSERT_EQ(record.requests.size(), 1u);
  EXPECT_EQ(record.requests[0]->contextualStrings, std::vector<std::string>{"second"});

  service->startRecognition();
  service->cancel();
  system_.releaseAuthorization();
  system_.drain();
  // Still the one request from the second session; the cancelled third session added none.
  EXPECT_EQ(system_.record().requests.size(), 1u);
  EXPECT_FALSE(service->request());
}

TEST_F(SystemService, FinalResultIsReceivedThenCompletes) {
  RecognizerScript script;
  // The event without a buffer position comes when the audio is finished, the other at the first
  // buffer. A final result yields two calls, the received text and then the completion.
  script.events = {ScriptedEvent::resultAt(1, "hel", {0.5f}, false),
                   ScriptedEvent::resultAt(std::nullopt, "hello", {1.0f}, true)};
  auto service = start(script);
  service->startRecognition();
  system_.drain();
  service->appendAudioPCMBuffer(*silence());
  service->speechDetected();
  // Waiting for the partial result before finishing fixes the order of the two results.
  EXPECT_EQ(recorder_->waitFor(1), Log{"received(hel,0.500)"});
  service->finish();
  EXPECT_EQ(recorder_->waitFor(3),
            (Log{"received(hel,0.500)", "received(hello,1.000)", "complete(hello)"}));
  // The last entry is written from inside a handler, so that handler must return before `done` is
  // read.
  system_.drain();
  EXPECT_EQ(system_.record().finishes, 1u);
  EXPECT_TRUE(service->done());
  // Every relay names this service.
  for (const SpeechRecognitionService* named : recorder_->services())
    EXPECT_EQ(named, service.get());
}

// Each case ends its session with exactly one error. A missing recognizer or task gives
// couldNotInitialize, whereas an error supplied at task creation is passed on with its own code,
// 1700.
TEST_F(SystemService, FailuresToStartAreRecoverable) {
  const auto notInitialized =
      "error(recoverable:" + std::to_string(static_cast<int64_t>(Code::couldNotInitialize)) + ")";
  RecognizerScript noRecognizer;
  noRecognizer.recognizerUnavailable = true;
  RecognizerScript noTask;
  noTask.taskUnavailable = true;
  RecognizerScript nothing;  // a handler call with neither result nor error
  nothing.events = {ScriptedEvent{1, std::nullopt, std::nullopt}};
  RecognizerScript withError;
  withError.taskCreationError = platform::Error("platform.speech.Recognizer", 1700, "busy");
  const struct {
    const char* name;
    RecognizerScript script;
    std::string expected;
  } cases[] = {{"no recognizer", noRecognizer, notInitialized},
               {"no task", noTask, notInitialized},
               {"neither", nothing, notInitialized},
               {"task with error", withError, "error(recoverable:1700)"}};
  for (const auto& c : cases) {
    recorder_ = std::make_shared<Recorder>();
    auto service = start(c.script);
    service->startRecognition();
    system_.drain();
    // Needed by the "neither" case, whose empty handler call is scripted for the first buffer. In
    // the other cases the session has already failed.
    service->appendAudioPCMBuffer(*silence());
    EXPECT_EQ(recorder_->waitFor(1), Log{c.expected}) << c.name;
    system_.drain();
    EXPECT_TRUE(service->cancelled()) << c.name;
  }
}

TEST_F(SystemService, CreationNeedsASystemEntryAndASupportedLocale) {
  // True only for a platform error that carries dialectNotSupported. Successful creation or a
  // different platform error gives false, so failing for the wrong reason does not pass.
  auto fails = [](const Dialect& d) {
    try {
      AppleSpeechRecognitionService::make(d, false);
    } catch (const platform::Error& error) {
      const auto* kind = error.as<SpeechRecognitionServiceError>();
      return kind && kind->code() == Code::dialectNotSupported;
    }
    return false;
  };
  EXPECT_TRUE(fails(dialect(std::nullopt)));
  // An entry for another provider does not stand in for the system's.
  EXPECT_TRUE(fails(dialect(translationkit::AsrMap{
      {Asr::Provider::quorvexOnline, {AsrKey::en_us, Asr::Provider::quorvexOnline}}})));
  // Here the dialect has its system entry, but the recognizers serve only another locale.
  RecognizerScript german;
  german.locales = {"de-DE"};
  system_.setScript(german);
  EXPECT_TRUE(fails(english()));
  // Locales compare in canonical form.
  RecognizerScript underscore;
  // "en_US" matches the dialect's "en-US", and the service goes on reporting the hyphenated form.
  underscore.locales = {"en_US"};
  system_.setScript(underscore);
  auto service = AppleSpeechRecognitionService::make(english(), false);
  EXPECT_EQ(service->locale(), "en-US");
  EXPECT_EQ(service->serviceType(), SpeechRecognitionServiceType::apple);
}

// Calls the model delegate methods directly, so the relays happen on this thread and the log can
// be read without waiting. Both services share the recorder; only the recorded pointers tell them
// apart.
TEST_F(SystemService, RelaysNameThisServiceWhateverTheModelNamed) {
  auto service = start({});
  auto other = start({});
  service->speechRecognitionService(*other, ASRError::recoverable(platform::Error::text("x")));
  service->speechRecognitionService(*other, Transcription{"words", 1});
  service->speechRecognitionServiceSessionComplete(*other, Transcription{"words", 1}, nullptr);
  EXPECT_EQ(recorder_->log().size(), 3u);
  for (const SpeechRecognitionService* named : recorder_->services())
    EXPECT_EQ(named, service.get());
  // Without a delegate nothing is relayed, and nothing breaks.
  service->setRecognitionServiceDelegate({});
  service->speechRecognitionService(*other, Transcription{"lost", 1});
  EXPECT_EQ(recorder_->log().size(), 3u);
}

// The recorder's thread appends while main cancels and restarts sessions,
// over the real recognizer: every session either completes or is cancelled,
// and the last one recognises the command.
TEST(SystemServiceThreads, RecorderAppendsWhileMainCancelsAndRestarts) {
  platform::speech::PocketSphinxModel model =
      platform::speech::PocketSphinxModel::packageDefaults();
  model.grammar = std::filesystem::path(STILORA_SPEECH_FIXTURES) / "recognition.gram";
  platform::speech::PocketSphinxRecognizers recognizers(model);
  platform::speech::RecognizerSystem::install(&recognizers);
  auto service = AppleSpeechRecognitionService::make(english(), false);
  auto recorder = std::make_shared<Recorder>();
  service->setRecognitionServiceDelegate(recorder);
  const auto buffers =
      platform::speech::testing::WavSamples::read(std::filesystem::path(STILORA_SPEECH_FIXTURES) /
                                                  "recognition-good-morning.wav")
          .buffers(0.1);
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    // Cycles through the recording without regard to whether a session runs, so appends meet
    // starts and cancels at arbitrary moments.
    for (size_t i = 0; !stop.load(); i = (i + 1) % buffers.size())
      service->appendAudioPCMBuffer(*buffers[i]);
  });
  for (int round = 0; round < 20; ++round) {
    service->startRecognition();
    service->speechDetected();
    // Odd rounds cancel their session; even rounds leave it for the next start to replace, so both
    // ways of ending run against the feeder.
    if (round % 2) service->cancel();
  }
  stop = true;
  // The feeder must be gone before the last session, or its audio would mix with the recording
  // sent there.
  feeder.join();
  // Round 19 has already cancelled its session, so this cancel finds none running and must be
  // harmless.
  service->cancel();

  // A whole session after the churn still recognises.
  recorder = std::make_shared<Recorder>();
  // The new recorder starts empty, so the count awaited below covers the last session and not the
  // churn.
  service->setRecognitionServiceDelegate(recorder);
  service->startRecognition({}, false, SpeechRecognizableTaskHint::unspecified);
  // Audio sent before the request exists would be dropped and the start of the phrase lost.
  ASSERT_TRUE(platform::dispatch::RunLoop::main().runUntil(
      [&] { return service->request() != nullptr; }, 30));
  service->speechDetected();
  for (const auto& buffer : buffers) service->appendAudioPCMBuffer(*buffer);
  service->finish();
  // Partial results are off, so two calls are expected: the final text and the completion.
  const Log log = recorder->waitFor(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log.back(), "complete(good morning)");
  // The installed system is a local of this test, so later callers must not find it.
  platform::speech::RecognizerSystem::install(nullptr);
}

}  // namespace
}  // namespace speechkit
