#pragma once
// The on-device correction and prediction models of the current keyboard
// language: loading each model with its vocabulary and configuration from
// the bundle, running them, filtering their candidates, and turning them
// into suggestions.
//
// One object holds both models. Loading and running happen on the
// predictions queue only, so the models themselves are not locked. What other
// threads read of them (the allowed characters) comes from an immutable copy
// of each configuration, published whole when a model loads by swapping one
// pointer, so a reader on the main thread sees the old language's or the new
// one's, never a half-loaded one.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeyboardKit/Text/CharacterPosition.h"
#include "KeyboardKit/Text/Range.h"
#include "StiloraKeyboard/TextEngine/ModelConfiguration.h"
#include "StiloraKeyboard/TextEngine/ModelInference.h"
#include "StiloraKeyboard/TextEngine/SubwordsEncoder.h"
#include "StiloraKeyboard/TextEngine/TextReplacement.h"
#include "platform/core/Result.h"
#include "platform/tflite/Interpreter.h"

namespace stilora {

class TextEngineContext;

class OnDeviceModels {
 public:
  // Where the one-line reports of failed loads go; standard output when
  // none is given.
  using Console = std::function<void(const std::string& line)>;

  explicit OnDeviceModels(TextEngineContext& context, Console console = {});

  // What one model holds once loaded; all three absent before.
  struct Model {
    std::unique_ptr<platform::tflite::Interpreter> interpreter;
    std::shared_ptr<const SubwordsEncoder> encoder;
    std::optional<ModelConfiguration> configuration;
    void clear() { *this = Model{}; }
  };

  // (Re)loads the model of the current keyboard language from
  // "<lang>/correction/model.tflite", ".vocab.encrypted" and
  // "<lang>/correction/deployment_config.json" (the same under
  // "prediction"). A missing file, a model the runtime cannot run and a
  // configuration that cannot be read or decoded clear all three values; the
  // last two print one line saying why. A vocabulary that cannot be
  // deciphered leaves the model without an encoder, so it yields nothing.
  void loadCorrectionModel();
  void loadPredictionModel();

  const Model& correctionModel() const { return correction_; }
  const Model& predictionModel() const { return prediction_; }
  // The published configurations (null while there is none) and their
  // allowed characters ("" while there is none); any thread.
  std::shared_ptr<const ModelConfiguration> publishedCorrectionConfiguration() const;
  std::shared_ptr<const ModelConfiguration> publishedPredictionConfiguration() const;
  std::string correctionAllowedCharacters() const;
  std::string predictionAllowedCharacters() const;

  // Corrections of `word` (at `range`, counted as `anchor` says) from the
  // model reading `context`, the sentence before the cursor. Nothing when an
  // argument or a model value is absent, or when the best candidate is the
  // word itself or the whole context.
  std::vector<TextReplacement> modelCorrections(
      const std::optional<std::string>& context, const std::optional<std::string>& word,
      const std::optional<keyboardkit::Range<keyboardkit::CharacterPosition>>& range,
      TextReplacementAnchor anchor, bool startsSentence) const;

  // Completions of the current word or next words for the prediction
  // `input`; inserted at `insertionRange` after white space or an emoji,
  // otherwise replacing the current word at `wordRange`.
  std::vector<TextReplacement> modelPredictions(
      const std::optional<std::string>& input, const std::optional<std::string>& currentWord,
      const std::optional<keyboardkit::Range<keyboardkit::CharacterPosition>>& wordRange,
      keyboardkit::Range<keyboardkit::CharacterPosition> insertionRange, bool startsSentence) const;

  // The inference routine with this engine's filter.
  platform::Result<std::vector<ModelOutputItem>> modelOutputItems(
      platform::tflite::Interpreter& interpreter, const ModelConfiguration& configuration,
      const SubwordsEncoder& encoder, std::string_view text) const;
  // No profane word and no misspelling in the current keyboard language.
  bool isAcceptableModelOutput(const ModelOutputItem& item) const;
  // One of the white-space-separated words, lower-cased, is on the current
  // language's profanity list.
  bool containsProfanity(std::string_view text) const;

 private:
  // A configuration handed to other threads: the pointer is swapped under a
  // lock held for nothing longer than a pointer copy, so a reader never
  // waits for a load.
  class PublishedConfiguration {
   public:
    std::shared_ptr<const ModelConfiguration> load() const {
      std::lock_guard lock(mutex_);
      return configuration_;
    }
    void store(std::shared_ptr<const ModelConfiguration> configuration) {
      std::lock_guard lock(mutex_);
      configuration_.swap(configuration);
    }

   private:
    mutable std::mutex mutex_;
    std::shared_ptr<const ModelConfiguration> configuration_;
  };
  void load(Model& model, std::string_view kind);
  static void publish(const Model& model, PublishedConfiguration& published);
  bool acceptable(const ModelOutputItem& item, const std::vector<std::string>& profanity) const;

  TextEngineContext& context_;
  Console console_;
  Model correction_;
  Model prediction_;
  PublishedConfiguration publishedCorrection_;
  PublishedConfiguration publishedPrediction_;
};

}  // namespace stilora
