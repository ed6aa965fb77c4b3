#pragma once

#include <memory>

#include "platform/speech/PocketSphinxRecognizer.h"
#include "platform/speech/Recognizer.h"

namespace speechkit {

// The model the configuration names: "systemRecognition.acousticModel",
// ".dictionary" and ".languageModel" (each defaulting to the installed
// package's US English model) and ".grammar" (a JSGF file; none by
// default).
platform::speech::PocketSphinxModel configuredRecognitionModel();

// The system recognizers in force: the one a test installed, else
// PocketSphinx with the configured model (made again when the
// configuration names another one).
std::shared_ptr<platform::speech::RecognizerSystem> systemRecognizers();

}  // namespace speechkit
