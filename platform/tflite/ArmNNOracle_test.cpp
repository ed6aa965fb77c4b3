// Arm NN's TfLite parser reads files by the published layout, independently
// of our reader: a float model from our builder must load there and give the
// outputs our runtime gives. It proves the builder and the schema subset put
// every field where other readers look for it.
#include <gtest/gtest.h>
#include <armnn/ArmNN.hpp>
#include <armnnTfLiteParser/ITfLiteParser.hpp>

#include "platform/tflite/testing/TfLiteTesting.h"

namespace platform::tflite {
namespace {

using namespace platform::tflite::testing;
using A = schema::ActivationFunctionType;
using B = schema::BuiltinOperator;

// Repeatable values in [-1, 1], all multiples of 1/8 and so exact as floats. With seed 1, element
// 0 is (13 % 17 - 8) / 8 = 0.625 and element 1 is (20 % 17 - 8) / 8 = -0.625; the pattern repeats
// after 17 elements.
std::vector<float> grid(size_t n, int32_t seed) {
  std::vector<float> values(n);
  for (size_t i = 0; i < n; ++i)
    values[i] = static_cast<float>((static_cast<int32_t>(i) * 7 + seed * 13) % 17 - 8) / 8.0f;
  return values;
}

// x[1,8] -> FULLY_CONNECTED(relu) -> h[1,6]; tanh(h) * logistic(h) + c ->
// RESHAPE [2,3] -> SOFTMAX -> CONCATENATION with the reshaped values -> out[2,6];
// and x -> FULLY_CONNECTED without bias -> plain[1,3].
std::vector<uint8_t> floatModel() {
  ModelBuilder b;
  const int32_t x = b.addTensor(TensorType::float32, {1, 8}, "x");
  // Fully connected weights are laid out as [outputs, inputs]: six rows of eight turn x[1,8] into
  // h[1,6].
  const int32_t w = b.addConstant({6, 8}, grid(48, 1), "w");
  const int32_t bias = b.addConstant({6}, grid(6, 2), "bias");
  const int32_t h = b.addTensor(TensorType::float32, {1, 6}, "h");
  const int32_t t = b.addTensor(TensorType::float32, {1, 6}, "t");
  const int32_t s = b.addTensor(TensorType::float32, {1, 6}, "s");
  const int32_t m = b.addTensor(TensorType::float32, {1, 6}, "m");
  const int32_t c = b.addConstant({6}, grid(6, 3), "c");
  const int32_t a = b.addTensor(TensorType::float32, {1, 6}, "a");
  // RESHAPE gets its target twice, as a constant tensor and in its options. Both are made from
  // this vector so that they cannot disagree.
  const std::vector<int32_t> newShape{2, 3};
  const int32_t shape = b.addConstant({2}, newShape, "shape");
  const int32_t r = b.addTensor(TensorType::float32, {2, 3}, "r");
  const int32_t sm = b.addTensor(TensorType::float32, {2, 3}, "sm");
  const int32_t out = b.addTensor(TensorType::float32, {2, 6}, "out");
  const int32_t w2 = b.addConstant({3, 8}, grid(24, 4), "w2");
  const int32_t plain = b.addTensor(TensorType::float32, {1, 3}, "plain");

  schema::FullyConnectedOptionsT relu;
  relu.fused_activation_function = A::RELU;
  // The fused relu leaves h with no negative values, so tanh(h) falls in [0, 1] and logistic(h) in
  // [0.5, 1].
  b.addOperator(B::FULLY_CONNECTED, {x, w, bias}, {h}, options(relu));
  b.addOperator(B::TANH, {h}, {t});
  b.addOperator(B::LOGISTIC, {h}, {s});
  b.addOperator(B::MUL, {t, s}, {m}, options(schema::MulOptionsT{}));
  b.addOperator(B::ADD, {m, c}, {a}, options(schema::AddOptionsT{}));
  schema::ReshapeOptionsT reshape;
  reshape.new_shape = newShape;
  b.addOperator(B::RESHAPE, {a, shape}, {r}, options(reshape));
  schema::SoftmaxOptionsT softmax;
  // Beta multiplies the values before the exponential; 1 gives the plain softmax, taken over each
  // row of three.
  softmax.beta = 1.0f;
  b.addOperator(B::SOFTMAX, {r}, {sm}, options(softmax));
  schema::ConcatenationOptionsT concat;
  // Joining along axis 1 puts two [2,3] tensors side by side: each row of `out` is three softmax
  // values followed by the three values they came from.
  concat.axis = 1;
  b.addOperator(B::CONCATENATION, {sm, r}, {out}, options(concat));
  // Arm NN refuses an omitted bias written as -1, so this one has two inputs.
  b.addOperator(B::FULLY_CONNECTED, {x, w2}, {plain}, options(schema::FullyConnectedOptionsT{}));
  b.setInputs({x});
  // This order is the one in which runArmNN() returns its results and in which the test numbers
  // the interpreter's outputs.
  b.setOutputs({out, plain});
  return b.build();
}

// Parses, optimizes, loads and runs the model in Arm NN and returns one flat vector per graph
// output, in the model's order. It returns a value, so it cannot use the ASSERT macros; failures
// are recorded and the caller checks the number of results.
std::vector<std::vector<float>> runArmNN(const std::vector<uint8_t>& bytes,
                                         const std::vector<float>& input) {
  auto parser = armnnTfLiteParser::ITfLiteParser::Create();
  armnn::INetworkPtr network = parser->CreateNetworkFromBinary(bytes);
  const auto inputNames = parser->GetSubgraphInputTensorNames(0);
  const auto outputNames = parser->GetSubgraphOutputTensorNames(0);
  // The bindings below are looked up by these names, so this also checks that names and output
  // order came through the file intact.
  EXPECT_EQ(inputNames, (std::vector<std::string>{"x"}));
  EXPECT_EQ(outputNames, (std::vector<std::string>{"out", "plain"}));

  armnn::IRuntime::CreationOptions creation;
  armnn::IRuntimePtr runtime = armnn::IRuntime::Create(creation);
  std::vector<std::string> messages;
  // CpuRef is Arm NN's portable reference backend. `messages` collects what the optimizer reports,
  // to explain a null result.
  armnn::IOptimizedNetworkPtr optimized = armnn::Optimize(
      *network, {armnn::Compute::CpuRef}, runtime->GetDeviceSpec(), armnn::OptimizerOptions(),
      armnn::Optional<std::vector<std::string>&>(messages));
  std::string joined;
  for (const auto& message : messages) joined += message + "\n";
  if (!optimized) {
    ADD_FAILURE() << "Arm NN found no CpuRef backend:\n" << joined;
    return {};
  }
  armnn::NetworkId id = 0;
  EXPECT_EQ(runtime->LoadNetwork(id, std::move(optimized)), armnn::Status::Success);

  const auto in = parser->GetNetworkInputBindingInfo(0, inputNames[0]);
  // The tensor refers to the caller's floats without copying them, so `input` must stay alive
  // until the workload has run.
  armnn::InputTensors inputs{
      {in.first, armnn::ConstTensor(runtime->GetInputTensorInfo(id, in.first), input.data())}};
  std::vector<std::vector<float>> results;
  // Each vector gets its full length here because Arm NN writes through the bare pointers handed
  // over in the next loop and cannot resize anything.
  for (const auto& name : outputNames) {
    const auto binding = parser->GetNetworkOutputBindingInfo(0, name);
    results.emplace_back(runtime->GetOutputTensorInfo(id, binding.first).GetNumElements());
  }
  armnn::OutputTensors outputs;
  for (size_t o = 0; o < outputNames.size(); ++o) {
    const auto binding = parser->GetNetworkOutputBindingInfo(0, outputNames[o]);
    outputs.push_back({binding.first, armnn::Tensor(runtime->GetOutputTensorInfo(id, binding.first),
                                                    results[o].data())});
  }
  // The call runs the network before it returns, so `results` is filled from here on.
  EXPECT_EQ(runtime->EnqueueWorkload(id, inputs, outputs), armnn::Status::Success);
  return results;
}

// Both runtimes get the same bytes and the same input, so a difference can only come from how each
// one reads the file or computes.
TEST(ArmNNOracleTest, AFloatModelFromTheBuilderRunsTheSameInArmNN) {
  const auto bytes = floatModel();
  const std::vector<float> input = grid(8, 5);

  auto model = loadBytes(bytes);
  ASSERT_TRUE(model.isSuccess()) << model.error()->message();
  Interpreter interpreter(model.successValue());
  ASSERT_TRUE(interpreter.allocateTensors().isSuccess());
  // The copy has to follow allocateTensors(), which is what gives the input tensor its memory.
  ASSERT_TRUE(
      interpreter.inputTensor(0)->copyFromBuffer(std::as_bytes(std::span(input))).isSuccess());
  ASSERT_TRUE(interpreter.invoke().isSuccess());

  const auto theirs = runArmNN(bytes, input);
  // Stops here when runArmNN() gave up with an empty result, which the loop below would otherwise
  // index.
  ASSERT_EQ(theirs.size(), 2u);
  for (size_t o = 0; o < 2; ++o) {
    const auto ours = interpreter.outputTensor(o)->values<float>();
    ASSERT_EQ(ours.size(), theirs[o].size()) << "output " << o;
    // The tolerance is absolute up to magnitude 1 and relative above it: an expected 0.1 allows
    // 1e-5, an expected 2.5 allows 2.5e-5.
    for (size_t i = 0; i < ours.size(); ++i)
      EXPECT_NEAR(ours[i], theirs[o][i], 1e-5 * std::max(1.0f, std::fabs(theirs[o][i])))
          << "output " << o << " element " << i;
  }
}

}  // namespace
}  // namespace platform::tflite
