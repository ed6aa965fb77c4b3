/*
 * Keeps one compile-time table per vocabulary and answers lookups from it: code to case, case to
 * name or description, and the list of cases. Conversions between vocabularies pass through the
 * bare code: `rawValue` drops the type, and `fromRawValue` searches the table of the other type.
 * Cases therefore pair up by number even where their names differ, as actionExtension and action
 * do at 18. A new case needs its enumerator, a row in its table and a larger table size.
 */
#include "TranslationKit/Translation/TranslationInputType.h"

#include <array>
#include <cstddef>

namespace translationkit {
namespace {

// One row per case in declaration order: the case, its identifier and its
// description (empty where the type has none). The code is the enumerator.
template <typename E>
struct CodedRow {
  E value;
  std::string_view name;
  std::string_view description;
};

// N must equal the number of rows written: more do not compile, and fewer leave trailing rows with
// code 0 and an empty name.
template <typename E, std::size_t N>
class CodedTable {
 public:
  constexpr explicit CodedTable(const std::array<CodedRow<E>, N>& rows) : rows_(rows) {
    // The values are copied out of the rows because a span of E needs them side by side in memory.
    for (std::size_t i = 0; i < N; ++i) cases_[i] = rows[i].value;
  }

  // Linear search, so the rows need not be sorted by code. The pointer leads into the table itself
  // and is null for an unknown code.
  constexpr const CodedRow<E>* find(int16_t code) const {
    for (const auto& row : rows_) {
      if (static_cast<int16_t>(row.value) == code) return &row;
    }
    return nullptr;
  }
  // Every enumerator is in the table, so a lookup by its own code succeeds.
  constexpr const CodedRow<E>& row(E value) const { return *find(static_cast<int16_t>(value)); }
  // The span views this object. The tables below have static storage, so spans taken from them
  // stay valid for the whole program.
  constexpr std::span<const E> cases() const { return cases_; }

  // No code twice: a code reads back as exactly one case.
  constexpr bool isWellFormed() const {
    // Compares each pair once, 190 pairs for 20 rows. Names must differ too, so that a printed
    // name stands for one case.
    for (std::size_t i = 0; i < N; ++i) {
      for (std::size_t j = i + 1; j < N; ++j) {
        if (rows_[i].value == rows_[j].value || rows_[i].name == rows_[j].name) return false;
      }
    }
    return true;
  }

 private:
  std::array<CodedRow<E>, N> rows_;
  std::array<E, N> cases_{};
};

namespace text {
using E = TextTranslationInputType;
// Row order is what `allCases` returns, so code 20 stays ahead of 19 here.
constexpr CodedTable<E, 18> kTable({{
    {E::translationWidget, "translationWidget", "Text Widget"},
    {E::voiceModeSpeechOnline, "voiceModeSpeechOnline", "Voice Mode Online ASR"},
    {E::paste, "paste", "Paste"},
    {E::application, "application", "Application"},
    {E::openURL, "openURL", "openURL"},
    {E::todayWidget, "todayWidget", "Today Widget"},
    {E::watch, "watch", "Watch"},
    {E::quickAction, "quickAction", "QuickAction"},
    {E::keyboardExtension, "keyboardExtension", "Keyboard Extension"},
    {E::messagesExtensionKeyboard, "messagesExtensionKeyboard", "Messages Extension Keyboard"},
    {E::messagesExtensionSpeechSystem, "messagesExtensionSpeechSystem",
     "Messages Extension System ASR"},
    {E::messagesExtensionSpeechOnline, "messagesExtensionSpeechOnline",
     "Messages Extension Online ASR"},
    {E::voiceModeText, "voiceModeText", "Voice Mode Text"},
    {E::voiceModeSpeechSystem, "voiceModeSpeechSystem", "Voice Mode System ASR"},
    {E::orvandaDirectAdd, "orvandaDirectAdd", "Orvanda Direct Add"},
    {E::actionExtension, "actionExtension", "Action Extension"},
    {E::voiceAssistantExtension, "voiceAssistantExtension", "Voice Assistant Extension"},
    {E::lightweightUi, "lightweightUi", "Lightweight UI"},
}});
// Stops the build on a repeated code or name. It cannot notice an enumerator without a row, for
// which `row` would dereference null, so add the two together.
static_assert(kTable.isWellFormed());
}  // namespace text

namespace multipart {
using E = MultipartTranslationInputType;
// Codes 8, 9 and 17 are the gaps in the text table, so no code is both a text and a multipart
// source.
constexpr CodedTable<E, 3> kTable({{
    {E::browserExtension, "browserExtension", "Browser Extension"},
    {E::inAppWebBrowser, "inAppWebBrowser", "Inapp Browser"},
    {E::lens, "lens", "Camera Translation"},
}});
static_assert(kTable.isWellFormed());
}  // namespace multipart

namespace common {
using E = TranslationInputType;
// Holds the three multipart codes and every text code except 20. Descriptions stay empty because
// `description` has no overload for this type.
constexpr CodedTable<E, 20> kTable({{
    {E::translationWidget, "translationWidget", {}},
    {E::voiceModeSpeechOnline, "voiceModeSpeechOnline", {}},
    {E::paste, "paste", {}},
    {E::application, "application", {}},
    {E::openURL, "openURL", {}},
    {E::todayWidget, "todayWidget", {}},
    {E::watch, "watch", {}},
    {E::quickAction, "quickAction", {}},
    {E::keyboardExtension, "keyboardExtension", {}},
    {E::messagesExtensionKeyboard, "messagesExtensionKeyboard", {}},
    {E::messagesExtensionSpeechSystem, "messagesExtensionSpeechSystem", {}},
    {E::messagesExtensionSpeechOnline, "messagesExtensionSpeechOnline", {}},
    {E::voiceModeText, "voiceModeText", {}},
    {E::voiceModeSpeechSystem, "voiceModeSpeechSystem", {}},
    {E::orvandaDirectAdd, "orvandaDirectAdd", {}},
    {E::lens, "lens", {}},
    {E::action, "action", {}},
    {E::flashCards, "flashCards", {}},
    {E::browserExtension, "browserExtension", {}},
    {E::inAppWebBrowser, "inAppWebBrowser", {}},
}});
static_assert(kTable.isWellFormed());
}  // namespace common

// Searching instead of casting matters: a cast would turn any number, such as 21, into an enum
// value that has no row. E is named by the caller, as it cannot be deduced from the arguments.
template <typename E, typename Table>
std::optional<E> caseFor(const Table& table, int16_t code) {
  if (const auto* row = table.find(code)) return row->value;
  return std::nullopt;
}

}  // namespace

int16_t rawValue(TextTranslationInputType value) { return static_cast<int16_t>(value); }
int16_t rawValue(MultipartTranslationInputType value) { return static_cast<int16_t>(value); }
int16_t rawValue(TranslationInputType value) { return static_cast<int16_t>(value); }

// The views point at string literals, so callers may keep them.
std::string_view caseName(TextTranslationInputType value) { return text::kTable.row(value).name; }
std::string_view caseName(MultipartTranslationInputType value) {
  return multipart::kTable.row(value).name;
}
std::string_view caseName(TranslationInputType value) { return common::kTable.row(value).name; }

std::string_view description(TextTranslationInputType value) {
  return text::kTable.row(value).description;
}
std::string_view description(MultipartTranslationInputType value) {
  return multipart::kTable.row(value).description;
}

// The header only declares the general template, so a type without its own specialization fails to
// link.
template <>
std::optional<TextTranslationInputType> fromRawValue<TextTranslationInputType>(int16_t code) {
  return caseFor<TextTranslationInputType>(text::kTable, code);
}
template <>
std::optional<MultipartTranslationInputType> fromRawValue<MultipartTranslationInputType>(
    int16_t code) {
  return caseFor<MultipartTranslationInputType>(multipart::kTable, code);
}
template <>
std::optional<TranslationInputType> fromRawValue<TranslationInputType>(int16_t code) {
  return caseFor<TranslationInputType>(common::kTable, code);
}

// None only for voiceAssistantExtension, whose code 20 the common table lacks; callers have to
// choose a substitute themselves.
std::optional<TranslationInputType> toInputType(TextTranslationInputType value) {
  return fromRawValue<TranslationInputType>(rawValue(value));
}
// All three multipart codes are in the common table, so each present case converts.
std::optional<TranslationInputType> toInputType(MultipartTranslationInputType value) {
  return fromRawValue<TranslationInputType>(rawValue(value));
}

// The three multipart codes give none here: lens (17), for example, has no text case.
template <>
std::optional<TextTranslationInputType> fromInput<TextTranslationInputType>(
    TranslationInputType input) {
  return fromRawValue<TextTranslationInputType>(rawValue(input));
}
// The reverse of the text version: only 8, 9 and 17 find a case.
template <>
std::optional<MultipartTranslationInputType> fromInput<MultipartTranslationInputType>(
    TranslationInputType input) {
  return fromRawValue<MultipartTranslationInputType>(rawValue(input));
}

template <>
std::span<const TextTranslationInputType> allCases<TextTranslationInputType>() {
  return text::kTable.cases();
}
template <>
std::span<const TranslationInputType> allCases<TranslationInputType>() {
  return common::kTable.cases();
}

}  // namespace translationkit
