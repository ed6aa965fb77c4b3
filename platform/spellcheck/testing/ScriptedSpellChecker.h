#pragma once
// A spell checker whose completions and guesses a test sets, for sources that
// are handed the checker they query. It records what it was asked.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/spellcheck/SpellChecker.h"

namespace platform::spellcheck::testing {

class ScriptedSpellChecker : public SpellChecker {
 public:
  struct Question {
    Utf16Range range;
    std::string text;
    std::string language;
    friend bool operator==(const Question&, const Question&) = default;
  };

  // Answers by the text in the range; absent when none is set.
  std::map<std::string, std::vector<std::string>> completions;
  std::map<std::string, std::vector<std::string>> guesses;

  mutable std::vector<Question> completionQuestions;
  mutable std::vector<Question> guessQuestions;

  std::optional<std::vector<std::string>> guessesForWordRange(
      Utf16Range range, std::string_view text, std::string_view language) const override;
  std::optional<std::vector<std::string>> completionsForPartialWordRange(
      Utf16Range range, std::string_view text, std::string_view language) const override;
};

}  // namespace platform::spellcheck::testing
