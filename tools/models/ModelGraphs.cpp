/*
 * Writes TensorFlow Lite models that answer by table lookup: each builder checks its tables,
 * stores them as constants and emits the operators that turn the input ids into a row number and
 * gather that row. The graphs do not branch, so conditions are 0/1 values that multiply, and a
 * missed lookup lands on row 0. The inputs end with an end token, so the last typed id is read at
 * position n - 2. PairHash places pairs while the tables are made, and pairRow repeats its slot
 * arithmetic inside the graph; the two must stay in step.
 */
#include "tools/models/ModelGraphs.h"

#include <algorithm>
#include <functional>
#include <optional>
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
  // Like the other helpers, this returns a tensor index for later operators to read. Operators run
  // in the order they are added, so a tensor must be produced before an operator uses it.
  int32_t input(int32_t n) { return b_.addTensor(TensorType::int32, {n}, "ids"); }
  int32_t ints(std::vector<int32_t> shape, const std::vector<int32_t>& values,
               const std::string& name) {
    return b_.addConstant(std::move(shape), std::span(values), name);
  }
  int32_t floats(std::vector<int32_t> shape, const std::vector<float>& values,
                 const std::string& name) {
    return b_.addConstant(std::move(shape), std::span(values), name);
  }
  // The shape is {1}, so the value broadcasts against a tensor of another shape.
  int32_t scalar(int32_t value) { return ints({1}, {value}, "const_" + std::to_string(value)); }
  // Ids [begin, begin + size) of a rank-1 int tensor.
  int32_t slice(int32_t in, int32_t begin, int32_t size, const std::string& name,
                TensorType type = TensorType::int32) {
    int32_t out = b_.addTensor(type, {size}, name);
    b_.addOperator(BuiltinOperator::SLICE,
                   {in, ints({1}, {begin}, name + "_begin"), ints({1}, {size}, name + "_size")},
                   {out});
    return out;
  }
  // Picks along the first axis. The given shape must be the shape of the indices followed by the
  // table's remaining dimensions, such as {1, length} for one row of a two-dimensional table.
  int32_t gather(int32_t table, int32_t indices, TensorType type, std::vector<int32_t> shape,
                 const std::string& name) {
    int32_t out = b_.addTensor(type, std::move(shape), name);
    b_.addOperator(BuiltinOperator::GATHER, {table, indices}, {out});
    return out;
  }
  // The operator gets no options, so no activation is applied. The shape must be the one the two
  // inputs broadcast to.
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
  // The new shape travels in the options because the operator is given no shape tensor; the output
  // tensor must declare the same one.
  int32_t reshape(int32_t in, TensorType type, std::vector<int32_t> shape,
                  const std::string& name) {
    int32_t out = b_.addTensor(type, shape, name);
    schema::ReshapeOptionsT o;
    o.new_shape = shape;
    b_.addOperator(BuiltinOperator::RESHAPE, {in}, {out}, modelbuilder::options(o));
    return out;
  }
  // A cast from float to int cuts off the fraction. The graphs use it on whole numbers held in
  // floats, or on a non-negative quotient where cutting off means rounding down.
  int32_t cast(int32_t in, TensorType to, std::vector<int32_t> shape, const std::string& name) {
    int32_t out = b_.addTensor(to, std::move(shape), name);
    b_.addOperator(BuiltinOperator::CAST, {in}, {out});
    return out;
  }
  // Joins int32 tensors only, with length as the sum of their lengths; float tensors are
  // concatenated by hand in the model builders.
  int32_t concat(std::vector<int32_t> inputs, int32_t length, const std::string& name) {
    int32_t out = b_.addTensor(TensorType::int32, {length}, name);
    schema::ConcatenationOptionsT o;
    o.axis = 0;
    b_.addOperator(BuiltinOperator::CONCATENATION, std::move(inputs), {out},
                   modelbuilder::options(o));
    return out;
  }
  // Output j is relu(bias[j] + the sum of in[i] * weights[j][i]), so the weights have the shape
  // {units, inputs} and the input must be a row {1, inputs}.
  int32_t fullyConnectedRelu(int32_t in, int32_t weights, int32_t bias, int32_t units,
                             const std::string& name) {
    int32_t out = b_.addTensor(TensorType::float32, {1, units}, name);
    schema::FullyConnectedOptionsT o;
    o.fused_activation_function = schema::ActivationFunctionType::RELU;
    b_.addOperator(BuiltinOperator::FULLY_CONNECTED, {in, weights, bias}, {out},
                   modelbuilder::options(o));
    return out;
  }

  int32_t floatScalar(float value, const std::string& name) { return floats({1}, {value}, name); }
  // a + b on floats, with ReLU applied when `relu`.
  int32_t addF(int32_t a, int32_t c, std::vector<int32_t> shape, const std::string& name,
               bool relu = false) {
    int32_t out = b_.addTensor(TensorType::float32, std::move(shape), name);
    schema::AddOptionsT o;
    o.fused_activation_function =
        relu ? schema::ActivationFunctionType::RELU : schema::ActivationFunctionType::NONE;
    b_.addOperator(BuiltinOperator::ADD, {a, c}, {out}, modelbuilder::options(o));
    return out;
  }
  int32_t mulF(int32_t a, int32_t c, std::vector<int32_t> shape, const std::string& name) {
    return binary(BuiltinOperator::MUL, a, c, TensorType::float32, std::move(shape), name);
  }
  // 1 where the integer-valued x >= 0, else 0: relu(x + 1) - relu(x).
  int32_t stepF(int32_t x, std::vector<int32_t> shape, const std::string& name) {
    // For x = 3 this is 4 - 3 = 1, for 0 it is 1 - 0 = 1 and for -1 it is 0 - 0 = 0. A fraction
    // between -1 and 0 would give a fraction, hence the need for whole numbers near zero.
    int32_t above = addF(x, floatScalar(1.0f, name + "_one"), shape, name + "_above", true);
    int32_t at = addF(x, floatScalar(0.0f, name + "_zero"), shape, name + "_at", true);
    return addF(above, mulF(at, floatScalar(-1.0f, name + "_minus"), shape, name + "_neg"), shape,
                name);
  }
  // 1 where the integers a and b are equal, else 0: relu(1 - (a - b)^2).
  int32_t equalF(int32_t a, int32_t c, std::vector<int32_t> shape, const std::string& name,
                 std::optional<std::vector<int32_t>> cShape = std::nullopt) {
    // The subtraction happens in integers, before the cast, so large ids that differ by one are
    // still told apart. Differences of 0, 1 and 2 give 1, 0 and relu(-3) = 0. When c has a shape
    // of its own and broadcasts, cShape has to name it for the negated copy.
    int32_t d = cast(
        add(a, mul(c, scalar(-1), cShape.value_or(shape), name + "_neg"), shape, name + "_diff"),
        TensorType::float32, shape, name + "_diff_f");
    int32_t square = mulF(d, d, shape, name + "_square");
    return addF(mulF(square, floatScalar(-1.0f, name + "_minus"), shape, name + "_neg_square"),
                floatScalar(1.0f, name + "_one"), shape, name, true);
  }

  // Gives access to the builder for operators without a helper here and for the final inputs,
  // outputs and build.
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

// The tables have one entry per vocabulary id, so an id serves directly as the index. They are
// expected to have passed checkFeatures.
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
  // A word starts where the id before is marked in wsEnd, or where the id before is marked in
  // alnumEnd and the id here in alnumStart. The sum stays 0 or 1 as long as no id carries both end
  // marks, which the masks built from it rely on.
  int32_t ws = g.gather(t.wsEnd, previous, TensorType::int32, shape, name + "_ws_before");
  int32_t aEnd = g.gather(t.alnumEnd, previous, TensorType::int32, shape, name + "_alnum_before");
  int32_t aStart = g.gather(t.alnumStart, ids, TensorType::int32, shape, name + "_alnum_here");
  return g.add(ws, g.mul(aEnd, aStart, shape, name + "_joined"), shape, name);
}

// The row of the pair (u, v) in a hash table of two probes: slot =
// (a[u] + b[v]) mod slots, plus one, where the stored keys match; 0 (the
// empty row) when neither probe holds the pair. u has one element, v any
// shape.
int32_t pairRow(Graph& g, int32_t u, int32_t v, std::vector<int32_t> shape, const PairHash& h,
                const std::string& name) {
  // Emits one probe and returns its row together with a 0/1 tensor telling whether that row holds
  // the pair.
  const auto probe = [&](const std::vector<int32_t>& a, const std::vector<int32_t>& b,
                         const std::string& p) {
    int32_t sum = g.add(g.gather(g.ints({static_cast<int32_t>(a.size())}, a, p + "_a"), u,
                                 TensorType::int32, {1}, p + "_au"),
                        g.gather(g.ints({static_cast<int32_t>(b.size())}, b, p + "_b"), v,
                                 TensorType::int32, shape, p + "_bv"),
                        shape, p + "_sum");
    // Both table entries are below slots, so their sum is below twice slots and a single
    // subtraction does the modulo. With 8 slots, 5 + 6 = 11 wraps to 3 and becomes row 4 after the
    // one is added, just as in PairHash::place.
    int32_t wraps = g.cast(g.stepF(g.cast(g.add(sum, g.scalar(-h.slots), shape, p + "_over"),
                                          TensorType::float32, shape, p + "_over_f"),
                                   shape, p + "_wraps_f"),
                           TensorType::int32, shape, p + "_wraps");
    int32_t slot =
        g.add(g.add(sum, g.mul(wraps, g.scalar(-h.slots), shape, p + "_back"), shape, p + "_mod"),
              g.scalar(1), shape, p + "_slot");
    const auto rows = static_cast<int32_t>(h.keyU.size());
    // Both keys must match, since other pairs can share the slot. Free rows hold -1, which equals
    // no word index, so they count as a miss.
    int32_t hit = g.mulF(g.equalF(g.gather(g.ints({rows}, h.keyU, p + "_key_u"), slot,
                                           TensorType::int32, shape, p + "_ku"),
                                  u, shape, p + "_u_matches", std::vector<int32_t>{1}),
                         g.equalF(g.gather(g.ints({rows}, h.keyV, p + "_key_v"), slot,
                                           TensorType::int32, shape, p + "_kv"),
                                  v, shape, p + "_v_matches"),
                         shape, p + "_hit_f");
    return std::pair{slot, g.cast(hit, TensorType::int32, shape, p + "_hit")};
  };
  auto [slot1, hit1] = probe(h.a1, h.b1, name + "_probe1");
  auto [slot2, hit2] = probe(h.a2, h.b2, name + "_probe2");
  // The second probe counts only when the first missed. Without that factor a pair whose two
  // probes lead to the same row, say 4, would come out as row 8.
  return g.add(g.mul(slot1, hit1, shape, name + "_row1"),
               g.mul(g.mul(slot2, hit2, shape, name + "_row2_"),
                     g.negate(hit1, shape, name + "_miss1"), shape, name + "_row2"),
               shape, name + "_row");
}

// The graphs index all four tables with the same ids, so a shorter table would be read past its
// end.
void checkFeatures(const IdFeatures& features) {
  const size_t v = features.wsEnd.size();
  if (v == 0 || features.alnumEnd.size() != v || features.alnumStart.size() != v ||
      features.notPadding.size() != v)
    throw std::invalid_argument("feature tables of different sizes");
}

// The last word of the input: the mask of its positions, whether it has
// corrections (k), and its ids echoed (each id, -1 elsewhere;
// nothing when k holds or when the word reaches the input's start and may
// have been cut).
struct LastWord {
  int32_t starts;  // word starts at every position
  int32_t last;    // the id before the end token
  // Also 0 when the word reaches position 0, whatever the callback answered.
  int32_t k;
  int32_t echo;
  int32_t mask;  // 1 at the last word's positions, the end token included
};

// `corrects` gives k from the mask of the last word's positions (the end
// token included), the last id and whether that id starts a word.
LastWord lastWord(
    Graph& g, const FeatureTensors& tables, int32_t x, int32_t n,
    const std::function<int32_t(int32_t mask, int32_t last, int32_t lastStarts)>& corrects) {
  // Word starts at every position; the id before position 0 is padding.
  int32_t previous = g.concat({g.scalar(0), g.slice(x, 0, n - 1, "ids_but_last")}, n, "previous");
  // The ids are shifted by one place with a 0 in front, so each position sees its predecessor.
  int32_t starts = wordStarts(g, tables, x, previous, n, "word_start");

  // In the last word: no word starts after the position, up to the last id
  // before the end token. relu(1 - sum of later starts) over a constant
  // triangle.
  std::vector<float> triangle(static_cast<size_t>(n) * n, 0.0f);
  // Row i holds -1 for the positions after i up to n - 2. With n = 6 and the last word starting at
  // 3, position 2 gets relu(1 - 1) = 0 while 3, 4 and 5 get 1. The end token at n - 1 is left out,
  // so a start flagged there cannot cut the word off.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i + 1; j <= n - 2; ++j) triangle[static_cast<size_t>(i) * n + j] = -1.0f;
  int32_t startsF = g.reshape(g.cast(starts, TensorType::float32, {n}, "word_start_f"),
                              TensorType::float32, {1, n}, "word_start_row");
  int32_t inWordF =
      g.fullyConnectedRelu(startsF, g.floats({n, n}, triangle, "later_starts"),
                           g.floats({n}, std::vector<float>(n, 1.0f), "one"), n, "in_last_word_f");
  // The values are whole numbers of at most 1 before the ReLU, so they are exactly 0 or 1 and the
  // cast loses nothing.
  int32_t inWord = g.reshape(g.cast(inWordF, TensorType::int32, {1, n}, "in_last_word_i"),
                             TensorType::int32, {n}, "in_last_word_row");
  int32_t notPad = g.gather(tables.notPadding, x, TensorType::int32, {n}, "is_text");
  // Without word starts the triangle marks the padding too; this factor removes it.
  int32_t mask = g.mul(inWord, notPad, {n}, "echo_mask");

  int32_t last = g.slice(x, n - 2, 1, "last_id");
  int32_t lastStarts = g.slice(starts, n - 2, 1, "last_id_starts_word");
  // A word reaching position 0 may have been cut: no echo then, and no
  // correction.
  int32_t whole = g.negate(g.slice(mask, 0, 1, "word_at_start"), {1}, "word_whole");
  // The callback runs here, once, while the graph is being built. contextCorrectionModel relies on
  // that to carry its row number out of the callback.
  int32_t k = g.mul(corrects(mask, last, lastStarts), whole, {1}, "corrects");
  int32_t echoOn = g.mul(g.negate(k, {1}, "not_corrects"), whole, {1}, "echo_on");
  // Ids are raised by one before masking and lowered after it, so a masked position becomes -1 and
  // not 0, which is an id. Id 7 gives 8 * 1 - 1 = 7 inside the word and 8 * 0 - 1 = -1 elsewhere.
  int32_t echo =
      g.add(g.mul(g.mul(g.add(x, g.scalar(1), {n}, "ids_plus_one"), mask, {n}, "echo_masked"),
                  echoOn, {n}, "echo_gated"),
            g.scalar(-1), {n}, "echo");
  return {starts, last, k, echo, mask};
}

// The three best candidates (indices into `wordTokens`, whose
// last row means "none") by `scores`: their token ids, -1 where a place
// holds no real candidate (a score below -5000), and their scores.
std::pair<int32_t, int32_t> bestThree(Graph& g, int32_t ids, int32_t scores, int32_t candidates,
                                      int32_t tokenLength, const std::vector<int32_t>& wordTokens) {
  // The operator needs at least three scores and returns the best in descending order. The places
  // it reports refer to the score list, so they are mapped through ids to get candidates.
  int32_t best = g.builder().addTensor(TensorType::float32, {3}, "best_scores");
  int32_t bestAt = g.builder().addTensor(TensorType::int32, {3}, "best_places");
  g.builder().addOperator(BuiltinOperator::TOPK_V2, {scores, g.scalar(3)}, {best, bestAt},
                          modelbuilder::options(schema::TopKV2OptionsT{}));
  int32_t bestIds = g.gather(ids, bestAt, TensorType::int32, {3}, "best_ids");
  // A score of -7.2 becomes 4992.8 and counts as real; one lowered by a penalty of 10000 becomes
  // about -5007 and does not. Changes to the penalties must keep dropped words on the far side of
  // this limit.
  int32_t valid =
      g.cast(g.stepF(g.addF(best, g.floatScalar(5000.0f, "real"), {3}, "real_"), {3}, "valid_f"),
             TensorType::int32, {3}, "valid");
  const int32_t m = tokenLength;
  int32_t tokens = g.gather(g.ints({candidates + 1, m}, wordTokens, "word_tokens"), bestIds,
                            TensorType::int32, {3, m}, "best_tokens");
  // The same shift by one turns the tokens of an invalid place into -1. The validity is a column
  // {3, 1}, so one flag covers all the tokens of its candidate.
  int32_t kept = g.add(
      g.mul(g.add(tokens, g.scalar(1), {3, m}, "tokens_plus_one"),
            g.reshape(valid, TensorType::int32, {3, 1}, "valid_column"), {3, m}, "tokens_kept"),
      g.scalar(-1), {3, m}, "tokens_or_none");
  // The scores go out as they are, so a place without a candidate shows -1 tokens together with
  // its very low score.
  return {g.reshape(kept, TensorType::int32, {3 * m}, "best_token_ids"), best};
}

}  // namespace

// splitmix64: the hash tables' random numbers, the same in every build.
uint64_t nextRandom(uint64_t& state) {
  // The state moves on by a fixed step with each call and wraps modulo 2^64, so one seed gives one
  // fixed sequence.
  uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Discards all placed pairs and draws new mixing tables, which makes a different seed a fresh
// attempt. All four tables come from one random sequence, so their order here is part of the
// result. The entries lie in [0, slots), which the single subtraction in pairRow depends on;
// slotCount must be positive.
void PairHash::reset(int32_t slotCount, int32_t us, int32_t vs, uint64_t seed) {
  slots = slotCount;
  uint64_t state = seed;
  for (auto* table : {&a1, &b1, &a2, &b2}) {
    table->clear();
    const int32_t size = table == &a1 || table == &a2 ? us : vs;
    for (int32_t i = 0; i < size; ++i)
      table->push_back(static_cast<int32_t>(nextRandom(state) % static_cast<uint64_t>(slots)));
  }
  // One row more than there are slots: row 0 keeps the key -1 and stands for a pair that was not
  // found.
  keyU.assign(static_cast<size_t>(slots) + 1, -1);
  keyV.assign(static_cast<size_t>(slots) + 1, -1);
}

// Stores the pair in the first free one of its two slots and returns the row, from 1 to slots. A
// result of 0 means both were taken and the table is unchanged, as nothing is moved to make room.
// It does not look for the pair first, so placing one twice can use up both slots. Indices outside
// the mixing tables throw.
int32_t PairHash::place(int32_t u, int32_t v) {
  for (int probe = 0; probe < 2; ++probe) {
    const auto& a = probe == 0 ? a1 : a2;
    const auto& b = probe == 0 ? b1 : b2;
    const int32_t slot = (a.at(static_cast<size_t>(u)) + b.at(static_cast<size_t>(v))) % slots + 1;
    if (keyU[static_cast<size_t>(slot)] < 0) {
      keyU[static_cast<size_t>(slot)] = u;
      keyV[static_cast<size_t>(slot)] = v;
      return slot;
    }
  }
  return 0;
}

// Looks up the corrections of a last word that is a single id, without regard to the words before
// it. The vocabulary id itself is the row number, so the table needs a row for each id marked as
// known.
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
  [[maybe_unused]] auto [starts, last, k, echo, mask] =
      lastWord(g, tables, x, n, [&](int32_t, int32_t last, int32_t lastStarts) {
        // A known id that only continues a word is not the whole word, so it must start one as
        // well.
        return g.mul(g.gather(knownT, last, TensorType::int32, {1}, "last_known"), lastStarts, {1},
                     "known_word");
      });
  // Without a correction the product is 0, so row 0 supplies both the candidates and the scores
  // and has to be the row that offers nothing.
  int32_t row = g.mul(last, k, {1}, "row");
  int32_t rowsT = g.ints({rows, table.rowLength}, table.rows, "candidate_rows");
  int32_t scoresT = g.floats({rows, table.scoreCount}, table.scores, "candidate_scores");
  int32_t candidates =
      g.reshape(g.gather(rowsT, row, TensorType::int32, {1, table.rowLength}, "row_ids_2d"),
                TensorType::int32, {table.rowLength}, "row_ids");
  // The first n places echo the word and the candidates follow; a reader of the output must split
  // it at n.
  int32_t out0 = g.concat({echo, candidates}, n + table.rowLength, "token_ids");
  int32_t out1 =
      g.reshape(g.gather(scoresT, row, TensorType::float32, {1, table.scoreCount}, "scores_2d"),
                TensorType::float32, {table.scoreCount}, "scores");
  g.builder().setInputs({x});
  g.builder().setOutputs({out0, out1});
  g.builder().setDescription(description);
  return g.builder().build();
}

// Chooses one row from a table in two halves. Rows below rowsPerHalf complete the word being typed
// and are indexed by its id; the rows from there on predict the next word and are indexed by the
// id of the word before the space.
std::vector<uint8_t> predictionModel(int32_t n, const IdFeatures& features,
                                     const std::vector<int32_t>& spaceEnd,
                                     const std::vector<int32_t>& isRow, int32_t rowsPerHalf,
                                     const CandidateTable& table, const std::string& description) {
  checkFeatures(features);
  // The earliest id read is at n - 4; it serves to tell whether the id after it starts a word.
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
  // The two slices overlap by one id, so t3 is judged against t4 and t2 against t3.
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
  // Only one of the two terms can be nonzero, since completeRow is 0 after a space and the other
  // is 0 without one. With rowsPerHalf = 1000, typing id 42 reads row 42, a space after it reads
  // row 1042, and a space after a word without a row reads 1000.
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

// Collects candidates from the two words before, from the one word before and from the typed
// prefix, then ranks them in one list. Each source is a table row of fixed length, so the graph
// has a fixed shape; filtering happens by lowering scores, not by removing entries.
std::vector<uint8_t> trigramPredictionModel(int32_t n, const IdFeatures& features,
                                            const TrigramTables& t,
                                            const std::string& description) {
  checkFeatures(features);
  // Whether the word at n - 4 starts there depends on the id at n - 5.
  if (n < 5) throw std::invalid_argument("the prediction model reads five ids");
  const int32_t v = vocabularySize(features);
  const int32_t words = static_cast<int32_t>(t.bigramBackoff.size());
  const auto rows = static_cast<int32_t>(t.trigramBackoff.size());
  const int32_t c = t.candidates;
  const int32_t k1 = t.prefixLength, k2 = t.bigramLength, k3 = t.trigramLength;
  const int32_t all = k1 + k2 + k3;
  // pairRow yields rows from 0 to slots, so the tables for pairs need slots + 1 rows. The rank
  // table has one entry more than there are candidates, for the one that means none.
  if (t.wordOf.size() != static_cast<size_t>(v) || t.rank.size() != static_cast<size_t>(c) + 1 ||
      t.pairs.keyU.size() != static_cast<size_t>(rows) || rows != t.pairs.slots + 1)
    throw std::invalid_argument("trigram tables of different sizes");
  Graph g;
  int32_t x = g.input(n);
  const FeatureTensors tables = featureTensors(g, features);

  // The three ids before the end token: u (two words back), w (the last
  // word), p (the typed prefix or the white space after the last word).
  int32_t here = g.slice(x, n - 4, 3, "u_w_p");
  int32_t before = g.slice(x, n - 5, 3, "before_u_w_p");
  int32_t starts = wordStarts(g, tables, here, before, 3, "word_start");
  int32_t wordIds =
      g.gather(g.ints({v}, t.wordOf, "word_of"), here, TensorType::int32, {3}, "word_ids");
  // A piece that does not start a word is no whole word: unknown.
  int32_t known = g.add(
      g.mul(g.add(wordIds, g.scalar(-t.unknown), {3}, "word_minus_unknown"), starts, {3}, "kept"),
      g.scalar(t.unknown), {3}, "context_words");
  // These two are word indices, while p below stays a vocabulary id because the prefix tables are
  // indexed by id.
  int32_t u = g.slice(known, 0, 1, "u");
  int32_t w = g.slice(known, 1, 1, "w");
  int32_t p = g.slice(here, 2, 1, "p");

  // A pair the hash table lacks gives row 0, so the scores and the back-off stored there apply to
  // it.
  const int32_t row = pairRow(g, u, w, {1}, t.pairs, "pair");
  const auto gatherRow = [&](int32_t table, int32_t index, TensorType type, int32_t length,
                             const std::string& name) {
    return g.reshape(g.gather(table, index, type, {1, length}, name + "_2d"), type, {length}, name);
  };
  int32_t triIds = gatherRow(g.ints({rows, k3}, t.trigramRows, "trigram_rows"), row,
                             TensorType::int32, k3, "trigram_ids");
  int32_t triScores = gatherRow(g.floats({rows, k3}, t.trigramScores, "trigram_scores"), row,
                                TensorType::float32, k3, "trigram_row_scores");
  int32_t triBackoff = g.gather(g.floats({rows}, t.trigramBackoff, "trigram_backoff"), row,
                                TensorType::float32, {1}, "pair_backoff");
  int32_t biIds = gatherRow(g.ints({words, k2}, t.bigramRows, "bigram_rows"), w, TensorType::int32,
                            k2, "bigram_ids");
  // Back-off is added to the scores, which for logarithms means multiplying the probabilities. The
  // pair's back-off applies to the candidates of the single word.
  int32_t biScores = g.addF(gatherRow(g.floats({words, k2}, t.bigramScores, "bigram_scores"), w,
                                      TensorType::float32, k2, "bigram_row_scores"),
                            triBackoff, {k2}, "bigram_backed_off");
  // Prefix candidates ignore both context words, so they pay both back-offs.
  int32_t bothBackoff = g.addF(g.gather(g.floats({words}, t.bigramBackoff, "bigram_backoff"), w,
                                        TensorType::float32, {1}, "word_backoff"),
                               triBackoff, {1}, "both_backoff");
  int32_t preIds = gatherRow(g.ints({v, k1}, t.prefixRows, "prefix_rows"), p, TensorType::int32, k1,
                             "prefix_ids");
  int32_t preScores = g.addF(gatherRow(g.floats({v, k1}, t.prefixScores, "prefix_scores"), p,
                                       TensorType::float32, k1, "prefix_row_scores"),
                             bothBackoff, {k1}, "prefix_backed_off");

  // The order matters: a word found in several sources is kept at its first place, so the score
  // from the longest context wins.
  int32_t ids = g.concat({triIds, biIds, preIds}, all, "candidate_ids");
  int32_t scores = g.builder().addTensor(TensorType::float32, {all}, "candidate_scores");
  {
    schema::ConcatenationOptionsT o;
    o.axis = 0;
    g.builder().addOperator(BuiltinOperator::CONCATENATION, {triScores, biScores, preScores},
                            {scores}, modelbuilder::options(o));
  }

  // The typed prefix: after white space every rank, inside a word that
  // starts here the prefix's range, otherwise none.
  int32_t startsP = g.slice(starts, 2, 1, "p_starts_word");
  int32_t space =
      g.gather(g.ints({v}, t.spaceEnd, "space_end"), p, TensorType::int32, {1}, "after_space");
  // A logical or of two 0/1 flags: a + b - a * b stays 1 when both are set.
  int32_t open = g.add(g.add(startsP, space, {1}, "open_"),
                       g.mul(g.mul(startsP, space, {1}, "open_both"), g.scalar(-1), {1}, "open__"),
                       {1}, "open");
  // When no prefix is open, low and high both become 0. That is an empty range, so no candidate
  // matches.
  int32_t low =
      g.mul(g.gather(g.ints({v}, t.prefixLow, "prefix_low"), p, TensorType::int32, {1}, "low_"),
            open, {1}, "low");
  int32_t high =
      g.mul(g.gather(g.ints({v}, t.prefixHigh, "prefix_high"), p, TensorType::int32, {1}, "high_"),
            open, {1}, "high");
  int32_t rank = g.gather(g.ints({c + 1}, t.rank, "rank"), ids, TensorType::int32, {all}, "ranks");
  // The range includes low and excludes high. With low = 10 and high = 13 the ranks 10, 11 and 12
  // pass both steps, while 13 gives 13 - 1 - 13 = -1 and fails the second.
  int32_t fromLow =
      g.stepF(g.cast(g.add(rank, g.mul(low, g.scalar(-1), {1}, "low_neg"), {all}, "above_low_"),
                     TensorType::float32, {all}, "above_low_f"),
              {all}, "above_low");
  int32_t belowHigh =
      g.stepF(g.cast(g.add(g.add(high, g.scalar(-1), {1}, "high_last"),
                           g.mul(rank, g.scalar(-1), {all}, "rank_neg"), {all}, "below_high_"),
                     TensorType::float32, {all}, "below_high_f"),
              {all}, "below_high");
  int32_t matches = g.mulF(fromLow, belowHigh, {all}, "matches");

  // A word an earlier place holds: the sum over earlier places of equality.
  int32_t pairs = g.equalF(g.reshape(ids, TensorType::int32, {all, 1}, "ids_column"),
                           g.reshape(ids, TensorType::int32, {1, all}, "ids_row"), {all, all},
                           "same_word", std::vector<int32_t>{1, all});
  // The strict lower triangle keeps only matches with earlier places, so a word does not count as
  // a repeat of itself.
  std::vector<float> earlier(static_cast<size_t>(all) * all, 0.0f);
  for (int32_t i = 0; i < all; ++i)
    for (int32_t j = 0; j < i; ++j) earlier[static_cast<size_t>(i) * all + j] = 1.0f;
  int32_t repeats =
      g.mulF(pairs, g.floats({all, all}, earlier, "earlier"), {all, all}, "same_word_before");
  int32_t repeated = g.builder().addTensor(TensorType::float32, {all, 1}, "repeated_2d");
  {
    schema::FullyConnectedOptionsT o;
    // Weights of one sum each row, which gives the number of earlier copies: ids 7, 9, 7 give 0,
    // 0, 1. The -1 in the inputs marks the optional bias as absent.
    g.builder().addOperator(
        BuiltinOperator::FULLY_CONNECTED,
        {repeats, g.floats({1, all}, std::vector<float>(all, 1.0f), "ones"), -1}, {repeated},
        modelbuilder::options(o));
  }
  // Dropped words sink far below any probability.
  int32_t penalty =
      g.addF(g.mulF(g.reshape(repeated, TensorType::float32, {all}, "repeated"),
                    g.floatScalar(-1.0e4f, "repeat_penalty"), {all}, "repeat_cost"),
             g.mulF(g.addF(matches, g.floatScalar(-1.0f, "minus_one"), {all}, "mismatch_neg"),
                    g.floatScalar(1.0e4f, "mismatch_penalty"), {all}, "mismatch_cost"),
             {all}, "penalty");
  int32_t ranked = g.addF(scores, penalty, {all}, "ranked_scores");

  auto [out0, best] = bestThree(g, ids, ranked, c, t.tokenLength, t.wordTokens);
  g.builder().setInputs({x});
  g.builder().setOutputs({out0, best});
  g.builder().setDescription(description);
  return g.builder().build();
}

}  // namespace tools::models

namespace tools::models {

// Recognises the last word as a known slip by hashing its ids, so a word of several pieces works
// too. It then weighs each intended word by the slip's score and by how well it follows the
// previous word, against the option to keep the text as typed.
std::vector<uint8_t> contextCorrectionModel(int32_t n, const IdFeatures& features,
                                            const CorrectionTables& t,
                                            const std::string& description) {
  checkFeatures(features);
  if (n < 4) throw std::invalid_argument("the correction model reads four ids");
  const int32_t v = vocabularySize(features);
  const int32_t k = t.meantLength;
  const int32_t c = t.candidates;
  // The maximum avoids a division by zero before the check below gets to reject k < 1.
  const auto rows = static_cast<int32_t>(t.meantRows.size()) / std::max(1, k);
  const auto words = static_cast<int32_t>(t.backoff.size());
  const auto slots = static_cast<int32_t>(t.pairScores.size());
  // Apart from equal sizes this demands a power of two for the slots, since the modulo below is
  // computed with a float inverse.
  if (t.hash1.size() != static_cast<size_t>(v) || t.hash2.size() != static_cast<size_t>(v) ||
      t.place1.size() != static_cast<size_t>(n) || t.place2.size() != static_cast<size_t>(n) ||
      t.slotRow.size() != static_cast<size_t>(t.slots) || (t.slots & (t.slots - 1)) != 0 ||
      t.key1.size() != static_cast<size_t>(rows) || t.key2.size() != static_cast<size_t>(rows) ||
      t.wordOf.size() != static_cast<size_t>(v) || t.meantScores.size() != t.meantRows.size() ||
      t.candidateWord.size() != static_cast<size_t>(c) + 1 ||
      t.candidateWordAtStart.size() != static_cast<size_t>(c) + 1 ||
      t.candidateUnigram.size() != static_cast<size_t>(c) + 1 ||
      t.candidateUnigramAtStart.size() != static_cast<size_t>(c) + 1 ||
      t.wordTokens.size() != static_cast<size_t>(c + 1) * static_cast<size_t>(t.tokenLength) ||
      slots != t.pairs.slots + 1 || k < 1)
    throw std::invalid_argument("correction tables of different sizes");
  Graph g;
  int32_t x = g.input(n);
  const FeatureTensors tables = featureTensors(g, features);
  // The last word's ids hashed twice; each hash probes one slot, whose row
  // holds when both hashes match its keys.
  int32_t row = -1;
  // Here known means that the slip table holds the word and the word was not cut, not that the
  // word is spelled correctly.
  auto [starts, last, known, echo,
        lastMask] = lastWord(g, tables, x, n, [&](int32_t mask, int32_t, int32_t) {
    const auto hash = [&](const std::vector<int32_t>& mix, const std::vector<float>& place,
                          const std::string& name) {
      // Ids outside the last word are zeroed, so the text before it does not change the hash. The
      // place weights belong to input positions; as the word ends at the same position each time,
      // the same ids meet the same weights.
      int32_t mixed =
          g.mul(g.gather(g.ints({v}, mix, name + "_mix"), x, TensorType::int32, {n}, name + "_ids"),
                mask, {n}, name + "_masked");
      // The sum is computed in 32-bit floats, which hold whole numbers exactly up to 2^24; beyond
      // that the key comparison could fail. The ReLU with a zero bias leaves non-negative sums as
      // they are.
      int32_t sum =
          g.fullyConnectedRelu(g.reshape(g.cast(mixed, TensorType::float32, {n}, name + "_f"),
                                         TensorType::float32, {1, n}, name + "_row"),
                               g.floats({1, n}, place, name + "_place"),
                               g.floats({1}, {0.0f}, name + "_bias"), 1, name + "_sum");
      return g.reshape(sum, TensorType::float32, {1}, name);
    };
    const int32_t h1 = hash(t.hash1, t.place1, "hash1");
    const int32_t h2 = hash(t.hash2, t.place2, "hash2");
    const int32_t h1i = g.cast(h1, TensorType::int32, {1}, "hash1_i");
    const int32_t h2i = g.cast(h2, TensorType::int32, {1}, "hash2_i");
    const auto slotRows = g.ints({t.slots}, t.slotRow, "slot_rows");
    const auto keys1 = g.ints({rows}, t.key1, "keys1");
    const auto keys2 = g.ints({rows}, t.key2, "keys2");
    const auto probe = [&](int32_t h, int32_t hi, const std::string& name) {
      // h mod slots, exact in floats for a power of two.
      int32_t quotient =
          g.cast(g.mulF(h, g.floatScalar(1.0f / static_cast<float>(t.slots), name + "_inverse"),
                        {1}, name + "_quotient_f"),
                 TensorType::int32, {1}, name + "_quotient");
      int32_t slot =
          g.add(hi, g.mul(quotient, g.scalar(-t.slots), {1}, name + "_wraps"), {1}, name + "_slot");
      // A slot stores a row number, not the keys themselves. Even an unused slot is followed to a
      // row, so its entry must be a valid row number.
      int32_t at = g.gather(slotRows, slot, TensorType::int32, {1}, name + "_row");
      // Different words can share a slot, so both full hashes must match the keys of the row.
      int32_t hit =
          g.cast(g.mulF(g.equalF(g.gather(keys1, at, TensorType::int32, {1}, name + "_key1"), h1i,
                                 {1}, name + "_match1"),
                        g.equalF(g.gather(keys2, at, TensorType::int32, {1}, name + "_key2"), h2i,
                                 {1}, name + "_match2"),
                        {1}, name + "_hit_f"),
                 TensorType::int32, {1}, name + "_hit");
      return std::pair{at, hit};
    };
    auto [row1, hit1] = probe(h1, h1i, "probe1");
    auto [row2, hit2] = probe(h2, h2i, "probe2");
    // Counts the second probe only after a miss of the first; otherwise two hits would add their
    // row numbers together.
    int32_t second = g.mul(hit2, g.negate(hit1, {1}, "miss1"), {1}, "second_hit");
    row = g.add(g.mul(row1, hit1, {1}, "first_row"), g.mul(row2, second, {1}, "second_row"), {1},
                "typo_row");
    return g.add(hit1, second, {1}, "is_typo");
  });
  // A word that may have been cut has no row either.
  row = g.mul(row, known, {1}, "row");

  // The word before the last one, when it is one whole id; the padding is
  // the sentence start.
  // The last word spans several ids: the one before it is where the mask
  // begins.
  int32_t before =
      g.mul(g.concat(std::vector<int32_t>{g.slice(lastMask, 1, n - 1, "mask_next_"), g.scalar(0)},
                     n, "mask_next"),
            g.negate(lastMask, {n}, "outside_word"), {n}, "before_word");
  // Reads the value at the marked position: the others are multiplied by 0, and the weights of one
  // sum what remains. With no marked position the result is 0.
  const auto pick = [&](int32_t values, const std::string& name) {
    int32_t picked = g.builder().addTensor(TensorType::float32, {1, 1}, name + "_f");
    schema::FullyConnectedOptionsT o;
    g.builder().addOperator(
        BuiltinOperator::FULLY_CONNECTED,
        {g.reshape(g.cast(g.mul(values, before, {n}, name + "_masked"), TensorType::float32, {n},
                          name + "_masked_f"),
                   TensorType::float32, {1, n}, name + "_row"),
         g.floats({1, n}, std::vector<float>(static_cast<size_t>(n), 1.0f), name + "_ones"), -1},
        {picked}, modelbuilder::options(o));
    return g.reshape(g.cast(picked, TensorType::int32, {1, 1}, name + "_i"), TensorType::int32, {1},
                     name);
  };
  int32_t previousId = pick(x, "previous_id");
  int32_t previousStarts = pick(starts, "previous_starts_word");
  // Subtracting the unknown index, masking and adding it back makes a piece that does not start a
  // word count as unknown, while a whole word keeps its own index.
  int32_t previousWord = g.add(g.mul(g.add(g.gather(g.ints({v}, t.wordOf, "word_of"), previousId,
                                                    TensorType::int32, {1}, "previous_word_"),
                                           g.scalar(-t.unknown), {1}, "previous_minus_unknown"),
                                     previousStarts, {1}, "previous_kept"),
                               g.scalar(t.unknown), {1}, "previous_word");

  const auto gatherRow = [&](int32_t table, int32_t index, TensorType type, int32_t length,
                             const std::string& name) {
    return g.reshape(g.gather(table, index, type, {1, length}, name + "_2d"), type, {length}, name);
  };
  // Row 0 is read when the word is no known slip; the outputs are gated by known further down.
  int32_t meant =
      gatherRow(g.ints({rows, k}, t.meantRows, "meant_rows"), row, TensorType::int32, k, "meant");
  int32_t slip = gatherRow(g.floats({rows, k}, t.meantScores, "meant_scores"), row,
                           TensorType::float32, k, "slip_scores");
  // At a sentence start the words of the start stand in.
  int32_t atStart = g.equalF(previousWord, g.scalar(t.sentenceStart), {1}, "at_start_f");
  int32_t atStartI = g.cast(atStart, TensorType::int32, {1}, "at_start");
  int32_t midWord = g.gather(g.ints({c + 1}, t.candidateWord, "candidate_word"), meant,
                             TensorType::int32, {k}, "meant_words_mid");
  int32_t startWord = g.gather(g.ints({c + 1}, t.candidateWordAtStart, "candidate_word_start"),
                               meant, TensorType::int32, {k}, "meant_words_start");
  // Selects without a branch: with 40 in mid-sentence and 90 at the start, 40 + (90 - 40) * flag
  // gives 90 for flag 1 and 40 for flag 0.
  int32_t meantWord =
      g.add(midWord,
            g.mul(g.add(startWord, g.mul(midWord, g.scalar(-1), {k}, "mid_neg"), {k}, "start_diff"),
                  atStartI, {k}, "start_shift"),
            {k}, "meant_words");
  int32_t midUnigram = g.gather(g.floats({c + 1}, t.candidateUnigram, "candidate_unigram"), meant,
                                TensorType::float32, {k}, "meant_unigram_mid");
  int32_t startUnigram =
      g.gather(g.floats({c + 1}, t.candidateUnigramAtStart, "candidate_unigram_start"), meant,
               TensorType::float32, {k}, "meant_unigram_start");
  // The same selection for the single-word scores, so the word and its score switch together.
  int32_t unigram =
      g.addF(midUnigram,
             g.mulF(g.addF(startUnigram,
                           g.mulF(midUnigram, g.floatScalar(-1.0f, "minus_mid"), {k}, "u_neg"), {k},
                           "unigram_diff"),
                    atStart, {k}, "unigram_shift"),
             {k}, "meant_unigram");
  // One previous word is looked up against all k intended words at once, giving one row per
  // candidate.
  int32_t slot = pairRow(g, previousWord, meantWord, {k}, t.pairs, "pair");
  int32_t pairScore = g.gather(g.floats({slots}, t.pairScores, "pair_scores"), slot,
                               TensorType::float32, {k}, "pair_score");
  // A slot of 0 is a pair the table lacks: back off.
  int32_t missed = g.addF(g.mulF(g.stepF(g.cast(g.add(slot, g.scalar(-1), {k}, "slot_minus_one"),
                                                TensorType::float32, {k}, "slot_minus_one_f"),
                                         {k}, "found"),
                                 g.floatScalar(-1.0f, "minus"), {k}, "not_found_"),
                          g.floatScalar(1.0f, "plus"), {k}, "not_found");
  int32_t backoff = g.gather(g.floats({words}, t.backoff, "backoff"), previousWord,
                             TensorType::float32, {1}, "previous_backoff");
  // The pair score is added even for a missed pair, so entry 0 of pairScores has to be 0 for the
  // backed-off score to stand alone.
  int32_t context = g.addF(
      pairScore, g.mulF(missed, g.addF(unigram, backoff, {k}, "backed_off"), {k}, "backed_off_if"),
      {k}, "context_scores");
  int32_t joint = g.addF(slip, context, {k}, "joint_scores");
  // The option to leave the word alone competes as an extra last entry with the fixed score
  // t.keep.
  int32_t withKeep = g.builder().addTensor(TensorType::float32, {k + 1}, "with_keep");
  {
    schema::ConcatenationOptionsT o;
    o.axis = 0;
    g.builder().addOperator(BuiltinOperator::CONCATENATION, {joint, g.floatScalar(t.keep, "keep")},
                            {withKeep}, modelbuilder::options(o));
  }
  int32_t posterior = g.builder().addTensor(TensorType::float32, {1, k + 1}, "posterior_2d");
  // Turns the scores into log probabilities over all the options, including keeping the word. With
  // scores of -2 and -4 and a keep score of -3, the first correction gets a probability of about
  // 0.67.
  g.builder().addOperator(BuiltinOperator::LOG_SOFTMAX,
                          {g.reshape(withKeep, TensorType::float32, {1, k + 1}, "with_keep_2d")},
                          {posterior}, modelbuilder::options(schema::LogSoftmaxOptionsT{}));
  // The keep entry is cut off only after the normalisation: its weight lowers the probabilities of
  // the corrections, but it cannot be chosen as one.
  int32_t meantPosterior = g.slice(g.reshape(posterior, TensorType::float32, {k + 1}, "posterior"),
                                   0, k, "meant_post", TensorType::float32);
  auto [best, bestScores] = bestThree(g, meant, meantPosterior, c, t.tokenLength, t.wordTokens);
  // The echo fills the first n places, followed by three corrections of tokenLength ids each.
  int32_t out0 = g.concat({echo, best}, n + 3 * t.tokenLength, "token_ids");
  // The echo's score is log 1, alone; corrections bring their own.
  int32_t knownF = g.cast(known, TensorType::float32, {1}, "known_f");
  // With known = 0 the factor is -1 and the row becomes 0, -1e9, -1e9; with known = 1 it is all
  // zeros and leaves the corrections' scores as they are.
  int32_t echoScores =
      g.mulF(g.addF(knownF, g.floatScalar(-1.0f, "minus_one"), {1}, "echo_on_"),
             g.floats({3}, {0.0f, 1.0e9f, 1.0e9f}, "echo_scores"), {3}, "echo_row");
  // Multiplying by known clears the correction scores when there is no slip, so the two terms do
  // not mix.
  int32_t out1 =
      g.addF(g.mulF(bestScores, knownF, {3}, "corrections_if"), echoScores, {3}, "scores");
  g.builder().setInputs({x});
  g.builder().setOutputs({out0, out1});
  g.builder().setDescription(description);
  return g.builder().build();
}

}  // namespace tools::models
