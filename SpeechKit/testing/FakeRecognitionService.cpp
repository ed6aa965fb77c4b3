/*
 * Stands in for a recognition service: it recognizes nothing, but writes a line to a log for each
 * call and drives a real SpeechRecognizerModel. Calls such as start, cancel and finish go to the
 * model; what the model reports comes back through the delegate methods, which log it and pass it
 * on to the outer delegate. One mutex guards the log, the model pointer, the delegate and the
 * finalize error, and it is released before the model's or the delegate's methods are called.
 */
#include "SpeechKit/testing/FakeRecognitionService.h"

#include <utility>

namespace speechkit::testing {

// Gives one comparable word for the log, such as "error(recoverable:some.domain:7)". The message
// is left out.
std::string describe(const ASRError& error) {
  return std::string("error(") + (error.isRecoverable() ? "recoverable" : "unrecoverable") + ":" +
         error.underlyingError().domain() + ":" + std::to_string(error.underlyingError().code()) +
         ")";
}

std::shared_ptr<FakeRecognitionService> FakeRecognitionService::make(
    translationkit::Dialect dialect, SpeechRecognitionServiceType type) {
  // The object has to be owned by a shared_ptr, since model() hands out weak_from_this(), which
  // would be empty otherwise.
  return std::shared_ptr<FakeRecognitionService>(
      new FakeRecognitionService(std::move(dialect), type));
}

FakeRecognitionService::FakeRecognitionService(translationkit::Dialect dialect,
                                               SpeechRecognitionServiceType type)
    : dialect_(std::move(dialect)), type_(type) {}

std::shared_ptr<SpeechRecognizerModel> FakeRecognitionService::model() {
  std::lock_guard lock(mutex_);
  // Made on first use and not in the constructor, where weak_from_this() is still empty. The model
  // gets weak pointers only, because the service owns it and strong ones would keep both alive
  // forever.
  if (!model_) model_ = SpeechRecognizerModel::make(weak_from_this(), weak_from_this());
  return model_;
}

// Returns a copy, so a test can go through it while other threads go on writing.
std::vector<std::string> FakeRecognitionService::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void FakeRecognitionService::clearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

void FakeRecognitionService::failFinalizeWith(std::optional<platform::Error> error) {
  std::lock_guard lock(mutex_);
  // Stays in force for every later finalize until replaced; passing nullopt lets finalizing
  // succeed again.
  finalizeError_ = std::move(error);
}

void FakeRecognitionService::write(std::string entry) {
  std::lock_guard lock(mutex_);
  log_.push_back(std::move(entry));
}

bool FakeRecognitionService::cancelled() const {
  // The cast is needed because model() may have to create the model, even for a mere query.
  return const_cast<FakeRecognitionService*>(this)->model()->state() ==
         SpeechRecognizerModel::State::cancelled;
}

bool FakeRecognitionService::hasSpeech() const {
  return const_cast<FakeRecognitionService*>(this)->model()->hasSpeech();
}

bool FakeRecognitionService::done() const {
  return const_cast<FakeRecognitionService*>(this)->model()->done();
}

void FakeRecognitionService::startRecognition(const std::vector<std::string>& contextualStrings,
                                              bool shouldReportPartialResults,
                                              SpeechRecognizableTaskHint taskHint) {
  std::string joined;
  for (const std::string& text : contextualStrings) {
    if (!joined.empty()) joined += ",";
    joined += text;
  }
  // The strings "a" and "b" with partial results and a hint of value 1 give "start(a,b|true|1)".
  write("start(" + joined + "|" + (shouldReportPartialResults ? "true" : "false") + "|" +
        std::to_string(static_cast<int64_t>(taskHint)) + ")");
  // Told after the line is written, so that whatever the model does in answer is logged after the
  // start. The other calls keep the same order.
  model()->started();
}

void FakeRecognitionService::appendAudioPCMBuffer(const platform::audio::PcmBuffer&) {
  // The samples are ignored and the model hears nothing of them; only the fact of the call is
  // kept.
  write("append");
}

void FakeRecognitionService::speechDetected() {
  write("speechDetected");
  model()->speechDetected();
}

void FakeRecognitionService::cancel() {
  write("cancel");
  model()->cancel();
}

void FakeRecognitionService::finish() {
  // "finish" marks the caller's request, while "finalize" below marks the call that asks this
  // service to finalize.
  write("finish");
  model()->finalize();
}

std::shared_ptr<SpeechRecognitionServiceDelegate>
FakeRecognitionService::recognitionServiceDelegate() const {
  std::lock_guard lock(mutex_);
  // Null when no delegate was set or it is gone, which the callers check. Otherwise the strong
  // pointer keeps it alive during the call.
  return delegate_.lock();
}

void FakeRecognitionService::setRecognitionServiceDelegate(
    std::weak_ptr<SpeechRecognitionServiceDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void FakeRecognitionService::speechRecognitionService(SpeechRecognitionService&,
                                                      const ASRError& error) {
  // Logged even when nobody listens. The delegate is given this service as the sender, not the
  // argument that came in.
  write(describe(error));
  if (auto delegate = recognitionServiceDelegate())
    delegate->speechRecognitionService(*this, error);
}

void FakeRecognitionService::speechRecognitionService(SpeechRecognitionService&,
                                                      const Transcription& transcription) {
  write("received(" + transcription.text + ")");
  if (auto delegate = recognitionServiceDelegate()) {
    delegate->speechRecognitionService(*this, transcription);
  }
}

void FakeRecognitionService::speechRecognitionServiceSessionComplete(
    SpeechRecognitionService&, const std::optional<Transcription>& bestTranscription,
    const TranslationResultPtr& translation) {
  // A missing transcription is written as "none". The translation is passed on but does not show
  // in the log.
  write("complete(" + (bestTranscription ? bestTranscription->text : std::string("none")) + ")");
  if (auto delegate = recognitionServiceDelegate()) {
    delegate->speechRecognitionServiceSessionComplete(*this, bestTranscription, translation);
  }
}

std::optional<platform::Error> FakeRecognitionService::finalizeSpeechRecognitionService(
    SpeechRecognitionService&) {
  // write takes the mutex itself, so it has to come before the lock below.
  write("finalize");
  std::lock_guard lock(mutex_);
  return finalizeError_;
}

void FakeRecognitionService::resetSpeechRecognitionService(SpeechRecognitionService&) {
  write("reset");
}

}  // namespace speechkit::testing
