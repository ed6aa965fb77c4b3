#include "platform/tflite/testing/TfLiteTesting.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

namespace platform::tflite::testing {

TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("tflite-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Result<std::shared_ptr<const Model>> loadBytes(const std::vector<uint8_t>& bytes) {
  return Model::createFromBuffer(std::as_bytes(std::span(bytes)));
}

TfLiteError errorOf(const Error& error) {
  const auto* typed = error.as<TfLiteError>();
  EXPECT_NE(typed, nullptr) << "not a TfLiteError: " << error.message();
  if (typed == nullptr) return TfLiteError{TfLiteError::Code::invalidModel, error.message()};
  EXPECT_EQ(typed->message, error.message());
  return *typed;
}

Values floats(Shape shape, std::vector<double> values) {
  return {TensorType::float32, std::move(shape), std::move(values)};
}

Values ints(Shape shape, std::vector<double> values) {
  return {TensorType::int32, std::move(shape), std::move(values)};
}

Operand input(Values values) { return {std::move(values), false}; }
Operand constant(Values values) { return {std::move(values), true}; }
Operand omitted() { return {Values{TensorType::float32, {-1}, {}}, false}; }

namespace {
bool isOmitted(const Operand& operand) {
  return !operand.constant && operand.values.shape == Shape{-1} && operand.values.values.empty();
}
}  // namespace

std::vector<std::byte> toBytes(const Values& values) {
  std::vector<std::byte> bytes(values.values.size() * 4);
  for (size_t i = 0; i < values.values.size(); ++i) {
    if (values.type == TensorType::float32) {
      const auto v = static_cast<float>(values.values[i]);
      std::memcpy(bytes.data() + i * 4, &v, 4);
    } else {
      const auto v = static_cast<int32_t>(values.values[i]);
      std::memcpy(bytes.data() + i * 4, &v, 4);
    }
  }
  return bytes;
}

void setInput(Interpreter& interpreter, size_t index, const Values& values) {
  Tensor* tensor = interpreter.inputTensor(index);
  ASSERT_NE(tensor, nullptr);
  auto copied = tensor->copyFromBuffer(toBytes(values));
  ASSERT_TRUE(copied.isSuccess()) << copied.error()->message();
}

Values readOutput(const Interpreter& interpreter, size_t index) {
  const Tensor* tensor = interpreter.outputTensor(index);
  Values result;
  if (tensor == nullptr) return result;
  result.type = tensor->type();
  result.shape.assign(tensor->shape().begin(), tensor->shape().end());
  if (tensor->type() == TensorType::float32)
    for (float v : tensor->values<float>()) result.values.push_back(v);
  else
    for (int32_t v : tensor->values<int32_t>()) result.values.push_back(v);
  return result;
}

OpRun runOp(schema::BuiltinOperator op, const std::vector<Operand>& inputs,
            const std::vector<TensorType>& outputTypes, schema::BuiltinOptionsUnion opOptions) {
  ModelBuilder builder;
  std::vector<int32_t> opInputs;
  std::vector<int32_t> graphInputs;
  std::vector<const Values*> fed;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Operand& operand = inputs[i];
    const std::string name = "in" + std::to_string(i);
    if (isOmitted(operand)) {
      opInputs.push_back(-1);
    } else if (operand.constant) {
      auto bytes = toBytes(operand.values);
      std::vector<uint8_t> raw(bytes.size());
      if (!bytes.empty()) std::memcpy(raw.data(), bytes.data(), bytes.size());
      opInputs.push_back(
          builder.addConstant(operand.values.type, operand.values.shape, std::move(raw), name));
    } else {
      opInputs.push_back(builder.addTensor(operand.values.type, operand.values.shape, name));
      graphInputs.push_back(opInputs.back());
      fed.push_back(&operand.values);
    }
  }
  std::vector<int32_t> outputs;
  for (size_t o = 0; o < outputTypes.size(); ++o)
    outputs.push_back(builder.addTensor(outputTypes[o], {}, "out" + std::to_string(o)));
  builder.addOperator(op, opInputs, outputs, std::move(opOptions));
  builder.setInputs(graphInputs);
  builder.setOutputs(outputs);

  OpRun run;
  auto model = loadBytes(builder.build());
  if (model.isFailure()) {
    run.error = errorOf(*model.error());
    return run;
  }
  Interpreter interpreter(model.successValue());
  auto allocated = interpreter.allocateTensors();
  if (allocated.isFailure()) {
    run.error = errorOf(*allocated.error());
    return run;
  }
  for (size_t i = 0; i < fed.size(); ++i) setInput(interpreter, i, *fed[i]);
  auto invoked = interpreter.invoke();
  if (invoked.isFailure()) {
    run.error = errorOf(*invoked.error());
    run.failedAtInvoke = true;
    return run;
  }
  for (size_t o = 0; o < outputs.size(); ++o) run.outputs.push_back(readOutput(interpreter, o));
  return run;
}

::testing::AssertionResult sameValues(const Values& actual, const Values& expected,
                                      double relativeTolerance) {
  if (actual.type != expected.type)
    return ::testing::AssertionFailure()
           << "type " << toString(actual.type) << " instead of " << toString(expected.type);
  if (actual.shape != expected.shape)
    return ::testing::AssertionFailure() << "shape " << describeShape(actual.shape)
                                         << " instead of " << describeShape(expected.shape);
  if (actual.values.size() != expected.values.size())
    return ::testing::AssertionFailure()
           << actual.values.size() << " values instead of " << expected.values.size();
  for (size_t i = 0; i < actual.values.size(); ++i) {
    const double a = actual.values[i];
    const double e = expected.values[i];
    bool same;
    if (actual.type == TensorType::int32 || std::isinf(e))
      same = a == e;
    else if (std::isnan(e))
      same = std::isnan(a);
    else
      same = std::fabs(a - e) <= relativeTolerance * std::max(1.0, std::fabs(e));
    if (!same)
      return ::testing::AssertionFailure() << "element " << i << " is " << a << ", expected " << e;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace platform::tflite::testing
