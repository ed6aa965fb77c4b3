// Keystroke savings of the keyboard's predictions on any UTF-8 text file,
// offline: every line is typed as a fresh text, a prediction that equals
// the next word (ignoring case) is tapped for one key with the space after
// it free, and punctuation and capitals are typed.
//
//   stilora-ksr [--language en|de|es] [--lines N] [--compare-presage] FILE
//
// Prints the keystroke savings, the share of words predicted before their
// first letter and the keys typed per word; with --compare-presage the same
// for presage without learning, counted the same way.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "StiloraKeyboard/TextEngine/KeystrokeSavings.h"
#include "StiloraKeyboard/TextEngine/OnDeviceModels.h"
#include "StiloraKeyboard/TextEngine/TextEngineContext.h"
#include "platform/files/Bundle.h"
#include "tools/ksr/PresageSuggestions.h"

namespace {

// The host text is what was typed so far; nothing else of a keyboard is
// there to read.
class TypedText : public stilora::TextEngineContext {
 public:
  explicit TypedText(std::string language) : language_(std::move(language)) {}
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
  platform::dispatch::SerialQueue queue_{"ksr.predictions"};
};

void print(const std::string& name, const stilora::KeystrokeCount& count) {
  std::printf(
      "%-8s keystroke savings %.2f %%, words predicted before their first letter %.2f %%, "
      "%.3f keys a word (%zu words, %zu characters, %zu keys)\n",
      name.c_str(), count.savings(), count.predictedBeforeFirstLetter(), count.keysPerWord(),
      count.words, count.characters, count.keys);
}

int run(int argc, char** argv) {
  std::string language = "en", file;
  size_t limit = 0;
  bool presage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--language") {
      language = value();
    } else if (arg == "--lines") {
      limit = std::stoul(value());
    } else if (arg == "--compare-presage") {
      presage = true;
    } else if (!arg.starts_with("--") && file.empty()) {
      file = arg;
    } else {
      throw std::invalid_argument("unknown argument " + arg);
    }
  }
  if (file.empty())
    throw std::invalid_argument(
        "usage: stilora-ksr [--language en|de|es] [--lines N] [--compare-presage] FILE");
  if (language != "en" && language != "de" && language != "es")
    throw std::invalid_argument("no keyboard language " + language);
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line) && (limit == 0 || lines.size() < limit);)
    if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);

  TypedText context(language);
  stilora::OnDeviceModels models(context);
  models.loadPredictionModel();
  if (!models.predictionModel().interpreter)
    throw std::runtime_error("no prediction model of \"" + language + "\" in the bundle");
  const auto ours = stilora::countKeystrokes(lines, stilora::modelSuggestions(models, context));
  print("keyboard", ours);
  if (!presage) return 0;
  auto reference = tools::ksr::PresageSuggestions::open(language, false);
  if (!reference) {
    std::printf("presage  has no database for \"%s\"\n", language.c_str());
    return 0;
  }
  const auto theirs =
      stilora::countKeystrokes(lines, [&](const std::string& text, const std::string& prefix) {
        return (*reference)(text, prefix);
      });
  print("presage", theirs);
  if (theirs.savings() > 0)
    std::printf("ratio    %.3f times presage's keystroke savings\n",
                ours.savings() / theirs.savings());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "stilora-ksr: " << e.what() << "\n";
    return 1;
  }
}
