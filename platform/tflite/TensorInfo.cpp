#include "platform/tflite/TensorInfo.h"

namespace platform::tflite {

std::optional<size_t> checkedElementCount(std::span<const int32_t> shape, size_t elementBytes) {
  const size_t limit = kMaxTensorBytes / (elementBytes == 0 ? 1 : elementBytes);
  // A zero dimension empties the tensor, but the other dimensions must still
  // be sane, so they are multiplied (and checked) without it.
  size_t product = 1;
  bool empty = false;
  for (int32_t dim : shape) {
    if (dim < 0) return std::nullopt;
    if (dim == 0) {
      empty = true;
      continue;
    }
    if (product > limit / static_cast<size_t>(dim)) return std::nullopt;
    product *= static_cast<size_t>(dim);
  }
  return empty ? 0 : product;
}

std::string describeShape(std::span<const int32_t> shape) {
  std::string text = "[";
  for (size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(shape[i]);
  }
  return text + "]";
}

std::string TensorInfo::describe(size_t index) const {
  return "'" + name + "' (tensor " + std::to_string(index) + ")";
}

}  // namespace platform::tflite
