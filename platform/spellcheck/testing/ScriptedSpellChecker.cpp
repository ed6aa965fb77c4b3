/*
 * Answers guesses and completions from maps keyed by the exact text in the range. Each question is
 * recorded before the lookup, so one without a scripted answer still shows up in the record. The
 * misspelling search is not overridden and stays the real one.
 */
#include "platform/spellcheck/testing/ScriptedSpellChecker.h"

#include "platform/text/Utf16.h"

namespace platform::spellcheck::testing {
namespace {

std::optional<std::vector<std::string>> answer(
    const std::map<std::string, std::vector<std::string>>& answers, Utf16Range range,
    std::string_view text) {
  // Ranges count UTF-16 units but `substr` counts bytes: in "😀ab" the range {2, 2} becomes bytes 4
  // to 6, "ab".
  auto begin = platform::text::byteOffsetOfUtf16(text, range.location);
  auto end = platform::text::byteOffsetOfUtf16(text, range.end());
  if (!begin || !end) return std::nullopt;
  auto it = answers.find(std::string(text.substr(*begin, *end - *begin)));
  if (it == answers.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::optional<std::vector<std::string>> ScriptedSpellChecker::guessesForWordRange(
    Utf16Range range, std::string_view text, std::string_view language) const {
  guessQuestions.push_back({range, std::string(text), std::string(language)});
  return answer(guesses, range, text);
}

std::optional<std::vector<std::string>> ScriptedSpellChecker::completionsForPartialWordRange(
    Utf16Range range, std::string_view text, std::string_view language) const {
  completionQuestions.push_back({range, std::string(text), std::string(language)});
  return answer(completions, range, text);
}

}  // namespace platform::spellcheck::testing
