#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SpeechKit/Online/SpeechSocketConfiguration.h"
#include "SpeechKit/Recognition/SpeechRecognitionService.h"
#include "platform/core/Result.h"

namespace speechkit {

using RecognitionServices = std::vector<std::shared_ptr<SpeechRecognitionService>>;

// How the two kinds of back end are made for a dialect. Each maker gives a
// service or the error that kept it from being made.
struct RecognitionServiceMakers {
  std::function<platform::Result<std::shared_ptr<SpeechRecognitionService>>(
      const translationkit::Dialect&, const SpeechSocketConfiguration&)>
      online;
  std::function<platform::Result<std::shared_ptr<SpeechRecognitionService>>(
      const translationkit::Dialect&, bool requiresOnDeviceRecognition)>
      system;
};

// The real back ends: the maker's online service over sockets and the
// system recognizer's service.
RecognitionServiceMakers standardRecognitionServiceMakers();

// Where the system service goes in a list.
enum class SystemServicePlacement { unused, front, back };

// The services for `dialect`: the online one when `withOnline`, the system
// one placed as asked, and `additional` in front of both. Services that
// cannot be made are left out and their errors dropped. Throws the
// `dialectNotSupported` error when the list is empty.
RecognitionServices makeRecognitionServices(const translationkit::Dialect& dialect,
                                            const SpeechSocketConfiguration& config,
                                            bool withOnline, SystemServicePlacement system,
                                            const RecognitionServiceMakers& makers,
                                            const std::optional<RecognitionServices>& additional,
                                            bool requiresOnDeviceRecognition);

// Recognises one dialect with an ordered list of services, driven like one
// service: every operation goes to the first service still available. A
// recoverable error with another service left drops the failed service and
// starts the next one, carrying the voice flag over, without telling the
// delegate; anything else restores the full list and reaches the delegate.
class SpeechRecognizer : public SpeechRecognitionService,
                         public SpeechRecognitionServiceDelegate,
                         public std::enable_shared_from_this<SpeechRecognizer> {
 public:
  enum class ServicePreference { onlineOnly, systemOnly, preferOnline, preferSystem };

  // Every service gets the new recognizer as its delegate, in list order.
  // Throws the `dialectNotSupported` error for an empty list.
  static std::shared_ptr<SpeechRecognizer> make(
      translationkit::Dialect dialect, std::weak_ptr<SpeechRecognitionServiceDelegate> delegate,
      RecognitionServices recognizerChain);
  // Builds the list by preference. A dialect without recognition entries,
  // or no service made, throws the `dialectNotSupported` error.
  static std::shared_ptr<SpeechRecognizer> make(
      translationkit::Dialect dialect, std::weak_ptr<SpeechRecognitionServiceDelegate> delegate,
      const SpeechSocketConfiguration& config, ServicePreference servicePreference,
      const RecognitionServiceMakers& makers,
      const std::optional<RecognitionServices>& additionalServices,
      bool requiresOnDeviceRecognition);

  // The same with the real back ends.
  static std::shared_ptr<SpeechRecognizer> make(
      translationkit::Dialect dialect, std::weak_ptr<SpeechRecognitionServiceDelegate> delegate,
      const SpeechSocketConfiguration& config, ServicePreference servicePreference,
      const std::optional<RecognitionServices>& additionalServices,
      bool requiresOnDeviceRecognition);
  // `preferSystem` when asked, else `preferOnline`; no further services.
  static std::shared_ptr<SpeechRecognizer> make(
      translationkit::Dialect dialect, std::weak_ptr<SpeechRecognitionServiceDelegate> delegate,
      const SpeechSocketConfiguration& config, bool preferSystemSpeechRecognition,
      bool requiresOnDeviceRecognition);

  RecognitionServices backupRecognizerChain() const;
  void setBackupRecognizerChain(RecognitionServices services);
  RecognitionServices editableRecognizerChain() const;
  void setEditableRecognizerChain(RecognitionServices services);
  void setDialect(translationkit::Dialect dialect);

  // The current service, or none.
  std::shared_ptr<SpeechRecognitionService> recognizer() const;
  size_t numberOfFallbacksAvailable() const;
  std::string debugDescription() const;

  // Recognizable: the current service's, or nothing without one.
  bool cancelled() const override;
  bool hasSpeech() const override;
  bool done() const override;
  SpeechRecognitionServiceType serviceType() const override;
  using SpeechRecognizable::startRecognition;
  void startRecognition(const std::vector<std::string>& contextualStrings,
                        bool shouldReportPartialResults,
                        SpeechRecognizableTaskHint taskHint) override;
  void appendAudioPCMBuffer(const platform::audio::PcmBuffer& buffer) override;
  void speechDetected() override;
  void cancel() override;
  void finish() override;

  // Service.
  translationkit::Dialect dialect() const override;
  std::shared_ptr<SpeechRecognitionServiceDelegate> recognitionServiceDelegate() const override;
  void setRecognitionServiceDelegate(
      std::weak_ptr<SpeechRecognitionServiceDelegate> delegate) override;

  // Delegate of the services in the list.
  void speechRecognitionService(SpeechRecognitionService& service, const ASRError& error) override;
  void speechRecognitionService(SpeechRecognitionService& service,
                                const Transcription& receivedTranscription) override;
  void speechRecognitionServiceSessionComplete(
      SpeechRecognitionService& service, const std::optional<Transcription>& bestTranscription,
      const TranslationResultPtr& translation) override;

 protected:
  explicit SpeechRecognizer(translationkit::Dialect dialect);
  // Stores the lists and the delegate and becomes every service's delegate;
  // needs the object to be owned by a shared pointer already.
  void init(std::weak_ptr<SpeechRecognitionServiceDelegate> delegate,
            RecognitionServices recognizerChain);

 private:
  mutable std::mutex mutex_;
  RecognitionServices backup_;
  RecognitionServices editable_;
  translationkit::Dialect dialect_;
  std::weak_ptr<SpeechRecognitionServiceDelegate> delegate_;
};

std::string_view toString(SpeechRecognizer::ServicePreference preference);

}  // namespace speechkit
