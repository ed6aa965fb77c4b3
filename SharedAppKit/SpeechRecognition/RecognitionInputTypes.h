#pragma once

#include "SpeechKit/Recognition/SpeechRecognitionService.h"
#include "TranslationKit/Translation/TranslationInputType.h"

namespace sharedappkit {

// The input kind a translation of recognised speech reports, told by the
// service's class alone: the online service, or any other.
translationkit::TextTranslationInputType voiceModeInputType(
    const speechkit::SpeechRecognitionService& service);
translationkit::TextTranslationInputType keyboardInputType(
    const speechkit::SpeechRecognitionService& service);

}  // namespace sharedappkit
