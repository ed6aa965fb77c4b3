#include "platform/tflite/Interpreter.h"

#include <cstring>
#include <new>

#include "platform/tflite/TfLiteError.h"
#include "platform/tflite/ops/Kernel.h"

namespace platform::tflite {

namespace {

constexpr size_t kArenaAlignment = 64;
// One interpreter's tensors may take at most this much memory.
constexpr size_t kMaxArenaBytes = size_t{256} << 20;

size_t alignUp(size_t n) { return (n + kArenaAlignment - 1) / kArenaAlignment * kArenaAlignment; }

}  // namespace

void Interpreter::ArenaFree::operator()(std::byte* p) const {
  ::operator delete[](p, std::align_val_t(kArenaAlignment));
}

Interpreter::Interpreter(std::shared_ptr<const Model> model) : model_(std::move(model)) {
  const auto infos = model_->tensors();
  std::vector<bool> writable(infos.size(), false);
  for (int32_t index : model_->inputs()) writable[static_cast<size_t>(index)] = true;
  tensors_.reserve(infos.size());
  for (size_t t = 0; t < infos.size(); ++t) tensors_.push_back(Tensor(infos[t], t, writable[t]));
}

Interpreter::~Interpreter() = default;

Tensor* Interpreter::inputTensor(size_t i) {
  if (i >= model_->inputs().size()) return nullptr;
  return &tensors_[static_cast<size_t>(model_->inputs()[i])];
}

const Tensor* Interpreter::outputTensor(size_t i) const {
  if (i >= model_->outputs().size()) return nullptr;
  return &tensors_[static_cast<size_t>(model_->outputs()[i])];
}

Result<void> Interpreter::allocateTensors() {
  if (allocated_) return Result<void>::success();
  const auto infos = model_->tensors();
  const auto nodes = model_->nodes();

  // Every computed tensor keeps its own slot: outputs must survive the run,
  // and the graphs we run are small next to their constants.
  std::vector<size_t> offsets(infos.size(), 0);
  size_t total = 0;
  auto reserve = [&](size_t bytes) -> std::optional<size_t> {
    const size_t offset = total;
    if (bytes > kMaxArenaBytes || alignUp(bytes) > kMaxArenaBytes - total) return std::nullopt;
    total += alignUp(bytes);
    return offset;
  };
  for (size_t t = 0; t < infos.size(); ++t) {
    if (infos[t].isConstant()) continue;
    auto offset = reserve(infos[t].byteSize());
    if (!offset)
      return Result<void>::failure(makeError(
          TfLiteError::Code::allocationFailed,
          "the model's tensors need more than the " + std::to_string(kMaxArenaBytes >> 20) +
              " MiB an interpreter may allocate (at tensor " + infos[t].describe(t) + ")"));
    offsets[t] = *offset;
  }
  std::vector<size_t> scratchOffsets(nodes.size(), 0);
  for (size_t n = 0; n < nodes.size(); ++n) {
    auto offset = reserve(nodes[n].scratchBytes);
    if (!offset)
      return Result<void>::failure(makeError(TfLiteError::Code::allocationFailed,
                                             "the model's scratch memory needs more than the " +
                                                 std::to_string(kMaxArenaBytes >> 20) +
                                                 " MiB an interpreter may allocate"));
    scratchOffsets[n] = *offset;
  }

  arena_.reset(static_cast<std::byte*>(
      ::operator new[](std::max<size_t>(total, 1), std::align_val_t(kArenaAlignment))));
  std::memset(arena_.get(), 0, std::max<size_t>(total, 1));
  arenaSize_ = total;

  data_.resize(infos.size());
  for (size_t t = 0; t < infos.size(); ++t) {
    ops::TensorData& d = data_[t];
    d.type = infos[t].type;
    d.shape = infos[t].shape;
    d.elementCount = infos[t].elementCount;
    // Kernels only read their inputs; constants stay in the shared model.
    d.data = infos[t].isConstant() ? const_cast<std::byte*>(infos[t].constantData)
                                   : arena_.get() + offsets[t];
    tensors_[t].data_ = d.data;
  }
  nodeInputs_.resize(nodes.size());
  nodeOutputs_.resize(nodes.size());
  nodeScratch_.resize(nodes.size());
  for (size_t n = 0; n < nodes.size(); ++n) {
    for (int32_t index : nodes[n].inputs)
      nodeInputs_[n].push_back(index < 0 ? nullptr : &data_[static_cast<size_t>(index)]);
    for (int32_t index : nodes[n].outputs)
      nodeOutputs_[n].push_back(&data_[static_cast<size_t>(index)]);
    nodeScratch_[n] = arena_.get() + scratchOffsets[n];
  }
  allocated_ = true;
  return Result<void>::success();
}

Result<void> Interpreter::invoke() {
  if (!allocated_)
    return Result<void>::failure(
        makeError(TfLiteError::Code::notAllocated, "invoke() was called before allocateTensors()"));
  const auto nodes = model_->nodes();
  for (size_t n = 0; n < nodes.size(); ++n) {
    const Node& node = nodes[n];
    ops::EvalContext context(nodeInputs_[n], nodeOutputs_[n], node.params,
                             {nodeScratch_[n], node.scratchBytes});
    if (ops::Status status = node.kernel->eval(context))
      return Result<void>::failure(
          makeError(TfLiteError::Code::invokeFailed,
                    "operator " + std::to_string(n) + " (" + node.name + "): " + *status));
  }
  return Result<void>::success();
}

}  // namespace platform::tflite
