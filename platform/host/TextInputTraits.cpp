/*
 * Converts the text-input traits to their case names and back. Each trait has one table of value
 * and name pairs, which both directions search from the top, so a name is spelled in one place
 * only. The public functions just pick the table for their type.
 */
#include "platform/host/TextInputTraits.h"

#include <utility>

namespace platform::host {
namespace {

// One row of a table, not the whole table; the arrays below are made of these.
template <typename E>
using Table = std::pair<E, std::string_view>;

constexpr Table<KeyboardType> kKeyboardTypes[] = {
    {KeyboardType::defaultType, "default"},
    {KeyboardType::asciiCapable, "asciiCapable"},
    {KeyboardType::numbersAndPunctuation, "numbersAndPunctuation"},
    {KeyboardType::URL, "URL"},
    {KeyboardType::numberPad, "numberPad"},
    {KeyboardType::phonePad, "phonePad"},
    {KeyboardType::namePhonePad, "namePhonePad"},
    {KeyboardType::emailAddress, "emailAddress"},
    {KeyboardType::decimalPad, "decimalPad"},
    {KeyboardType::twitter, "twitter"},
    {KeyboardType::webSearch, "webSearch"},
    {KeyboardType::asciiCapableNumberPad, "asciiCapableNumberPad"},
};

// Two rows differ from their enumerators, because default and continue are C++ keywords and cannot
// name a case: defaultType is "default" and continueType is "continue".
constexpr Table<ReturnKeyType> kReturnKeyTypes[] = {
    {ReturnKeyType::defaultType, "default"},
    {ReturnKeyType::go, "go"},
    {ReturnKeyType::google, "google"},
    {ReturnKeyType::join, "join"},
    {ReturnKeyType::next, "next"},
    {ReturnKeyType::route, "route"},
    {ReturnKeyType::search, "search"},
    {ReturnKeyType::send, "send"},
    {ReturnKeyType::yahoo, "yahoo"},
    {ReturnKeyType::done, "done"},
    {ReturnKeyType::emergencyCall, "emergencyCall"},
    {ReturnKeyType::continueType, "continue"},
};

constexpr Table<AutocorrectionType> kAutocorrectionTypes[] = {
    {AutocorrectionType::defaultType, "default"},
    {AutocorrectionType::no, "no"},
    {AutocorrectionType::yes, "yes"},
};

constexpr Table<SpellCheckingType> kSpellCheckingTypes[] = {
    {SpellCheckingType::defaultType, "default"},
    {SpellCheckingType::no, "no"},
    {SpellCheckingType::yes, "yes"},
};

constexpr Table<AutocapitalizationType> kAutocapitalizationTypes[] = {
    {AutocapitalizationType::none, "none"},
    {AutocapitalizationType::words, "words"},
    {AutocapitalizationType::sentences, "sentences"},
    {AutocapitalizationType::allCharacters, "allCharacters"},
};

// The array's length N is deduced from the table, so a new row needs no count to be changed. A
// case without a row compiles and comes out as a number.
template <typename E, std::size_t N>
std::string nameOf(const Table<E> (&table)[N], E value) {
  for (const auto& [entry, name] : table) {
    if (entry == value) return std::string(name);
  }
  // A host may answer a raw value that has no case: 42 gives "42".
  return std::to_string(static_cast<int64_t>(value));
}

// The comparison is exact, letter case included: "url" finds nothing where "URL" does. Digits are
// not read back, so the "42" that nameOf gives for an unnamed value is absent here.
template <typename E, std::size_t N>
std::optional<E> valueOf(const Table<E> (&table)[N], std::string_view name) {
  for (const auto& [entry, entryName] : table) {
    if (entryName == name) return entry;
  }
  return std::nullopt;
}

}  // namespace

std::string toString(KeyboardType value) { return nameOf(kKeyboardTypes, value); }
std::string toString(ReturnKeyType value) { return nameOf(kReturnKeyTypes, value); }
std::string toString(AutocorrectionType value) { return nameOf(kAutocorrectionTypes, value); }
std::string toString(SpellCheckingType value) { return nameOf(kSpellCheckingTypes, value); }
std::string toString(AutocapitalizationType value) {
  return nameOf(kAutocapitalizationTypes, value);
}

std::optional<KeyboardType> keyboardTypeFromString(std::string_view name) {
  return valueOf(kKeyboardTypes, name);
}
std::optional<ReturnKeyType> returnKeyTypeFromString(std::string_view name) {
  return valueOf(kReturnKeyTypes, name);
}
std::optional<AutocorrectionType> autocorrectionTypeFromString(std::string_view name) {
  return valueOf(kAutocorrectionTypes, name);
}
std::optional<SpellCheckingType> spellCheckingTypeFromString(std::string_view name) {
  return valueOf(kSpellCheckingTypes, name);
}
std::optional<AutocapitalizationType> autocapitalizationTypeFromString(std::string_view name) {
  return valueOf(kAutocapitalizationTypes, name);
}

}  // namespace platform::host
