#pragma once

#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "SpeechKit/Recognition/SpeechRecognitionService.h"
#include "platform/dispatch/Timer.h"
#include "platform/text/DateParsing.h"

namespace speechkit {

// The state machine of one service's session: it keeps the state, the voice
// flag and the last transcription, decides which delegate calls are made and
// bounds the wait for the final answer with a time-out on the main loop.
//
// Services call it from their own threads, so one mutex guards the fields;
// it is never held while a delegate is called. `finalResponseReceived()`
// runs whole under a second lock so that a final answer racing the time-out
// completes the session once.
class SpeechRecognizerModel : public std::enable_shared_from_this<SpeechRecognizerModel> {
 public:
  enum class State {
    initial,
    started,
    waitingForFinalTranscription,
    finalTranscriptionReceived,
    cancelled,
  };

  // The service and the delegate are held weakly; in this system they are
  // the same object, which owns the model.
  static std::shared_ptr<SpeechRecognizerModel> make(
      std::weak_ptr<SpeechRecognitionService> service,
      std::weak_ptr<SpeechRecognizerModelDelegate> delegate);

  SpeechRecognizerModel(const SpeechRecognizerModel&) = delete;
  SpeechRecognizerModel& operator=(const SpeechRecognizerModel&) = delete;

  // Seconds; read when `finalize()` arms the time-out.
  double finalizeTimeout() const;
  void setFinalizeTimeout(double seconds);

  State state() const;
  bool hasSpeech() const;
  std::optional<Transcription> transcription() const;
  TranslationResultPtr translation() const;
  std::shared_ptr<SpeechRecognizerModelDelegate> delegate() const;
  void setDelegate(std::weak_ptr<SpeechRecognizerModelDelegate> delegate);
  std::shared_ptr<SpeechRecognitionService> service() const { return service_.lock(); }

  bool done() const;
  bool hasTranscription() const;
  bool hasState(std::initializer_list<State> states) const;

  void started();
  void speechDetected();
  void received(Transcription transcription, TranslationResultPtr translation);
  void finalize();
  void finalResponseReceived();
  void cancel();
  void cancelWithError(const ASRError& error);

 private:
  SpeechRecognizerModel(std::weak_ptr<SpeechRecognitionService> service,
                        std::weak_ptr<SpeechRecognizerModelDelegate> delegate);

  // Calls `fn` with the delegate and the service when both still exist.
  template <typename F>
  void withDelegate(F&& fn);
  // Takes the armed time-out out of the model; the caller drops it outside
  // the mutex.
  platform::dispatch::Timer takeTimer();
  void armTimeOut(double seconds);

  const std::weak_ptr<SpeechRecognitionService> service_;
  mutable std::mutex mutex_;
  std::mutex finalizeLock_;
  double finalizeTimeout_ = 3.0;
  State state_ = State::initial;
  bool hasSpeech_ = false;
  std::weak_ptr<SpeechRecognizerModelDelegate> delegate_;
  std::optional<Transcription> transcription_;
  TranslationResultPtr translation_;
  platform::dispatch::Timer timeOutTimer_;
};

// The state's case name.
std::string_view toString(SpeechRecognizerModel::State state);

// The date as "y-MM-dd H:m:ss.SSSS" in the current locale and time zone,
// with a new formatter on each call.
std::string fullDateString(platform::text::Date date);

}  // namespace speechkit
