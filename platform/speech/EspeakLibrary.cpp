/*
 * Resolves the eSpeak NG functions by name into one table of pointers, which the rest of the
 * speech code calls through.
 */
#include "platform/speech/EspeakLibrary.h"

#include "platform/core/LazyLibrary.h"

namespace platform::speech {

namespace {

EspeakLibrary load() {
  static LazyLibrary library("libespeak-ng.so.1");
  EspeakLibrary f{};
  requireFunction(library, f.Initialize, "espeak_Initialize");
  requireFunction(library, f.SetSynthCallback, "espeak_SetSynthCallback");
  requireFunction(library, f.SetVoiceByName, "espeak_SetVoiceByName");
  requireFunction(library, f.SetVoiceByProperties, "espeak_SetVoiceByProperties");
  requireFunction(library, f.SetParameter, "espeak_SetParameter");
  requireFunction(library, f.Synth, "espeak_Synth");
  requireFunction(library, f.ListVoices, "espeak_ListVoices");
  requireFunction(library, f.ng_InitializePath, "espeak_ng_InitializePath");
  return f;
}

}  // namespace

const EspeakLibrary& espeak() {
  // C++ initialises a local static once even when threads race here, so load() is not run twice.
  static const EspeakLibrary functions = load();
  return functions;
}

}  // namespace platform::speech
