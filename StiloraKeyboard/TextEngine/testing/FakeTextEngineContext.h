#pragma once
// A text-engine context whose host text, current word, configuration and
// language a test sets directly. Fields are set before the engine runs; only
// the language-changed flag is touched from several threads.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StiloraKeyboard/TextEngine/TextEngineContext.h"

namespace stilora::testing {

class FakeTextEngineContext : public TextEngineContext {
 public:
  enum class Shift { none, shift, caps };

  FakeTextEngineContext();

  std::optional<std::string> currentText() const override;
  std::string beforeInput() const override { return before; }
  std::string selectedInput() const override { return selected; }
  std::string afterInput() const override { return after; }
  // `word`, whatever the allowed characters; the characters asked with are
  // recorded.
  std::optional<CurrentWord> currentWord(std::string_view allowedCharacters) const override;
  std::optional<keyboardkit::CursorPosition> cursorInKnownText() const override {
    return knownTextCursor;
  }
  std::string predictionAllowedCharacters() const override { return allowedCharacters; }
  // Trims spaces and tabs when asked, then upper-cases (caps) or capitalises
  // the first space-separated piece (shift).
  std::string applyShiftState(std::string_view text, bool trimmingWhitespace) const override;
  bool takeKeyboardLanguageDidChange() override { return languageDidChange.exchange(false); }
  std::string currentLanguageCode() const override { return languageCode; }
  platform::dispatch::SerialQueue& predictionsQueue() override { return *queue; }
  std::vector<std::string> profanityList() const override { return profanity; }
  // `resources` when set, else the program's bundle.
  platform::files::Bundle bundle() const override {
    return resources ? *resources : platform::files::Bundle::main();
  }

  std::string before;
  std::string selected;
  std::string after;
  // Whether the host reports text when all three are empty.
  bool hostReportsText = false;
  std::optional<CurrentWord> word;
  std::string allowedCharacters;
  std::optional<keyboardkit::CursorPosition> knownTextCursor;
  Shift shift = Shift::none;
  std::atomic<bool> languageDidChange{false};
  std::string languageCode = "en";
  std::unique_ptr<platform::dispatch::SerialQueue> queue;
  std::vector<std::string> profanity;
  std::optional<platform::files::Bundle> resources;

  mutable std::vector<std::string> allowedCharactersAsked;
};

}  // namespace stilora::testing
