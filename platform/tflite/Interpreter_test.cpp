/*
 * Builds tiny models and checks through them what the interpreter promises its callers: exact byte
 * counts, error codes and messages, shared memory, page release and use from two threads.
 * twoOutputModel() serves the tests that need just some working graph, since its results can be
 * read off the ids; the page and memory tests build models sized for what they measure. The usual
 * order is to allocate, fill the input, invoke and read the outputs, and one test breaks that
 * order on purpose.
 */
#include "platform/tflite/Interpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <span>
#include <thread>

#include "platform/files/testing/ResidentPages.h"
#include "platform/tflite/testing/TfLiteTesting.h"

namespace platform::tflite {
namespace {

using namespace platform::tflite::testing;
using Code = TfLiteError::Code;

// ids[4] -> GATHER(table[5,2]) -> rows[4,2]  (output 0)
// ids[4] -> CAST -> idsAsFloat[4]             (output 1)
std::shared_ptr<const Model> twoOutputModel() {
  ModelBuilder b;
  // Row r holds 10r and 10r + 1, so each gathered value tells which row and column it came from.
  const std::vector<float> table{0, 1, 10, 11, 20, 21, 30, 31, 40, 41};
  int32_t ids = b.addTensor(TensorType::int32, {4}, "ids");
  int32_t t = b.addConstant({5, 2}, table, "table");
  int32_t rows = b.addTensor(TensorType::float32, {4, 2}, "rows");
  int32_t asFloat = b.addTensor(TensorType::float32, {4}, "idsAsFloat");
  b.addOperator(schema::BuiltinOperator::GATHER, {t, ids}, {rows});
  b.addOperator(schema::BuiltinOperator::CAST, {ids}, {asFloat});
  b.setInputs({ids});
  b.setOutputs({rows, asFloat});
  auto model = loadBytes(b.build());
  // EXPECT, because the ASSERT macros cannot be used in a function that returns a value.
  EXPECT_TRUE(model.isSuccess()) << model.error()->message();
  return model.successValue();
}

// The ids as raw bytes in the machine's own order, four per id, in the form copyFromBuffer()
// takes.
std::vector<std::byte> idBytes(std::vector<int32_t> ids) {
  std::vector<std::byte> bytes(ids.size() * 4);
  std::memcpy(bytes.data(), ids.data(), bytes.size());
  return bytes;
}

TEST(InterpreterTest, CopiesExactlyTheInputsByteCountAndNothingElse) {
  Interpreter interpreter(twoOutputModel());
  ASSERT_TRUE(interpreter.allocateTensors().isSuccess());
  Tensor* input = interpreter.inputTensor(0);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->type(), TensorType::int32);
  EXPECT_EQ(input->byteSize(), 16u);
  ASSERT_TRUE(input->copyFromBuffer(idBytes({4, 3, 2, 1})).isSuccess());

  struct Case {
    std::string name;
    size_t bytes;
  };
  // One int32 less and one more than the 16 bytes needed. Both are whole numbers of elements, so
  // only a comparison with the exact size can refuse them.
  for (const Case& c : {Case{"four bytes short", 12}, Case{"four bytes over", 20}}) {
    SCOPED_TRACE(c.name);
    // A fill unlike any of the ids, so that even a partial copy would show in the values read back
    // below.
    std::vector<std::byte> wrong(c.bytes, std::byte{0x7f});
    auto copied = input->copyFromBuffer(wrong);
    ASSERT_TRUE(copied.isFailure());
    EXPECT_EQ(errorOf(*copied.error()).code, Code::sizeMismatch);
    EXPECT_EQ(copied.error()->message(), "tensor 'ids' (tensor 0) takes 16 bytes, but " +
                                             std::to_string(c.bytes) + " were given");
    const auto kept = input->values<int32_t>();
    EXPECT_EQ(std::vector<int32_t>(kept.begin(), kept.end()), (std::vector<int32_t>{4, 3, 2, 1}));
  }
  // Runs on the ids from before the refused copies: id 4 gives the row 40, 41, id 3 gives 30, 31,
  // and so on.
  ASSERT_TRUE(interpreter.invoke().isSuccess());
  EXPECT_TRUE(
      sameValues(readOutput(interpreter, 0), floats({4, 2}, {40, 41, 30, 31, 20, 21, 10, 11})));
  EXPECT_TRUE(sameValues(readOutput(interpreter, 1), floats({4}, {4, 3, 2, 1})));
}

// ids[4] -> GATHER(table[4096,4]) -> rows[4,4]: a 64 KiB table, so rows far
// apart lie on pages of their own.
TEST(InterpreterTest, AMappedModelLetsItsPagesGoEveryNRunsAndAnswersTheSame) {
  constexpr int32_t kRows = 4096;
  ModelBuilder b;
  std::vector<float> table(kRows * 4);
  // Each element equals its own index, so row r, column c holds 4r + c; row 4095 starts with
  // 16380.
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<float>(i);
  const int32_t ids = b.addTensor(TensorType::int32, {4}, "ids");
  const int32_t t = b.addConstant({kRows, 4}, table, "table");
  const int32_t rows = b.addTensor(TensorType::float32, {4, 4}, "rows");
  b.addOperator(schema::BuiltinOperator::GATHER, {t, ids}, {rows});
  b.setInputs({ids});
  b.setOutputs({rows});
  TempDir dir;
  const auto path = dir.file("gather.tflite");
  const auto bytes = b.build();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the model is opened from it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  auto model = Model::createFromFile(path.string());
  ASSERT_TRUE(model.isSuccess()) << model.error()->message();
  // The index the builder returned also finds the tensor in the loaded model. Its constant data
  // lies inside the mapping, so the address identifies which mapping to measure.
  const std::byte* weights = model.successValue()->tensors()[static_cast<size_t>(t)].constantData;
  ASSERT_NE(weights, nullptr);
  // When no figure can be had, the largest size_t stands in, so the checks for 0 fail instead of
  // passing unnoticed.
  const auto resident = [&] {
    return platform::files::testing::residentKiBOfMappingAt(weights).value_or(~size_t{0});
  };

  Interpreter interpreter(model.successValue());
  ASSERT_TRUE(interpreter.allocateTensors().isSuccess());
  interpreter.releaseMappedPagesEvery(2);
  // Loading and allocating may already have touched pages; dropping them here makes the first run
  // start from none.
  model.successValue()->releaseMappedPages();
  EXPECT_EQ(resident(), 0u);
  // At 16 bytes a row these start at bytes 65520, 0, 32768 and 16000 of the table, far apart and
  // out of order.
  const std::vector<int32_t> picked{4095, 0, 2048, 1000};
  std::vector<double> expected;
  for (int32_t id : picked)
    for (int c = 0; c < 4; ++c) expected.push_back(id * 4 + c);
  // Filled once for all four runs, as a run leaves its graph inputs intact.
  ASSERT_TRUE(interpreter.inputTensor(0)->copyFromBuffer(idBytes(picked)).isSuccess());
  // Runs 1 and 3 leave the rows they read resident; runs 2 and 4 let them go.
  for (int run = 1; run <= 4; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(interpreter.invoke().isSuccess());
    EXPECT_TRUE(sameValues(readOutput(interpreter, 0), floats({4, 4}, expected)));
    if (run % 2 == 1)
      EXPECT_GT(resident(), 0u);
    else
      EXPECT_EQ(resident(), 0u);
  }
}

// The model has one input and two outputs, so input 1 and output 2 are the first indices past the
// end.
TEST(InterpreterTest, AbsentInputsAndOutputsAreNullNotErrors) {
  Interpreter interpreter(twoOutputModel());
  ASSERT_TRUE(interpreter.allocateTensors().isSuccess());
  EXPECT_EQ(interpreter.inputCount(), 1u);
  EXPECT_EQ(interpreter.outputCount(), 2u);
  EXPECT_NE(interpreter.outputTensor(1), nullptr);
  EXPECT_EQ(interpreter.outputTensor(2), nullptr);
  EXPECT_EQ(interpreter.inputTensor(1), nullptr);
}

TEST(InterpreterTest, RefusesWorkBeforeAllocationAndAllocatesOnce) {
  Interpreter interpreter(twoOutputModel());
  auto invoked = interpreter.invoke();
  ASSERT_TRUE(invoked.isFailure());
  EXPECT_EQ(errorOf(*invoked.error()).code, Code::notAllocated);
  EXPECT_EQ(invoked.error()->message(), "invoke() was called before allocateTensors()");
  // The tensor object exists from construction and the byte count is right, so the missing memory
  // is the only reason left to refuse.
  auto copied = interpreter.inputTensor(0)->copyFromBuffer(idBytes({0, 0, 0, 0}));
  ASSERT_TRUE(copied.isFailure());
  EXPECT_EQ(errorOf(*copied.error()).code, Code::notAllocated);
  EXPECT_TRUE(interpreter.outputTensor(0)->data().empty());

  ASSERT_TRUE(interpreter.allocateTensors().isSuccess());
  // The second call must leave the arena where it is: tensors and node records hold pointers into
  // it, and a new arena would leave callers' pointers dangling.
  const std::byte* first = interpreter.outputTensor(0)->data().data();
  ASSERT_TRUE(interpreter.allocateTensors().isSuccess());
  EXPECT_EQ(interpreter.outputTensor(0)->data().data(), first);
  EXPECT_GT(interpreter.arenaBytes(), 0u);
}

// x[1,256] -> TANH -> a -> TANH -> b -> TANH -> c -> TANH -> y, run twice: the
// intermediates take turns in two slots, yet the input survives the first
// run and each run gives tanh applied four times.
TEST(InterpreterTest, IntermediatesWhoseLivesDoNotOverlapShareMemory) {
  // 256 floats take 1024 bytes, a multiple of the arena's alignment, so rounding adds nothing and
  // the arena size can be compared exactly.
  constexpr int32_t kWidth = 256;
  ModelBuilder b;
  int32_t previous = b.addTensor(TensorType::float32, {1, kWidth}, "x");
  const int32_t x = previous;
  // Each node reads the tensor before it, so a is alive in steps 0 to 1, b in 1 to 2 and c in 2 to
  // 3. b overlaps both others, but c can take a's place: 4096 bytes in all, where five separate
  // tensors would need 5120.
  for (const char* name : {"a", "b", "c", "y"}) {
    const int32_t next = b.addTensor(TensorType::float32, {1, kWidth}, name);
    b.addOperator(schema::BuiltinOperator::TANH, {previous}, {next});
    previous = next;
  }
  b.setInputs({x});
  b.setOutputs({previous});
  auto model = loadBytes(b.build());
  ASSERT_TRUE(model.isSuccess()) << model.error()->message();
  Interpreter interpreter(model.successValue());
  ASSERT_TRUE(interpreter.allocateTensors().isSuccess());
  constexpr size_t kTensorBytes = kWidth * sizeof(float);
  // Input and output live throughout; a..c need two more slots between them.
  EXPECT_EQ(interpreter.arenaBytes(), 4 * kTensorBytes);

  std::vector<float> input(kWidth);
  // Runs from -1.28 to 1.27, covering both signs and zero.
  for (int32_t i = 0; i < kWidth; ++i) input[static_cast<size_t>(i)] = 0.01f * (i - 128);
  ASSERT_TRUE(
      interpreter.inputTensor(0)->copyFromBuffer(std::as_bytes(std::span(input))).isSuccess());
  // The second round does not refill the input; had an intermediate been laid over it, this round
  // would start from the wrong numbers.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(interpreter.invoke().isSuccess());
    const auto in = interpreter.inputTensor(0)->values<float>();
    const auto out = interpreter.outputTensor(0)->values<float>();
    ASSERT_EQ(out.size(), input.size());
    for (size_t i = 0; i < input.size(); ++i) {
      // The input must be untouched and is compared exactly, while the computed output gets a
      // small tolerance.
      EXPECT_EQ(in[i], input[i]);
      EXPECT_NEAR(out[i], std::tanh(std::tanh(std::tanh(std::tanh(input[i])))), 1e-6f) << i;
    }
  }
}

TEST(InterpreterTest, AGatherIndexOutOfRangeFailsTheInvoke) {
  Interpreter interpreter(twoOutputModel());
  ASSERT_TRUE(interpreter.allocateTensors().isSuccess());
  // The nearest values outside the table's five rows on either side; -1 is an error too and does
  // not count back from the end. Ids are known only at run time, so the copy succeeds and invoke()
  // reports them.
  for (int32_t bad : {5, -1}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(interpreter.inputTensor(0)->copyFromBuffer(idBytes({0, bad, 1, 2})).isSuccess());
    auto invoked = interpreter.invoke();
    ASSERT_TRUE(invoked.isFailure());
    EXPECT_EQ(errorOf(*invoked.error()).code, Code::invokeFailed);
    EXPECT_EQ(invoked.error()->message(),
              "operator 0 (GATHER): index " + std::to_string(bad) + " is outside [0, 5)");
  }
  // The interpreter stays usable.
  ASSERT_TRUE(interpreter.inputTensor(0)->copyFromBuffer(idBytes({0, 0, 0, 0})).isSuccess());
  EXPECT_TRUE(interpreter.invoke().isSuccess());
}

// Each thread makes its own interpreter and they share only the model. The workers report through
// a flag each, and the expectations run on the main thread.
TEST(InterpreterTest, TwoInterpretersOfOneModelRunOnTwoThreadsAtOnce) {
  const auto model = twoOutputModel();
  auto work = [&model](int32_t seed, bool* ok) {
    Interpreter interpreter(model);
    *ok = interpreter.allocateTensors().isSuccess();
    // Ends at the first failure, so the flag keeps it and no later round can overwrite it.
    for (int round = 0; round < 300 && *ok; ++round) {
      // Seed 1 in round 0 gives a = 1 and b = 3, so the output starts 10, 11, 30, 31, 10, 11 and
      // the checks below expect 10, 31 and 11. The ids change every round, so a stale result would
      // be noticed.
      const int32_t a = (seed + round) % 5;
      const int32_t b = (seed * 3 + round) % 5;
      *ok = interpreter.inputTensor(0)->copyFromBuffer(idBytes({a, b, a, b})).isSuccess() &&
            interpreter.invoke().isSuccess();
      const auto rows = interpreter.outputTensor(0)->values<float>();
      *ok = *ok && rows[0] == 10.0f * a && rows[3] == 10.0f * b + 1 && rows[5] == 10.0f * a + 1;
    }
  };
  bool ok1 = false, ok2 = false;
  std::thread t1(work, 1, &ok1);
  std::thread t2(work, 2, &ok2);
  // Joining before the flags are read makes the workers' last writes visible here and keeps the
  // flags alive while they are in use.
  t1.join();
  t2.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

}  // namespace
}  // namespace platform::tflite
