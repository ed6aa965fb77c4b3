#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SpeechKit/Recognition/SpeechRecognitionService.h"
#include "SpeechKit/Recognition/SpeechRecognizerModel.h"

namespace speechkit::testing {

// A recognition service over the real session model. It writes every
// operation it is driven with and every call the model makes on it to one
// log, in order, and relays the model's result calls to its own delegate as
// a real service does. Thread-safe.
//
// Log entries: "start(<strings joined by ,>|<partial>|<hint>)", "append",
// "speechDetected", "cancel", "finish" for the operations; "finalize",
// "reset", "error(<recoverable|unrecoverable>:<domain>:<code>)",
// "received(<text>)", "complete(<text>|none)" for the model's calls.
class FakeRecognitionService : public SpeechRecognitionService,
                               public SpeechRecognizerModelDelegate,
                               public std::enable_shared_from_this<FakeRecognitionService> {
 public:
  static std::shared_ptr<FakeRecognitionService> make(
      translationkit::Dialect dialect,
      SpeechRecognitionServiceType type = SpeechRecognitionServiceType::quorvexOnline);

  // The model, made on first use with this service as service and delegate.
  std::shared_ptr<SpeechRecognizerModel> model();
  std::vector<std::string> log() const;
  void clearLog();
  // What `finalizeSpeechRecognitionService` answers.
  void failFinalizeWith(std::optional<platform::Error> error);

  // Recognizable.
  bool cancelled() const override;
  bool hasSpeech() const override;
  bool done() const override;
  SpeechRecognitionServiceType serviceType() const override { return type_; }
  using SpeechRecognizable::startRecognition;
  void startRecognition(const std::vector<std::string>& contextualStrings,
                        bool shouldReportPartialResults,
                        SpeechRecognizableTaskHint taskHint) override;
  void appendAudioPCMBuffer(const platform::audio::PcmBuffer& buffer) override;
  void speechDetected() override;
  void cancel() override;
  void finish() override;

  // Service.
  translationkit::Dialect dialect() const override { return dialect_; }
  std::shared_ptr<SpeechRecognitionServiceDelegate> recognitionServiceDelegate() const override;
  void setRecognitionServiceDelegate(
      std::weak_ptr<SpeechRecognitionServiceDelegate> delegate) override;

  // Model delegate.
  void speechRecognitionService(SpeechRecognitionService& service, const ASRError& error) override;
  void speechRecognitionService(SpeechRecognitionService& service,
                                const Transcription& receivedTranscription) override;
  void speechRecognitionServiceSessionComplete(
      SpeechRecognitionService& service, const std::optional<Transcription>& bestTranscription,
      const TranslationResultPtr& translation) override;
  std::optional<platform::Error> finalizeSpeechRecognitionService(
      SpeechRecognitionService& service) override;
  void resetSpeechRecognitionService(SpeechRecognitionService& service) override;

 private:
  FakeRecognitionService(translationkit::Dialect dialect, SpeechRecognitionServiceType type);
  void write(std::string entry);

  const translationkit::Dialect dialect_;
  const SpeechRecognitionServiceType type_;
  mutable std::mutex mutex_;
  std::shared_ptr<SpeechRecognizerModel> model_;
  std::weak_ptr<SpeechRecognitionServiceDelegate> delegate_;
  std::vector<std::string> log_;
  std::optional<platform::Error> finalizeError_;
};

// "error(<recoverable|unrecoverable>:<domain>:<code>)", as the log writes it.
std::string describe(const ASRError& error);

}  // namespace speechkit::testing
