// Element-wise operators: ADD and MUL with broadcasting, TANH, LOGISTIC and
// CAST.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/tflite/ops/Kernel.h"

namespace platform::tflite::ops {

namespace {

// Bounds the fixed arrays in BroadcastParams; prepareBinary must turn away higher ranks before
// filling them.
constexpr size_t kMaxBroadcastRank = 8;

struct BroadcastParams {
  schema::ActivationFunctionType activation = schema::ActivationFunctionType::NONE;
  // Both inputs have the output's shape: one flat loop does.
  bool sameShape = false;
  // Only the first `rank` entries of the arrays below are used.
  size_t rank = 0;
  std::array<size_t, kMaxBroadcastRank> shape{};
  // Element strides of each input along the output's axes; 0 where the
  // input is broadcast.
  std::array<size_t, kMaxBroadcastRank> stridesA{};
  std::array<size_t, kMaxBroadcastRank> stridesB{};
};

// Right-aligned strides of `shape` within a rank-`rank` output, 0 on the
// axes the input is broadcast along.
std::array<size_t, kMaxBroadcastRank> broadcastStrides(std::span<const int32_t> shape,
                                                       const Shape& out) {
  std::array<size_t, kMaxBroadcastRank> strides{};
  // The input's rank must not exceed the output's, or this unsigned subtraction wraps around.
  const size_t offset = out.size() - shape.size();
  size_t stride = 1;
  for (size_t d = shape.size(); d-- > 0;) {
    // For shape [3, 1] in output [2, 3, 4] the offset is 1 and the strides become {0, 1, 0}: the
    // last axis repeats its single element, the middle one steps by 1, and the missing leading
    // axis keeps its initial 0.
    strides[d + offset] = shape[d] == 1 && out[d + offset] != 1 ? 0 : stride;
    stride *= static_cast<size_t>(shape[d]);
  }
  return strides;
}

// Does the shape work once, so that evalBinary only has to follow the stored strides. Options is
// the operator's own schema table; when the model has none, the activation stays NONE.
template <typename Options>
void prepareBinary(PrepareContext& context) {
  context.expectInputCount(2, 2);
  context.expectOutputCount(1);
  context.expectInputType(0, {TensorType::float32, TensorType::int32});
  const TensorInfo& a = context.input(0);
  const TensorInfo& b = context.input(1);
  if (a.type != b.type)
    reject("its inputs have different types, " + std::string(toString(a.type)) + " and " +
           std::string(toString(b.type)));
  BroadcastParams params;
  if (const auto* options = context.options<Options>())
    params.activation = options->fused_activation_function();
  checkActivation(params.activation, a.type);

  const size_t rank = std::max(a.shape.size(), b.shape.size());
  if (rank > kMaxBroadcastRank)
    refuse("broadcasting is supported up to rank " + std::to_string(kMaxBroadcastRank));
  Shape out(rank);
  for (size_t d = 0; d < rank; ++d) {
    // Axes are matched from the last one backwards, and the shorter shape is padded with 1. For
    // [2, 3] and [3], d = 0 gives fromEnd = 1, so da = 2 and db = 1; d = 1 compares 3 with 3. The
    // output is [2, 3].
    const size_t fromEnd = rank - 1 - d;
    const int32_t da = fromEnd < a.shape.size() ? a.shape[a.shape.size() - 1 - fromEnd] : 1;
    const int32_t db = fromEnd < b.shape.size() ? b.shape[b.shape.size() - 1 - fromEnd] : 1;
    if (da != db && da != 1 && db != 1)
      reject("input shapes " + describeShape(a.shape) + " and " + describeShape(b.shape) +
             " do not broadcast");
    // Taking the other side of a 1, rather than the larger value, makes 1 against 0 give 0, an
    // empty output.
    out[d] = da == 1 ? db : da;
  }
  // Both shapes must match exactly: [1, 3] with [3] goes through the strided loop although the
  // element counts agree.
  params.sameShape = a.shape == out && b.shape == out;
  params.rank = rank;
  for (size_t d = 0; d < rank; ++d) params.shape[d] = static_cast<size_t>(out[d]);
  params.stridesA = broadcastStrides(a.shape, out);
  params.stridesB = broadcastStrides(b.shape, out);
  // Moves `out` away, so the sizes and strides above have to be derived first.
  context.setOutput(0, a.type, std::move(out));
  context.setParams(params);
}

// Integer arithmetic wraps around, as two's complement hardware does, rather
// than being undefined on overflow.
struct AddOp {
  float operator()(float x, float y) const { return x + y; }
  int32_t operator()(int32_t x, int32_t y) const {
    // The sum is formed in uint32_t, where overflow is defined: 2147483647 + 1 gives -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
  }
};
struct MulOp {
  float operator()(float x, float y) const { return x * y; }
  int32_t operator()(int32_t x, int32_t y) const {
    // Keeps the low 32 bits of the product, so 65536 * 65536 gives 0.
    return static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(y));
  }
};

template <typename T, typename Op>
void evalBinaryTyped(const EvalContext& context, const BroadcastParams& p) {
  const T* a = context.input(0).as<T>();
  const T* b = context.input(1).as<T>();
  T* out = context.output(0).as<T>();
  const size_t count = context.output(0).elementCount;
  const Op op;
  if (p.sameShape) {
    for (size_t i = 0; i < count; ++i) out[i] = op(a[i], b[i]);
    return;
  }
  // `index` counts through the output like an odometer, last axis fastest, while ia and ib follow
  // it in the inputs. With a of shape [2, 1] and b of shape [3], the strides are {1, 0} and {0,
  // 1}; over the six outputs ia runs 0, 0, 0, 1, 1, 1 and ib runs 0, 1, 2, 0, 1, 2.
  std::array<size_t, kMaxBroadcastRank> index{};
  size_t ia = 0;
  size_t ib = 0;
  for (size_t i = 0; i < count; ++i) {
    out[i] = op(a[ia], b[ib]);
    for (size_t d = p.rank; d-- > 0;) {
      ++index[d];
      ia += p.stridesA[d];
      ib += p.stridesB[d];
      // Without a carry the outer axes stay put. Otherwise the steps taken along this axis are
      // undone, its index returns to 0, and the next axis outwards advances.
      if (index[d] < p.shape[d]) break;
      ia -= p.stridesA[d] * p.shape[d];
      ib -= p.stridesB[d] * p.shape[d];
      index[d] = 0;
    }
  }
}

template <typename Op>
Status evalBinary(const EvalContext& context) {
  const auto& p = context.params<BroadcastParams>();
  if (context.input(0).type == TensorType::float32) {
    evalBinaryTyped<float, Op>(context, p);
    const auto& out = context.output(0);
    // The activation is a second pass over the finished float output; int32 results stay as
    // computed.
    applyActivation(p.activation, {out.as<float>(), out.elementCount});
  } else {
    evalBinaryTyped<int32_t, Op>(context, p);
  }
  return std::nullopt;
}

void prepareUnaryFloat(PrepareContext& context) {
  context.expectInputCount(1, 1);
  context.expectOutputCount(1);
  context.expectInputType(0, {TensorType::float32});
  context.setOutput(0, TensorType::float32, context.input(0).shape);
}

// F is a template argument, so each function gets its own loop and the call can be inlined.
template <float (*F)(float)>
Status evalUnaryFloat(const EvalContext& context) {
  const float* in = context.input(0).as<float>();
  float* out = context.output(0).as<float>();
  const size_t count = context.output(0).elementCount;
  for (size_t i = 0; i < count; ++i) out[i] = F(in[i]);
  return std::nullopt;
}

// std::tanh is overloaded, so this wrapper supplies the single float function that evalUnaryFloat
// takes.
float tanhOf(float x) { return std::tanh(x); }
// exp(-x) overflows to infinity for very negative x, which still gives the
// right limit, 0.
float logisticOf(float x) { return 1.0f / (1.0f + std::exp(-x)); }

void prepareCast(PrepareContext& context) {
  context.expectInputCount(1, 1);
  context.expectOutputCount(1);
  context.expectInputType(0, {TensorType::float32, TensorType::int32});
  const TensorType in = context.input(0).type;
  // The target type is the one the output tensor already has; options, when present, must agree
  // with both tensors.
  const TensorType out = context.output(0).type;
  if (const auto* options = context.options<schema::CastOptions>()) {
    if (static_cast<TensorType>(options->in_data_type()) != in ||
        static_cast<TensorType>(options->out_data_type()) != out)
      reject("its options cast " +
             std::string(toString(static_cast<TensorType>(options->in_data_type()))) + " to " +
             std::string(toString(static_cast<TensorType>(options->out_data_type()))) +
             ", but its tensors are " + std::string(toString(in)) + " and " +
             std::string(toString(out)));
  }
  context.setOutput(0, out, context.input(0).shape);
}

// Truncates toward zero. Values beyond INT32's range saturate and NaN gives
// 0, where a plain conversion would be undefined.
int32_t floatToInt(float x) {
  // NaN compares false with everything, so it would slip past both range checks into the cast.
  if (std::isnan(x)) return 0;
  // The bound is 2^31 because a float can't hold 2147483647. The lower test is strict since -2^31
  // is itself a valid int32. Between them, -2.7 becomes -2.
  if (x >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (x < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

Status evalCast(const EvalContext& context) {
  const TensorData& in = context.input(0);
  const TensorData& out = context.output(0);
  const size_t count = out.elementCount;
  if (in.type == out.type) {
    // An empty tensor may have no memory, and memcpy must not be given a null pointer.
    if (count > 0) std::memcpy(out.data, in.data, count * elementSize(in.type));
  } else if (in.type == TensorType::float32) {
    const float* src = in.as<float>();
    int32_t* dst = out.as<int32_t>();
    for (size_t i = 0; i < count; ++i) dst[i] = floatToInt(src[i]);
  } else {
    const int32_t* src = in.as<int32_t>();
    float* dst = out.as<float>();
    // Magnitudes above 2^24 may round: 16777217 becomes 16777216.
    for (size_t i = 0; i < count; ++i) dst[i] = static_cast<float>(src[i]);
  }
  return std::nullopt;
}

}  // namespace

// The function-local static is built on the first call, and the returned reference stays valid
// until program exit. The kernel pairs a prepare step with the eval step that reads its
// parameters, so the two must agree on the BroadcastParams type.
const Kernel& addKernel() {
  static const Kernel kernel{prepareBinary<schema::AddOptions>, evalBinary<AddOp>};
  return kernel;
}

const Kernel& mulKernel() {
  static const Kernel kernel{prepareBinary<schema::MulOptions>, evalBinary<MulOp>};
  return kernel;
}

const Kernel& tanhKernel() {
  static const Kernel kernel{prepareUnaryFloat, evalUnaryFloat<tanhOf>};
  return kernel;
}

const Kernel& logisticKernel() {
  static const Kernel kernel{prepareUnaryFloat, evalUnaryFloat<logisticOf>};
  return kernel;
}

const Kernel& castKernel() {
  static const Kernel kernel{prepareCast, evalCast};
  return kernel;
}

}  // namespace platform::tflite::ops
