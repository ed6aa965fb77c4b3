#pragma once

// The text-input traits a host field may answer. Each trait is an
// enumeration over the platform's raw integer: a host can answer a value
// outside the named cases, and such a value is kept as it is (callers treat
// it as "none of the known ones").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::host {

enum class KeyboardType : int64_t {
  defaultType = 0,
  asciiCapable = 1,
  numbersAndPunctuation = 2,
  URL = 3,
  numberPad = 4,
  phonePad = 5,
  namePhonePad = 6,
  emailAddress = 7,
  decimalPad = 8,
  twitter = 9,
  webSearch = 10,
  asciiCapableNumberPad = 11,
};

enum class ReturnKeyType : int64_t {
  defaultType = 0,
  go = 1,
  google = 2,
  join = 3,
  next = 4,
  route = 5,
  search = 6,
  send = 7,
  yahoo = 8,
  done = 9,
  emergencyCall = 10,
  continueType = 11,
};

enum class AutocorrectionType : int64_t { defaultType = 0, no = 1, yes = 2 };

enum class SpellCheckingType : int64_t { defaultType = 0, no = 1, yes = 2 };

enum class AutocapitalizationType : int64_t {
  none = 0,
  words = 1,
  sentences = 2,
  allCharacters = 3,
};

// The platform's case names ("default", "numberPad", "continue", ...); a raw
// value outside the named cases gives its decimal digits.
std::string toString(KeyboardType value);
std::string toString(ReturnKeyType value);
std::string toString(AutocorrectionType value);
std::string toString(SpellCheckingType value);
std::string toString(AutocapitalizationType value);

// A case name to its value; absent for anything else.
std::optional<KeyboardType> keyboardTypeFromString(std::string_view name);
std::optional<ReturnKeyType> returnKeyTypeFromString(std::string_view name);
std::optional<AutocorrectionType> autocorrectionTypeFromString(std::string_view name);
std::optional<SpellCheckingType> spellCheckingTypeFromString(std::string_view name);
std::optional<AutocapitalizationType> autocapitalizationTypeFromString(std::string_view name);

// What the host field answers; an absent trait is one the host does not
// answer. The defaults are those of a plain text view.
struct TextInputTraits {
  std::optional<KeyboardType> keyboardType = KeyboardType::defaultType;
  std::optional<ReturnKeyType> returnKeyType = ReturnKeyType::defaultType;
  std::optional<AutocorrectionType> autocorrectionType = AutocorrectionType::defaultType;
  std::optional<SpellCheckingType> spellCheckingType = SpellCheckingType::defaultType;
  std::optional<AutocapitalizationType> autocapitalizationType = AutocapitalizationType::sentences;
  std::optional<bool> enablesReturnKeyAutomatically = false;
  // Nothing in the keyboard reads it; it is here so that sending text to a
  // server can be gated on it.
  std::optional<bool> isSecureTextEntry = false;

  friend bool operator==(const TextInputTraits&, const TextInputTraits&) = default;
};

}  // namespace platform::host
