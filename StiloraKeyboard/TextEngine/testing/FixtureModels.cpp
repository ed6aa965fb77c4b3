/*
 * Builds small TensorFlow Lite models whose answers are fixed in advance, and lays out resource
 * folders around them for tests. One function makes the model bytes, which are then either written
 * to a file or loaded straight into an interpreter. A resource folder can hold a model, an
 * encrypted vocabulary and a configuration; switches leave each one out, or put other bytes in
 * place of the vocabulary or the configuration.
 */
#include "StiloraKeyboard/TextEngine/testing/FixtureModels.h"

#include <fstream>
#include <stdexcept>

#include "FoundationKit/Configuration/Configuration.h"
#include "StiloraKeyboard/TextEngine/SubwordsEncoder.h"
#include "platform/crypto/AesCbc.h"
#include "tools/modelbuilder/ModelBuilder.h"

namespace stilora::testing {

namespace schema = platform::tflite::schema;
using platform::tflite::TensorType;

// The graph slices off the first input id, multiplies it by zero and uses the product as a row
// index into one-row tables. The outputs are thus wired to the input but do not vary with it: a
// first id of 57 gives 57 * 0 = 0, and row 0 holds the stored ids and scores. The slice takes one
// element, so inputLength must be at least 1.
std::vector<uint8_t> fixedOutputModelBytes(const FixedOutputs& outputs) {
  tools::modelbuilder::ModelBuilder b;
  const int32_t n = outputs.inputLength;
  const int32_t ids = static_cast<int32_t>(outputs.ids.size());
  const int32_t scores = static_cast<int32_t>(outputs.scores.size());
  const int32_t begin = 0, one = 1, zero = 0;
  int32_t x = b.addTensor(TensorType::int32, {n}, "ids");
  int32_t beginT = b.addConstant({1}, std::span(&begin, 1), "begin");
  int32_t sizeT = b.addConstant({1}, std::span(&one, 1), "size");
  int32_t zeroT = b.addConstant({1}, std::span(&zero, 1), "zero");
  int32_t first = b.addTensor(TensorType::int32, {1}, "first");
  int32_t row = b.addTensor(TensorType::int32, {1}, "row");
  // Gathering one row from a table of shape {1, ids} gives {1, ids} again, the shape declared for
  // the output below.
  int32_t idTable = b.addConstant({1, ids}, std::span(outputs.ids), "id_table");
  int32_t idsOut = b.addTensor(TensorType::int32, {1, ids}, "candidate_ids");
  b.addOperator(schema::BuiltinOperator::SLICE, {x, beginT, sizeT}, {first});
  b.addOperator(schema::BuiltinOperator::MUL, {first, zeroT}, {row});
  b.addOperator(schema::BuiltinOperator::GATHER, {idTable, row}, {idsOut});
  // Stays -1 for an ids-only model, where setOutputs() is not given it.
  int32_t scoresOut = -1;
  if (!outputs.idsOnly) {
    int32_t scoreTable = b.addConstant({1, scores}, std::span(outputs.scores), "score_table");
    scoresOut = b.addTensor(TensorType::float32, {1, scores}, "candidate_scores");
    b.addOperator(schema::BuiltinOperator::GATHER, {scoreTable, row}, {scoresOut});
  }
  // Nothing reads flex_out and it is not an output, so the operator is part of the graph without
  // feeding the fixed answers.
  if (outputs.flexOperator) {
    int32_t extra = b.addTensor(TensorType::int32, {1}, "flex_out");
    b.addCustomOperator("FlexStringSplit", {row}, {extra});
  }
  b.setInputs({x});
  if (outputs.idsOnly) {
    b.setOutputs({idsOut});
  } else {
    b.setOutputs({idsOut, scoresOut});
  }
  return b.build();
}

void writeFixedOutputModel(const std::filesystem::path& path, const FixedOutputs& outputs) {
  const auto bytes = fixedOutputModelBytes(outputs);
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so this one test covers both the open and
  // the write.
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

std::unique_ptr<platform::tflite::Interpreter> fixedOutputInterpreter(const FixedOutputs& outputs) {
  const auto bytes = fixedOutputModelBytes(outputs);
  auto model = platform::tflite::Model::createFromBuffer(
      {reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()});
  if (model.isFailure()) throw std::runtime_error(model.error()->message());
  auto interpreter = std::make_unique<platform::tflite::Interpreter>(model.successValue());
  // Allocating here makes a model that cannot be prepared fail in the fixture, and callers get an
  // interpreter with its tensors in place.
  if (auto allocated = interpreter->allocateTensors(); allocated.isFailure())
    throw std::runtime_error(allocated.error()->message());
  return interpreter;
}

namespace {

void writeBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

void writeFixtureResources(const std::filesystem::path& root, const std::string& language,
                           const std::string& kind, const FixtureResources& resources) {
  const auto folder = root / language / kind;
  // Deletes whatever the folder held, so a file from an earlier call cannot linger when its switch
  // is now off.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  if (resources.writeModel) writeFixedOutputModel(folder / "model.tflite", resources.outputs);
  if (resources.writeVocabulary) {
    std::string text;
    // Each entry stands between bars on its own line, so a blank at either end of an entry stays
    // inside the bars.
    for (const auto& entry : resources.vocabulary) text += "|" + entry + "|\n";
    // The key is fetched before the garbled case is told apart, so even garbled bytes need a
    // configuration in force that has a vocabulary key.
    const auto key =
        VocabularyCipherKey::fromConfiguration(*foundationkit::Configuration::current());
    if (!key) throw std::runtime_error("the configuration in force has no vocabulary key");
    std::vector<uint8_t> bytes(text.begin(), text.end());
    if (resources.garbledVocabulary) {
      // 64 is a multiple of the 16-byte AES block, so the length alone does not rule these bytes
      // out as ciphertext.
      bytes.assign(64, 0x3c);
    } else {
      bytes = platform::crypto::aes256CbcEncrypt(bytes, key->key, key->iv).value();
    }
    writeBytes(folder / "model.vocab.encrypted", bytes);
  }
  if (resources.writeConfiguration) {
    std::vector<uint8_t> bytes = resources.configuration.encode();
    // Replaces the encoded form as a whole, which lets a test supply text that encode() would not
    // produce, such as malformed JSON.
    if (resources.configurationText)
      bytes.assign(resources.configurationText->begin(), resources.configurationText->end());
    writeBytes(folder / "deployment_config.json", bytes);
  }
}

}  // namespace stilora::testing
