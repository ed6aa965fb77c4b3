/*
 * Maps a speech recognition service to the input type a translation reports. Both functions ask
 * the same class check first, then choose between an online and a system value from their own
 * family, voice mode or messages extension.
 */
#include "SharedAppKit/SpeechRecognition/RecognitionInputTypes.h"

#include "SpeechKit/Online/QuorvexOnlineSpeechRecognitionService.h"

namespace sharedappkit {

namespace {

bool isOnline(const speechkit::SpeechRecognitionService& service) {
  // The pointer form of dynamic_cast yields null on a mismatch instead of throwing; a subclass of
  // the online service would match too.
  return dynamic_cast<const speechkit::QuorvexOnlineSpeechRecognitionService*>(&service) != nullptr;
}

}  // namespace

translationkit::TextTranslationInputType voiceModeInputType(
    const speechkit::SpeechRecognitionService& service) {
  return isOnline(service) ? translationkit::TextTranslationInputType::voiceModeSpeechOnline
                           : translationkit::TextTranslationInputType::voiceModeSpeechSystem;
}

translationkit::TextTranslationInputType keyboardInputType(
    const speechkit::SpeechRecognitionService& service) {
  return isOnline(service)
             ? translationkit::TextTranslationInputType::messagesExtensionSpeechOnline
             : translationkit::TextTranslationInputType::messagesExtensionSpeechSystem;
}

}  // namespace sharedappkit
