// SOFTMAX and LOG_SOFTMAX over the last axis.
#include <algorithm>
#include <cmath>

#include "platform/tflite/ops/Kernel.h"

namespace platform::tflite::ops {

namespace {

struct SoftmaxParams {
  float beta = 1.0f;
  size_t depth = 0;  // length of the last axis
};

SoftmaxParams prepareLastAxis(PrepareContext& context) {
  context.expectInputCount(1, 1);
  context.expectOutputCount(1);
  context.expectInputType(0, {TensorType::float32});
  const TensorInfo& in = context.input(0);
  if (in.shape.empty()) reject("its input must have at least one dimension");
  context.setOutput(0, TensorType::float32, in.shape);
  SoftmaxParams params;
  params.depth = static_cast<size_t>(in.shape.back());
  return params;
}

void prepareSoftmax(PrepareContext& context) {
  SoftmaxParams params = prepareLastAxis(context);
  // A model without options means the plain softmax.
  if (const auto* options = context.options<schema::SoftmaxOptions>())
    params.beta = options->beta();
  context.setParams(params);
}

void prepareLogSoftmax(PrepareContext& context) {
  context.options<schema::LogSoftmaxOptions>();
  context.setParams(prepareLastAxis(context));
}

// Calls row(x, y, max) for every row of the last axis. Both operators
// subtract the row's maximum first, so large logits cannot overflow exp.
template <typename Row>
Status forEachRow(const EvalContext& context, Row row) {
  const auto& p = context.params<SoftmaxParams>();
  if (p.depth == 0) return std::nullopt;
  const float* in = context.input(0).as<float>();
  float* out = context.output(0).as<float>();
  const size_t rows = context.output(0).elementCount / p.depth;
  for (size_t r = 0; r < rows; ++r) {
    const float* x = in + r * p.depth;
    row(x, out + r * p.depth, *std::max_element(x, x + p.depth));
  }
  return std::nullopt;
}

Status evalSoftmax(const EvalContext& context) {
  const auto& p = context.params<SoftmaxParams>();
  return forEachRow(context, [&p](const float* x, float* y, float max) {
    float sum = 0.0f;
    for (size_t i = 0; i < p.depth; ++i) {
      y[i] = std::exp((x[i] - max) * p.beta);
      sum += y[i];
    }
    const float scale = 1.0f / sum;
    for (size_t i = 0; i < p.depth; ++i) y[i] *= scale;
  });
}

Status evalLogSoftmax(const EvalContext& context) {
  const auto& p = context.params<SoftmaxParams>();
  return forEachRow(context, [&p](const float* x, float* y, float max) {
    float sum = 0.0f;
    for (size_t i = 0; i < p.depth; ++i) sum += std::exp(x[i] - max);
    const float shift = max + std::log(sum);
    for (size_t i = 0; i < p.depth; ++i) y[i] = x[i] - shift;
  });
}

}  // namespace

const Kernel& softmaxKernel() {
  static const Kernel kernel{prepareSoftmax, evalSoftmax};
  return kernel;
}

const Kernel& logSoftmaxKernel() {
  static const Kernel kernel{prepareLogSoftmax, evalLogSoftmax};
  return kernel;
}

}  // namespace platform::tflite::ops
