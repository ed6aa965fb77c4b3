#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "TranslationKit/Dialects/RawValues.h"

namespace translationkit {

// Where in the product family a request came from. The code (the enumerator's
// value) is sent to the server as the input source and stored with history
// records, so the three vocabularies below never renumber a case.

// The source of a text translation. Codes 8, 9 and 17 belong to multipart
// sources only.
enum class TextTranslationInputType : int16_t {
  translationWidget = 0,
  voiceModeSpeechOnline = 1,
  paste = 2,
  application = 3,
  openURL = 4,
  todayWidget = 5,
  watch = 6,
  quickAction = 7,
  keyboardExtension = 10,
  messagesExtensionKeyboard = 11,
  messagesExtensionSpeechSystem = 12,
  messagesExtensionSpeechOnline = 13,
  voiceModeText = 14,
  voiceModeSpeechSystem = 15,
  orvandaDirectAdd = 16,
  actionExtension = 18,
  voiceAssistantExtension = 20,
  lightweightUi = 19,
};

// The source of a multipart (web page or camera) translation.
enum class MultipartTranslationInputType : int16_t {
  browserExtension = 8,
  inAppWebBrowser = 9,
  lens = 17,
};

// The common source type of service requests and stored records: every code
// from 0 to 19 once.
enum class TranslationInputType : int16_t {
  translationWidget = 0,
  voiceModeSpeechOnline = 1,
  paste = 2,
  application = 3,
  openURL = 4,
  todayWidget = 5,
  watch = 6,
  quickAction = 7,
  keyboardExtension = 10,
  messagesExtensionKeyboard = 11,
  messagesExtensionSpeechSystem = 12,
  messagesExtensionSpeechOnline = 13,
  voiceModeText = 14,
  voiceModeSpeechSystem = 15,
  orvandaDirectAdd = 16,
  lens = 17,
  action = 18,
  flashCards = 19,
  browserExtension = 8,
  inAppWebBrowser = 9,
};

// The case of a coded vocabulary whose code is `code`, or none.
template <typename E>
std::optional<E> fromRawValue(int16_t code);

// A coded vocabulary converts to and from the common type by equal code:
// a case whose code the other type lacks converts to none.
template <typename E>
std::optional<E> fromInput(TranslationInputType input);

int16_t rawValue(TextTranslationInputType value);
int16_t rawValue(MultipartTranslationInputType value);
int16_t rawValue(TranslationInputType value);

// The case identifier, as a printed case shows it.
std::string_view caseName(TextTranslationInputType value);
std::string_view caseName(MultipartTranslationInputType value);
std::string_view caseName(TranslationInputType value);

// The readable name of a source, for diagnostics and analytics.
std::string_view description(TextTranslationInputType value);
std::string_view description(MultipartTranslationInputType value);

std::optional<TranslationInputType> toInputType(TextTranslationInputType value);
std::optional<TranslationInputType> toInputType(MultipartTranslationInputType value);

template <>
std::optional<TextTranslationInputType> fromRawValue<TextTranslationInputType>(int16_t code);
template <>
std::optional<MultipartTranslationInputType> fromRawValue<MultipartTranslationInputType>(
    int16_t code);
template <>
std::optional<TranslationInputType> fromRawValue<TranslationInputType>(int16_t code);

template <>
std::optional<TextTranslationInputType> fromInput<TextTranslationInputType>(
    TranslationInputType input);
template <>
std::optional<MultipartTranslationInputType> fromInput<MultipartTranslationInputType>(
    TranslationInputType input);

// Declaration order: the text type lists code 20 before 19, the common type
// ends with codes 8 and 9.
template <>
std::span<const TextTranslationInputType> allCases<TextTranslationInputType>();
template <>
std::span<const TranslationInputType> allCases<TranslationInputType>();

}  // namespace translationkit
