#pragma once

// Helpers for the runtime's tests: fixture models are built with the model
// builder at run time and run through the public interpreter surface.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/tflite/Interpreter.h"
#include "platform/tflite/Model.h"
#include "platform/tflite/TfLiteError.h"
#include "tools/modelbuilder/ModelBuilder.h"

namespace platform::tflite::testing {

namespace schema = platform::tflite::schema;
using tools::modelbuilder::ModelBuilder;
using tools::modelbuilder::options;

// A folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

Result<std::shared_ptr<const Model>> loadBytes(const std::vector<uint8_t>& bytes);
// The TfLiteError of a failed result; fails the test when there is none.
TfLiteError errorOf(const Error& error);

// Values of one tensor, written as doubles for easy tables and converted to
// the tensor's element type.
struct Values {
  TensorType type = TensorType::float32;
  Shape shape;
  std::vector<double> values;
};
Values floats(Shape shape, std::vector<double> values);
Values ints(Shape shape, std::vector<double> values);

struct Operand {
  Values values;
  bool constant = false;
};
// A graph input fed with these values, or a constant holding them.
Operand input(Values values);
Operand constant(Values values);
// An optional input left out (-1).
Operand omitted();

// What one run of a single-operator model gave: the creation or invoke
// error, or the outputs with the shapes the runtime gave them.
struct OpRun {
  std::optional<TfLiteError> error;
  bool failedAtInvoke = false;
  std::vector<Values> outputs;
};

OpRun runOp(schema::BuiltinOperator op, const std::vector<Operand>& inputs,
            const std::vector<TensorType>& outputTypes, schema::BuiltinOptionsUnion opOptions = {});

// Copies values into an interpreter input / reads an output as doubles.
void setInput(Interpreter& interpreter, size_t index, const Values& values);
Values readOutput(const Interpreter& interpreter, size_t index);

// Elements equal (integers) or within a relative tolerance (floats), and the
// same type and shape; the message says where they differ.
::testing::AssertionResult sameValues(const Values& actual, const Values& expected,
                                      double relativeTolerance = 1e-6);

std::vector<std::byte> toBytes(const Values& values);

}  // namespace platform::tflite::testing
