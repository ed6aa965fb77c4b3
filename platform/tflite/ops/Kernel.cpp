/*
 * Gives the kernels their load-time checks, the fused activations and the lookup from builtin code
 * to kernel. While a model loads, a kernel's prepare function questions its operator through
 * PrepareContext, and a failed check leaves by exception through reject or refuse. A successful
 * prepare records output shapes in the shared tensor table, where operators prepared later read
 * them as input shapes. Activations are checked at that stage and applied during runs, where
 * nothing is checked again.
 */
#include "platform/tflite/ops/Kernel.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace platform::tflite::ops {

void reject(const std::string& message) {
  throw ModelRejected(TfLiteError::Code::invalidModel, message);
}

void refuse(const std::string& message) {
  throw ModelRejected(TfLiteError::Code::unsupportedModel, message);
}

// Keeps references and spans, not copies, so the operator, the tensor table and both index lists
// must outlive the context.
PrepareContext::PrepareContext(const schema::Operator& op, std::vector<TensorInfo>& tensors,
                               std::span<const int32_t> inputs, std::span<const int32_t> outputs)
    : op_(op), tensors_(tensors), inputs_(inputs), outputs_(outputs) {}

// An omitted input is rejected here before its -1 can be used as an index. Other indices are used
// as they stand and must lie within the tensor table.
const TensorInfo& PrepareContext::input(size_t i) const {
  if (!hasInput(i)) reject("input " + std::to_string(i) + " is missing");
  return tensors_[static_cast<size_t>(inputs_[i])];
}

// Makes no check of its own, so i must be below outputCount(); kernels establish that with
// expectOutputCount.
const TensorInfo& PrepareContext::output(size_t i) const {
  return tensors_[static_cast<size_t>(outputs_[i])];
}

void PrepareContext::expectInputCount(size_t min, size_t max) const {
  if (inputs_.size() < min || inputs_.size() > max) {
    std::string wanted =
        min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max);
    reject("takes " + wanted + " inputs, got " + std::to_string(inputs_.size()));
  }
  // An entry of -1 still counts towards the size, so the first min inputs are also tested for
  // presence. With limits 2 and 3, input 2 may be absent or -1, but inputs 0 and 1 may not.
  for (size_t i = 0; i < min; ++i)
    if (!hasInput(i)) reject("input " + std::to_string(i) + " is required");
}

void PrepareContext::expectOutputCount(size_t count) const {
  if (outputs_.size() != count)
    reject("has " + std::to_string(outputs_.size()) + " outputs, expected " +
           std::to_string(count));
}

// Goes through input(), so an omitted optional input is rejected as missing; callers test hasInput
// first.
void PrepareContext::expectInputType(size_t i, std::initializer_list<TensorType> allowed) const {
  const TensorInfo& tensor = input(i);
  if (std::find(allowed.begin(), allowed.end(), tensor.type) != allowed.end()) return;
  std::string names;
  for (TensorType type : allowed) {
    if (!names.empty()) names += " or ";
    names += toString(type);
  }
  reject("input " + std::to_string(i) + " " + tensor.describe(static_cast<size_t>(inputs_[i])) +
         " must be " + names + ", got " + std::string(toString(tensor.type)));
}

std::vector<int32_t> PrepareContext::constantInts(size_t i, std::string_view role) const {
  const TensorInfo& tensor = input(i);
  // The type is settled before the bytes are read as int32 below.
  if (tensor.type != TensorType::int32)
    reject("its " + std::string(role) + " (input " + std::to_string(i) + ") must be INT32, got " +
           std::string(toString(tensor.type)));
  if (!tensor.isConstant())
    refuse("its " + std::string(role) + " (input " + std::to_string(i) +
           ") is computed at run time; output shapes that depend on run-time values are not "
           "supported");
  // Returns a copy, which the caller may change or keep independently of the model's data.
  const auto* values = reinterpret_cast<const int32_t*>(tensor.constantData);
  return std::vector<int32_t>(values, values + tensor.elementCount);
}

void PrepareContext::setOutput(size_t i, TensorType type, Shape shape) {
  const size_t index = static_cast<size_t>(outputs_[i]);
  TensorInfo& tensor = tensors_[index];
  // The declared type is binding, but the declared shape is simply replaced by the computed one.
  if (tensor.type != type)
    reject("output " + std::to_string(i) + " " + tensor.describe(index) + " is declared " +
           std::string(toString(tensor.type)) + " but the operator produces " +
           std::string(toString(type)));
  // The count is checked before the table is changed, so a shape that is too large leaves the
  // tensor's entry as it was.
  auto count = checkedElementCount(shape, elementSize(type));
  if (!count)
    reject("output " + std::to_string(i) + " " + tensor.describe(index) + " would have shape " +
           describeShape(shape) + ", which is too large");
  // The shape and the element count are updated together, because kernels take sizes from either
  // of them.
  tensor.shape = std::move(shape);
  tensor.elementCount = *count;
}

int32_t normalizeAxis(int32_t axis, size_t rank, std::string_view what) {
  // A signed 64-bit rank keeps the sum signed; adding a negative axis to a size_t would wrap
  // around. For rank 2, axis -1 resolves to 1, while -3 gives -1 and is rejected, as is 2.
  const auto r = static_cast<int64_t>(rank);
  const int64_t resolved = axis < 0 ? axis + r : axis;
  if (resolved < 0 || resolved >= r)
    reject(std::string(what) + " " + std::to_string(axis) + " is outside a rank-" +
           std::to_string(rank) + " tensor");
  return static_cast<int32_t>(resolved);
}

// Kernels call this in prepare because applyActivation cannot report an error. NONE is accepted
// for every type, the four listed functions for FLOAT32 alone.
void checkActivation(schema::ActivationFunctionType activation, TensorType type) {
  using A = schema::ActivationFunctionType;
  switch (activation) {
    case A::NONE:
      return;
    case A::RELU:
    case A::RELU_N1_TO_1:
    case A::RELU6:
    case A::TANH:
      if (type == TensorType::float32) return;
      refuse("fused activation " + std::string(schema::EnumNameActivationFunctionType(activation)) +
             " is only supported on FLOAT32");
    default:
      // Prints the number, since the code in the file need not be one that the schema can name.
      refuse("fused activation " + std::to_string(static_cast<int>(activation)) +
             " is not supported");
  }
}

void applyActivation(schema::ActivationFunctionType activation, std::span<float> values) {
  using A = schema::ActivationFunctionType;
  switch (activation) {
    case A::RELU:
      // With v as the first argument, std::max and std::min return it when a comparison with NaN
      // is false, so a NaN passes through the clamps instead of turning into a bound.
      for (float& v : values) v = std::max(v, 0.0f);
      break;
    case A::RELU_N1_TO_1:
      for (float& v : values) v = std::min(std::max(v, -1.0f), 1.0f);
      break;
    case A::RELU6:
      for (float& v : values) v = std::min(std::max(v, 0.0f), 6.0f);
      break;
    case A::TANH:
      for (float& v : values) v = std::tanh(v);
      break;
    // NONE ends up here and leaves the values alone; checkActivation has already refused the
    // unsupported ones.
    default:
      break;
  }
}

namespace {

// The published names of the builtin codes up to the last one we know of,
// so that a refusal can say which operator a model needed.
constexpr std::array<std::string_view, 84> kBuiltinNames{
    "ADD",
    "AVERAGE_POOL_2D",
    "CONCATENATION",
    "CONV_2D",
    "DEPTHWISE_CONV_2D",
    "DEPTH_TO_SPACE",
    "DEQUANTIZE",
    "EMBEDDING_LOOKUP",
    "FLOOR",
    "FULLY_CONNECTED",
    "HASHTABLE_LOOKUP",
    "L2_NORMALIZATION",
    "L2_POOL_2D",
    "LOCAL_RESPONSE_NORMALIZATION",
    "LOGISTIC",
    "LSH_PROJECTION",
    "LSTM",
    "MAX_POOL_2D",
    "MUL",
    "RELU",
    "RELU_N1_TO_1",
    "RELU6",
    "RESHAPE",
    "RESIZE_BILINEAR",
    "RNN",
    "SOFTMAX",
    "SPACE_TO_DEPTH",
    "SVDF",
    "TANH",
    "CONCAT_EMBEDDINGS",
    "SKIP_GRAM",
    "CALL",
    "CUSTOM",
    "EMBEDDING_LOOKUP_SPARSE",
    "PAD",
    "UNIDIRECTIONAL_SEQUENCE_RNN",
    "GATHER",
    "BATCH_TO_SPACE_ND",
    "SPACE_TO_BATCH_ND",
    "TRANSPOSE",
    "MEAN",
    "SUB",
    "DIV",
    "SQUEEZE",
    "UNIDIRECTIONAL_SEQUENCE_LSTM",
    "STRIDED_SLICE",
    "BIDIRECTIONAL_SEQUENCE_RNN",
    "EXP",
    "TOPK_V2",
    "SPLIT",
    "LOG_SOFTMAX",
    "DELEGATE",
    "BIDIRECTIONAL_SEQUENCE_LSTM",
    "CAST",
    "PRELU",
    "MAXIMUM",
    "ARG_MAX",
    "MINIMUM",
    "LESS",
    "NEG",
    "PADV2",
    "GREATER",
    "GREATER_EQUAL",
    "LESS_EQUAL",
    "SELECT",
    "SLICE",
    "SIN",
    "TRANSPOSE_CONV",
    "SPARSE_TO_DENSE",
    "TILE",
    "EXPAND_DIMS",
    "EQUAL",
    "NOT_EQUAL",
    "LOG",
    "SUM",
    "SQRT",
    "RSQRT",
    "SHAPE",
    "POW",
    "ARG_MIN",
    "FAKE_QUANT",
    "REDUCE_PROD",
    "REDUCE_MAX",
    "PACK",
};

}  // namespace

// The code is the position in the table, so an entry cannot be moved or left out: 36 gives
// "GATHER", and 84, one past the end, gives "builtin operator 84". The sign is tested before the
// cast to size_t.
std::string builtinName(int32_t builtinCode) {
  if (builtinCode >= 0 && static_cast<size_t>(builtinCode) < kBuiltinNames.size())
    return std::string(kBuiltinNames[static_cast<size_t>(builtinCode)]);
  return "builtin operator " + std::to_string(builtinCode);
}

// Having a name does not mean having a kernel: CONV_2D is in the name table but returns null here.
// A new operator needs a case in this switch as well as its accessor.
const Kernel* findKernel(int32_t builtinCode) {
  using B = schema::BuiltinOperator;
  switch (static_cast<B>(builtinCode)) {
    case B::ADD:
      return &addKernel();
    case B::MUL:
      return &mulKernel();
    case B::TANH:
      return &tanhKernel();
    case B::LOGISTIC:
      return &logisticKernel();
    case B::CAST:
      return &castKernel();
    case B::SOFTMAX:
      return &softmaxKernel();
    case B::LOG_SOFTMAX:
      return &logSoftmaxKernel();
    case B::FULLY_CONNECTED:
      return &fullyConnectedKernel();
    case B::GATHER:
      return &gatherKernel();
    case B::RESHAPE:
      return &reshapeKernel();
    case B::CONCATENATION:
      return &concatenationKernel();
    case B::SLICE:
      return &sliceKernel();
    case B::STRIDED_SLICE:
      return &stridedSliceKernel();
    case B::ARG_MAX:
      return &argMaxKernel();
    case B::TOPK_V2:
      return &topKV2Kernel();
    default:
      return nullptr;
  }
}

}  // namespace platform::tflite::ops
