#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Error.h"

namespace platform::tflite {

// Why the runtime refused a model or a call. The message names the file,
// operator, tensor or field at fault, so that a caller can print it as is.
struct TfLiteError {
  enum class Code : int {
    fileNotFound = 1,      // no file at the path
    fileUnreadable = 2,    // the file exists but could not be read, or is too large
    notAModel = 3,         // not a well-formed .tflite FlatBuffer
    invalidModel = 4,      // well-formed, but the graph is inconsistent
    unsupportedModel = 5,  // a valid model that needs something we do not run
    notAllocated = 6,      // a call that needs allocateTensors() first
    allocationFailed = 7,  // the tensors do not fit the arena limit
    sizeMismatch = 8,      // copyFromBuffer with the wrong byte count
    invokeFailed = 9,      // a kernel found its run-time input out of range
  };

  static constexpr std::string_view errorDomain = "TfLiteError";

  Code code;
  std::string message;

  int errorCode() const { return static_cast<int>(code); }
  std::string_view errorMessage() const { return message; }

  friend bool operator==(const TfLiteError&, const TfLiteError&) = default;
};

inline Error makeError(TfLiteError::Code code, std::string message) {
  return Error::from(TfLiteError{code, std::move(message)});
}

}  // namespace platform::tflite
