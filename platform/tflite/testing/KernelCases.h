#pragma once

// Tables of single-operator cases for the kernel tests.

#include <string>
#include <vector>

#include "platform/tflite/testing/TfLiteTesting.h"

namespace platform::tflite::testing {

struct KernelCase {
  std::string name;
  std::vector<Operand> inputs;
  schema::BuiltinOptionsUnion options;
  std::vector<Values> expected;  // the outputs: type, shape and values
};

// Runs each case as a one-operator model and compares every output.
void expectResults(schema::BuiltinOperator op, const std::vector<KernelCase>& cases,
                   double relativeTolerance = 1e-6);

struct RejectedCase {
  std::string name;
  std::vector<Operand> inputs;
  schema::BuiltinOptionsUnion options;
  std::vector<TensorType> outputTypes;
  TfLiteError::Code code;
  std::string message;  // a part of the expected message
};

// Each case must fail (at load, or at invoke for invokeFailed) with its code
// and a message holding the given text.
void expectRejected(schema::BuiltinOperator op, const std::vector<RejectedCase>& cases);

}  // namespace platform::tflite::testing
