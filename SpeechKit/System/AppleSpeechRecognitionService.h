#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SpeechKit/Recognition/SpeechRecognitionService.h"
#include "SpeechKit/Recognition/SpeechRecognizerModel.h"
#include "platform/speech/Recognizer.h"

namespace speechkit {

// Recognition on the system's own recognizer (the type keeps the name the
// system gives it): recorded buffers go to a recognition request, partial
// and final results become transcriptions, and authorization states and
// recognizer errors become the recognition layer's errors. The session's
// state is the model's.
//
// The recognizer's handlers run on its own queue; the service calls its
// model from there.
class AppleSpeechRecognitionService
    : public SpeechRecognitionService,
      public SpeechRecognizerModelDelegate,
      public std::enable_shared_from_this<AppleSpeechRecognitionService> {
 public:
  // Throws the `dialectNotSupported` error for a dialect without a system
  // recognition entry or whose locale the system recognizers do not serve.
  static std::shared_ptr<AppleSpeechRecognitionService> make(translationkit::Dialect dialect,
                                                             bool requiresOnDeviceRecognition);
  // The same over the given recognizers.
  static std::shared_ptr<AppleSpeechRecognitionService> make(
      translationkit::Dialect dialect, bool requiresOnDeviceRecognition,
      std::shared_ptr<platform::speech::RecognizerSystem> recognizers);

  const std::string& locale() const { return locale_; }
  bool requiresOnDeviceRecognition() const { return requiresOnDeviceRecognition_; }
  std::shared_ptr<SpeechRecognizerModel> model();

  // The recognition error as the layer reports it: 203 caused by 202 may be
  // retried elsewhere, 4 caused by 16 is a lost connection, anything else
  // ends the session for good.
  static ASRError toASRError(const platform::Error& error);

  bool cancelled() const override;
  bool hasSpeech() const override;
  bool done() const override;
  SpeechRecognitionServiceType serviceType() const override {
    return SpeechRecognitionServiceType::apple;
  }
  using SpeechRecognizable::startRecognition;
  void startRecognition(const std::vector<std::string>& contextualStrings,
                        bool shouldReportPartialResults,
                        SpeechRecognizableTaskHint taskHint) override;
  // Dropped while no request runs.
  void appendAudioPCMBuffer(const platform::audio::PcmBuffer& buffer) override;
  void speechDetected() override;
  void cancel() override;
  void finish() override;

  translationkit::Dialect dialect() const override { return dialect_; }
  std::shared_ptr<SpeechRecognitionServiceDelegate> recognitionServiceDelegate() const override;
  void setRecognitionServiceDelegate(
      std::weak_ptr<SpeechRecognitionServiceDelegate> delegate) override;

  // Model delegate.
  std::optional<platform::Error> finalizeSpeechRecognitionService(
      SpeechRecognitionService& service) override;
  void resetSpeechRecognitionService(SpeechRecognitionService& service) override;
  void speechRecognitionService(SpeechRecognitionService& service, const ASRError& error) override;
  void speechRecognitionService(SpeechRecognitionService& service,
                                const Transcription& receivedTranscription) override;
  void speechRecognitionServiceSessionComplete(
      SpeechRecognitionService& service, const std::optional<Transcription>& bestTranscription,
      const TranslationResultPtr& translation) override;

  // For tests: the running request, or none.
  std::shared_ptr<platform::speech::RecognitionRequest> request() const;

 private:
  AppleSpeechRecognitionService(translationkit::Dialect dialect, std::string locale,
                                bool requiresOnDeviceRecognition,
                                std::shared_ptr<platform::speech::RecognizerSystem> recognizers);
  void startAuthorizedRecognition(const std::vector<std::string>& contextualStrings,
                                  bool shouldReportPartialResults,
                                  SpeechRecognizableTaskHint taskHint);
  // The running request and task, either possibly none.
  std::pair<std::shared_ptr<platform::speech::RecognitionRequest>,
            std::shared_ptr<platform::speech::RecognitionTask>>
  session() const;
  bool isCurrent(uint64_t generation) const;
  void handleResult(const std::optional<platform::speech::RecognitionResult>& result,
                    const std::optional<platform::Error>& error);

  const translationkit::Dialect dialect_;
  const std::string locale_;
  const bool requiresOnDeviceRecognition_;
  const std::shared_ptr<platform::speech::RecognizerSystem> recognizers_;

  // Guards the fields below; never held while the model, a delegate or the
  // recognizer is called.
  mutable std::mutex mutex_;
  std::weak_ptr<SpeechRecognitionServiceDelegate> delegate_;
  std::shared_ptr<SpeechRecognizerModel> model_;
  std::shared_ptr<platform::speech::Recognizer> recognizer_;
  std::shared_ptr<platform::speech::RecognitionTask> task_;
  std::shared_ptr<platform::speech::RecognitionRequest> request_;
  // Counts sessions started and ended.
  uint64_t generation_ = 0;
};

}  // namespace speechkit
