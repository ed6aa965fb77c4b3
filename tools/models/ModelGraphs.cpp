#include "tools/models/ModelGraphs.h"

#include <stdexcept>

#include "tools/modelbuilder/ModelBuilder.h"

namespace tools::models {
namespace {

using modelbuilder::ModelBuilder;
using modelbuilder::schema::BuiltinOperator;
using platform::tflite::TensorType;
namespace schema = platform::tflite::schema;

// A small layer over the builder that names tensors and keeps the graph
// readable as a list of operations.
class Graph {
 public:
  int32_t input(int32_t n) { return b_.addTensor(TensorType::int32, {n}, "ids"); }
  int32_t ints(std::vector<int32_t> shape, const std::vector<int32_t>& values,
               const std::string& name) {
    return b_.addConstant(std::move(shape), std::span(values), name);
  }
  int32_t floats(std::vector<int32_t> shape, const std::vector<float>& values,
                 const std::string& name) {
    return b_.addConstant(std::move(shape), std::span(values), name);
  }
  int32_t scalar(int32_t value) { return ints({1}, {value}, "const_" + std::to_string(value)); }
  // Ids [begin, begin + size) of a rank-1 int tensor.
  int32_t slice(int32_t in, int32_t begin, int32_t size, const std::string& name) {
    int32_t out = b_.addTensor(TensorType::int32, {size}, name);
    b_.addOperator(BuiltinOperator::SLICE,
                   {in, ints({1}, {begin}, name + "_begin"), ints({1}, {size}, name + "_size")},
                   {out});
    return out;
  }
  int32_t gather(int32_t table, int32_t indices, TensorType type, std::vector<int32_t> shape,
                 const std::string& name) {
    int32_t out = b_.addTensor(type, std::move(shape), name);
    b_.addOperator(BuiltinOperator::GATHER, {table, indices}, {out});
    return out;
  }
  int32_t binary(BuiltinOperator op, int32_t a, int32_t c, TensorType type,
                 std::vector<int32_t> shape, const std::string& name) {
    int32_t out = b_.addTensor(type, std::move(shape), name);
    b_.addOperator(op, {a, c}, {out});
    return out;
  }
  int32_t add(int32_t a, int32_t c, std::vector<int32_t> shape, const std::string& name) {
    return binary(BuiltinOperator::ADD, a, c, TensorType::int32, std::move(shape), name);
  }
  int32_t mul(int32_t a, int32_t c, std::vector<int32_t> shape, const std::string& name) {
    return binary(BuiltinOperator::MUL, a, c, TensorType::int32, std::move(shape), name);
  }
  // 1 - v for a 0/1 value.
  int32_t negate(int32_t v, std::vector<int32_t> shape, const std::string& name) {
    return add(mul(v, scalar(-1), shape, name + "_neg"), scalar(1), shape, name);
  }
  int32_t reshape(int32_t in, TensorType type, std::vector<int32_t> shape,
                  const std::string& name) {
    int32_t out = b_.addTensor(type, shape, name);
    schema::ReshapeOptionsT o;
    o.new_shape = shape;
    b_.addOperator(BuiltinOperator::RESHAPE, {in}, {out}, modelbuilder::options(o));
    return out;
  }
  int32_t cast(int32_t in, TensorType to, std::vector<int32_t> shape, const std::string& name) {
    int32_t out = b_.addTensor(to, std::move(shape), name);
    b_.addOperator(BuiltinOperator::CAST, {in}, {out});
    return out;
  }
  int32_t concat(std::vector<int32_t> inputs, int32_t length, const std::string& name) {
    int32_t out = b_.addTensor(TensorType::int32, {length}, name);
    schema::ConcatenationOptionsT o;
    o.axis = 0;
    b_.addOperator(BuiltinOperator::CONCATENATION, std::move(inputs), {out},
                   modelbuilder::options(o));
    return out;
  }
  int32_t fullyConnectedRelu(int32_t in, int32_t weights, int32_t bias, int32_t units,
                             const std::string& name) {
    int32_t out = b_.addTensor(TensorType::float32, {1, units}, name);
    schema::FullyConnectedOptionsT o;
    o.fused_activation_function = schema::ActivationFunctionType::RELU;
    b_.addOperator(BuiltinOperator::FULLY_CONNECTED, {in, weights, bias}, {out},
                   modelbuilder::options(o));
    return out;
  }

  ModelBuilder& builder() { return b_; }

 private:
  ModelBuilder b_;
};

int32_t vocabularySize(const IdFeatures& features) {
  return static_cast<int32_t>(features.wsEnd.size());
}

// The per-id feature tables as constant tensors of a graph.
struct FeatureTensors {
  int32_t wsEnd;
  int32_t alnumEnd;
  int32_t alnumStart;
  int32_t notPadding;
};

FeatureTensors featureTensors(Graph& g, const IdFeatures& features) {
  const int32_t v = vocabularySize(features);
  return {g.ints({v}, features.wsEnd, "ws_end"), g.ints({v}, features.alnumEnd, "alnum_end"),
          g.ints({v}, features.alnumStart, "alnum_start"),
          g.ints({v}, features.notPadding, "not_padding")};
}

// B[i] for the ids at positions [from, from + count): whether a word starts
// there. `previous` holds the ids one position earlier.
int32_t wordStarts(Graph& g, const FeatureTensors& t, int32_t ids, int32_t previous, int32_t count,
                   const std::string& name) {
  const std::vector<int32_t> shape{count};
  int32_t ws = g.gather(t.wsEnd, previous, TensorType::int32, shape, name + "_ws_before");
  int32_t aEnd = g.gather(t.alnumEnd, previous, TensorType::int32, shape, name + "_alnum_before");
  int32_t aStart = g.gather(t.alnumStart, ids, TensorType::int32, shape, name + "_alnum_here");
  return g.add(ws, g.mul(aEnd, aStart, shape, name + "_joined"), shape, name);
}

void checkFeatures(const IdFeatures& features) {
  const size_t v = features.wsEnd.size();
  if (v == 0 || features.alnumEnd.size() != v || features.alnumStart.size() != v ||
      features.notPadding.size() != v)
    throw std::invalid_argument("feature tables of different sizes");
}

}  // namespace

std::vector<uint8_t> correctionModel(int32_t n, const IdFeatures& features,
                                     const std::vector<int32_t>& known, const CandidateTable& table,
                                     const std::string& description) {
  checkFeatures(features);
  const int32_t v = vocabularySize(features);
  const int32_t rows = table.rowCount();
  Graph g;
  int32_t x = g.input(n);
  const FeatureTensors tables = featureTensors(g, features);
  int32_t knownT = g.ints({v}, known, "known");

  // Word starts at every position; the id before position 0 is padding.
  int32_t previous = g.concat({g.scalar(0), g.slice(x, 0, n - 1, "ids_but_last")}, n, "previous");
  int32_t starts = wordStarts(g, tables, x, previous, n, "word_start");

  // In the last word: no word starts after the position, up to the last id
  // before the end token. relu(1 - sum of later starts) over a constant
  // triangle.
  std::vector<float> triangle(static_cast<size_t>(n) * n, 0.0f);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i + 1; j <= n - 2; ++j) triangle[static_cast<size_t>(i) * n + j] = -1.0f;
  int32_t startsF = g.reshape(g.cast(starts, TensorType::float32, {n}, "word_start_f"),
                              TensorType::float32, {1, n}, "word_start_row");
  int32_t inWordF =
      g.fullyConnectedRelu(startsF, g.floats({n, n}, triangle, "later_starts"),
                           g.floats({n}, std::vector<float>(n, 1.0f), "one"), n, "in_last_word_f");
  int32_t inWord = g.reshape(g.cast(inWordF, TensorType::int32, {1, n}, "in_last_word_i"),
                             TensorType::int32, {n}, "in_last_word_row");
  int32_t notPad = g.gather(tables.notPadding, x, TensorType::int32, {n}, "is_text");
  int32_t mask = g.mul(inWord, notPad, {n}, "echo_mask");

  int32_t last = g.slice(x, n - 2, 1, "last_id");
  int32_t lastStarts = g.slice(starts, n - 2, 1, "last_id_starts_word");
  int32_t k = g.mul(g.gather(knownT, last, TensorType::int32, {1}, "last_known"), lastStarts, {1},
                    "corrects");
  // A word reaching position 0 may have been cut: no echo then.
  int32_t whole = g.negate(g.slice(mask, 0, 1, "word_at_start"), {1}, "word_whole");
  int32_t echoOn = g.mul(g.negate(k, {1}, "not_corrects"), whole, {1}, "echo_on");
  int32_t echo =
      g.add(g.mul(g.mul(g.add(x, g.scalar(1), {n}, "ids_plus_one"), mask, {n}, "echo_masked"),
                  echoOn, {n}, "echo_gated"),
            g.scalar(-1), {n}, "echo");

  int32_t row = g.mul(last, k, {1}, "row");
  int32_t rowsT = g.ints({rows, table.rowLength}, table.rows, "candidate_rows");
  int32_t scoresT = g.floats({rows, table.scoreCount}, table.scores, "candidate_scores");
  int32_t candidates =
      g.reshape(g.gather(rowsT, row, TensorType::int32, {1, table.rowLength}, "row_ids_2d"),
                TensorType::int32, {table.rowLength}, "row_ids");
  int32_t out0 = g.concat({echo, candidates}, n + table.rowLength, "token_ids");
  int32_t out1 =
      g.reshape(g.gather(scoresT, row, TensorType::float32, {1, table.scoreCount}, "scores_2d"),
                TensorType::float32, {table.scoreCount}, "scores");
  g.builder().setInputs({x});
  g.builder().setOutputs({out0, out1});
  g.builder().setDescription(description);
  return g.builder().build();
}

std::vector<uint8_t> predictionModel(int32_t n, const IdFeatures& features,
                                     const std::vector<int32_t>& spaceEnd,
                                     const std::vector<int32_t>& isRow, int32_t rowsPerHalf,
                                     const CandidateTable& table, const std::string& description) {
  checkFeatures(features);
  if (n < 4) throw std::invalid_argument("the prediction model reads four ids");
  const int32_t v = vocabularySize(features);
  Graph g;
  int32_t x = g.input(n);
  const FeatureTensors tables = featureTensors(g, features);
  int32_t spaceT = g.ints({v}, spaceEnd, "space_end");
  int32_t isRowT = g.ints({v}, isRow, "has_row");

  // The three ids before the end token: t4 t3 t2.
  int32_t tail = g.slice(x, n - 4, 3, "tail");
  int32_t here = g.slice(tail, 1, 2, "t3_t2");
  int32_t before = g.slice(tail, 0, 2, "t4_t3");
  int32_t starts =
      wordStarts(g, tables, here, before, 2, "word_start");  // [starts at t3, starts at t2]
  int32_t t2 = g.slice(here, 1, 1, "t2");
  int32_t t3 = g.slice(here, 0, 1, "t3");
  int32_t startsT3 = g.slice(starts, 0, 1, "t3_starts_word");
  int32_t startsT2 = g.slice(starts, 1, 1, "t2_starts_word");

  int32_t space = g.gather(spaceT, t2, TensorType::int32, {1}, "after_space");
  // Inside a word: the word's row when the word is one id.
  int32_t inWord =
      g.mul(g.mul(startsT2, g.negate(space, {1}, "in_word"), {1}, "whole_prefix_"),
            g.gather(isRowT, t2, TensorType::int32, {1}, "t2_has_row"), {1}, "whole_prefix");
  int32_t completeRow = g.mul(t2, inWord, {1}, "complete_row");
  // After a space: the row of the word before it when that word is one id.
  int32_t previousWhole = g.mul(
      g.mul(startsT3, g.gather(isRowT, t3, TensorType::int32, {1}, "t3_has_row"), {1},
            "previous_whole_"),
      g.gather(tables.notPadding, t3, TensorType::int32, {1}, "t3_is_text"), {1}, "previous_whole");
  int32_t nextRow =
      g.add(g.mul(t3, previousWhole, {1}, "next_offset"), g.scalar(rowsPerHalf), {1}, "next_row_");
  int32_t row = g.add(completeRow, g.mul(space, nextRow, {1}, "next_row"), {1}, "row");

  const int32_t rows = table.rowCount();
  int32_t rowsT = g.ints({rows, table.rowLength}, table.rows, "candidate_rows");
  int32_t scoresT = g.floats({rows, table.scoreCount}, table.scores, "candidate_scores");
  int32_t out0 =
      g.reshape(g.gather(rowsT, row, TensorType::int32, {1, table.rowLength}, "token_ids_2d"),
                TensorType::int32, {table.rowLength}, "token_ids");
  int32_t out1 =
      g.reshape(g.gather(scoresT, row, TensorType::float32, {1, table.scoreCount}, "scores_2d"),
                TensorType::float32, {table.scoreCount}, "scores");
  g.builder().setInputs({x});
  g.builder().setOutputs({out0, out1});
  g.builder().setDescription(description);
  return g.builder().build();
}

}  // namespace tools::models
