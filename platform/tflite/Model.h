#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/tflite/TensorInfo.h"

namespace platform::tflite {

namespace ops {
struct Kernel;
}

// Files larger than this are refused before they are read.
inline constexpr size_t kMaxModelFileBytes = size_t{64} << 20;

// One operator of the graph, checked and ready to run.
struct Node {
  const ops::Kernel* kernel = nullptr;
  std::string name;  // the builtin operator's name, for messages
  std::vector<int32_t> inputs;
  std::vector<int32_t> outputs;
  std::any params;  // what the kernel worked out at load time
  size_t scratchBytes = 0;
};

// A .tflite model, verified and checked operator by operator. A file is
// mapped read-only and its constants are used where they lie, so the weights
// cost the process page cache it shares, not heap. It is immutable once made,
// so any number of interpreters on any threads may share one.
class Model {
 public:
  // Fails with a TfLiteError payload whose message says what is wrong: the
  // file is missing, is not a model, is inconsistent, or needs an operator,
  // type or feature this runtime does not have.
  static Result<std::shared_ptr<const Model>> createFromFile(const std::string& path);
  static Result<std::shared_ptr<const Model>> createFromBuffer(std::span<const std::byte> bytes);

  const std::string& description() const { return description_; }
  std::span<const TensorInfo> tensors() const { return tensors_; }
  std::span<const int32_t> inputs() const { return inputs_; }
  std::span<const int32_t> outputs() const { return outputs_; }
  std::span<const Node> nodes() const { return nodes_; }

  // Heap the model holds: the image of a model made from a buffer and any
  // constants that had to be copied for alignment. A mapped file is not
  // counted: see mappedBytes().
  size_t residentBytes() const;
  // Bytes of the read-only mapping of a model made from a file.
  size_t mappedBytes() const { return mapped_ ? fileSize_ : 0; }
  // Takes the pages of the mapping that earlier runs touched out of this
  // process's resident set. They stay in the page cache, shared and clean,
  // so the next run that needs one maps it again without reading the file;
  // a process that runs the model at every keystroke then keeps only what
  // one run touches. Safe while other threads run the model: nothing in the
  // mapping is ever written, so a page dropped under a reader comes back
  // the same. Nothing to do for a model made from a buffer.
  void releaseMappedPages() const;

  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;
  ~Model();

 private:
  struct AlignedFree {
    void operator()(std::byte* p) const;
  };
  using AlignedBytes = std::unique_ptr<std::byte[], AlignedFree>;
  static AlignedBytes allocateAligned(size_t size);

  Model() = default;
  static Result<std::shared_ptr<const Model>> load(std::shared_ptr<Model> model);
  void check();

  // The file image: owned_ for a model made from a buffer, a read-only
  // mapping otherwise.
  const std::byte* file_ = nullptr;
  AlignedBytes owned_;
  void* mapped_ = nullptr;
  size_t fileSize_ = 0;
  std::vector<AlignedBytes> copies_;
  size_t copiedBytes_ = 0;
  std::string description_;
  std::vector<TensorInfo> tensors_;
  std::vector<int32_t> inputs_;
  std::vector<int32_t> outputs_;
  std::vector<Node> nodes_;
};

}  // namespace platform::tflite
