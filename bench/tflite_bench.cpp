// One inference of a model shaped like the on-device sequence models, the
// cost of loading it, and FULLY_CONNECTED next to Eigen's matrix-vector
// product of the same size.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/tflite/Interpreter.h"
#include "platform/tflite/Model.h"
#include "tools/modelbuilder/ModelBuilder.h"

namespace {

using platform::tflite::Interpreter;
using platform::tflite::Model;
using platform::tflite::TensorType;
using tools::modelbuilder::ModelBuilder;
using tools::modelbuilder::options;
namespace schema = platform::tflite::schema;
using B = schema::BuiltinOperator;

// These sizes fix the weight of the model: the embeddings are 8000 x 64 floats, about 2 MB, and
// the output layer 4000 x 64, about 1 MB.
constexpr int32_t kInputIds = 64;
constexpr int32_t kVocabulary = 8000;
constexpr int32_t kWidth = 64;
constexpr int32_t kCandidates = 4000;
constexpr int32_t kCandidateLength = 8;
constexpr int32_t kTopK = 3;

std::vector<float> randomFloats(size_t n, uint32_t seed) {
  // A fixed seed gives the same values on every call. The fully connected and Eigen benchmarks
  // rely on this to multiply identical data.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
  std::vector<float> values(n);
  for (float& v : values) v = dist(rng);
  return values;
}

// ids[64] -> GATHER(embeddings[8000,64]) -> last row -> FULLY_CONNECTED to
// 4000 candidates -> LOG_SOFTMAX -> TOPK_V2(3) -> GATHER of the chosen
// candidates' id rows -> ids[24] (output 0) and scores[1,3] (output 1).
std::vector<uint8_t> referenceModel() {
  ModelBuilder b;
  const int32_t ids = b.addTensor(TensorType::int32, {kInputIds}, "ids");
  const int32_t table = b.addConstant({kVocabulary, kWidth},
                                      randomFloats(size_t{kVocabulary} * kWidth, 1), "embeddings");
  const int32_t embedded = b.addTensor(TensorType::float32, {kInputIds, kWidth}, "embedded");
  // GATHER picks one table row per id, so 64 ids give a [64,64] tensor.
  b.addOperator(B::GATHER, {table, ids}, {embedded});

  // The end is exclusive: rows 63 to 64 and columns 0 to 64 select just the last row. With the
  // default options no mask is set, so the bounds apply as written and the result keeps its
  // leading dimension, [1,64].
  const std::vector<int32_t> begin{kInputIds - 1, 0}, end{kInputIds, kWidth}, strides{1, 1};
  const int32_t last = b.addTensor(TensorType::float32, {1, kWidth}, "last");
  b.addOperator(B::STRIDED_SLICE,
                {embedded, b.addConstant({2}, begin, "begin"), b.addConstant({2}, end, "end"),
                 b.addConstant({2}, strides, "strides")},
                {last}, options(schema::StridedSliceOptionsT{}));

  // FULLY_CONNECTED takes its weights as [outputs, inputs], so each candidate owns one row of 64
  // floats.
  const int32_t weights = b.addConstant({kCandidates, kWidth},
                                        randomFloats(size_t{kCandidates} * kWidth, 2), "weights");
  const int32_t bias = b.addConstant({kCandidates}, randomFloats(kCandidates, 3), "bias");
  const int32_t logits = b.addTensor(TensorType::float32, {1, kCandidates}, "logits");
  b.addOperator(B::FULLY_CONNECTED, {last, weights, bias}, {logits},
                options(schema::FullyConnectedOptionsT{}));
  const int32_t logProbs = b.addTensor(TensorType::float32, {1, kCandidates}, "log_probs");
  b.addOperator(B::LOG_SOFTMAX, {logits}, {logProbs});

  // An empty shape makes k a scalar constant holding one value.
  const std::vector<int32_t> k{kTopK};
  const int32_t scores = b.addTensor(TensorType::float32, {1, kTopK}, "scores");
  const int32_t chosen = b.addTensor(TensorType::int32, {1, kTopK}, "chosen");
  // TOPK_V2 yields the values first and their indices second. Swapping the outputs would hand the
  // float scores to the GATHER below as row numbers.
  b.addOperator(B::TOPK_V2, {logProbs, b.addConstant({}, k, "k")}, {scores, chosen});

  // Row r holds the ids from 8r to 8r+7, modulo the vocabulary: row 1 is 8 to 15, and row 1000
  // starts again at 0.
  std::vector<int32_t> candidateIds(size_t{kCandidates} * kCandidateLength);
  for (size_t i = 0; i < candidateIds.size(); ++i)
    candidateIds[i] = static_cast<int32_t>(i % kVocabulary);
  // Indices of shape [1,3] into rows of 8 ids give [1,3,8], which the RESHAPE flattens to 24.
  const int32_t rows = b.addTensor(TensorType::int32, {1, kTopK, kCandidateLength}, "rows");
  b.addOperator(
      B::GATHER,
      {b.addConstant({kCandidates, kCandidateLength}, candidateIds, "candidates"), chosen}, {rows});
  const std::vector<int32_t> flat{kTopK * kCandidateLength};
  const int32_t out = b.addTensor(TensorType::int32, flat, "candidate_ids");
  b.addOperator(B::RESHAPE, {rows, b.addConstant({1}, flat, "flat")}, {out});
  // The order given here sets the indices the benchmarks use: input 0 is the ids, output 0 the
  // candidate ids and output 1 the scores.
  b.setInputs({ids});
  b.setOutputs({out, scores});
  b.setDescription("reference sequence model");
  return b.build();
}

std::shared_ptr<const Model> load(const std::vector<uint8_t>& bytes) {
  return Model::createFromBuffer(std::as_bytes(std::span(bytes))).resolve();
}

std::vector<std::byte> inputIds() {
  std::vector<int32_t> ids(kInputIds);
  // Spreads the lookups over the table: 0, 997, 1994 and so on, with i = 9 wrapping from 8973 to
  // 973. The modulo keeps each id a valid row, and as 997 and 8000 share no factor, the 64 ids all
  // differ.
  for (int32_t i = 0; i < kInputIds; ++i) ids[static_cast<size_t>(i)] = (i * 997) % kVocabulary;
  const auto bytes = std::as_bytes(std::span(ids));
  return {bytes.begin(), bytes.end()};
}

void BM_ReferenceInference(benchmark::State& state) {
  Interpreter interpreter(load(referenceModel()));
  // Tensors must be allocated before the input can be filled, so this comes ahead of the loop and
  // stays out of the timing.
  interpreter.allocateTensors().resolve();
  const auto input = inputIds();
  for (auto _ : state) {
    // The input is copied in on each pass, so the time covers these 256 bytes as well as the
    // inference.
    interpreter.inputTensor(0)->copyFromBuffer(input).resolve();
    interpreter.invoke().resolve();
    benchmark::DoNotOptimize(interpreter.outputTensor(0)->values<int32_t>()[0]);
    benchmark::DoNotOptimize(interpreter.outputTensor(1)->values<float>()[0]);
  }
}
BENCHMARK(BM_ReferenceInference)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_ReferenceCreateAndAllocate(benchmark::State& state) {
  const auto path = std::filesystem::temp_directory_path() / "tflite_bench_reference.tflite";
  const auto bytes = referenceModel();
  {
    // The inner block closes the stream, so the bytes are written out before the loop opens the
    // file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  size_t resident = 0;
  for (auto _ : state) {
    // Each iteration loads the file, plans the tensors and tears both down again; nothing is
    // invoked. The file was just written, so it probably comes from the page cache and not from
    // the disk.
    auto model = Model::createFromFile(path.string()).resolve();
    Interpreter interpreter(model);
    interpreter.allocateTensors().resolve();
    // Overwritten on each pass, so the counter shows the last one: the model's resident bytes plus
    // the interpreter's arena.
    resident = model->residentBytes() + interpreter.arenaBytes();
  }
  state.counters["resident_bytes"] = static_cast<double>(resident);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReferenceCreateAndAllocate)->Unit(benchmark::kMillisecond);

// FULLY_CONNECTED 64 -> 4000 alone, and the same product in Eigen.
void BM_FullyConnected(benchmark::State& state) {
  ModelBuilder b;
  const int32_t x = b.addTensor(TensorType::float32, {1, kWidth}, "x");
  // Seeds 2, 3 and 4 for weights, bias and input must match those in BM_EigenMatrixVector, or the
  // two would no longer compute the same product.
  const int32_t w =
      b.addConstant({kCandidates, kWidth}, randomFloats(size_t{kCandidates} * kWidth, 2), "w");
  const int32_t bias = b.addConstant({kCandidates}, randomFloats(kCandidates, 3), "b");
  const int32_t y = b.addTensor(TensorType::float32, {1, kCandidates}, "y");
  b.addOperator(B::FULLY_CONNECTED, {x, w, bias}, {y}, options(schema::FullyConnectedOptionsT{}));
  b.setInputs({x});
  b.setOutputs({y});
  Interpreter interpreter(load(b.build()));
  interpreter.allocateTensors().resolve();
  const auto input = randomFloats(kWidth, 4);
  // Filled once, so unlike in BM_ReferenceInference the copy isn't timed.
  interpreter.inputTensor(0)->copyFromBuffer(std::as_bytes(std::span(input))).resolve();
  for (auto _ : state) {
    interpreter.invoke().resolve();
    benchmark::DoNotOptimize(interpreter.outputTensor(0)->values<float>()[0]);
  }
}
BENCHMARK(BM_FullyConnected)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_EigenMatrixVector(benchmark::State& state) {
  using RowMajor = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const auto weights = randomFloats(size_t{kCandidates} * kWidth, 2);
  const auto biasValues = randomFloats(kCandidates, 3);
  const auto input = randomFloats(kWidth, 4);
  // The maps are views of the vectors, which must outlive them. Eigen stores matrices by column
  // unless told otherwise, and would then read these row-by-row weights in the wrong order.
  Eigen::Map<const RowMajor> w(weights.data(), kCandidates, kWidth);
  Eigen::Map<const Eigen::VectorXf> bias(biasValues.data(), kCandidates);
  Eigen::Map<const Eigen::VectorXf> x(input.data(), kWidth);
  // Sized ahead of the loop, so that no allocation is timed.
  Eigen::VectorXf y(kCandidates);
  for (auto _ : state) {
    // noalias lets Eigen write the product straight into y without a temporary, which is valid
    // because y doesn't appear on the right.
    y.noalias() = w * x + bias;
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_EigenMatrixVector)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
