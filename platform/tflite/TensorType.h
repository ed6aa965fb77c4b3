#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::tflite {

// Element types as a .tflite file numbers them. The runtime computes on
// FLOAT32 and INT32 only; the other names exist so that errors can say what a
// refused file held.
enum class TensorType : int8_t {
  float32 = 0,
  float16 = 1,
  int32 = 2,
  uint8 = 3,
  int64 = 4,
  string = 5,
  boolean = 6,
  int16 = 7,
  complex64 = 8,
  int8 = 9,
};

// "FLOAT32", "INT32", …; "UNKNOWN" for numbers outside the list.
std::string_view toString(TensorType type);
std::optional<TensorType> tensorTypeFromString(std::string_view name);

// Bytes per element of the types the runtime computes on, 0 for the others.
size_t elementSize(TensorType type);

}  // namespace platform::tflite
