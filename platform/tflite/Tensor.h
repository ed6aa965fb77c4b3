#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/core/Result.h"
#include "platform/tflite/TensorInfo.h"

namespace platform::tflite {

class Interpreter;

// One tensor of an interpreter: its element type, shape and bytes. The bytes
// exist once the interpreter's tensors are allocated.
class Tensor {
 public:
  TensorType type() const { return info_->type; }
  std::span<const int32_t> shape() const { return info_->shape; }
  size_t byteSize() const { return info_->byteSize(); }
  const std::string& name() const { return info_->name; }
  // Empty until the tensors are allocated.
  std::span<const std::byte> data() const;

  // The elements as T; empty when T does not match the element type.
  template <typename T>
  std::span<const T> values() const {
    if (data_ == nullptr || !matches<T>()) return {};
    return {reinterpret_cast<const T*>(data_), info_->elementCount};
  }

  // Replaces the tensor's bytes. Fails, leaving them as they were, unless the
  // tensor is a graph input, is allocated, and `bytes` has exactly
  // byteSize() bytes.
  Result<void> copyFromBuffer(std::span<const std::byte> bytes);

 private:
  friend class Interpreter;
  Tensor(const TensorInfo& info, size_t index, bool writable)
      : info_(&info), index_(index), writable_(writable) {}

  template <typename T>
  bool matches() const {
    if constexpr (std::is_same_v<T, float>) return info_->type == TensorType::float32;
    if constexpr (std::is_same_v<T, int32_t>) return info_->type == TensorType::int32;
    return false;
  }

  const TensorInfo* info_;
  size_t index_;
  bool writable_;
  std::byte* data_ = nullptr;
};

}  // namespace platform::tflite
