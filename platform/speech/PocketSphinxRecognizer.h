#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/speech/Recognizer.h"

namespace platform::speech {

// The files of a PocketSphinx model.
struct PocketSphinxModel {
  std::filesystem::path acousticModel;
  std::filesystem::path dictionary;
  std::filesystem::path languageModel;
  // A JSGF grammar that restricts the vocabulary; none for the language
  // model's whole vocabulary.
  std::optional<std::filesystem::path> grammar;

  // The US English model of the installed package.
  static PocketSphinxModel packageDefaults();
  // The acoustic model folder, the dictionary and the language model exist.
  bool isInstalled() const;

  friend bool operator==(const PocketSphinxModel&, const PocketSphinxModel&) = default;
};

// US English recognition on the device with PocketSphinx. Every appended
// buffer is converted to 16 kHz mono 16-bit and decoded on a worker queue;
// results go to the handler on the recognizer's own serial queue. One
// decoder serves every recognizer and task of the system, one utterance at
// a time; a task that starts ends whatever utterance an abandoned one left.
class PocketSphinxRecognizers final : public RecognizerSystem {
 public:
  explicit PocketSphinxRecognizers(PocketSphinxModel model);
  ~PocketSphinxRecognizers() override;
  PocketSphinxRecognizers(const PocketSphinxRecognizers&) = delete;
  PocketSphinxRecognizers& operator=(const PocketSphinxRecognizers&) = delete;

  const PocketSphinxModel& model() const { return model_; }

  // "en-US" while the model is installed, else nothing.
  std::vector<std::string> supportedLocales() const override;
  std::shared_ptr<Recognizer> make(const std::string& locale) override;
  // Loads the model (a task started later reports a failure to load).
  void prepare() override;

  struct Engine;

 private:
  const PocketSphinxModel model_;
  std::shared_ptr<Engine> engine_;
};

}  // namespace platform::speech
