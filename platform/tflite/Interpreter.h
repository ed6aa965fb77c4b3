#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/core/Result.h"
#include "platform/tflite/Model.h"
#include "platform/tflite/Tensor.h"

namespace platform::tflite {

namespace ops {
struct TensorData;
}

// Runs one model. Each interpreter owns its tensor memory, so several
// interpreters of one shared model may run at once; one interpreter is used
// by one thread at a time.
class Interpreter {
 public:
  explicit Interpreter(std::shared_ptr<const Model> model);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Plans every tensor into one arena, once; later calls do nothing.
  Result<void> allocateTensors();

  const Model& model() const { return *model_; }
  size_t inputCount() const { return model_->inputs().size(); }
  size_t outputCount() const { return model_->outputs().size(); }
  // Null when the model has no such input or output.
  Tensor* inputTensor(size_t i);
  const Tensor* outputTensor(size_t i) const;

  // Runs the graph on the current inputs. Allocates nothing; fails when the
  // tensors are not allocated or a kernel meets a value out of range (the
  // outputs are then unspecified).
  Result<void> invoke();

  // After every `runs` runs (0: never), the mapped model's pages leave the
  // resident set (Model::releaseMappedPages). Each run reads rows scattered
  // over the weights: a keyboard that runs at every keystroke and kept them
  // all would soon hold most of the file, while releasing after each run
  // would fault the same pages back every time.
  void releaseMappedPagesEvery(unsigned runs) { releaseEvery_ = runs; }

  // Bytes of the tensor arena; 0 before allocation.
  size_t arenaBytes() const { return arenaSize_; }

 private:
  struct ArenaFree {
    void operator()(std::byte* p) const;
  };

  std::shared_ptr<const Model> model_;
  std::vector<Tensor> tensors_;
  std::vector<ops::TensorData> data_;
  // Per node, its input and output tensors (null for an omitted optional
  // input) and its scratch memory, fixed at allocation.
  std::vector<std::vector<const ops::TensorData*>> nodeInputs_;
  std::vector<std::vector<const ops::TensorData*>> nodeOutputs_;
  std::vector<std::byte*> nodeScratch_;
  std::unique_ptr<std::byte[], ArenaFree> arena_;
  size_t arenaSize_ = 0;
  bool allocated_ = false;
  unsigned releaseEvery_ = 0;
  unsigned runsSinceRelease_ = 0;
};

}  // namespace platform::tflite
