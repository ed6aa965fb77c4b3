/*
 * Gives access to a tensor's bytes through the pointer and TensorInfo it refers to. Reads yield an
 * empty span while there is no memory; writes pass three checks before any byte changes.
 */
#include "platform/tflite/Tensor.h"

#include <cstring>

#include "platform/tflite/TfLiteError.h"

namespace platform::tflite {

std::span<const std::byte> Tensor::data() const {
  if (data_ == nullptr) return {};
  return {data_, byteSize()};
}

Result<void> Tensor::copyFromBuffer(std::span<const std::byte> bytes) {
  const std::string what = "tensor " + info_->describe(index_);
  // Checked before allocation, so a tensor that isn't writable reports invalidModel even when it
  // has no memory yet.
  if (!writable_)
    return Result<void>::failure(
        makeError(TfLiteError::Code::invalidModel, what + " is not a graph input"));
  if (data_ == nullptr)
    return Result<void>::failure(makeError(TfLiteError::Code::notAllocated,
                                           what + " has no memory before allocateTensors()"));
  if (bytes.size() != byteSize())
    return Result<void>::failure(makeError(TfLiteError::Code::sizeMismatch,
                                           what + " takes " + std::to_string(byteSize()) +
                                               " bytes, but " + std::to_string(bytes.size()) +
                                               " were given"));
  // An empty span may carry a null pointer, which memcpy must not receive even for zero bytes.
  if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
  return Result<void>::success();
}

}  // namespace platform::tflite
