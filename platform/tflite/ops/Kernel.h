#pragma once

// The contract between the model loader, the interpreter and the operator
// kernels. Not part of the runtime's public surface.

#include <any>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tflite/TensorInfo.h"
#include "platform/tflite/TfLiteError.h"
#include "platform/tflite/model_schema_generated.h"

namespace platform::tflite::ops {

// Thrown while a model is checked and caught by the loader, which turns it
// into a failed Result (with the operator's name in front when a kernel threw).
class ModelRejected : public std::runtime_error {
 public:
  ModelRejected(TfLiteError::Code code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  TfLiteError::Code code() const { return code_; }

 private:
  TfLiteError::Code code_;
};

// The model contradicts itself (wrong arity, types or shapes).
[[noreturn]] void reject(const std::string& message);
// The model is consistent but needs something this runtime does not do.
[[noreturn]] void refuse(const std::string& message);

// What a kernel sees of one operator while the model is loaded: it checks
// arity, types, shapes and options, fixes the output types and shapes, and
// may keep parameters and ask for scratch memory for its runs.
class PrepareContext {
 public:
  PrepareContext(const schema::Operator& op, std::vector<TensorInfo>& tensors,
                 std::span<const int32_t> inputs, std::span<const int32_t> outputs);

  size_t inputCount() const { return inputs_.size(); }
  size_t outputCount() const { return outputs_.size(); }
  // False for an optional input written as -1.
  bool hasInput(size_t i) const { return i < inputs_.size() && inputs_[i] >= 0; }
  const TensorInfo& input(size_t i) const;
  const TensorInfo& output(size_t i) const;

  void expectInputCount(size_t min, size_t max) const;
  void expectOutputCount(size_t count) const;
  // Rejects unless input i has one of the given types.
  void expectInputType(size_t i, std::initializer_list<TensorType> allowed) const;
  // The values of a constant INT32 input; rejects a run-time one, because the
  // output shape would then depend on what the graph computes.
  std::vector<int32_t> constantInts(size_t i, std::string_view role) const;

  // The output's type must agree with what the file declares; the shape is
  // the one the runtime will use.
  void setOutput(size_t i, TensorType type, Shape shape);

  // The options table when the operator carries one of type T, null when it
  // carries none; options of another type are refused.
  template <typename T>
  const T* options() const {
    if (op_.builtin_options_type() == schema::BuiltinOptions::NONE) return nullptr;
    const T* typed = op_.builtin_options_as<T>();
    if (typed == nullptr)
      reject("its builtin options are of the wrong kind (union type " +
             std::to_string(static_cast<int>(op_.builtin_options_type())) + ")");
    return typed;
  }

  void setParams(std::any params) { params_ = std::move(params); }
  void requestScratch(size_t bytes) { scratchBytes_ = bytes; }

  std::any takeParams() { return std::move(params_); }
  size_t scratchBytes() const { return scratchBytes_; }

 private:
  const schema::Operator& op_;
  std::vector<TensorInfo>& tensors_;
  std::span<const int32_t> inputs_;
  std::span<const int32_t> outputs_;
  std::any params_;
  size_t scratchBytes_ = 0;
};

// A tensor as a kernel computes on it.
struct TensorData {
  TensorType type = TensorType::float32;
  std::span<const int32_t> shape;
  std::byte* data = nullptr;
  size_t elementCount = 0;

  template <typename T>
  T* as() const {
    return reinterpret_cast<T*>(data);
  }
};

class EvalContext {
 public:
  EvalContext(std::span<const TensorData* const> inputs, std::span<const TensorData* const> outputs,
              const std::any& params, std::span<std::byte> scratch)
      : inputs_(inputs), outputs_(outputs), params_(params), scratch_(scratch) {}

  bool hasInput(size_t i) const { return i < inputs_.size() && inputs_[i] != nullptr; }
  const TensorData& input(size_t i) const { return *inputs_[i]; }
  const TensorData& output(size_t i) const { return *outputs_[i]; }
  template <typename T>
  const T& params() const {
    return *std::any_cast<T>(&params_);
  }
  std::span<std::byte> scratch() const { return scratch_; }

 private:
  std::span<const TensorData* const> inputs_;
  std::span<const TensorData* const> outputs_;
  const std::any& params_;
  std::span<std::byte> scratch_;
};

// Nothing on success; the reason on failure. Kernels never allocate on the
// success path.
using Status = std::optional<std::string>;

struct Kernel {
  void (*prepare)(PrepareContext& context);
  Status (*eval)(const EvalContext& context);
};

// The kernel of a builtin operator code, or null when we do not run it.
const Kernel* findKernel(int32_t builtinCode);

// "FULLY_CONNECTED" for a known builtin code, "builtin operator 187" otherwise.
std::string builtinName(int32_t builtinCode);

// Registration of the kernel families, one per source file.
const Kernel& addKernel();
const Kernel& mulKernel();
const Kernel& tanhKernel();
const Kernel& logisticKernel();
const Kernel& castKernel();
const Kernel& softmaxKernel();
const Kernel& logSoftmaxKernel();
const Kernel& fullyConnectedKernel();
const Kernel& gatherKernel();
const Kernel& reshapeKernel();
const Kernel& concatenationKernel();
const Kernel& sliceKernel();
const Kernel& stridedSliceKernel();
const Kernel& argMaxKernel();
const Kernel& topKV2Kernel();

// Helpers shared by several kernels.

// Resolves a possibly negative axis against a rank; rejects it when out of range.
int32_t normalizeAxis(int32_t axis, size_t rank, std::string_view what);

// Applies a fused activation to float values in place.
void applyActivation(schema::ActivationFunctionType activation, std::span<float> values);
// Rejects activations the runtime does not apply to the given type.
void checkActivation(schema::ActivationFunctionType activation, TensorType type);

}  // namespace platform::tflite::ops
