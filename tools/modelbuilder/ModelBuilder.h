#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/tflite/TensorType.h"
#include "platform/tflite/model_schema_generated.h"

namespace tools::modelbuilder {

namespace schema = platform::tflite::schema;
using platform::tflite::TensorType;

// Wraps one options table for addOperator, e.g.
// options(schema::FullyConnectedOptionsT{...}).
template <typename T>
schema::BuiltinOptionsUnion options(T value) {
  schema::BuiltinOptionsUnion u;
  u.Set(std::move(value));
  return u;
}

// Writes .tflite files: tensors (with constant data or without), operators
// in execution order, the graph's inputs and outputs, and a description.
// It checks nothing, so that tests can also write broken models; the same
// calls always give the same bytes.
class ModelBuilder {
 public:
  ModelBuilder();

  // A tensor computed at run time (a graph input or an operator's output).
  int32_t addTensor(TensorType type, std::vector<int32_t> shape, std::string name);
  // A constant tensor holding `bytes` (little-endian elements).
  int32_t addConstant(TensorType type, std::vector<int32_t> shape, std::vector<uint8_t> bytes,
                      std::string name);
  int32_t addConstant(std::vector<int32_t> shape, std::span<const float> values, std::string name);
  int32_t addConstant(std::vector<int32_t> shape, std::span<const int32_t> values,
                      std::string name);

  // An input of -1 marks an optional input left out.
  void addOperator(schema::BuiltinOperator op, std::vector<int32_t> inputs,
                   std::vector<int32_t> outputs, schema::BuiltinOptionsUnion options = {});
  void addCustomOperator(std::string customCode, std::vector<int32_t> inputs,
                         std::vector<int32_t> outputs);

  void setInputs(std::vector<int32_t> tensors);
  void setOutputs(std::vector<int32_t> tensors);
  void setDescription(std::string description);

  std::vector<uint8_t> build() const;
  platform::Result<void> writeToFile(const std::filesystem::path& path) const;

 private:
  uint32_t operatorCode(int32_t builtin, const std::string& customCode);

  schema::ModelT model_;
};

// Serialises a model object as a .tflite file image.
std::vector<uint8_t> pack(const schema::ModelT& model);

}  // namespace tools::modelbuilder
