/*
 * Converts element types to and from their names through one shared table, and gives the element
 * width used for size computations.
 */
#include "platform/tflite/TensorType.h"

#include <array>
#include <utility>

namespace platform::tflite {

namespace {

// Both lookups scan this table, so an entry added here serves both directions; the array length
// must grow with it.
constexpr std::array<std::pair<TensorType, std::string_view>, 10> kNames{{
    {TensorType::float32, "FLOAT32"},
    {TensorType::float16, "FLOAT16"},
    {TensorType::int32, "INT32"},
    {TensorType::uint8, "UINT8"},
    {TensorType::int64, "INT64"},
    {TensorType::string, "STRING"},
    {TensorType::boolean, "BOOL"},
    {TensorType::int16, "INT16"},
    {TensorType::complex64, "COMPLEX64"},
    {TensorType::int8, "INT8"},
}};

}  // namespace

std::string_view toString(TensorType type) {
  for (const auto& [value, name] : kNames)
    if (value == type) return name;
  return "UNKNOWN";
}

std::optional<TensorType> tensorTypeFromString(std::string_view name) {
  for (const auto& [value, text] : kNames)
    if (text == name) return value;
  return std::nullopt;
}

size_t elementSize(TensorType type) {
  switch (type) {
    case TensorType::float32:
    case TensorType::int32:
      return 4;
    // With a width of 0, TensorInfo::byteSize() is 0 whatever the element count.
    default:
      return 0;
  }
}

}  // namespace platform::tflite
