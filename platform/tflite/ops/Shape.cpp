// Operators that move elements without computing on them: RESHAPE,
// CONCATENATION, SLICE and STRIDED_SLICE.
#include <array>
#include <cstring>

#include "platform/tflite/ops/Kernel.h"

namespace platform::tflite::ops {

namespace {

// ---- RESHAPE ----

void prepareReshape(PrepareContext& context) {
  // The shape may come from input 1 or from the options, hence one or two inputs. The result is
  // resolved completely here, so evaluation is a plain copy.
  context.expectInputCount(1, 2);
  context.expectOutputCount(1);
  context.expectInputType(0, {TensorType::float32, TensorType::int32});
  const TensorInfo& in = context.input(0);
  std::vector<int32_t> wanted;
  // The input takes precedence: when it is present, the options are not consulted. Its values must
  // be constant because the output shape is fixed during preparation.
  if (context.hasInput(1)) {
    if (context.input(1).shape.size() > 1)
      reject("its shape input must be one-dimensional, got " +
             describeShape(context.input(1).shape));
    wanted = context.constantInts(1, "shape");
  } else if (const auto* options = context.options<schema::ReshapeOptions>();
             options != nullptr && options->new_shape() != nullptr) {
    wanted.assign(options->new_shape()->begin(), options->new_shape()->end());
  } else {
    reject("has neither a shape input nor a new_shape option");
  }

  // Product of the dimensions other than -1. It starts at 1, so an empty shape describes a scalar
  // and matches an input of one element.
  size_t known = 1;
  // Position of the -1 entry, or -1 while none has been seen.
  int64_t inferred = -1;
  for (size_t d = 0; d < wanted.size(); ++d) {
    if (wanted[d] == -1) {
      if (inferred >= 0) reject("its new shape " + describeShape(wanted) + " has more than one -1");
      inferred = static_cast<int64_t>(d);
    } else if (wanted[d] < 0) {
      reject("its new shape " + describeShape(wanted) + " has a negative dimension");
    } else {
      // Dividing the limit instead of multiplying first keeps the product from overflowing size_t.
      // Zero is skipped to avoid dividing by it, and is taken as a literal dimension of 0.
      if (wanted[d] != 0 && known > kMaxTensorBytes / static_cast<size_t>(wanted[d]))
        reject("its new shape " + describeShape(wanted) + " is too large");
      known *= static_cast<size_t>(wanted[d]);
    }
  }
  if (inferred >= 0) {
    // With a known product of 0 no single size could be inferred, and the test also protects the
    // remainder from dividing by zero. Six elements into {4, -1} fail since 6 % 4 = 2; into {3,
    // -1, 1} they give 6 / 3 = 2.
    if (known == 0 || in.elementCount % known != 0)
      reject("cannot reshape " + describeShape(in.shape) + " to " + describeShape(wanted));
    wanted[static_cast<size_t>(inferred)] = static_cast<int32_t>(in.elementCount / known);
  } else if (known != in.elementCount) {
    reject("cannot reshape " + describeShape(in.shape) + " (" + std::to_string(in.elementCount) +
           " elements) to " + describeShape(wanted));
  }
  context.setOutput(0, in.type, std::move(wanted));
}

// Reshaping leaves the element order alone, so one block copy is enough. Its length comes from the
// output, whose element count prepareReshape has matched to the input's.
Status evalCopy(const EvalContext& context) {
  const TensorData& in = context.input(0);
  const TensorData& out = context.output(0);
  const size_t bytes = out.elementCount * elementSize(out.type);
  // memcpy needs valid pointers even for zero bytes, so an empty tensor skips the call.
  if (bytes > 0) std::memcpy(out.data, in.data, bytes);
  return std::nullopt;
}

// ---- CONCATENATION ----

struct ConcatParams {
  // Stays NONE when the model carries no options.
  schema::ActivationFunctionType activation = schema::ActivationFunctionType::NONE;
  size_t outer = 1;  // elements before the axis
  size_t inner = 1;  // elements from the axis on are per input: dim * inner
};

void prepareConcatenation(PrepareContext& context) {
  if (context.inputCount() == 0) reject("has no inputs");
  context.expectInputCount(context.inputCount(), context.inputCount());
  context.expectOutputCount(1);
  context.expectInputType(0, {TensorType::float32, TensorType::int32});
  const TensorInfo& first = context.input(0);
  ConcatParams params;
  int32_t axis = 0;
  if (const auto* options = context.options<schema::ConcatenationOptions>()) {
    axis = options->axis();
    params.activation = options->fused_activation_function();
  }
  checkActivation(params.activation, first.type);
  if (first.shape.empty()) reject("its inputs must have at least one dimension");
  const auto a = static_cast<size_t>(normalizeAxis(axis, first.shape.size(), "axis"));
  Shape out = first.shape;
  int64_t total = 0;
  for (size_t i = 0; i < context.inputCount(); ++i) {
    const TensorInfo& in = context.input(i);
    if (in.type != first.type)
      reject("input " + std::to_string(i) + " is " + std::string(toString(in.type)) +
             ", but input 0 is " + std::string(toString(first.type)));
    // Ranks are compared first, so the loop can index both shapes with the same d. The loop stops
    // at the first mismatch and ignores the joined axis, where lengths may differ.
    bool compatible = in.shape.size() == first.shape.size();
    for (size_t d = 0; compatible && d < in.shape.size(); ++d)
      compatible = d == a || in.shape[d] == first.shape[d];
    if (!compatible)
      reject("input " + std::to_string(i) + " has shape " + describeShape(in.shape) +
             ", which does not concatenate with " + describeShape(first.shape) + " on axis " +
             std::to_string(a));
    // Summed in 64 bits so that many large inputs cannot wrap before the check against INT32_MAX.
    total += in.shape[a];
  }
  if (total > INT32_MAX) reject("its output would be too large");
  out[a] = static_cast<int32_t>(total);
  for (size_t d = 0; d < a; ++d) params.outer *= static_cast<size_t>(out[d]);
  for (size_t d = a + 1; d < out.size(); ++d) params.inner *= static_cast<size_t>(out[d]);
  // Each input's chunk is its axis length times `inner`; keep the axis with
  // the params so that eval needs no shape arithmetic beyond one multiply.
  context.setOutput(0, first.type, std::move(out));
  // evalConcatenation reads the parameters back as this same pair type, so both sides must change
  // together.
  context.setParams(std::pair{params, a});
}

// Fills the output front to back, taking one chunk from each input per outer step. Joining {2, 3}
// and {2, 1} on axis 1 copies 3 elements then 1, twice, so dst just advances and needs no offset
// of its own.
Status evalConcatenation(const EvalContext& context) {
  const auto& [p, axis] = context.params<std::pair<ConcatParams, size_t>>();
  const TensorData& out = context.output(0);
  const size_t elementBytes = elementSize(out.type);
  std::byte* dst = out.data;
  for (size_t o = 0; o < p.outer; ++o) {
    // Inputs are visited in operand order, which is the order they take along the axis; the loop
    // ends at the first index without an input.
    for (size_t i = 0; context.hasInput(i); ++i) {
      const TensorData& in = context.input(i);
      const size_t chunk = static_cast<size_t>(in.shape[axis]) * p.inner * elementBytes;
      // An input with nothing to contribute is passed over, which also keeps memcpy from being
      // called with a zero length.
      if (chunk == 0) continue;
      std::memcpy(dst, in.data + o * chunk, chunk);
      dst += chunk;
    }
  }
  // The activation runs over the joined output in place, after the copying is finished. INT32
  // results stay as copied.
  if (out.type == TensorType::float32)
    applyActivation(p.activation, {out.as<float>(), out.elementCount});
  return std::nullopt;
}

// ---- SLICE and STRIDED_SLICE ----

constexpr size_t kMaxSliceRank = 8;

// Output element i comes from input offset sum_d (start[d] + index[d] *
// step[d]) * inputStride[d], over the input's axes.
struct SliceParams {
  // Number of input axes in use; array entries from here on keep their zeros. It can exceed the
  // output rank, because shrunk axes still count.
  size_t rank = 0;
  size_t elementBytes = 0;
  std::array<int64_t, kMaxSliceRank> start{};
  std::array<int64_t, kMaxSliceRank> step{};
  // Elements taken per input axis. A shrunk axis has 1 here but no entry in the output shape.
  std::array<size_t, kMaxSliceRank> count{};
  // Distance in elements, not bytes, between neighbours on an axis: {3, 1} for an input of shape
  // {2, 3}.
  std::array<int64_t, kMaxSliceRank> inputStride{};
};

// Last step of both slice preparations, called once start, step and count are filled in. outShape
// is passed separately because it may have fewer axes than the input; the product of its
// dimensions must still equal the product of the counts.
void finishSlice(PrepareContext& context, SliceParams& params, Shape outShape) {
  const TensorInfo& in = context.input(0);
  params.rank = in.shape.size();
  params.elementBytes = elementSize(in.type);
  int64_t stride = 1;
  for (size_t d = params.rank; d-- > 0;) {
    params.inputStride[d] = stride;
    stride *= in.shape[d];
  }
  context.setOutput(0, in.type, std::move(outShape));
  context.setParams(params);
}

// Must run before the per-axis arrays are written, since its rank check is what keeps d below
// kMaxSliceRank.
void prepareSliceInput(PrepareContext& context, size_t inputs) {
  context.expectInputCount(inputs, inputs);
  context.expectOutputCount(1);
  context.expectInputType(0, {TensorType::float32, TensorType::int32});
  if (context.input(0).shape.size() > kMaxSliceRank)
    refuse("slicing is supported up to rank " + std::to_string(kMaxSliceRank));
}

void prepareSlice(PrepareContext& context) {
  prepareSliceInput(context, 3);
  context.options<schema::SliceOptions>();
  const TensorInfo& in = context.input(0);
  const std::vector<int32_t> begin = context.constantInts(1, "begin");
  const std::vector<int32_t> size = context.constantInts(2, "size");
  if (begin.size() != in.shape.size() || size.size() != in.shape.size())
    reject("its begin and size must have one entry per input dimension (" +
           std::to_string(in.shape.size()) + ")");
  SliceParams params;
  Shape out(in.shape.size());
  for (size_t d = 0; d < in.shape.size(); ++d) {
    const int64_t dim = in.shape[d];
    const int64_t b = begin[d];
    // A size of -1 means the rest of the axis: begin 1 on a dimension of 3 takes 2. If begin lies
    // past the end, this turns negative and the next check rejects it.
    const int64_t n = size[d] == -1 ? dim - b : size[d];
    // Begin may equal the dimension as long as the size is 0, giving an empty slice. The 64-bit
    // operands keep b + n from overflowing.
    if (b < 0 || b > dim || n < 0 || b + n > dim)
      reject("begin " + describeShape(begin) + " and size " + describeShape(size) +
             " fall outside the input " + describeShape(in.shape));
    params.start[d] = b;
    params.step[d] = 1;
    params.count[d] = static_cast<size_t>(n);
    out[d] = static_cast<int32_t>(n);
  }
  finishSlice(context, params, std::move(out));
}

// Reduces each axis to a start, a signed step and a count, so that evalSlice needs to know nothing
// of masks, negative indices or clamping.
void prepareStridedSlice(PrepareContext& context) {
  prepareSliceInput(context, 4);
  const TensorInfo& in = context.input(0);
  int32_t beginMask = 0, endMask = 0, shrinkMask = 0;
  if (const auto* options = context.options<schema::StridedSliceOptions>()) {
    if (options->ellipsis_mask() != 0) refuse("ellipsis_mask is not supported");
    if (options->new_axis_mask() != 0) refuse("new_axis_mask is not supported");
    beginMask = options->begin_mask();
    endMask = options->end_mask();
    shrinkMask = options->shrink_axis_mask();
  }
  const std::vector<int32_t> begin = context.constantInts(1, "begin");
  const std::vector<int32_t> end = context.constantInts(2, "end");
  const std::vector<int32_t> strides = context.constantInts(3, "strides");
  const size_t given = begin.size();
  if (end.size() != given || strides.size() != given)
    reject("its begin, end and strides differ in length");
  // Fewer entries than dimensions are accepted, more are not. The rank limit also keeps the mask
  // shifts below to at most 7 bits.
  if (given > in.shape.size())
    reject("it slices " + std::to_string(given) + " dimensions of a rank-" +
           std::to_string(in.shape.size()) + " input");

  SliceParams params;
  Shape out;
  for (size_t d = 0; d < in.shape.size(); ++d) {
    const int64_t dim = in.shape[d];
    // Dimensions past the given entries are taken whole.
    if (d >= given) {
      params.start[d] = 0;
      params.step[d] = 1;
      params.count[d] = static_cast<size_t>(dim);
      out.push_back(static_cast<int32_t>(dim));
      continue;
    }
    const int64_t stride = strides[d];
    if (stride == 0) reject("stride 0 on dimension " + std::to_string(d));
    // A shrunk axis selects one index and vanishes from the output shape. That index is checked
    // instead of clamped, because clamping would silently pick another element; -1 on a dimension
    // of 2 becomes 1. The end entry is not used.
    if ((shrinkMask >> d) & 1) {
      const int64_t b = begin[d] < 0 ? begin[d] + dim : begin[d];
      if (b < 0 || b >= dim)
        reject("shrunk index " + std::to_string(begin[d]) + " on dimension " + std::to_string(d) +
               " is outside [0, " + std::to_string(dim) + ")");
      params.start[d] = b;
      params.step[d] = 1;
      params.count[d] = 1;
      continue;
    }
    // Negative indices count from the end; out-of-range ones are clamped,
    // to [0, dim] going forwards and to [-1, dim - 1] going backwards.
    const int64_t low = stride > 0 ? 0 : -1;
    const int64_t high = stride > 0 ? dim : dim - 1;
    auto resolve = [&](int64_t index, bool masked, bool isBegin) {
      // A masked bound covers the full extent in the direction of travel: 0 to dim forwards, dim -
      // 1 to -1 backwards. The comparison picks low for a forward begin or a backward end, and
      // high for the other two.
      if (masked) return isBegin == (stride > 0) ? low : high;
      // The dimension is added once, before clamping. A backward end written as -1 therefore means
      // dim - 1; stopping just before index 0 takes the mask or a far negative value, such as -100
      // + 8 = -92, clamped to -1.
      if (index < 0) index += dim;
      return std::min(std::max(index, low), high);
    };
    const int64_t b = resolve(begin[d], (beginMask >> d) & 1, true);
    const int64_t e = resolve(end[d], (endMask >> d) & 1, false);
    const int64_t span = stride > 0 ? e - b : b - e;
    const int64_t step = stride > 0 ? stride : -stride;
    // Rounds up, because a partial last step still includes its first element. Range 1 to 8 by 3
    // has span 7, and (7 + 2) / 3 = 3 picks 1, 4, 7. Bounds that meet or cross give 0.
    const int64_t n = span <= 0 ? 0 : (span + step - 1) / step;
    params.start[d] = b;
    params.step[d] = stride;
    params.count[d] = static_cast<size_t>(n);
    out.push_back(static_cast<int32_t>(n));
  }
  finishSlice(context, params, std::move(out));
}

// Walks the output in order while an odometer of per-axis indices tracks the input offset, so no
// offset is recomputed from scratch. It serves SLICE and STRIDED_SLICE alike.
Status evalSlice(const EvalContext& context) {
  const auto& p = context.params<SliceParams>();
  const std::byte* in = context.input(0).data;
  std::byte* out = context.output(0).data;
  const size_t total = context.output(0).elementCount;
  // Has to come before any read: an empty axis can have a start of dim or -1, which addresses no
  // element.
  if (total == 0) return std::nullopt;
  std::array<size_t, kMaxSliceRank> index{};
  int64_t offset = 0;
  for (size_t d = 0; d < p.rank; ++d) offset += p.start[d] * p.inputStride[d];
  for (size_t i = 0; i < total; ++i) {
    std::memcpy(out + i * p.elementBytes, in + static_cast<size_t>(offset) * p.elementBytes,
                p.elementBytes);
    // Advances the last axis and carries leftwards when one is used up. For columns 1 and 2 of a
    // {2, 3} input the offset goes 1, 2, then 3 - 2 + 3 = 4, then 5. A scalar has no axes and
    // copies its one element.
    for (size_t d = p.rank; d-- > 0;) {
      ++index[d];
      offset += p.step[d] * p.inputStride[d];
      if (index[d] < p.count[d]) break;
      // Undoes the steps taken on this axis, returning it to its start before the next axis moves.
      // After the last element each axis rewinds, and that offset is not read.
      offset -= static_cast<int64_t>(p.count[d]) * p.step[d] * p.inputStride[d];
      index[d] = 0;
    }
  }
  return std::nullopt;
}

}  // namespace

const Kernel& reshapeKernel() {
  static const Kernel kernel{prepareReshape, evalCopy};
  return kernel;
}

const Kernel& concatenationKernel() {
  static const Kernel kernel{prepareConcatenation, evalConcatenation};
  return kernel;
}

const Kernel& sliceKernel() {
  static const Kernel kernel{prepareSlice, evalSlice};
  return kernel;
}

// Shares evalSlice with sliceKernel, so a change to SliceParams or to the walk affects both
// operators.
const Kernel& stridedSliceKernel() {
  static const Kernel kernel{prepareStridedSlice, evalSlice};
  return kernel;
}

}  // namespace platform::tflite::ops
