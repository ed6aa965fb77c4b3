/*
 * Plans a model's tensors into one zeroed arena and then runs its nodes in order over that fixed
 * layout. The constructor makes tensors without memory; allocateTensors() works out when each
 * block is alive, gives it an offset and records the pointers each node's kernel will use.
 * invoke() only walks those records, so it is refused until allocation has succeeded. A plan that
 * is too large is turned down before any member changes. The model is shared and only read, while
 * the arena and the records belong to one interpreter.
 */
#include "platform/tflite/Interpreter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/tflite/TfLiteError.h"
#include "platform/tflite/ops/Kernel.h"

namespace platform::tflite {

namespace {

// Block offsets are built from sizes rounded to this, and the arena's base is aligned to it, so
// every block starts aligned.
constexpr size_t kArenaAlignment = 64;
// One interpreter's tensors may take at most this much memory.
constexpr size_t kMaxArenaBytes = size_t{256} << 20;

// Rounds up to a multiple of the alignment: 0 stays 0, 1 and 64 give 64, 65 gives 128.
size_t alignUp(size_t n) { return (n + kArenaAlignment - 1) / kArenaAlignment * kArenaAlignment; }

}  // namespace

// Memory from the aligned operator new[] must go back through the aligned delete with the same
// alignment; a plain delete[] would not match.
void Interpreter::ArenaFree::operator()(std::byte* p) const {
  ::operator delete[](p, std::align_val_t(kArenaAlignment));
}

Interpreter::Interpreter(std::shared_ptr<const Model> model) : model_(std::move(model)) {
  const auto infos = model_->tensors();
  // Graph inputs are the only tensors made with the writable flag set.
  std::vector<bool> writable(infos.size(), false);
  for (int32_t index : model_->inputs()) writable[static_cast<size_t>(index)] = true;
  tensors_.reserve(infos.size());
  for (size_t t = 0; t < infos.size(); ++t) tensors_.push_back(Tensor(infos[t], t, writable[t]));
}

// Defined here because the header only forward-declares ops::TensorData, and destroying `data_`
// needs the complete type.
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

  // Each computed tensor and each operator's scratch lives from the step
  // that first needs it to the step that last reads it; two of them may
  // share bytes when those spans do not overlap. Graph inputs and outputs
  // live through the whole run (the caller fills the one before and reads
  // the other after invoke()).
  const size_t steps = nodes.size();
  // `first` and `last` are steps, both inclusive; `offset` counts only once `placed` is set.
  struct Block {
    size_t bytes = 0, first = 0, last = 0, offset = 0;
    bool placed = false;
  };
  // Tensors come first, then node n's scratch at index infos.size() + n.
  std::vector<Block> blocks(infos.size() + nodes.size());
  std::vector<bool> seen(infos.size(), false);
  // Widens a tensor's span to include `step`. The first use must set `first` outright, or its
  // default 0 would win every min: written at step 2 and read at 3 and 5, a tensor spans [2, 5].
  auto use = [&](size_t t, size_t step) {
    Block& block = blocks[t];
    if (!seen[t]) block.first = step;
    seen[t] = true;
    block.first = std::min(block.first, step);
    block.last = std::max(block.last, step);
  };
  for (size_t n = 0; n < steps; ++n) {
    for (int32_t index : nodes[n].inputs)
      if (index >= 0) use(static_cast<size_t>(index), n);
    for (int32_t index : nodes[n].outputs) use(static_cast<size_t>(index), n);
  }
  for (auto ends : {model_->inputs(), model_->outputs()})
    for (int32_t index : ends) {
      // Step 0 and `steps`, one past the last node, together cover the whole run, so no other
      // block is ever laid over a graph input or output.
      use(static_cast<size_t>(index), 0);
      use(static_cast<size_t>(index), steps);
    }
  std::vector<size_t> order;
  for (size_t t = 0; t < infos.size(); ++t) {
    if (infos[t].isConstant()) continue;
    // A tensor that no node and no graph end mentions still gets memory, and is treated as alive
    // throughout.
    if (!seen[t]) {
      blocks[t].first = 0;
      blocks[t].last = steps;
    }
    blocks[t].bytes = infos[t].byteSize();
    order.push_back(t);
  }
  for (size_t n = 0; n < steps; ++n) {
    Block& block = blocks[infos.size() + n];
    block.bytes = nodes[n].scratchBytes;
    // Scratch may share bytes with tensors that are dead at this step, but not with its own node's
    // inputs and outputs, which are alive then.
    block.first = block.last = n;
    if (block.bytes > 0) order.push_back(infos.size() + n);
  }
  auto tooLarge = [&](size_t i) {
    return Result<void>::failure(
        makeError(TfLiteError::Code::allocationFailed,
                  "the model's tensors need more than the " + std::to_string(kMaxArenaBytes >> 20) +
                      " MiB an interpreter may allocate" +
                      (i < infos.size() ? " (at tensor " + infos[i].describe(i) + ")" : "")));
  };
  // Checking the raw sizes first keeps the rounding and the subtraction below from wrapping.
  for (size_t i : order)
    if (blocks[i].bytes > kMaxArenaBytes) return tooLarge(i);
  // Largest first, each at the lowest offset clear of every placed block
  // that is alive at the same time.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t x, size_t y) { return blocks[x].bytes > blocks[y].bytes; });
  size_t total = 0;
  std::vector<const Block*> rivals;
  for (size_t i : order) {
    Block& block = blocks[i];
    rivals.clear();
    for (size_t j : order) {
      const Block& other = blocks[j];
      // Both comparisons include equality: an input last read at step n and an output first
      // written at step n count as overlapping, so a kernel's output never lands on its input.
      if (other.placed && other.first <= block.last && block.first <= other.last)
        rivals.push_back(&other);
    }
    std::sort(rivals.begin(), rivals.end(),
              [](const Block* x, const Block* y) { return x->offset < y->offset; });
    size_t offset = 0;
    // Walks the rivals upwards and stops at the first gap that fits. For 100 bytes (128 rounded)
    // with rivals at [0, 128) and [256, 384), the offset moves to 128 and stays. The max matters
    // because rivals may share bytes with each other, and a shorter one must not pull the offset
    // back.
    for (const Block* other : rivals) {
      if (offset + alignUp(block.bytes) <= other->offset) break;
      offset = std::max(offset, other->offset + alignUp(other->bytes));
    }
    if (offset > kMaxArenaBytes - alignUp(block.bytes)) return tooLarge(i);
    block.offset = offset;
    block.placed = true;
    total = std::max(total, offset + alignUp(block.bytes));
  }
  std::vector<size_t> offsets(infos.size(), 0);
  for (size_t t = 0; t < infos.size(); ++t) offsets[t] = blocks[t].offset;
  std::vector<size_t> scratchOffsets(nodes.size(), 0);
  for (size_t n = 0; n < nodes.size(); ++n) scratchOffsets[n] = blocks[infos.size() + n].offset;

  arena_.reset(static_cast<std::byte*>(
      ::operator new[](std::max<size_t>(total, 1), std::align_val_t(kArenaAlignment))));
  // Zeroing gives an input that the caller never fills a defined value.
  std::memset(arena_.get(), 0, std::max<size_t>(total, 1));
  arenaSize_ = total;

  // The node records below keep pointers into `data_`, so it must not be resized after this.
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
    // An omitted input keeps its place as null, so the later inputs do not shift.
    for (int32_t index : nodes[n].inputs)
      nodeInputs_[n].push_back(index < 0 ? nullptr : &data_[static_cast<size_t>(index)]);
    for (int32_t index : nodes[n].outputs)
      nodeOutputs_[n].push_back(&data_[static_cast<size_t>(index)]);
    // A node without scratch points at the arena's start, paired with a length of 0 in invoke().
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
  // The plan's steps are these node indices; in any other order, nodes would overwrite shared
  // bytes still needed.
  for (size_t n = 0; n < nodes.size(); ++n) {
    const Node& node = nodes[n];
    ops::EvalContext context(nodeInputs_[n], nodeOutputs_[n], node.params,
                             {nodeScratch_[n], node.scratchBytes});
    // A status that holds text is a failure. It ends the run at once, so later nodes do not run
    // and the run is not counted below.
    if (ops::Status status = node.kernel->eval(context))
      return Result<void>::failure(
          makeError(TfLiteError::Code::invokeFailed,
                    "operator " + std::to_string(n) + " (" + node.name + "): " + *status));
  }
  if (releaseEvery_ != 0 && ++runsSinceRelease_ >= releaseEvery_) {
    runsSinceRelease_ = 0;
    model_->releaseMappedPages();
  }
  return Result<void>::success();
}

}  // namespace platform::tflite
