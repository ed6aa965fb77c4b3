#pragma once

// The host text as the model benchmarks type it: what was typed so far, no
// shift state, no profanity, the build tree's bundle; and the held-out text
// the generator never read.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "StiloraKeyboard/TextEngine/TextEngineContext.h"
#include "platform/files/Bundle.h"
#include "platform/text/Graphemes.h"

namespace bench {

class ModelsContext : public stilora::TextEngineContext {
 public:
  explicit ModelsContext(std::string language) : language_(std::move(language)) {}
  std::optional<std::string> currentText() const override {
    if (before.empty()) return std::nullopt;
    return before;
  }
  std::string beforeInput() const override { return before; }
  std::string selectedInput() const override { return ""; }
  std::string afterInput() const override { return ""; }
  std::optional<stilora::CurrentWord> currentWord(std::string_view) const override {
    return std::nullopt;
  }
  std::string predictionAllowedCharacters() const override { return ""; }
  std::string applyShiftState(std::string_view text, bool) const override {
    return std::string(text);
  }
  bool takeKeyboardLanguageDidChange() override { return false; }
  std::string currentLanguageCode() const override { return language_; }
  platform::dispatch::SerialQueue& predictionsQueue() override { return queue_; }
  std::vector<std::string> profanityList() const override { return {}; }
  platform::files::Bundle bundle() const override { return platform::files::Bundle::main(); }

  std::string before;

 private:
  std::string language_;
  platform::dispatch::SerialQueue queue_{"bench.predictions"};
};

// Lines of the held-out slice that hold at least two words.
inline std::vector<std::string> heldOutLines(const std::string& language, size_t limit) {
  std::ifstream in(std::filesystem::path(STILORA_MODELS_TESTDATA) / language /
                   "prediction_heldout.txt");
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line) && out.size() < limit;)
    if (line.find(' ') != std::string::npos) out.push_back(line);
  return out;
}

inline std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// The range of `word` just before the cursor.
inline keyboardkit::Range<keyboardkit::CharacterPosition> before(const std::string& word) {
  return {-static_cast<int64_t>(platform::text::characterCount(word)), 0};
}

}  // namespace bench
