// FULLY_CONNECTED: out[b][u] = sum_i in[b][i] * weights[u][i] + bias[u].
#include "platform/tflite/ops/Kernel.h"

namespace platform::tflite::ops {

namespace {

// Sizes worked out once while the model loads and read back on each run. The input holds batches *
// depth values, the weights units * depth and the output batches * units.
struct FullyConnectedParams {
  schema::ActivationFunctionType activation = schema::ActivationFunctionType::NONE;
  size_t batches = 0;
  size_t depth = 0;
  size_t units = 0;
};

// Checks everything the run relies on, since evalFullyConnected indexes raw pointers without
// testing a size. The weights' rank is tested before their two dimensions are read.
void prepareFullyConnected(PrepareContext& context) {
  context.expectInputCount(2, 3);
  context.expectOutputCount(1);
  context.expectInputType(0, {TensorType::float32});
  context.expectInputType(1, {TensorType::float32});
  const TensorInfo& in = context.input(0);
  const TensorInfo& weights = context.input(1);
  if (weights.shape.size() != 2)
    reject("its weights must be [units, inputs], got " + describeShape(weights.shape));
  FullyConnectedParams params;
  params.units = static_cast<size_t>(weights.shape[0]);
  params.depth = static_cast<size_t>(weights.shape[1]);
  if (context.hasInput(2)) {
    context.expectInputType(2, {TensorType::float32});
    const TensorInfo& bias = context.input(2);
    // The count is compared, not the rank, so a bias of shape [1, 2] also fits two units.
    if (bias.elementCount != params.units)
      reject("its bias has shape " + describeShape(bias.shape) + ", expected [" +
             std::to_string(params.units) + "]");
  }
  bool keepNumDims = false;
  // Without an options table there is no activation and the output has rank 2.
  if (const auto* options = context.options<schema::FullyConnectedOptions>()) {
    params.activation = options->fused_activation_function();
    if (options->weights_format() != schema::FullyConnectedOptionsWeightsFormat::DEFAULT)
      refuse("shuffled weights are not supported");
    keepNumDims = options->keep_num_dims();
  }
  checkActivation(params.activation, TensorType::float32);

  // Has to come before the remainder and the division below, which would otherwise divide by zero.
  if (params.depth == 0) reject("its weights have no inputs");
  if (in.elementCount % params.depth != 0)
    reject("its input " + describeShape(in.shape) + " does not split into rows of " +
           std::to_string(params.depth));
  // Leading dimensions are folded into the batch: an input of [2, 1, 3] with depth 3 has 6 / 3 = 2
  // batches. For two units the output is [2, 2], or [2, 1, 2] with keep_num_dims.
  params.batches = in.elementCount / params.depth;
  Shape out;
  if (keepNumDims) {
    // An input of [3, 1] has three elements and so splits into one row of 3, but replacing its
    // last dimension would give an output shape that does not hold batches * units values.
    if (in.shape.empty() || static_cast<size_t>(in.shape.back()) != params.depth)
      reject("with keep_num_dims its input's last dimension must be " +
             std::to_string(params.depth) + ", got " + describeShape(in.shape));
    out = in.shape;
    out.back() = static_cast<int32_t>(params.units);
  } else {
    out = {static_cast<int32_t>(params.batches), static_cast<int32_t>(params.units)};
  }
  context.setOutput(0, TensorType::float32, std::move(out));
  context.setParams(params);
}

// Eight independent partial sums let the compiler vectorise the loop and
// keep the additions out of one long dependency chain.
float dot(const float* a, const float* b, size_t n) {
  float lanes[8] = {};
  size_t i = 0;
  // For n = 19 this covers elements 0 to 15, and the loop after the reduction adds the last three.
  for (; i + 8 <= n; i += 8)
    for (size_t k = 0; k < 8; ++k) lanes[k] += a[i + k] * b[i + k];
  // Float addition is not associative, so another grouping can change the last bits of a result.
  float sum = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
              ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
  for (; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

Status evalFullyConnected(const EvalContext& context) {
  const auto& p = context.params<FullyConnectedParams>();
  const float* in = context.input(0).as<float>();
  const float* weights = context.input(1).as<float>();
  // Null covers both an operator with two inputs and a third input written as -1.
  const float* bias = context.hasInput(2) ? context.input(2).as<float>() : nullptr;
  float* out = context.output(0).as<float>();
  for (size_t b = 0; b < p.batches; ++b) {
    const float* x = in + b * p.depth;
    float* y = out + b * p.units;
    for (size_t u = 0; u < p.units; ++u) {
      const float sum = dot(x, weights + u * p.depth, p.depth);
      y[u] = bias == nullptr ? sum : sum + bias[u];
    }
  }
  // The activation runs after the bias is added, over all batches in one pass.
  applyActivation(p.activation, {out, p.batches * p.units});
  return std::nullopt;
}

}  // namespace

// The static is built on the first call and lives until the program ends, so findKernel can hand
// out its address.
const Kernel& fullyConnectedKernel() {
  static const Kernel kernel{prepareFullyConnected, evalFullyConnected};
  return kernel;
}

}  // namespace platform::tflite::ops
