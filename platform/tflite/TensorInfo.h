#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/tflite/TensorType.h"

namespace platform::tflite {

using Shape = std::vector<int32_t>;

// No tensor may hold more bytes than this; it keeps every size computation
// far from overflow and a hostile file from asking for absurd memory.
inline constexpr size_t kMaxTensorBytes = size_t{1} << 30;

// The number of elements of a shape, or nothing when a dimension is negative
// or the tensor would pass kMaxTensorBytes with elements of `elementBytes`.
std::optional<size_t> checkedElementCount(std::span<const int32_t> shape, size_t elementBytes);

std::string describeShape(std::span<const int32_t> shape);

// What the loaded model knows about one tensor: its type, the shape the
// runtime gives it (inferred for operator outputs), and, for a constant,
// where its bytes are (suitably aligned for the element type).
struct TensorInfo {
  TensorType type = TensorType::float32;
  Shape shape;
  std::string name;
  size_t elementCount = 0;
  const std::byte* constantData = nullptr;

  bool isConstant() const { return constantData != nullptr; }
  size_t byteSize() const { return elementCount * elementSize(type); }
  // "'name' (tensor 3)" for messages.
  std::string describe(size_t index) const;
};

}  // namespace platform::tflite
