/*
 * Joins speech recognition to text translation: a SpeechTranslator runs sessions as a
 * SpeechRecognizer does, but reports them to a SpeechTranslatorDelegate. Within a session the
 * delegate hears transcriptions as they arrive, perhaps a notice that the text is going to the
 * translator, and then a result or an error. Instances come from make as shared pointers, because
 * the services and pending translations refer back to them weakly.
 */
#pragma once

#include <memory>
#include <optional>

#include "SpeechKit/Recognition/SpeechRecognizer.h"
#include "TranslationKit/Dialects/DialectPair.h"
#include "TranslationKit/Translation/Translator.h"

namespace speechkit {

class SpeechTranslator;

// Three methods share a name and differ by parameters alone, so an override has to match the types
// exactly. A result can arrive on the thread where the text translator answers, so implementations
// need their own locking.
class SpeechTranslatorDelegate {
 public:
  virtual ~SpeechTranslatorDelegate() = default;
  // Besides errors of the service, this reports a session without text and a failed translation,
  // both as unrecoverable.
  virtual void speechTranslator(SpeechTranslator& translator, const ASRError& error) = 0;
  // May come several times in a session, each time with the text so far, which can be empty.
  virtual void speechTranslator(SpeechTranslator& translator,
                                const Transcription& receivedTranscription) = 0;
  // Left out when the service delivers its own translation, as no text is sent to the translator
  // then.
  virtual void speechTranslator(SpeechTranslator& translator,
                                const Transcription& willTranslateTranscription,
                                const translationkit::Dialect& source,
                                const translationkit::Dialect& target) = 0;
  virtual void speechTranslatorSessionComplete(
      SpeechTranslator& translator, const Transcription& transcription,
      const std::shared_ptr<const translationkit::TextTranslationResult>& translation) = 0;
};

// A transcription with its translation.
struct SpeechTranslatorResult {
  Transcription transcription;
  std::shared_ptr<const translationkit::TextTranslationResult> translation;
};

// Recognises the source dialect of a pair and translates the best
// transcription of each session into the target dialect. Unlike the plain
// chain it never falls back: every service error goes to its delegate.
class SpeechTranslator : public SpeechRecognizer {
 public:
  // The "only" values use one kind of service. The "prefer" values line up both, the preferred one
  // first: preferRemoteAsr gives online, then system.
  enum class ServicePreference { remoteAsrOnly, preferRemoteAsr, preferLocalAsr, localAsrOnly };

  // Throws the `dialectNotSupported` error when no service can be made.
  static std::shared_ptr<SpeechTranslator> make(
      translationkit::DialectPair dialects,
      std::shared_ptr<translationkit::TextTranslationTrait> translator,
      std::weak_ptr<SpeechTranslatorDelegate> delegate, const SpeechSocketConfiguration& config,
      ServicePreference servicePreference, const RecognitionServiceMakers& makers,
      const std::optional<RecognitionServices>& additionalServices,
      bool requiresOnDeviceRecognition);

  // The same with the real back ends.
  static std::shared_ptr<SpeechTranslator> make(
      translationkit::DialectPair dialects,
      std::shared_ptr<translationkit::TextTranslationTrait> translator,
      std::weak_ptr<SpeechTranslatorDelegate> delegate, const SpeechSocketConfiguration& config,
      ServicePreference servicePreference,
      const std::optional<RecognitionServices>& additionalServices,
      bool requiresOnDeviceRecognition);

  const translationkit::DialectPair& dialects() const { return dialects_; }
  const std::shared_ptr<translationkit::TextTranslationTrait>& translator() const {
    return translator_;
  }
  // Null once the delegate is gone. The result owns the delegate, so holding on to it prolongs the
  // delegate's life.
  std::shared_ptr<SpeechTranslatorDelegate> delegate() const;
  void setDelegate(std::weak_ptr<SpeechTranslatorDelegate> delegate);

  void speechRecognitionService(SpeechRecognitionService& service, const ASRError& error) override;
  void speechRecognitionService(SpeechRecognitionService& service,
                                const Transcription& receivedTranscription) override;
  // Ends a session; a translation that is present here is used as it is, without asking the text
  // translator.
  void speechRecognitionServiceSessionComplete(
      SpeechRecognitionService& service, const std::optional<Transcription>& bestTranscription,
      const TranslationResultPtr& translation) override;

 private:
  // Private because an object is ready for use just after make has run init and connected the
  // service.
  SpeechTranslator(translationkit::DialectPair dialects,
                   std::shared_ptr<translationkit::TextTranslationTrait> translator,
                   std::weak_ptr<SpeechTranslatorDelegate> delegate);

  // Both are const after construction, so the accessors above need no lock.
  const translationkit::DialectPair dialects_;
  const std::shared_ptr<translationkit::TextTranslationTrait> translator_;
  // Guards delegate_ alone; mutable because the const getter locks it too.
  mutable std::mutex delegateMutex_;
  // Weak, so somebody else has to keep the delegate alive.
  std::weak_ptr<SpeechTranslatorDelegate> delegate_;
};

std::string_view toString(SpeechTranslator::ServicePreference preference);

}  // namespace speechkit
