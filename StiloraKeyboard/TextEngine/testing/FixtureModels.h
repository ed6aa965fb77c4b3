#pragma once
// Small .tflite models for the tests of the model code: whatever the input,
// they emit the same token ids (output 0) and scores (output 1).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StiloraKeyboard/TextEngine/ModelConfiguration.h"
#include "platform/tflite/Interpreter.h"
#include "platform/tflite/Model.h"

namespace stilora::testing {

struct FixedOutputs {
  int32_t inputLength = 8;
  std::vector<int32_t> ids;
  std::vector<float> scores;
  // Leave out output 1.
  bool idsOnly = false;
  // Add an operator only the full TensorFlow runtime has.
  bool flexOperator = false;
};

std::vector<uint8_t> fixedOutputModelBytes(const FixedOutputs& outputs);
void writeFixedOutputModel(const std::filesystem::path& path, const FixedOutputs& outputs);

// The model loaded, with an interpreter whose tensors are allocated.
std::unique_ptr<platform::tflite::Interpreter> fixedOutputInterpreter(const FixedOutputs& outputs);

// The three resource files of one model in a bundle folder:
// <root>/<language>/<kind>/model.tflite, model.vocab.encrypted (enciphered
// with the key of the configuration in force) and deployment_config.json.
struct FixtureResources {
  FixedOutputs outputs;
  std::vector<std::string> vocabulary;  // entries, one per line
  ModelConfiguration configuration{8, "#", "left", "'-"};
  bool writeModel = true;
  bool writeVocabulary = true;
  bool writeConfiguration = true;
  // Bytes that no key deciphers, in place of the vocabulary.
  bool garbledVocabulary = false;
  // Written in place of the encoded configuration when set.
  std::optional<std::string> configurationText;
};
void writeFixtureResources(const std::filesystem::path& root, const std::string& language,
                           const std::string& kind, const FixtureResources& resources);

}  // namespace stilora::testing
