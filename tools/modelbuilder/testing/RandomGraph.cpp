/*
 * Grows a random operator graph from a seed, writing it twice in step: as a model through
 * ModelBuilder and as JSON text. A pool of tensors with known shapes drives the growth: it starts
 * with two graph inputs, each operator takes its operands from it, and the outputs that later
 * operators may use go back into it. Tensor numbers from the builder are also positions in the
 * JSON tensor list, so every tensor has to be added to both in the same order. The model, the JSON
 * and the input values are put together once enough operators have been made.
 */
#include "tools/modelbuilder/testing/RandomGraph.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>

namespace tools::modelbuilder::testing {

namespace {

using B = schema::BuiltinOperator;
using A = schema::ActivationFunctionType;
using Shape = std::vector<int32_t>;

// One tensor the generator may feed to a later operator.
struct Slot {
  // The number the builder gave the tensor, which is also its position in tensorJson_.
  int32_t tensor = 0;
  TensorType type = TensorType::float32;
  Shape shape;
  // Float values that both sides compute exactly (sums and products of
  // small multiples of 1/8), so integer casts of them cannot disagree.
  bool exact = true;
  // For INT32: every value lies in [0, bound); -1 when unknown.
  int64_t bound = -1;
};

// An empty shape is a scalar and counts as 1, and a dimension of 0 gives 0. A single -1 makes the
// result negative, which reshape() relies on: {2, -1} gives -2.
int64_t count(const Shape& shape) {
  int64_t n = 1;
  for (int32_t d : shape) n *= d;
  return n;
}

std::string jsonNumber(double v) {
  char text[32];
  // Nine significant digits are enough to bring any float back unchanged, and 32 characters hold
  // the longest text this format gives.
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

std::string jsonInts(const std::vector<int32_t>& values) {
  std::string s = "[";
  for (size_t i = 0; i < values.size(); ++i) s += (i ? "," : "") + std::to_string(values[i]);
  return s + "]";
}

std::string jsonDoubles(const std::vector<double>& values) {
  std::string s = "[";
  for (size_t i = 0; i < values.size(); ++i) s += (i ? "," : "") + jsonNumber(values[i]);
  return s + "]";
}

const char* activationName(A a) { return schema::EnumNameActivationFunctionType(a); }

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  // Makes operators until operatorCount have succeeded. The first one is retried until it works,
  // so `first` comes first in the graph whenever there is an operator at all.
  RandomGraph run(B first, int operatorCount) {
    RandomGraph graph;
    // Graph inputs: a float matrix and a vector of ids usable as indices.
    const Shape xShape{uniform(1, 3), uniform(1, 6)};
    Slot x = addInput(TensorType::float32, xShape, graph);
    x.exact = true;
    pool_.push_back(x);
    Slot ids = addInput(TensorType::int32, {uniform(1, 5)}, graph);
    // Has to match the range addInput() draws ids from, 0 to 15. gather() sizes its tables by this
    // bound, so a smaller one would let an id point past the table.
    ids.bound = 16;
    pool_.push_back(ids);

    int made = 0;
    // An attempt fails when no pooled tensor suits the operator. The limit of 200 ends the loop
    // even if that keeps happening, so the graph can hold fewer operators than asked for.
    for (int attempt = 0; made < operatorCount && attempt < 200; ++attempt) {
      const B op = made == 0 ? first : pick(randomGraphOperators());
      if (emit(op)) ++made;
    }
    builder_.setInputs(inputs_);
    builder_.setOutputs(outputs_);
    graph.model = builder_.build();

    graph.json = "{\"tensors\":[";
    for (size_t i = 0; i < tensorJson_.size(); ++i) graph.json += (i ? "," : "") + tensorJson_[i];
    graph.json +=
        "],\"inputs\":" + jsonInts(inputs_) + ",\"outputs\":" + jsonInts(outputs_) + ",\"ops\":[";
    for (size_t i = 0; i < opJson_.size(); ++i) graph.json += (i ? "," : "") + opJson_[i];
    graph.json += "],\"feeds\":[";
    for (size_t i = 0; i < graph.feeds.size(); ++i)
      graph.json += (i ? "," : "") + jsonDoubles(graph.feeds[i].values);
    graph.json += "]}";
    return graph;
  }

 private:
  int32_t uniform(int32_t low, int32_t high) {
    // Both ends are included, and low must not exceed high. The standard leaves this
    // distribution's algorithm open, so a seed gives the same graph only with the same standard
    // library.
    return std::uniform_int_distribution<int32_t>(low, high)(rng_);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    // The list must not be empty. The result refers into it, so callers that pass a temporary list
    // copy the item within the same expression.
    return items[static_cast<size_t>(uniform(0, static_cast<int32_t>(items.size()) - 1))];
  }
  double gridValue(double range) {
    // Draws a whole number of eighths: a range of 4 gives -32 to 32, divided by 8, so -4 to 4 in
    // steps of 0.125. Float and double both hold these values exactly.
    return uniform(static_cast<int32_t>(-range * 8), static_cast<int32_t>(range * 8)) / 8.0;
  }

  int32_t addTensorJson(TensorType type, const Shape& shape, const std::string& data) {
    // Goes with exactly one tensor added to the builder. A missing or extra entry would shift all
    // later positions away from the builder's numbers. Inputs and computed tensors pass "null" as
    // data; constants pass their values.
    tensorJson_.push_back(std::string("{\"type\":\"") +
                          (type == TensorType::float32 ? "float32" : "int32") +
                          "\",\"shape\":" + jsonInts(shape) + ",\"data\":" + data + "}");
    return static_cast<int32_t>(tensorJson_.size() - 1);
  }

  Slot addInput(TensorType type, const Shape& shape, RandomGraph& graph) {
    const int32_t t = builder_.addTensor(type, shape, "input" + std::to_string(inputs_.size()));
    addTensorJson(type, shape, "null");
    inputs_.push_back(t);
    Feed feed{type, {}};
    for (int64_t i = 0; i < count(shape); ++i)
      feed.values.push_back(type == TensorType::float32 ? gridValue(4) : uniform(0, 15));
    graph.feeds.push_back(std::move(feed));
    return Slot{t, type, shape, true, -1};
  }

  Slot output(TensorType type, const Shape& shape) {
    // The size of tensorJson_ before the new entry is the number this tensor is about to get, so
    // the name of tensor 7 is "t7".
    const int32_t t = builder_.addTensor(type, shape, "t" + std::to_string(tensorJson_.size()));
    addTensorJson(type, shape, "null");
    // Every computed tensor becomes a graph output at once, so intermediate results can be
    // compared too and not just the last one.
    outputs_.push_back(t);
    return Slot{t, type, shape, true, -1};
  }

  int32_t floatConstant(const Shape& shape, double range, std::vector<double>* values = nullptr) {
    std::vector<float> data;
    std::vector<double> asDouble;
    for (int64_t i = 0; i < count(shape); ++i) {
      // The model gets the value as a float and the JSON gets it as a double. They are the same
      // number because grid values survive the conversion.
      asDouble.push_back(gridValue(range));
      data.push_back(static_cast<float>(asDouble.back()));
    }
    const int32_t t = builder_.addConstant(shape, data, "c" + std::to_string(tensorJson_.size()));
    addTensorJson(TensorType::float32, shape, jsonDoubles(asDouble));
    if (values) *values = asDouble;
    return t;
  }

  int32_t intConstant(const Shape& shape, const std::vector<int32_t>& values) {
    const int32_t t = builder_.addConstant(shape, values, "c" + std::to_string(tensorJson_.size()));
    addTensorJson(TensorType::int32, shape, jsonInts(values));
    return t;
  }

  void record(const std::string& name, const std::vector<int32_t>& in,
              const std::vector<int32_t>& out, const std::string& optionsJson) {
    // `optionsJson` is the inside of the options object without its braces, and may be empty. An
    // input number of -1 stands for an optional input that is left out.
    opJson_.push_back("{\"op\":\"" + name + "\",\"inputs\":" + jsonInts(in) +
                      ",\"outputs\":" + jsonInts(out) + ",\"options\":{" + optionsJson + "}}");
  }

  // A slot of the given type (any when nullopt) with between 1 and 256
  // elements and rank within [minRank, 4].
  std::optional<Slot> choose(std::optional<TensorType> type, size_t minRank,
                             const std::function<bool(const Slot&)>& extra = nullptr) {
    // Copies the matching slots, so the result stays valid when remember() later makes the pool
    // grow. Empty tensors, such as topK() makes for k = 0, and the rank 5 results gather() can
    // make are never chosen, though they remain graph outputs.
    std::vector<Slot> fits;
    for (const Slot& s : pool_)
      if ((!type || s.type == *type) && s.shape.size() >= minRank && s.shape.size() <= 4 &&
          count(s.shape) >= 1 && count(s.shape) <= 256 && (!extra || extra(s)))
        fits.push_back(s);
    if (fits.empty()) return std::nullopt;
    return pick(fits);
  }

  A floatActivation() {
    return pick(std::vector<A>{A::NONE, A::RELU, A::RELU6, A::RELU_N1_TO_1, A::TANH});
  }

  // Returns false if nothing was added. Each of the methods called here looks for its operands
  // before it creates a constant or an output, because neither the builder's tensors nor the JSON
  // entries are taken back after a failed attempt.
  bool emit(B op) {
    switch (op) {
      case B::ADD:
      case B::MUL:
        return binary(op);
      case B::TANH:
      case B::LOGISTIC:
      case B::SOFTMAX:
      case B::LOG_SOFTMAX:
        return unaryFloat(op);
      case B::CAST:
        return cast();
      case B::FULLY_CONNECTED:
        return fullyConnected();
      case B::GATHER:
        return gather();
      case B::RESHAPE:
        return reshape();
      case B::CONCATENATION:
        return concatenation();
      case B::SLICE:
        return slice();
      case B::STRIDED_SLICE:
        return stridedSlice();
      case B::ARG_MAX:
        return argMax();
      case B::TOPK_V2:
        return topK();
      default:
        return false;
    }
  }

  bool binary(B op) {
    auto a = choose(std::nullopt, 0);
    if (!a) return false;
    // The other operand: the same tensor, or a constant of a shape that
    // broadcasts against it (a suffix of its shape with some dimensions 1).
    int32_t other = a->tensor;
    // Without the constant below, the operator takes the same tensor twice, such as x + x or x *
    // x.
    bool otherExact = a->exact;
    if (chance(0.8)) {
      // For {2, 3} the suffix is {2, 3}, {3} or the scalar {}, depending on the start drawn.
      // Setting some dimensions to 1 then gives shapes such as {2, 1}, which still broadcast.
      Shape shape(a->shape.begin() + uniform(0, static_cast<int32_t>(a->shape.size())),
                  a->shape.end());
      for (int32_t& d : shape)
        if (chance(0.3)) d = 1;
      if (a->type == TensorType::float32) {
        other = floatConstant(shape, op == B::MUL ? 2 : 4);
      } else {
        std::vector<int32_t> values;
        for (int64_t i = 0; i < count(shape); ++i) values.push_back(uniform(-20, 20));
        other = intConstant(shape, values);
      }
      otherExact = true;
      // Puts the constant on the left half of the time. From here on a->tensor may be the
      // constant, while a->type and a->exact still describe the pooled tensor.
      if (chance(0.5)) std::swap(other, a->tensor);
    }
    const A activation = a->type == TensorType::float32 ? floatActivation() : A::NONE;
    // Declared with an empty shape in the model and in the JSON. The real shape is known only to
    // the pooled slot, which gets it below.
    Slot out = output(a->type, {});
    // The output shape is the broadcast of both; ask the shapes again.
    Shape first = shapeOf(a->tensor);
    Shape second = shapeOf(other);
    const size_t rank = std::max(first.size(), second.size());
    Shape shape(rank);
    // Lines the shapes up from the right and takes missing leading dimensions as 1. For {2, 3} and
    // {3}, d = 0 compares 2 with 1 and gives 2, and d = 1 compares 3 with 3 and gives 3.
    for (size_t d = 0; d < rank; ++d) {
      const size_t back = rank - 1 - d;
      const int32_t x = back < first.size() ? first[first.size() - 1 - back] : 1;
      const int32_t y = back < second.size() ? second[second.size() - 1 - back] : 1;
      shape[d] = x == 1 ? y : x;
    }
    out.shape = shape;
    // TANH rounds, while the other activations only clamp at whole numbers and keep exact values
    // exact. The bound stays -1, since integer constants here can be negative.
    out.exact = a->exact && otherExact && activation != A::TANH;
    if (op == B::ADD) {
      schema::AddOptionsT o;
      o.fused_activation_function = activation;
      builder_.addOperator(op, {a->tensor, other}, {out.tensor}, options(o));
    } else {
      schema::MulOptionsT o;
      o.fused_activation_function = activation;
      builder_.addOperator(op, {a->tensor, other}, {out.tensor}, options(o));
    }
    record(op == B::ADD ? "ADD" : "MUL", {a->tensor, other}, {out.tensor},
           std::string("\"activation\":\"") + activationName(activation) + "\"");
    remember(out);
    return true;
  }

  bool unaryFloat(B op) {
    const bool lastAxis = op == B::SOFTMAX || op == B::LOG_SOFTMAX;
    // The two softmax operators work along the last axis, so a scalar will not do for them.
    auto a = choose(TensorType::float32, lastAxis ? 1 : 0);
    if (!a) return false;
    Slot out = output(TensorType::float32, a->shape);
    // These functions round, and two implementations may differ in the last digits. Clearing the
    // flag keeps cast() from choosing the result.
    out.exact = false;
    std::string optionsJson;
    if (op == B::SOFTMAX) {
      schema::SoftmaxOptionsT o;
      o.beta = pick(std::vector<float>{1.0f, 0.5f, 2.0f});
      builder_.addOperator(op, {a->tensor}, {out.tensor}, options(o));
      optionsJson = "\"beta\":" + jsonNumber(o.beta);
    } else {
      builder_.addOperator(op, {a->tensor}, {out.tensor});
    }
    record(schema::EnumNameBuiltinOperator(op), {a->tensor}, {out.tensor}, optionsJson);
    remember(out);
    return true;
  }

  bool cast() {
    // A float operand has to be exact because the cast drops the fraction: 3.0 on one side and
    // 2.9999998 on the other would become 3 and 2. Integers may always be cast.
    auto a = choose(std::nullopt, 0,
                    [](const Slot& s) { return s.type == TensorType::int32 || s.exact; });
    if (!a) return false;
    const TensorType to = a->type == TensorType::float32 ? TensorType::int32 : TensorType::float32;
    Slot out = output(to, a->shape);
    // Large integers lose digits as floats; only small ones stay exact.
    out.exact = a->type == TensorType::float32 || a->bound >= 0;
    // A cast float can be negative, so the result is never offered as indices, even when it
    // happens to hold small numbers.
    out.bound = -1;
    schema::CastOptionsT o;
    o.in_data_type = static_cast<schema::TensorType>(a->type);
    o.out_data_type = static_cast<schema::TensorType>(to);
    builder_.addOperator(B::CAST, {a->tensor}, {out.tensor}, options(o));
    record("CAST", {a->tensor}, {out.tensor}, "");
    remember(out);
    return true;
  }

  bool fullyConnected() {
    // The last dimension is the input depth of the weights. At most 16 keeps them to 6 x 16
    // values.
    auto x = choose(TensorType::float32, 1, [](const Slot& s) { return s.shape.back() <= 16; });
    if (!x) return false;
    const int32_t depth = x->shape.back();
    const int32_t units = uniform(1, 6);
    const int32_t weights = floatConstant({units, depth}, 1);
    const bool hasBias = chance(0.6);
    const int32_t bias = hasBias ? floatConstant({units}, 2) : -1;
    schema::FullyConnectedOptionsT o;
    o.fused_activation_function = floatActivation();
    o.keep_num_dims = chance(0.5);
    Shape shape;
    // With x of {2, 3, 4} and 5 units, keeping the dimensions gives {2, 3, 5}. Otherwise the
    // leading ones are folded into one, 24 / 4 = 6, which gives {6, 5}.
    if (o.keep_num_dims) {
      shape = x->shape;
      shape.back() = units;
    } else {
      shape = {static_cast<int32_t>(count(x->shape) / depth), units};
    }
    Slot out = output(TensorType::float32, shape);
    out.exact = x->exact && o.fused_activation_function != A::TANH;
    std::vector<int32_t> in{x->tensor, weights};
    // A missing bias is written in two ways, as an explicit -1 or as a shorter input list, so that
    // both forms turn up.
    if (hasBias || chance(0.5)) in.push_back(bias);
    builder_.addOperator(B::FULLY_CONNECTED, in, {out.tensor}, options(o));
    record("FULLY_CONNECTED", in, {out.tensor},
           std::string("\"activation\":\"") + activationName(o.fused_activation_function) +
               "\",\"keep_num_dims\":" + (o.keep_num_dims ? "true" : "false"));
    remember(out);
    return true;
  }

  bool gather() {
    schema::GatherOptionsT o;
    int32_t params = 0;
    int32_t indices = 0;
    Slot out;
    if (chance(0.5)) {
      // A constant table indexed by run-time ids.
      auto ids =
          choose(TensorType::int32, 0, [](const Slot& s) { return s.bound > 0 && s.bound <= 64; });
      if (!ids) return false;
      // One row for each possible id, so no id can fall outside the table. Ids of shape {5} with
      // bound 16 and a table of {16, 3} give an output of {5, 3}.
      const Shape table{static_cast<int32_t>(ids->bound), uniform(1, 4)};
      const bool floatTable = chance(0.7);
      if (floatTable) {
        params = floatConstant(table, 4);
      } else {
        std::vector<int32_t> values;
        for (int64_t i = 0; i < count(table); ++i) values.push_back(uniform(0, 9));
        params = intConstant(table, values);
      }
      indices = ids->tensor;
      Shape shape = ids->shape;
      shape.push_back(table[1]);
      out = output(floatTable ? TensorType::float32 : TensorType::int32, shape);
      // Integer tables hold 0 to 9, so their rows can serve as ids for a later gather().
      out.bound = floatTable ? -1 : 10;
    } else {
      // A computed tensor indexed by constant indices.
      auto p = choose(std::nullopt, 1);
      if (!p) return false;
      const int32_t rank = static_cast<int32_t>(p->shape.size());
      const int32_t axis = uniform(0, rank - 1);
      // Sometimes counts the axis from the end: axis 1 of rank 3 is written as -2. Shapes are
      // still worked out with the non-negative form.
      o.axis = chance(0.3) ? axis - rank : axis;
      const Shape indexShape =
          chance(0.7) ? Shape{uniform(1, 4)} : Shape{uniform(1, 2), uniform(1, 2)};
      std::vector<int32_t> values;
      for (int64_t i = 0; i < count(indexShape); ++i)
        values.push_back(uniform(0, p->shape[static_cast<size_t>(axis)] - 1));
      params = p->tensor;
      indices = intConstant(indexShape, values);
      // The index shape replaces the gathered axis. A tensor of {2, 3, 4} gathered on axis 1 with
      // indices of {2, 2} gives {2, 2, 2, 4}.
      Shape shape(p->shape.begin(), p->shape.begin() + axis);
      shape.insert(shape.end(), indexShape.begin(), indexShape.end());
      shape.insert(shape.end(), p->shape.begin() + axis + 1, p->shape.end());
      out = output(p->type, shape);
      // Gathering only copies elements, so exactness and bound carry over from the source.
      out.exact = p->exact;
      out.bound = p->bound;
    }
    builder_.addOperator(B::GATHER, {params, indices}, {out.tensor}, options(o));
    record("GATHER", {params, indices}, {out.tensor}, "\"axis\":" + std::to_string(o.axis));
    remember(out);
    return true;
  }

  bool reshape() {
    auto a = choose(std::nullopt, 0);
    if (!a) return false;
    const int32_t n = static_cast<int32_t>(count(a->shape));
    // Shapes with the same number of elements, some leaving one dimension to be worked out. For n
    // = 6 the loop adds {2, -1} and {3, -1}.
    std::vector<Shape> shapes{{n}, {1, n}, {n, 1}, {-1}, {1, -1}};
    for (int32_t f = 2; f < n; ++f)
      if (n % f == 0) shapes.push_back({f, -1});
    Shape wanted = pick(shapes);
    Shape shape = wanted;
    // Fills in the open dimension. For {2, -1} and n = 6, count() is -2, so the dimension becomes
    // 6 / 2 = 3; for {-1} it becomes 6 / 1.
    for (int32_t& d : shape)
      if (d == -1) d = n / static_cast<int32_t>(std::max<int64_t>(1, -count(wanted)));
    Slot out = output(a->type, shape);
    out.exact = a->exact;
    out.bound = a->bound;
    std::vector<int32_t> in{a->tensor};
    // The wanted shape goes to the runtime either as a second input or as an option. The JSON has
    // the same form for both, with the shape among the options and the data tensor as the only
    // input.
    if (chance(0.5)) {
      in.push_back(intConstant({static_cast<int32_t>(wanted.size())}, wanted));
      builder_.addOperator(B::RESHAPE, in, {out.tensor});
    } else {
      schema::ReshapeOptionsT o;
      o.new_shape = wanted;
      builder_.addOperator(B::RESHAPE, in, {out.tensor}, options(o));
    }
    record("RESHAPE", {a->tensor}, {out.tensor}, "\"shape\":" + jsonInts(wanted));
    remember(out);
    return true;
  }

  bool concatenation() {
    auto a = choose(std::nullopt, 1);
    if (!a) return false;
    const int32_t rank = static_cast<int32_t>(a->shape.size());
    const int32_t axis = uniform(0, rank - 1);
    Shape otherShape = a->shape;
    // Only the joined axis may differ in size; all other dimensions must be equal.
    otherShape[static_cast<size_t>(axis)] = uniform(1, 3);
    int32_t other;
    if (a->type == TensorType::float32) {
      other = floatConstant(otherShape, 4);
    } else {
      std::vector<int32_t> values;
      for (int64_t i = 0; i < count(otherShape); ++i) values.push_back(uniform(0, 3));
      other = intConstant(otherShape, values);
    }
    std::vector<int32_t> in{a->tensor, other};
    if (chance(0.3)) in.push_back(a->tensor);
    if (chance(0.5)) std::swap(in[0], in[1]);
    schema::ConcatenationOptionsT o;
    o.axis = chance(0.3) ? axis - rank : axis;
    o.fused_activation_function = a->type == TensorType::float32 ? floatActivation() : A::NONE;
    Shape shape = a->shape;
    shape[static_cast<size_t>(axis)] = 0;
    // Adds up the sizes from the final input list, which may name the tensor twice. With 3 columns
    // and a constant of 2, the result has 5 columns, or 8 when the tensor is repeated.
    for (int32_t t : in) shape[static_cast<size_t>(axis)] += shapeOf(t)[static_cast<size_t>(axis)];
    Slot out = output(a->type, shape);
    out.exact = a->exact && o.fused_activation_function != A::TANH;
    // Integer constants here lie in 0 to 3, so the joined tensor needs a bound of at least 4. An
    // unknown bound stays unknown.
    out.bound = a->bound < 0 ? -1 : std::max<int64_t>(a->bound, 4);
    builder_.addOperator(B::CONCATENATION, in, {out.tensor}, options(o));
    record("CONCATENATION", in, {out.tensor},
           "\"axis\":" + std::to_string(o.axis) + ",\"activation\":\"" +
               activationName(o.fused_activation_function) + "\"");
    remember(out);
    return true;
  }

  bool slice() {
    auto a = choose(std::nullopt, 1);
    if (!a) return false;
    std::vector<int32_t> begin, size;
    Shape shape;
    for (int32_t dim : a->shape) {
      const int32_t b = uniform(0, dim - 1);
      // A size of -1 means the rest of the dimension. With dim 5 and begin 2 it gives 3, and a
      // drawn size is 1 to 3, so the slice is never empty or out of range.
      const int32_t n = chance(0.3) ? -1 : uniform(1, dim - b);
      begin.push_back(b);
      size.push_back(n);
      shape.push_back(n == -1 ? dim - b : n);
    }
    const int32_t rank = static_cast<int32_t>(a->shape.size());
    const int32_t b = intConstant({rank}, begin);
    const int32_t s = intConstant({rank}, size);
    Slot out = output(a->type, shape);
    out.exact = a->exact;
    out.bound = a->bound;
    builder_.addOperator(B::SLICE, {a->tensor, b, s}, {out.tensor});
    record("SLICE", {a->tensor, b, s}, {out.tensor}, "");
    remember(out);
    return true;
  }

  bool stridedSlice() {
    auto a = choose(std::nullopt, 1);
    if (!a) return false;
    const int32_t rank = static_cast<int32_t>(a->shape.size());
    // Sometimes fewer entries than dimensions are given; the trailing dimensions are then taken
    // whole.
    const int32_t given = chance(0.8) ? rank : uniform(1, rank);
    schema::StridedSliceOptionsT o;
    std::vector<int32_t> begin, end, strides;
    Shape shape;
    for (int32_t d = 0; d < rank; ++d) {
      const int32_t dim = a->shape[static_cast<size_t>(d)];
      if (d >= given) {
        shape.push_back(dim);
        continue;
      }
      if (chance(0.2)) {
        // A shrunk axis picks the single element at begin and disappears from the output, so begin
        // must be a valid index, counted from either end. The end and stride entries keep the
        // three lists equally long.
        o.shrink_axis_mask |= 1 << d;
        begin.push_back(uniform(-dim, dim - 1));
        end.push_back(0);
        strides.push_back(1);
        continue;
      }
      const int32_t stride = pick(std::vector<int32_t>{-2, -1, 1, 1, 2, 3});
      // Begin and end reach two places past either side of the dimension so that clamping is
      // exercised, and together with a negative stride they can also select nothing.
      begin.push_back(uniform(-dim - 2, dim + 2));
      end.push_back(uniform(-dim - 2, dim + 2));
      strides.push_back(stride);
      if (chance(0.25)) o.begin_mask |= 1 << d;
      if (chance(0.25)) o.end_mask |= 1 << d;
      shape.push_back(-1);  // worked out by the runtime and checked by the reference
    }
    const int32_t b = intConstant({given}, begin);
    const int32_t e = intConstant({given}, end);
    const int32_t s = intConstant({given}, strides);
    Slot out = output(a->type, {});
    builder_.addOperator(B::STRIDED_SLICE, {a->tensor, b, e, s}, {out.tensor}, options(o));
    record("STRIDED_SLICE", {a->tensor, b, e, s}, {out.tensor},
           "\"begin_mask\":" + std::to_string(o.begin_mask) +
               ",\"end_mask\":" + std::to_string(o.end_mask) +
               ",\"shrink_axis_mask\":" + std::to_string(o.shrink_axis_mask));
    // Its shape is not tracked here, so later operators do not use it.
    return true;
  }

  bool argMax() {
    auto a = choose(std::nullopt, 1);
    if (!a) return false;
    const int32_t rank = static_cast<int32_t>(a->shape.size());
    const int32_t axis = uniform(0, rank - 1);
    const int32_t written = chance(0.3) ? axis - rank : axis;
    const int32_t axisTensor = intConstant({1}, {written});
    Shape shape = a->shape;
    shape.erase(shape.begin() + axis);
    Slot out = output(TensorType::int32, shape);
    // Positions run from 0 to the size of the axis minus 1, so the result can index a table in
    // gather(). For {2, 5} on axis 1 the output is {2} with bound 5.
    out.bound = a->shape[static_cast<size_t>(axis)];
    schema::ArgMaxOptionsT o;
    o.output_type = schema::TensorType::INT32;
    builder_.addOperator(B::ARG_MAX, {a->tensor, axisTensor}, {out.tensor}, options(o));
    record("ARG_MAX", {a->tensor, axisTensor}, {out.tensor}, "\"axis\":" + std::to_string(written));
    remember(out);
    return true;
  }

  bool topK() {
    auto a = choose(std::nullopt, 1);
    if (!a) return false;
    const int32_t depth = a->shape.back();
    // Includes k = 0, which gives empty outputs, and k = depth, which sorts the whole last
    // dimension.
    const int32_t k = uniform(0, depth);
    const int32_t kTensor = intConstant({}, {k});
    Shape shape = a->shape;
    shape.back() = k;
    Slot values = output(a->type, shape);
    values.exact = a->exact;
    values.bound = a->bound;
    Slot indices = output(TensorType::int32, shape);
    // The indices are positions in the last dimension, so gather() can use them as ids.
    indices.bound = depth;
    builder_.addOperator(B::TOPK_V2, {a->tensor, kTensor}, {values.tensor, indices.tensor});
    record("TOPK_V2", {a->tensor, kTensor}, {values.tensor, indices.tensor}, "");
    remember(values);
    remember(indices);
    return true;
  }

  void remember(const Slot& slot) { pool_.push_back(slot); }

  Shape shapeOf(int32_t tensor) {
    // The pool has to be asked first: the outputs of binary() are listed with an empty shape in
    // the JSON, and only their slots know the real one.
    for (const Slot& s : pool_)
      if (s.tensor == tensor) return s.shape;
    return constantShape(tensor);
  }

  Shape constantShape(int32_t tensor) {
    // Constants are not in the pool; their shape is in the JSON already, so
    // read it back from the builder's view of the tensor list.
    const std::string& json = tensorJson_[static_cast<size_t>(tensor)];
    // The 9 is the length of the searched text, so `start` is the first character after the
    // bracket. The shape comes before the data in each entry, so the next "]" closes the shape.
    const size_t start = json.find("\"shape\":[") + 9;
    const size_t stop = json.find(']', start);
    Shape shape;
    size_t at = start;
    while (at < stop) {
      size_t next = json.find(',', at);
      // A comma beyond the closing bracket belongs to the next field. For "[2,3]" the loop reads
      // 2, then 3 up to the bracket; for "[]" it does not run and the shape is a scalar.
      if (next == std::string::npos || next > stop) next = stop;
      shape.push_back(std::stoi(json.substr(at, next - at)));
      at = next + 1;
    }
    return shape;
  }

  // All choices draw from this one sequence, so adding, removing or moving a single draw changes
  // the graphs that existing seeds give.
  std::mt19937 rng_;
  ModelBuilder builder_;
  // Tensors later operators may use. Constants and strided slice outputs are left out.
  std::vector<Slot> pool_;
  std::vector<int32_t> inputs_;
  std::vector<int32_t> outputs_;
  std::vector<std::string> tensorJson_;
  std::vector<std::string> opJson_;
};

}  // namespace

const std::vector<schema::BuiltinOperator>& randomGraphOperators() {
  // Each entry needs a case in emit(). One without it would only use up attempts, and no operator
  // would ever be made if it were the first. The order matters too, since pick() chooses by
  // position.
  static const std::vector<B> operators{
      B::ADD,           B::MUL,     B::TANH,          B::LOGISTIC,
      B::CAST,          B::SOFTMAX, B::LOG_SOFTMAX,   B::FULLY_CONNECTED,
      B::GATHER,        B::RESHAPE, B::CONCATENATION, B::SLICE,
      B::STRIDED_SLICE, B::ARG_MAX, B::TOPK_V2,
  };
  return operators;
}

RandomGraph makeRandomGraph(uint32_t seed, schema::BuiltinOperator first, int operatorCount) {
  // A new generator for each call, so graphs depend on the arguments alone and not on earlier
  // calls.
  return Generator(seed).run(first, operatorCount);
}

}  // namespace tools::modelbuilder::testing
