/*
 * Builds small models with ModelBuilder and checks the bytes it returns, both raw and read back
 * through the FlatBuffers schema. One graph, made by a shared helper, serves the determinism and
 * layout tests, so the tensor and operator numbers expected there follow the order of calls in
 * that helper. The last test builds its own model to look only at where constant data lands.
 */
#include "tools/modelbuilder/ModelBuilder.h"

#include <gtest/gtest.h>

namespace tools::modelbuilder {
namespace {

std::vector<uint8_t> sample(const std::string& description) {
  ModelBuilder b;
  // Tensor numbers follow the order of the add calls: x is 0, k is 1, values 2, indices 3 and s 4.
  // The layout test compares against these numbers.
  const std::vector<int32_t> k{2};
  int32_t x = b.addTensor(TensorType::float32, {1, 8}, "x");
  int32_t kk = b.addConstant({}, k, "k");
  int32_t v = b.addTensor(TensorType::float32, {1, 2}, "values");
  int32_t i = b.addTensor(TensorType::int32, {1, 2}, "indices");
  int32_t s = b.addTensor(TensorType::float32, {1, 8}, "s");
  b.addOperator(schema::BuiltinOperator::LOG_SOFTMAX, {x}, {s});
  b.addOperator(schema::BuiltinOperator::TOPK_V2, {s, kk}, {v, i});
  b.addCustomOperator("Custom", {x}, {});
  // Repeats the first operator so that the layout test can see its operator code being reused
  // instead of written twice.
  b.addOperator(schema::BuiltinOperator::LOG_SOFTMAX, {x}, {s});
  b.setInputs({x});
  b.setOutputs({v, i});
  b.setDescription(description);
  return b.build();
}

TEST(ModelBuilderTest, TheSameGraphAlwaysGivesTheSameBytes) {
  EXPECT_EQ(sample("a"), sample("a"));
  EXPECT_NE(sample("a"), sample("b"));
}

TEST(ModelBuilderTest, WritesTheLayoutOlderAndNewerReadersExpect) {
  const auto bytes = sample("described");
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "TFL3");
  flatbuffers::Verifier verifier(bytes.data(), bytes.size());
  ASSERT_TRUE(schema::VerifyModelBuffer(verifier));

  auto model = schema::UnPackModel(bytes.data());
  EXPECT_EQ(model->version, 3u);
  EXPECT_EQ(model->description, "described");
  ASSERT_EQ(model->buffers.size(), 2u);
  EXPECT_TRUE(model->buffers[0]->data.empty());
  // The constant 2 as a little-endian int32.
  EXPECT_EQ(model->buffers[1]->data, (std::vector<uint8_t>{2, 0, 0, 0}));

  // One code per distinct operator, in order of first use, with the old
  // byte-wide field filled as well as the new one.
  ASSERT_EQ(model->operator_codes.size(), 3u);
  EXPECT_EQ(model->operator_codes[0]->builtin_code, schema::BuiltinOperator::LOG_SOFTMAX);
  EXPECT_EQ(model->operator_codes[0]->deprecated_builtin_code, 50);
  EXPECT_EQ(model->operator_codes[1]->deprecated_builtin_code, 48);
  EXPECT_EQ(model->operator_codes[2]->builtin_code, schema::BuiltinOperator::CUSTOM);
  EXPECT_EQ(model->operator_codes[2]->custom_code, "Custom");

  const auto& graph = *model->subgraphs.at(0);
  ASSERT_EQ(graph.operators.size(), 4u);
  EXPECT_EQ(graph.operators[3]->opcode_index, 0u);
  EXPECT_EQ(graph.tensors[1]->buffer, 1u);
  EXPECT_EQ(graph.tensors[0]->buffer, 0u);
  EXPECT_EQ(graph.inputs, (std::vector<int32_t>{0}));
  EXPECT_EQ(graph.outputs, (std::vector<int32_t>{2, 3}));
}

TEST(ModelBuilderTest, AlignsConstantDataForAnyElementType) {
  ModelBuilder b;
  // Three bytes do not fill a 16-byte block, so data placed next to them is aligned only if the
  // builder pads.
  const std::vector<uint8_t> odd{1, 2, 3};
  const std::vector<float> values{1, 2, 3, 4};
  b.addConstant(TensorType::float32, {3}, odd, "odd");
  b.addConstant({4}, values, "aligned");
  const auto bytes = b.build();
  const auto* model = schema::GetModel(bytes.data());
  for (const auto* buffer : *model->buffers()) {
    if (buffer->data() == nullptr) continue;
    // The offset is taken from the start of the model, so the result does not depend on where the
    // vector was allocated.
    EXPECT_EQ((buffer->data()->data() - bytes.data()) % 16, 0);
  }
}

}  // namespace
}  // namespace tools::modelbuilder
