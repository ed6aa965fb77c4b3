/*
 * Builds a recognizer whose sessions end in a translation, and turns the callbacks of its services
 * into calls on a SpeechTranslatorDelegate. make puts the services in order, then installs the new
 * object as the delegate of the current one. From then on errors and transcriptions pass straight
 * through, while a finished session is reported as inconclusive, completed with the translation
 * the service sent along, or handed to the text translator, which may answer later and on another
 * thread. The delegate is kept as a weak pointer under a mutex, so it can be replaced or released
 * while a translation is pending.
 */
#include "SpeechKit/Recognition/SpeechTranslator.h"

#include <utility>

namespace speechkit {

std::shared_ptr<SpeechTranslator> SpeechTranslator::make(
    translationkit::DialectPair dialects,
    std::shared_ptr<translationkit::TextTranslationTrait> translator,
    std::weak_ptr<SpeechTranslatorDelegate> delegate, const SpeechSocketConfiguration& config,
    ServicePreference servicePreference, const RecognitionServiceMakers& makers,
    const std::optional<RecognitionServices>& additionalServices,
    bool requiresOnDeviceRecognition) {
  SystemServicePlacement system = SystemServicePlacement::unused;
  switch (servicePreference) {
    case ServicePreference::remoteAsrOnly:
      break;
    case ServicePreference::preferRemoteAsr:
      system = SystemServicePlacement::back;
      break;
    // Both local choices put the system service in front. They differ in the online flag passed
    // below, which is false for localAsrOnly, so that no online service stands behind it.
    case ServicePreference::preferLocalAsr:
    case ServicePreference::localAsrOnly:
      system = SystemServicePlacement::front;
      break;
  }
  // dialects.source has to be read here, before dialects is moved into the constructor below.
  RecognitionServices services = makeRecognitionServices(
      dialects.source, config, servicePreference != ServicePreference::localAsrOnly, system, makers,
      additionalServices, requiresOnDeviceRecognition);
  // The constructor is private, so std::make_shared can't reach it. A shared_ptr has to own the
  // object before weak_from_this is used below, or that would yield an empty pointer.
  std::shared_ptr<SpeechTranslator> speechTranslator(
      new SpeechTranslator(std::move(dialects), std::move(translator), std::move(delegate)));
  // The empty delegate leaves recognitionServiceDelegate() null, as results leave through the
  // SpeechTranslatorDelegate instead.
  speechTranslator->init({}, services);
  // The current service reports to the translator itself, so its errors arrive in the overrides
  // below. The pointer is weak, so the service doesn't keep its translator alive.
  if (auto current = speechTranslator->recognizer()) {
    current->setRecognitionServiceDelegate(speechTranslator->weak_from_this());
  }
  return speechTranslator;
}

// The base class is initialised before the members, so it reads dialects.source while dialects is
// still intact.
SpeechTranslator::SpeechTranslator(translationkit::DialectPair dialects,
                                   std::shared_ptr<translationkit::TextTranslationTrait> translator,
                                   std::weak_ptr<SpeechTranslatorDelegate> delegate)
    : SpeechRecognizer(dialects.source),
      dialects_(std::move(dialects)),
      translator_(std::move(translator)),
      delegate_(std::move(delegate)) {}

// Returns a strong pointer, or null when the delegate is gone or was not set. The mutex is
// released on return, so callers run the delegate without it, and a delegate may call setDelegate
// from within a callback without a deadlock.
std::shared_ptr<SpeechTranslatorDelegate> SpeechTranslator::delegate() const {
  std::lock_guard lock(delegateMutex_);
  return delegate_.lock();
}

void SpeechTranslator::setDelegate(std::weak_ptr<SpeechTranslatorDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

void SpeechTranslator::speechRecognitionService(SpeechRecognitionService&, const ASRError& error) {
  if (auto delegate = this->delegate()) delegate->speechTranslator(*this, error);
}

void SpeechTranslator::speechRecognitionService(SpeechRecognitionService&,
                                                const Transcription& receivedTranscription) {
  if (auto delegate = this->delegate()) delegate->speechTranslator(*this, receivedTranscription);
}

void SpeechTranslator::speechRecognitionServiceSessionComplete(
    SpeechRecognitionService&, const std::optional<Transcription>& bestTranscription,
    const TranslationResultPtr& translation) {
  // This check comes first, so a translation that arrives with a missing or empty transcription is
  // dropped as well.
  if (!bestTranscription || bestTranscription->text.empty()) {
    if (auto delegate = this->delegate()) {
      delegate->speechTranslator(
          *this,
          ASRError::unrecoverable(platform::Error(
              "SpeechTranslator", 0, "Your voice input was inconclusive. Please try again.")));
    }
    return;
  }
  // A copy, because the lambda below can run long after the referenced argument is gone.
  const Transcription transcription = *bestTranscription;
  if (translation) {
    if (auto delegate = this->delegate()) {
      delegate->speechTranslatorSessionComplete(*this, transcription, translation);
    }
    return;
  }
  // The notice has to precede translate, which may answer from a cache before it returns;
  // otherwise the result could come before its announcement.
  if (auto delegate = this->delegate()) {
    delegate->speechTranslator(*this, transcription, dialects_.source, dialects_.target);
  }
  // The answer goes to the delegate of this moment, even if another is set
  // meanwhile; a translator released meanwhile hears nothing.
  std::shared_ptr<SpeechTranslatorDelegate> delegate = this->delegate();
  // Weak, so a pending translation doesn't keep the translator alive.
  std::weak_ptr<SpeechRecognizer> weakSelf = weak_from_this();
  translator_->translate(
      transcription.text, dialects_.source, dialects_.target, {},
      translationkit::TextTranslationInputType::application,
      [weakSelf, delegate, transcription](
          platform::Result<std::shared_ptr<const translationkit::TextTranslationResult>> result) {
        std::shared_ptr<SpeechRecognizer> self = weakSelf.lock();
        if (!self || !delegate) return;
        // The cast holds because weakSelf was taken from this object; self keeps it alive until
        // the delegate returns.
        auto& speechTranslator = static_cast<SpeechTranslator&>(*self);
        // A failed translation is unrecoverable whatever its error, and the transcription isn't
        // passed on with it.
        if (result.isFailure()) {
          delegate->speechTranslator(speechTranslator,
                                     ASRError::unrecoverable(result.failureError()));
        } else {
          delegate->speechTranslatorSessionComplete(speechTranslator, transcription,
                                                    *result.value());
        }
      });
}

std::string_view toString(SpeechTranslator::ServicePreference preference) {
  switch (preference) {
    case SpeechTranslator::ServicePreference::remoteAsrOnly:
      return "remoteAsrOnly";
    case SpeechTranslator::ServicePreference::preferRemoteAsr:
      return "preferRemoteAsr";
    case SpeechTranslator::ServicePreference::preferLocalAsr:
      return "preferLocalAsr";
    case SpeechTranslator::ServicePreference::localAsrOnly:
      return "localAsrOnly";
  }
  // Reached just for a value outside the four enumerators, which then reads like the first one.
  return "remoteAsrOnly";
}

}  // namespace speechkit
