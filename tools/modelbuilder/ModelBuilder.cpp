/*
 * Collects a TensorFlow Lite model as an object tree in model_ and serialises it as a FlatBuffer.
 * Tensors, buffers and operator codes refer to one another by position, so entries are only
 * appended and an index once returned stays valid. The typed addConstant overloads turn values
 * into bytes for the one that stores them, and both kinds of operator get their code from
 * operatorCode. build leaves model_ unchanged, so building can go on afterwards.
 */
#include "tools/modelbuilder/ModelBuilder.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace tools::modelbuilder {

namespace {

// Copies the elements as they lie in memory, which matches the file's byte order only on a
// little-endian host; elsewhere the assertion stops compilation. The empty check avoids handing
// memcpy null pointers.
template <typename T>
std::vector<uint8_t> littleEndianBytes(std::span<const T> values) {
  static_assert(std::endian::native == std::endian::little, "the writer assumes little-endian");
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

}  // namespace

// Creates the single subgraph that the other methods reach as subgraphs[0], so it must exist
// before any of them runs.
ModelBuilder::ModelBuilder() {
  model_.version = 3;
  model_.subgraphs.push_back(std::make_unique<schema::SubGraphT>());
  // Buffer 0 is the empty sentinel that tensors without data point at.
  model_.buffers.push_back(std::make_unique<schema::BufferT>());
}

// Returns the tensor's position in the subgraph, 0 for the first one added. Operators and the
// input and output lists name tensors by this number.
int32_t ModelBuilder::addTensor(TensorType type, std::vector<int32_t> shape, std::string name) {
  auto tensor = std::make_unique<schema::TensorT>();
  tensor->type = static_cast<schema::TensorType>(type);
  tensor->shape = std::move(shape);
  tensor->name = std::move(name);
  tensor->buffer = 0;
  auto& tensors = model_.subgraphs[0]->tensors;
  tensors.push_back(std::move(tensor));
  return static_cast<int32_t>(tensors.size() - 1);
}

int32_t ModelBuilder::addConstant(TensorType type, std::vector<int32_t> shape,
                                  std::vector<uint8_t> bytes, std::string name) {
  auto buffer = std::make_unique<schema::BufferT>();
  buffer->data = std::move(bytes);
  model_.buffers.push_back(std::move(buffer));
  // addTensor leaves the new tensor at the back of the list and pointing at buffer 0, so the next
  // line can redirect it to the buffer just appended. The first constant gets buffer 1.
  const int32_t index = addTensor(type, std::move(shape), std::move(name));
  model_.subgraphs[0]->tensors.back()->buffer = static_cast<uint32_t>(model_.buffers.size() - 1);
  return index;
}

int32_t ModelBuilder::addConstant(std::vector<int32_t> shape, std::span<const float> values,
                                  std::string name) {
  // The values are copied into bytes here, so the span has to stay valid only during the call.
  return addConstant(TensorType::float32, std::move(shape), littleEndianBytes(values),
                     std::move(name));
}

int32_t ModelBuilder::addConstant(std::vector<int32_t> shape, std::span<const int32_t> values,
                                  std::string name) {
  return addConstant(TensorType::int32, std::move(shape), littleEndianBytes(values),
                     std::move(name));
}

// Returns the index of a matching entry, or appends one. Two fully connected operators thus share
// one entry, while custom operators, which all have the builtin code CUSTOM, are told apart by
// name.
uint32_t ModelBuilder::operatorCode(int32_t builtin, const std::string& customCode) {
  auto& codes = model_.operator_codes;
  for (size_t i = 0; i < codes.size(); ++i)
    if (static_cast<int32_t>(codes[i]->builtin_code) == builtin &&
        codes[i]->custom_code == customCode)
      return static_cast<uint32_t>(i);
  auto code = std::make_unique<schema::OperatorCodeT>();
  // This field takes the full value. In the byte-wide one below, 9 stays 9 and 150 becomes 127; a
  // plain cast would turn 150 into -106.
  code->builtin_code = static_cast<schema::BuiltinOperator>(builtin);
  // Older readers know only the byte-wide field; codes past its range are
  // written there as 127, as the format prescribes.
  code->deprecated_builtin_code = static_cast<int8_t>(std::min(builtin, 127));
  code->custom_code = customCode;
  codes.push_back(std::move(code));
  return static_cast<uint32_t>(codes.size() - 1);
}

void ModelBuilder::addOperator(schema::BuiltinOperator op, std::vector<int32_t> inputs,
                               std::vector<int32_t> outputs, schema::BuiltinOptionsUnion options) {
  auto node = std::make_unique<schema::OperatorT>();
  // Builtin operators use an empty custom name, so that equal ones match in the search.
  node->opcode_index = operatorCode(static_cast<int32_t>(op), "");
  node->inputs = std::move(inputs);
  node->outputs = std::move(outputs);
  node->builtin_options = std::move(options);
  model_.subgraphs[0]->operators.push_back(std::move(node));
}

void ModelBuilder::addCustomOperator(std::string customCode, std::vector<int32_t> inputs,
                                     std::vector<int32_t> outputs) {
  auto node = std::make_unique<schema::OperatorT>();
  node->opcode_index =
      operatorCode(static_cast<int32_t>(schema::BuiltinOperator::CUSTOM), customCode);
  node->inputs = std::move(inputs);
  node->outputs = std::move(outputs);
  model_.subgraphs[0]->operators.push_back(std::move(node));
}

// Replaces any list set before rather than adding to it; setOutputs does the same.
void ModelBuilder::setInputs(std::vector<int32_t> tensors) {
  model_.subgraphs[0]->inputs = std::move(tensors);
}

void ModelBuilder::setOutputs(std::vector<int32_t> tensors) {
  model_.subgraphs[0]->outputs = std::move(tensors);
}

void ModelBuilder::setDescription(std::string description) {
  model_.description = std::move(description);
}

std::vector<uint8_t> ModelBuilder::build() const { return pack(model_); }

platform::Result<void> ModelBuilder::writeToFile(const std::filesystem::path& path) const {
  const std::vector<uint8_t> bytes = build();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out)
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the check that follows also catches a write that fails
  // only now. A file that never opened arrives here with the stream already failed.
  out.close();
  if (!out)
    return platform::Result<void>::failure(
        platform::Error::text("cannot write model file '" + path.string() + "'"));
  return platform::Result<void>::success();
}

std::vector<uint8_t> pack(const schema::ModelT& model) {
  flatbuffers::FlatBufferBuilder fbb;
  schema::FinishModelBuffer(fbb, schema::Model::Pack(fbb, &model));
  // The builder owns its memory and frees it on return, so the finished bytes are copied out.
  return std::vector<uint8_t>(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
}

}  // namespace tools::modelbuilder
