/*
 * Runs two TensorFlow Lite models for the current language, one for corrections and one for
 * predictions, and turns their candidates into text replacements. Loading fills a model's
 * interpreter, vocabulary encoder and configuration, then publishes a copy of the configuration
 * for the accessors. A request masks the characters its model may not read, runs the model, drops
 * profane or unreal words and builds one replacement for each candidate that is left. Until
 * interpreter, encoder and configuration are all present, requests return an empty list, so a load
 * has to come first.
 */
#include "StiloraKeyboard/TextEngine/OnDeviceModels.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>

#include "KeyboardKit/Text/TextClassification.h"
#include "StiloraKeyboard/TextEngine/PredictionInput.h"
#include "StiloraKeyboard/TextEngine/TextCheckerSources.h"
#include "StiloraKeyboard/TextEngine/TextEngineContext.h"
#include "platform/files/Bundle.h"
#include "platform/text/CaseMap.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Normalize.h"
#include "platform/text/Utf16.h"
#include "platform/tflite/Model.h"

namespace stilora {
namespace {

// Both models run at every keystroke, and each run faults in pages in 64 KiB
// blocks around the rows it reads. Releasing after every run costs about
// 0.15 ms a keystroke to fault the graph back in; releasing less often let
// the blocks of a few keystrokes pile up by megabytes (measured).
constexpr unsigned kRunsBetweenPageReleases = 1;

using keyboardkit::CharacterPosition;
using keyboardkit::Range;
using platform::text::CharSet;

// An empty file gives an empty vector; nullopt is kept for a file that cannot be opened or read,
// so the caller can report that apart from a decoding failure.
std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Empty text has no first character and counts as not starting with white space.
bool startsWithWhitespace(std::string_view text) {
  auto first = platform::text::characterAt(text, 0);
  return first && keyboardkit::isWhitespace(*first);
}

// The text is split into whole characters, so the test sees the last full character and not its
// last byte. The empty check must come first, because back() on an empty list is undefined.
bool endsWithWhitespace(std::string_view text) {
  auto characters = platform::text::characters(text);
  return !characters.empty() && keyboardkit::isWhitespace(characters.back());
}

// Only a lone "$" as the last character counts; one carrying a combining mark is a different
// character and does not match.
bool endsWithPlaceholder(std::string_view text) {
  auto characters = platform::text::characters(text);
  return !characters.empty() && characters.back() == "$";
}

// Line breaks stay, since only spaces and tabs are cut. For "  ab " the first kept index is 2 and
// the last 3, so the length is 3 - 2 + 1 = 2. Text of nothing but spaces and tabs returns early,
// before the subtraction could use npos.
std::string_view trimmingSpacesAndTabs(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// One of the white-space-separated words, lower-cased, is on the list.
bool hasWordOf(std::string_view text, const std::vector<std::string>& list) {
  // Only the words of the text are lower-cased, not the list entries, so an entry with a capital
  // letter can never match.
  const auto words = keyboardkit::splitIntoWords(trimmingSpacesAndTabs(text));
  return std::any_of(words.begin(), words.end(), [&](const std::string& word) {
    return std::find(list.begin(), list.end(), platform::text::lowercased(word)) != list.end();
  });
}

}  // namespace

// An empty console function is replaced by one that prints to standard output, so load() can call
// it without a check.
OnDeviceModels::OnDeviceModels(TextEngineContext& context, Console console)
    : context_(context), console_(std::move(console)) {
  if (!console_) console_ = [](const std::string& line) { std::cout << line << std::endl; };
}

// The loaded pointer keeps this configuration alive while the string is copied, even if a new one
// is published meanwhile. Without a published configuration the result is empty.
std::string OnDeviceModels::correctionAllowedCharacters() const {
  auto configuration = publishedCorrection_.load();
  return configuration ? configuration->allowedCharacters : "";
}

std::string OnDeviceModels::predictionAllowedCharacters() const {
  auto configuration = publishedPrediction_.load();
  return configuration ? configuration->allowedCharacters : "";
}

// Null until a load has published a configuration. A caller keeps the object it got, unchanged by
// later loads.
std::shared_ptr<const ModelConfiguration> OnDeviceModels::publishedCorrectionConfiguration() const {
  return publishedCorrection_.load();
}

std::shared_ptr<const ModelConfiguration> OnDeviceModels::publishedPredictionConfiguration() const {
  return publishedPrediction_.load();
}

// Publishing follows every load, failed ones included, so that readers do not go on seeing the
// configuration of the language before.
void OnDeviceModels::loadCorrectionModel() {
  load(correction_, "correction");
  publish(correction_, publishedCorrection_);
}

void OnDeviceModels::loadPredictionModel() {
  load(prediction_, "prediction");
  publish(prediction_, publishedPrediction_);
}

// Stores a separate copy, so later changes to the model's own configuration do not reach readers
// holding the published one. A model without a configuration publishes null.
void OnDeviceModels::publish(const Model& model, PublishedConfiguration& published) {
  published.store(model.configuration
                      ? std::make_shared<const ModelConfiguration>(*model.configuration)
                      : nullptr);
}

// Replaces the model's parts with those of the current language, read from a folder such as
// "de/correction/". Each early return clears the model, so an interpreter is not left with another
// language's vocabulary or configuration. A missing file is passed over silently; files that fail
// to load, read or decode are reported to the console.
void OnDeviceModels::load(Model& model, std::string_view kind) {
  const platform::files::Bundle bundle = context_.bundle();
  const std::string base = context_.currentLanguageCode() + "/" + std::string(kind) + "/";
  const auto modelPath = bundle.pathForResource(base + "model", "tflite");
  if (!modelPath) return model.clear();

  auto loaded = platform::tflite::Model::createFromFile(modelPath->string());
  std::unique_ptr<platform::tflite::Interpreter> interpreter;
  // One variable carries the first error of both steps: the interpreter is built only when the
  // file loaded, and its tensor allocation can then set the error again.
  std::optional<platform::Error> failure = loaded.error();
  if (!failure) {
    interpreter = std::make_unique<platform::tflite::Interpreter>(loaded.successValue());
    failure = interpreter->allocateTensors().error();
  }
  if (failure) {
    console_("Cant initialize " + std::string(kind) + " model: " + failure->localizedDescription());
    return model.clear();
  }
  // The checks at load read the whole graph description; a keystroke needs
  // a few rows of the weights.
  interpreter->model().releaseMappedPages();
  interpreter->releaseMappedPagesEvery(kRunsBetweenPageReleases);
  // The interpreter is stored before the other files are looked up, which is why the returns below
  // have to clear the model again.
  model.interpreter = std::move(interpreter);

  const auto vocabularyPath = bundle.pathForResource(base + "model", "vocab.encrypted");
  if (!vocabularyPath) return model.clear();
  // The encoder is not tested here; the correction and prediction methods test it before they run
  // the model.
  model.encoder = SubwordsEncoder::load(*vocabularyPath);

  const auto configurationPath = bundle.pathForResource(base + "deployment_config", "json");
  if (!configurationPath) return model.clear();
  // A configuration that cannot be used is treated like a missing one: the
  // previous language's values must not stay with this language's model.
  auto bytes = readFile(*configurationPath);
  if (!bytes) {
    console_("Cant read " + std::string(kind) + " model configuration: the file cannot be read");
    return model.clear();
  }
  auto configuration = ModelConfiguration::decode(*bytes);
  if (configuration.isFailure()) {
    console_("Cant read " + std::string(kind) +
             " model configuration: " + configuration.error()->localizedDescription());
    return model.clear();
  }
  model.configuration = configuration.successValue();
}

bool OnDeviceModels::containsProfanity(std::string_view text) const {
  return hasWordOf(text, context_.profanityList());
}

// Takes the profanity list as a parameter so that one model run can fetch it once and use it for
// all its candidates. The real-word check uses the language current at the time of the call.
bool OnDeviceModels::acceptable(const ModelOutputItem& item,
                                const std::vector<std::string>& profanity) const {
  if (hasWordOf(item.string, profanity)) {
    modelDebugLine(
        [&] { return "[PREDICTION] " + item.description() + " contains profanity word."; });
    return false;
  }
  if (!isRealWord(item.string, context_.currentLanguageCode())) {
    modelDebugLine([&] { return "[PREDICTION] " + item.description() + " not a real word."; });
    return false;
  }
  return true;
}

bool OnDeviceModels::isAcceptableModelOutput(const ModelOutputItem& item) const {
  return acceptable(item, context_.profanityList());
}

platform::Result<std::vector<ModelOutputItem>> OnDeviceModels::modelOutputItems(
    platform::tflite::Interpreter& interpreter, const ModelConfiguration& configuration,
    const SubwordsEncoder& encoder, std::string_view text) const {
  const auto profanity = context_.profanityList();
  // The namespace is needed: inside the class the plain name would find this method and not the
  // free function.
  return stilora::modelOutputItems(
      interpreter, configuration, encoder, text,
      [&](const ModelOutputItem& item) { return acceptable(item, profanity); });
}

// Returns nothing when the model's best candidate is the typed text itself; otherwise it returns
// the candidates in the model's order, each replacing the whole word at the given range.
std::vector<TextReplacement> OnDeviceModels::modelCorrections(
    const std::optional<std::string>& context, const std::optional<std::string>& word,
    const std::optional<Range<CharacterPosition>>& range, TextReplacementAnchor anchor,
    bool startsSentence) const {
  if (!context || !word || !range) return {};
  if (!correction_.interpreter || !correction_.configuration || !correction_.encoder) return {};
  const ModelConfiguration& configuration = *correction_.configuration;
  // Letters, digits and the space are readable whatever the configuration allows, so the context
  // keeps its word boundaries. Predictions use the configured characters alone.
  const CharSet set = CharSet::alphanumerics()
                          .united(CharSet::of(" "))
                          .united(CharSet::of(configuration.allowedCharacters));
  const std::string modelText = masking(*context, set, configuration.maskSymbol);
  auto items =
      modelOutputItems(*correction_.interpreter, configuration, *correction_.encoder, modelText);
  if (items.isFailure() || items.successValue().empty()) return {};
  const auto& all = items.successValue();
  const ModelOutputItem* best = &all.front();
  // The items are not assumed to be sorted by score. On equal scores the earlier one stays best.
  for (const auto& item : all)
    if (item.score > best->score) best = &item;
  // The model reads masked text; when it gives that back, it sees nothing
  // to correct either.
  const std::string maskedWord = masking(*word, set, configuration.maskSymbol);
  // The best candidate decides for all: if it matches the word or the context, plain or masked,
  // lower-scored alternatives are not offered either. Canonical comparison makes a composed "ä"
  // equal to "a" with a combining diaeresis.
  if (platform::text::equalsCanonically(best->string, *word) ||
      platform::text::equalsCanonically(best->string, *context) ||
      platform::text::equalsCanonically(best->string, maskedWord) ||
      platform::text::equalsCanonically(best->string, modelText))
    return {};
  // A mask symbol in a candidate stands for a character the model never
  // saw (from the word or from the context around it); offering it would
  // put "#" where the user typed "$" or "(". It is kept only where the
  // user's word holds the symbol itself.
  const std::string& mask = configuration.maskSymbol;
  // With the mask "#", a candidate "ab#" is dropped for the typed "ab(" but kept for the typed
  // "ab#".
  const auto hidesACharacter = [&](const std::string& candidate) {
    return !mask.empty() && word->find(mask) == std::string::npos &&
           candidate.find(mask) != std::string::npos;
  };

  // Text and cursor are read once, so all replacements of this call describe the same state. The
  // cursor is looked up only for a range counted from it.
  const auto currentText = context_.currentText();
  std::optional<keyboardkit::CursorPosition> cursor;
  if (currentText && anchor == TextReplacementAnchor::relativeToCursor)
    cursor = cursorInCurrentText(context_);
  std::vector<TextReplacement> out;
  for (const auto& item : all) {
    if (hidesACharacter(item.string)) continue;
    const std::string candidate = startsSentence ? capitalizingFirstWord(item.string) : item.string;
    out.emplace_back(*range, anchor, *word, context_.applyShiftState(candidate, true),
                     TextReplacementType::localCorrection(), item.score, currentText, cursor);
    modelDebugLine(
        [&] { return "[MODEL] Correction: <" + item.string + "> for <" + *context + ">"; });
  }
  return out;
}

// Each candidate either completes the current word or is inserted as new text. The word range is
// required even when every candidate ends up inserted.
std::vector<TextReplacement> OnDeviceModels::modelPredictions(
    const std::optional<std::string>& input, const std::optional<std::string>& currentWord,
    const std::optional<Range<CharacterPosition>>& wordRange,
    Range<CharacterPosition> insertionRange, bool startsSentence) const {
  if (!input || !wordRange) return {};
  if (!prediction_.interpreter || !prediction_.configuration || !prediction_.encoder) return {};
  const ModelConfiguration& configuration = *prediction_.configuration;
  const std::string modelText =
      masking(*input, CharSet::of(configuration.allowedCharacters), configuration.maskSymbol);
  auto items =
      modelOutputItems(*prediction_.interpreter, configuration, *prediction_.encoder, modelText);
  if (items.isFailure()) return {};

  // Both tests read the original input, because masking may have replaced its last character.
  const bool afterPlaceholder = endsWithPlaceholder(*input);
  const bool afterSpace = endsWithWhitespace(*input);
  const auto currentText = context_.currentText();
  std::optional<keyboardkit::CursorPosition> cursor;
  if (currentText) cursor = cursorInCurrentText(context_);
  std::vector<TextReplacement> out;
  for (const auto& item : items.successValue()) {
    const std::string& candidate = item.string;
    const bool inserting = afterPlaceholder || startsWithWhitespace(candidate) || afterSpace;
    std::string text = candidate;
    // After "$" a space is put before the candidate unless it brings its own, so "will" becomes "
    // will". Only a completion at a sentence start is capitalized here, "th" giving "The";
    // inserted candidates skip that step.
    if (afterPlaceholder) {
      if (!candidate.empty() && !startsWithWhitespace(candidate)) text = " " + candidate;
    } else if (startsSentence && !inserting) {
      text = capitalizingFirstWord(candidate);
    }
    out.emplace_back(
        inserting ? insertionRange : *wordRange, TextReplacementAnchor::relativeToCursor,
        inserting ? std::string() : currentWord.value_or(""), context_.applyShiftState(text, false),
        TextReplacementType::localPrediction(), item.score, currentText, cursor);
    modelDebugLine([&] {
      return "[MODEL] Prediction: <" + candidate + "> for <" + *input +
             "> inserting: " + (inserting ? "true" : "false");
    });
  }
  return out;
}

}  // namespace stilora
