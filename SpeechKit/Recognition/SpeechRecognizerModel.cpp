/*
 * Holds the state of one recognition session and decides when it is over. started() opens a
 * session, received() stores and forwards each text, and finalize() asks the delegate to end the
 * audio, then waits for finalResponseReceived() or a time-out that calls the same method. cancel()
 * and cancelWithError() end it early. `mutex_` guards the fields and is released before delegate
 * calls, so the delegate may call back into the model.
 */
#include "SpeechKit/Recognition/SpeechRecognizerModel.h"

#include <algorithm>
#include <utility>

#include "FoundationKit/Logging/Log.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/text/DatePattern.h"

namespace speechkit {

using platform::dispatch::RunLoop;
using platform::dispatch::Timer;

std::shared_ptr<SpeechRecognizerModel> SpeechRecognizerModel::make(
    std::weak_ptr<SpeechRecognitionService> service,
    std::weak_ptr<SpeechRecognizerModelDelegate> delegate) {
  return std::shared_ptr<SpeechRecognizerModel>(
      new SpeechRecognizerModel(std::move(service), std::move(delegate)));
}

SpeechRecognizerModel::SpeechRecognizerModel(std::weak_ptr<SpeechRecognitionService> service,
                                             std::weak_ptr<SpeechRecognizerModelDelegate> delegate)
    : service_(std::move(service)), delegate_(std::move(delegate)) {}

double SpeechRecognizerModel::finalizeTimeout() const {
  std::lock_guard lock(mutex_);
  return finalizeTimeout_;
}

// finalize() copies the value when it runs, so a change made during the wait applies from the next
// finalize() on.
void SpeechRecognizerModel::setFinalizeTimeout(double seconds) {
  std::lock_guard lock(mutex_);
  finalizeTimeout_ = seconds;
}

SpeechRecognizerModel::State SpeechRecognizerModel::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool SpeechRecognizerModel::hasSpeech() const {
  std::lock_guard lock(mutex_);
  return hasSpeech_;
}

std::optional<Transcription> SpeechRecognizerModel::transcription() const {
  std::lock_guard lock(mutex_);
  return transcription_;
}

TranslationResultPtr SpeechRecognizerModel::translation() const {
  std::lock_guard lock(mutex_);
  return translation_;
}

std::shared_ptr<SpeechRecognizerModelDelegate> SpeechRecognizerModel::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void SpeechRecognizerModel::setDelegate(std::weak_ptr<SpeechRecognizerModelDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

// A model that was never started is not done; only a completed or cancelled session is.
bool SpeechRecognizerModel::done() const {
  return hasState({State::finalTranscriptionReceived, State::cancelled});
}

bool SpeechRecognizerModel::hasTranscription() const {
  std::lock_guard lock(mutex_);
  return transcription_.has_value();
}

// Takes `mutex_` itself, so it is called without the lock. received() and finalize() compare
// `state_` directly because they also change fields under the same lock.
bool SpeechRecognizerModel::hasState(std::initializer_list<State> states) const {
  std::lock_guard lock(mutex_);
  return std::find(states.begin(), states.end(), state_) != states.end();
}

template <typename F>
void SpeechRecognizerModel::withDelegate(F&& fn) {
  // Both owning pointers live until `fn` returns, so neither object can go away during the call.
  // If either is already gone, the call is skipped without notice.
  std::shared_ptr<SpeechRecognizerModelDelegate> delegate = this->delegate();
  std::shared_ptr<SpeechRecognitionService> service = service_.lock();
  if (delegate && service) fn(*delegate, *service);
}

Timer SpeechRecognizerModel::takeTimer() {
  std::lock_guard lock(mutex_);
  // Leaves an empty timer behind, so two callers cannot both get the armed one. The caller
  // invalidates and drops it outside the lock.
  return std::exchange(timeOutTimer_, Timer());
}

void SpeechRecognizerModel::started() {
  // Ends a session still in progress and has its resources released before the fields are cleared.
  // On a model in `initial` or `cancelled` it does nothing.
  cancel();
  std::lock_guard lock(mutex_);
  state_ = State::started;
  hasSpeech_ = false;
  transcription_.reset();
  translation_.reset();
}

void SpeechRecognizerModel::speechDetected() {
  std::lock_guard lock(mutex_);
  hasSpeech_ = true;
}

void SpeechRecognizerModel::cancel() {
  // `finalTranscriptionReceived` is not listed, so cancelling a completed session resets the
  // service once more and moves on to `cancelled`. The voice flag and the last texts are kept
  // until started() clears them.
  if (hasState({State::cancelled, State::initial})) return;
  withDelegate([](SpeechRecognizerModelDelegate& delegate, SpeechRecognitionService& service) {
    delegate.resetSpeechRecognitionService(service);
  });
  std::lock_guard lock(mutex_);
  state_ = State::cancelled;
}

void SpeechRecognizerModel::cancelWithError(const ASRError& error) {
  // Errors that arrive outside a running session are dropped, so the delegate hears of none after
  // completion or cancellation.
  if (!hasState({State::started, State::waitingForFinalTranscription})) return;
  withDelegate([&](SpeechRecognizerModelDelegate& delegate, SpeechRecognitionService& service) {
    delegate.speechRecognitionService(service, error);
  });
  cancel();
}

void SpeechRecognizerModel::received(Transcription transcription,
                                     TranslationResultPtr translation) {
  bool empty = transcription.text.empty();
  bool warn = false;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::started && state_ != State::waitingForFinalTranscription) return;
    if (empty) {
      // Clearing the flag means that a finalize() coming next completes at once instead of waiting
      // for the service.
      hasSpeech_ = false;
    } else if (!hasSpeech_) {
      hasSpeech_ = true;
      // A first text "hi" without speechDetected() sets the flag and warns; the next text finds
      // the flag set and does not. The warning is written after the lock is released.
      warn = true;
    }
  }
  if (empty) {
    withDelegate([](SpeechRecognizerModelDelegate& delegate, SpeechRecognitionService& service) {
      delegate.speechRecognitionService(service,
                                        ASRError::unrecoverable(speechRecognitionServiceError(
                                            SpeechRecognitionServiceError::Code::emptyText)));
    });
  }
  if (warn) {
    foundationkit::logWarning(
        "warning: received transcription with hasSpeech=false. Did you forget to call "
        "speechDetected()?");
  }
  {
    std::lock_guard lock(mutex_);
    // The latest text and translation replace the earlier ones, even when the new translation is
    // null. The delegate call below passes only the text; the translation goes out when the
    // session completes.
    transcription_ = transcription;
    translation_ = std::move(translation);
  }
  withDelegate([&](SpeechRecognizerModelDelegate& delegate, SpeechRecognitionService& service) {
    delegate.speechRecognitionService(service, transcription);
  });
}

void SpeechRecognizerModel::finalize() {
  std::shared_ptr<SpeechRecognizerModel> keep = shared_from_this();
  bool voice = false;
  double timeout = 0;
  {
    std::lock_guard lock(mutex_);
    // Moving out of `started` under the lock lets just one call through; a repeated finalize()
    // returns here.
    if (state_ != State::started) return;
    state_ = State::waitingForFinalTranscription;
    voice = hasSpeech_;
    timeout = finalizeTimeout_;
  }
  // Without voice there is no answer to wait for. A session that went from started() straight to
  // finalize() completes here with no transcription.
  if (!voice) {
    finalResponseReceived();
    return;
  }
  std::optional<platform::Error> failure;
  withDelegate([&](SpeechRecognizerModelDelegate& delegate, SpeechRecognitionService& service) {
    failure = delegate.finalizeSpeechRecognitionService(service);
  });
  if (failure) {
    // Reported as recoverable, so a recognizer with another service left can switch to it. The
    // state is still `waitingForFinalTranscription`, which cancelWithError() requires.
    cancelWithError(ASRError::recoverable(std::move(*failure)));
    return;
  }
  // cancel() leaves the timer in place, so one from an earlier session may still be here.
  takeTimer().invalidate();
  // The task owns the model until it runs. The final answer may come first, so armTimeOut() checks
  // the state again.
  RunLoop::main().async([keep, timeout] { keep->armTimeOut(timeout); });
}

// On main. A session that ended while the task waited needs no time-out; not
// arming one also lets the model go with its service.
void SpeechRecognizerModel::armTimeOut(double seconds) {
  std::shared_ptr<SpeechRecognizerModel> self = shared_from_this();
  Timer previous;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::waitingForFinalTranscription) return;
    // The old timer moves into `previous`, declared outside the block, so it is destroyed after
    // `mutex_` is released. The new timer owns the model through `self` until it is dropped.
    previous =
        std::exchange(timeOutTimer_, Timer::scheduled(RunLoop::main(), seconds, false,
                                                      [self] { self->finalResponseReceived(); }));
  }
}

void SpeechRecognizerModel::finalResponseReceived() {
  std::shared_ptr<SpeechRecognizerModel> keep = shared_from_this();
  // The service's answer and the time-out can arrive together. The second call waits here, then
  // finds the state changed and returns, so completion is reported once.
  std::lock_guard finalizing(finalizeLock_);
  // Dropping the timer releases the model it holds; `keep` outlives it.
  takeTimer().invalidate();
  if (!hasState({State::waitingForFinalTranscription})) return;
  withDelegate([](SpeechRecognizerModelDelegate& delegate, SpeechRecognitionService& service) {
    delegate.resetSpeechRecognitionService(service);
  });
  std::optional<Transcription> transcription;
  TranslationResultPtr translation;
  {
    std::lock_guard lock(mutex_);
    state_ = State::finalTranscriptionReceived;
    // Copied under the lock, so the delegate receives this session's values even if a new one
    // starts and clears the fields.
    transcription = transcription_;
    translation = translation_;
  }
  withDelegate([&](SpeechRecognizerModelDelegate& delegate, SpeechRecognitionService& service) {
    delegate.speechRecognitionServiceSessionComplete(service, transcription, translation);
  });
}

std::string_view toString(SpeechRecognizerModel::State state) {
  switch (state) {
    case SpeechRecognizerModel::State::initial:
      return "initial";
    case SpeechRecognizerModel::State::started:
      return "started";
    case SpeechRecognizerModel::State::waitingForFinalTranscription:
      return "waitingForFinalTranscription";
    case SpeechRecognizerModel::State::finalTranscriptionReceived:
      return "finalTranscriptionReceived";
    case SpeechRecognizerModel::State::cancelled:
      return "cancelled";
  }
  // Reached only by a value outside the enum, since each listed state returns above.
  return "initial";
}

std::string fullDateString(platform::text::Date date) {
  return platform::text::formatDatePattern(date, "y-MM-dd H:m:ss.SSSS");
}

}  // namespace speechkit
