// Operators that pick elements by value: ARG_MAX and TOPK_V2.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/tflite/ops/Kernel.h"

namespace platform::tflite::ops {

namespace {

// ---- ARG_MAX ----

struct ArgMaxParams {
  // The input is viewed as outer blocks of axisSize steps, each step inner elements wide. For
  // shape {2, 3, 4} on axis 1 that gives outer 2, axisSize 3 and inner 4. An empty product stays
  // 1, so a one-dimensional input is a single line.
  size_t outer = 1;
  size_t axisSize = 0;
  size_t inner = 1;
};

// Demands exactly one element but not a particular rank, so shapes {} and {1} both work. The role
// string becomes part of the rejection message.
int32_t constantScalar(PrepareContext& context, size_t i, std::string_view role) {
  const std::vector<int32_t> values = context.constantInts(i, role);
  if (values.size() != 1)
    reject("its " + std::string(role) + " must hold one value, got " +
           std::to_string(values.size()));
  return values[0];
}

void prepareArgMax(PrepareContext& context) {
  context.expectInputCount(2, 2);
  context.expectOutputCount(1);
  context.expectInputType(0, {TensorType::float32, TensorType::int32});
  // Without options the output type is taken to be INT32, which is also the only type that passes
  // here. INT64 gets its own branch because refuse reports an unsupported model, while reject
  // reports an invalid one.
  if (const auto* options = context.options<schema::ArgMaxOptions>()) {
    const auto type = static_cast<TensorType>(options->output_type());
    if (type == TensorType::int64) refuse("INT64 output is not supported");
    if (type != TensorType::int32)
      reject("its output_type must be INT32, got " + std::string(toString(type)));
  }
  const TensorInfo& in = context.input(0);
  if (in.shape.empty()) reject("its input must have at least one dimension");
  const auto axis = static_cast<size_t>(
      normalizeAxis(constantScalar(context, 1, "axis"), in.shape.size(), "axis"));
  ArgMaxParams p;
  for (size_t d = 0; d < axis; ++d) p.outer *= static_cast<size_t>(in.shape[d]);
  p.axisSize = static_cast<size_t>(in.shape[axis]);
  for (size_t d = axis + 1; d < in.shape.size(); ++d) p.inner *= static_cast<size_t>(in.shape[d]);
  // argMax starts at index 0 before comparing, so the axis needs at least one element. A zero in
  // another dimension is fine: outer or inner becomes 0 and the loops do not run.
  if (p.axisSize == 0) reject("its axis " + std::to_string(axis) + " is empty");
  Shape out = in.shape;
  out.erase(out.begin() + static_cast<ptrdiff_t>(axis));
  context.setOutput(0, TensorType::int32, std::move(out));
  context.setParams(p);
}

// The first maximum wins: later elements replace it only when strictly
// greater.
template <typename T>
void argMax(const T* in, int32_t* out, const ArgMaxParams& p) {
  for (size_t o = 0; o < p.outer; ++o) {
    for (size_t i = 0; i < p.inner; ++i) {
      // Neighbours along the axis lie inner elements apart. For {0, 5, 5, 9, 1, 9} as {2, 3} on
      // axis 0, column 1 compares x[0] = 5 with x[3] = 1 and keeps index 0.
      const T* x = in + o * p.axisSize * p.inner + i;
      size_t best = 0;
      for (size_t k = 1; k < p.axisSize; ++k)
        if (x[k * p.inner] > x[best * p.inner]) best = k;
      out[o * p.inner + i] = static_cast<int32_t>(best);
    }
  }
}

Status evalArgMax(const EvalContext& context) {
  const auto& p = context.params<ArgMaxParams>();
  const TensorData& in = context.input(0);
  int32_t* out = context.output(0).as<int32_t>();
  if (in.type == TensorType::float32)
    argMax(in.as<float>(), out, p);
  else
    argMax(in.as<int32_t>(), out, p);
  return std::nullopt;
}

// ---- TOPK_V2 ----

struct TopKParams {
  size_t rows = 0;
  size_t depth = 0;
  size_t k = 0;
};

void prepareTopK(PrepareContext& context) {
  context.expectInputCount(2, 2);
  context.expectOutputCount(2);
  context.expectInputType(0, {TensorType::float32, TensorType::int32});
  context.options<schema::TopKV2Options>();
  const TensorInfo& in = context.input(0);
  if (in.shape.empty()) reject("its input must have at least one dimension");
  const int32_t k = constantScalar(context, 1, "k");
  const int32_t depth = in.shape.back();
  // k = 0 is valid and makes the last dimension of both outputs 0. The upper bound keeps order + k
  // inside the scratch row that topK sorts.
  if (k < 0 || k > depth)
    reject("k = " + std::to_string(k) + " is outside [0, " + std::to_string(depth) + "]");
  TopKParams p;
  p.depth = static_cast<size_t>(depth);
  p.k = static_cast<size_t>(k);
  // The guard avoids dividing by zero when the last dimension is empty; k must then be 0 and there
  // is nothing to write.
  p.rows = p.depth == 0 ? 0 : in.elementCount / p.depth;
  Shape out = in.shape;
  out.back() = k;
  context.setOutput(0, in.type, out);
  context.setOutput(1, TensorType::int32, std::move(out));
  // Room for one row of indices, which topK reuses for row after row.
  context.requestScratch(p.depth * sizeof(int32_t));
  context.setParams(p);
}

// Descending by value, the lower index first among equal values. NaN ranks
// above every number so that the order stays total.
template <typename T>
bool ranksBefore(const T* row, int32_t i, int32_t j) {
  const T a = row[i];
  const T b = row[j];
  if (a > b) return true;
  if (a < b) return false;
  if constexpr (std::is_floating_point_v<T>) {
    // Reaching this point means the values are equal or at least one is NaN. A single NaN decides
    // the order; two NaNs fall through to the index comparison.
    const bool aNaN = std::isnan(a);
    if (aNaN != static_cast<bool>(std::isnan(b))) return aNaN;
  }
  return i < j;
}

template <typename T>
void topK(const EvalContext& context, const TopKParams& p) {
  const T* in = context.input(0).as<T>();
  T* values = context.output(0).as<T>();
  int32_t* indices = context.output(1).as<int32_t>();
  auto* order = reinterpret_cast<int32_t*>(context.scratch().data());
  for (size_t r = 0; r < p.rows; ++r) {
    const T* row = in + r * p.depth;
    std::iota(order, order + p.depth, 0);
    // Sorts just the first k places. partial_sort is not stable, so the index tie-break in
    // ranksBefore is what fixes the order of equal values. For {1, 5, 3, 5, 0, 3} and k = 3, order
    // begins 1, 3, 2.
    std::partial_sort(order, order + p.k, order + p.depth,
                      [row](int32_t i, int32_t j) { return ranksBefore(row, i, j); });
    for (size_t i = 0; i < p.k; ++i) {
      indices[r * p.k + i] = order[i];
      values[r * p.k + i] = row[order[i]];
    }
  }
}

Status evalTopK(const EvalContext& context) {
  const auto& p = context.params<TopKParams>();
  if (context.input(0).type == TensorType::float32)
    topK<float>(context, p);
  else
    topK<int32_t>(context, p);
  return std::nullopt;
}

}  // namespace

// The function-local static is built once, on the first call, and the returned reference stays
// valid until the program exits.
const Kernel& argMaxKernel() {
  static const Kernel kernel{prepareArgMax, evalArgMax};
  return kernel;
}

const Kernel& topKV2Kernel() {
  static const Kernel kernel{prepareTopK, evalTopK};
  return kernel;
}

}  // namespace platform::tflite::ops
