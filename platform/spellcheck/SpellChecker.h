#pragma once
// The system spell checker: misspelled-word search over Hunspell, guesses
// from the language's guess index (GuessIndex.h), completions over a
// per-language completion list.
//
// Languages: "en", "de" and "es" and the regional codes "en_US", "de_DE" and
// "es_ES" name the same three dictionaries; any other code has no dictionary
// and finds nothing.
//
// Dictionaries are loaded once per process (per file) on first use and shared
// by every handle, so a `SpellChecker` costs nothing to make. Every call may
// come from any thread. Hunspell is not thread-safe: a dictionary is loaded
// twice, once for the correctness test and once for Hunspell's own guesses,
// each with its own lock, so a correctness test never waits behind a guess.
// The guess and completion indexes are read-only and read without a lock.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::spellcheck {

// A range of UTF-16 code units, as the host's text APIs count.
struct Utf16Range {
  std::size_t location = 0;
  std::size_t length = 0;
  std::size_t end() const { return location + length; }
  friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

// Where the Hunspell dictionaries ("<name>.aff" and "<name>.dic") are read
// from: the folder set here, else $STILORA_HUNSPELL_DIR, else
// /usr/share/hunspell. Read at each first load of a dictionary.
void setDictionaryFolder(std::optional<std::filesystem::path> folder);
std::filesystem::path dictionaryFolder();

// The Hunspell dictionary name of a language code ("en" and "en_US" give
// "en_US"); absent for a code without one.
std::optional<std::string> dictionaryName(std::string_view language);
// The language folder of the completion list ("en_US" gives "en").
std::optional<std::string> languageFolder(std::string_view language);

// How many times a dictionary file pair was read in this process (for
// checking that handles share one load).
std::size_t dictionaryLoadCount(std::string_view dictionaryName);

class SpellChecker {
 public:
  // The most answers `completionsForPartialWordRange` gives.
  static constexpr std::size_t maximumCompletions = 10;
  // The most answers `guessesForWordRange` gives from a guess index.
  static constexpr std::size_t maximumGuesses = 10;

  SpellChecker() = default;
  // Tests hand sources a scripted checker through this class.
  virtual ~SpellChecker() = default;

  // Every language code the checker answers for, whether or not its files
  // are installed.
  static std::vector<std::string> availableLanguages();

  // The UTF-16 range of the first misspelled word in `range` of `text`,
  // looking at words that start at or after `startingAt` and then, with
  // `wrap`, at those before it. Words are the word tokens of the text that
  // hold a letter; apostrophes stay inside words. Absent when every word is
  // known, when the range does not lie on character boundaries inside the
  // text, or when the language has no dictionary.
  virtual std::optional<Utf16Range> rangeOfMisspelledWord(std::string_view text, Utf16Range range,
                                                          std::size_t startingAt, bool wrap,
                                                          std::string_view language) const;

  // Words the word in `range` may have been meant as, best first: from the
  // language's guess index, or Hunspell's suggestions in its order where
  // the bundle has no index or a dictionary folder was set. Absent without a
  // dictionary or for a range outside the text.
  virtual std::optional<std::vector<std::string>> guessesForWordRange(
      Utf16Range range, std::string_view text, std::string_view language) const;

  // Words of the language's completion list that begin with the partial word
  // in `range` (compared after case folding): shortest first, then
  // alphabetically, at most `maximumCompletions`. A listed word all in lower
  // case takes the partial word's capitalisation. Absent without a list or
  // for a range outside the text.
  virtual std::optional<std::vector<std::string>> completionsForPartialWordRange(
      Utf16Range range, std::string_view text, std::string_view language) const;
};

// Hunspell's own suggestions for `word`, in its order (tens of milliseconds
// a word); absent without a dictionary. For comparing with the guess index.
std::optional<std::vector<std::string>> hunspellSuggestions(std::string_view word,
                                                            std::string_view language);

}  // namespace platform::spellcheck
