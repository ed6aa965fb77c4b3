/*
 * Checks FULLY_CONNECTED by hand-computed products and by the messages for models that do not fit
 * together. Most cases share one constant weight matrix of two units and three inputs, so a result
 * can be worked out from the input row alone. The accepted cases vary the bias, the output shape,
 * the activation and the source of the weights; the refused ones are wrong in a shape or an
 * option.
 */
#include <gtest/gtest.h>

#include "platform/tflite/testing/KernelCases.h"

namespace platform::tflite::ops {
namespace {

using namespace platform::tflite::testing;
using A = schema::ActivationFunctionType;
using B = schema::BuiltinOperator;
using Code = TfLiteError::Code;

// The default arguments describe the plain operator: no activation and a rank-2 output.
schema::BuiltinOptionsUnion fc(A activation = A::NONE, bool keepNumDims = false) {
  schema::FullyConnectedOptionsT o;
  o.fused_activation_function = activation;
  o.keep_num_dims = keepNumDims;
  return options(o);
}

// Weights [2 units, 3 inputs].
Operand weights() { return constant(floats({2, 3}, {1, 2, 3, -1, 0, 1})); }

TEST(FullyConnectedTest, MultipliesByTheTransposedWeights) {
  // 19 is two blocks of eight plus three, so both loops of dot contribute to the result.
  std::vector<double> longRow(19), longWeights(19);
  double longSum = 0;
  for (int i = 0; i < 19; ++i) {
    longRow[i] = i + 1;
    // The weights cycle through -1, 0, 1. Each full group of three adds 2, six groups make 12, and
    // the last element adds 19 * -1, so longSum is -7.
    longWeights[i] = (i % 3) - 1;
    longSum += longRow[i] * longWeights[i];
  }
  // For the row {1, 1, 2} the first unit gives 1 + 2 + 6 = 9 and the second -1 + 0 + 2 = 1; the
  // bias turns these into 9.5 and 0. An omitted bias and an absent one must give the same result.
  // In the RELU case the sums are -3 and -1, so both outputs are clamped to 0.
  expectResults(
      B::FULLY_CONNECTED,
      {
          {"with bias",
           {input(floats({1, 3}, {1, 1, 2})), weights(), constant(floats({2}, {0.5, -1}))},
           fc(),
           {floats({1, 2}, {9.5, 0})}},
          {"bias left out as -1",
           {input(floats({1, 3}, {1, 1, 2})), weights(), omitted()},
           fc(),
           {floats({1, 2}, {9, 1})}},
          {"no bias input",
           {input(floats({1, 3}, {1, 1, 2})), weights()},
           fc(),
           {floats({1, 2}, {9, 1})}},
          {"batches flatten",
           {input(floats({2, 1, 3}, {1, 0, 0, 0, 0, 1})), weights()},
           fc(),
           {floats({2, 2}, {1, -1, 3, 1})}},
          {"keep_num_dims",
           {input(floats({2, 1, 3}, {1, 0, 0, 0, 0, 1})), weights()},
           fc(A::NONE, true),
           {floats({2, 1, 2}, {1, -1, 3, 1})}},
          {"relu",
           {input(floats({1, 3}, {0, 0, -1})), weights()},
           fc(A::RELU),
           {floats({1, 2}, {0, 0})}},
          {"run-time weights",
           {input(floats({1, 3}, {1, 2, 3})), input(floats({1, 3}, {1, 1, 1}))},
           fc(),
           {floats({1, 1}, {6})}},
          {"a row longer than the unrolled loop",
           {input(floats({1, 19}, longRow)), constant(floats({1, 19}, longWeights))},
           fc(),
           {floats({1, 1}, {longSum})}},
      });
}

TEST(FullyConnectedTest, RefusesWeightsAndInputsThatDoNotFit) {
  // The weights format is the one field changed, so nothing else can cause the refusal.
  schema::FullyConnectedOptionsT shuffled;
  shuffled.weights_format = schema::FullyConnectedOptionsWeightsFormat::SHUFFLED4x16INT8;
  // The input of [3, 1] would pass without keep_num_dims, because its three elements form one row
  // of depth 3. An input of [1, 4] fails earlier, as 4 is not a multiple of 3. The expected texts
  // may be fragments: the keep_num_dims message continues with the actual shape.
  expectRejected(B::FULLY_CONNECTED,
                 {
                     {"weights of rank 1",
                      {input(floats({1, 3}, {})), constant(floats({3}, {1, 2, 3}))},
                      fc(),
                      {TensorType::float32},
                      Code::invalidModel,
                      "its weights must be [units, inputs], got [3]"},
                     {"rows that do not split",
                      {input(floats({1, 4}, {})), weights()},
                      fc(),
                      {TensorType::float32},
                      Code::invalidModel,
                      "its input [1, 4] does not split into rows of 3"},
                     {"bias of the wrong size",
                      {input(floats({1, 3}, {})), weights(), constant(floats({3}, {1, 2, 3}))},
                      fc(),
                      {TensorType::float32},
                      Code::invalidModel,
                      "its bias has shape [3], expected [2]"},
                     {"shuffled weights",
                      {input(floats({1, 3}, {})), weights()},
                      options(shuffled),
                      {TensorType::float32},
                      Code::unsupportedModel,
                      "shuffled weights are not supported"},
                     {"keep_num_dims with a mismatched last axis",
                      {input(floats({3, 1}, {})), weights()},
                      fc(A::NONE, true),
                      {TensorType::float32},
                      Code::invalidModel,
                      "with keep_num_dims its input's last dimension must be 3"},
                 });
}

}  // namespace
}  // namespace platform::tflite::ops
