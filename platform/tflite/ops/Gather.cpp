// GATHER: rows of a table picked by run-time indices.
#include <cstring>

#include "platform/tflite/ops/Kernel.h"

namespace platform::tflite::ops {

namespace {

// The table's shape is split around the axis, so outer * axisSize * inner is its element count. A
// [3, 2] table gathered on axis 1 gives outer 3, axisSize 2 and inner 1.
struct GatherParams {
  size_t outer = 1;     // elements before the axis
  size_t axisSize = 0;  // length of the gathered axis
  size_t inner = 1;     // elements after the axis
  size_t indexCount = 0;
  size_t elementBytes = 0;
};

// Fixes the output shape from the shape of the indices alone. Their values may not exist until the
// graph runs, so evalGather checks them.
void prepareGather(PrepareContext& context) {
  context.expectInputCount(2, 2);
  context.expectOutputCount(1);
  context.expectInputType(0, {TensorType::float32, TensorType::int32});
  context.expectInputType(1, {TensorType::int32});
  const TensorInfo& params = context.input(0);
  const TensorInfo& indices = context.input(1);
  int32_t axis = 0;
  if (const auto* options = context.options<schema::GatherOptions>()) {
    axis = options->axis();
    if (options->batch_dims() != 0) refuse("batch_dims other than 0 are not supported");
  }
  // Gives a scalar table its own message; normalizeAxis would reject it too, as no axis fits rank
  // 0.
  if (params.shape.empty()) reject("its input must have at least one dimension");
  const auto a = static_cast<size_t>(normalizeAxis(axis, params.shape.size(), "axis"));

  GatherParams p;
  for (size_t d = 0; d < a; ++d) p.outer *= static_cast<size_t>(params.shape[d]);
  p.axisSize = static_cast<size_t>(params.shape[a]);
  for (size_t d = a + 1; d < params.shape.size(); ++d)
    p.inner *= static_cast<size_t>(params.shape[d]);
  p.indexCount = indices.elementCount;
  p.elementBytes = elementSize(params.type);

  // The indices' shape takes the place of the gathered axis. A [3, 2] table with [2, 2] indices on
  // axis 0 becomes [2, 2, 2], and a scalar index drops the axis, leaving [2].
  Shape out(params.shape.begin(), params.shape.begin() + static_cast<ptrdiff_t>(a));
  out.insert(out.end(), indices.shape.begin(), indices.shape.end());
  out.insert(out.end(), params.shape.begin() + static_cast<ptrdiff_t>(a) + 1, params.shape.end());
  context.setOutput(0, params.type, std::move(out));
  context.setParams(p);
}

Status evalGather(const EvalContext& context) {
  const auto& p = context.params<GatherParams>();
  const std::byte* table = context.input(0).data;
  const int32_t* indices = context.input(1).as<int32_t>();
  std::byte* out = context.output(0).data;
  // Copying whole byte runs lets one loop serve both FLOAT32 and INT32 tables.
  const size_t rowBytes = p.inner * p.elementBytes;
  // Indices are checked before anything is copied, so a bad one leaves no
  // half-written output behind.
  for (size_t j = 0; j < p.indexCount; ++j)
    if (indices[j] < 0 || static_cast<size_t>(indices[j]) >= p.axisSize)
      return "index " + std::to_string(indices[j]) + " is outside [0, " +
             std::to_string(p.axisSize) + ")";
  // Comes after the index check, so a bad index is reported even when the slices hold no data.
  if (rowBytes == 0) return std::nullopt;
  for (size_t o = 0; o < p.outer; ++o) {
    // Each outer block spans a full axis, while out simply advances, because the output is written
    // in order. Repeated indices just copy the same slice again.
    const std::byte* block = table + o * p.axisSize * rowBytes;
    for (size_t j = 0; j < p.indexCount; ++j) {
      std::memcpy(out, block + static_cast<size_t>(indices[j]) * rowBytes, rowBytes);
      out += rowBytes;
    }
  }
  return std::nullopt;
}

}  // namespace

// One instance is shared by all callers; per-operator values live in GatherParams, not here.
const Kernel& gatherKernel() {
  static const Kernel kernel{prepareGather, evalGather};
  return kernel;
}

}  // namespace platform::tflite::ops
