/*
 * Answers a text engine's questions from fields that a test sets, with logic of its own only for
 * joining the host text and applying the shift state.
 */
#include "StiloraKeyboard/TextEngine/testing/FakeTextEngineContext.h"

#include "platform/text/CaseMap.h"
#include "platform/text/Graphemes.h"

namespace stilora::testing {

FakeTextEngineContext::FakeTextEngineContext()
    : queue(std::make_unique<platform::dispatch::SerialQueue>(
          std::string(TextEngineContext::predictionsQueueLabel))) {}

std::optional<std::string> FakeTextEngineContext::currentText() const {
  std::string text = before + selected + after;
  // Tells a host that reports nothing from one that reports an empty field.
  if (text.empty() && !hostReportsText) return std::nullopt;
  return text;
}

std::optional<CurrentWord> FakeTextEngineContext::currentWord(
    std::string_view allowedCharacters) const {
  allowedCharactersAsked.emplace_back(allowedCharacters);
  return word;
}

std::string FakeTextEngineContext::applyShiftState(std::string_view text,
                                                   bool trimmingWhitespace) const {
  std::string out(text);
  if (trimmingWhitespace) {
    auto first = out.find_first_not_of(" \t");
    // For a string of blanks both searches give npos, so first is tested before it is used in the
    // arithmetic.
    auto last = out.find_last_not_of(" \t");
    out = first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
  }
  switch (shift) {
    case Shift::none:
      return out;
    case Shift::caps:
      return platform::text::uppercased(out);
    case Shift::shift: {
      // For new york, end is 3 and only new is capitalised. Without a space, end is npos and the
      // piece is the whole string; with a leading space the piece is empty.
      auto end = out.find(' ');
      std::string piece = out.substr(0, end);
      return platform::text::capitalized(piece) +
             (end == std::string::npos ? std::string() : out.substr(end));
    }
  }
  return out;
}

}  // namespace stilora::testing
