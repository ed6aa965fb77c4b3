#pragma once

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

namespace platform::speech {

// The functions of eSpeak NG this layer calls, taken from the library when
// the first voice is listed or spoken: a process that never speaks (the
// keyboard, most of the time) does not map it nor the PulseAudio client
// libraries it brings (about 3 MB resident at start).
struct EspeakLibrary {
  decltype(&::espeak_Initialize) Initialize;
  decltype(&::espeak_SetSynthCallback) SetSynthCallback;
  decltype(&::espeak_SetVoiceByName) SetVoiceByName;
  decltype(&::espeak_SetVoiceByProperties) SetVoiceByProperties;
  decltype(&::espeak_SetParameter) SetParameter;
  decltype(&::espeak_Synth) Synth;
  decltype(&::espeak_ListVoices) ListVoices;
  decltype(&::espeak_ng_InitializePath) ng_InitializePath;
};

// Loads eSpeak NG on the first call; a missing library ends the process with
// the reason.
const EspeakLibrary& espeak();

}  // namespace platform::speech
