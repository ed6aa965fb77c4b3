/*
 * Drives the ADD, MUL, TANH, LOGISTIC and CAST kernels through tables of small one-operator cases.
 * A value case gives a name, the inputs, the operator's options and the expected outputs, and
 * expectResults runs the whole table. A refusal case gives declared output types in place of
 * values, then the error code and a piece of the message that expectRejected looks for. Empty
 * braces in the options position stand for an operator without an options table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/tflite/testing/KernelCases.h"

namespace platform::tflite::ops {
namespace {

using namespace platform::tflite::testing;
using A = schema::ActivationFunctionType;
using B = schema::BuiltinOperator;
using Code = TfLiteError::Code;

// Sets nothing but the fused activation, so the remaining fields of the ADD options keep their
// schema defaults.
schema::BuiltinOptionsUnion addWith(A activation) {
  schema::AddOptionsT o;
  o.fused_activation_function = activation;
  return options(o);
}

// Besides the MUL cases, the refusal test hands this table to an ADD operator to produce options
// of the wrong kind.
schema::BuiltinOptionsUnion mulWith(A activation) {
  schema::MulOptionsT o;
  o.fused_activation_function = activation;
  return options(o);
}

// A double holds every int32 exactly, so both limits pass through the case tables, which are
// written in doubles, without rounding.
constexpr double kIntMax = std::numeric_limits<int32_t>::max();
constexpr double kIntMin = std::numeric_limits<int32_t>::min();

// Shapes are aligned from their last dimension, and a dimension of 1 or a missing one is repeated.
// With column {1, 2} against row {10, 20, 30}, out[r][c] is column[r] + row[c], so the last
// element is 2 + 30 = 32. Zero rows against a row of three give zero rows, not an error.
TEST(ArithmeticTest, AddBroadcastsAndAppliesItsActivation) {
  // The activation cases add a scalar 0, so the sum equals the first input and the expected values
  // show the activation alone: 9 stays 9 under RELU, and becomes 6 under RELU6 and 1 under
  // RELU_N1_TO_1. The integer case pins two's complement wrapping, where the maximum plus 1 is the
  // minimum. Signed overflow is undefined in C++, so a kernel cannot get this from a plain int32
  // addition.
  expectResults(
      B::ADD, {
                  {"same shape",
                   {input(floats({2}, {1, 2})), input(floats({2}, {10, 20}))},
                   {},
                   {floats({2}, {11, 22})}},
                  {"row broadcast",
                   {input(floats({2, 3}, {0, 1, 2, 3, 4, 5})), constant(floats({3}, {10, 20, 30}))},
                   {},
                   {floats({2, 3}, {10, 21, 32, 13, 24, 35})}},
                  {"column against row",
                   {input(floats({2, 1}, {1, 2})), input(floats({1, 3}, {10, 20, 30}))},
                   {},
                   {floats({2, 3}, {11, 21, 31, 12, 22, 32})}},
                  {"scalar first",
                   {constant(floats({}, {0.5})), input(floats({3}, {1, 2, 3}))},
                   {},
                   {floats({3}, {1.5, 2.5, 3.5})}},
                  {"empty tensor",
                   {input(floats({0, 3}, {})), input(floats({3}, {1, 2, 3}))},
                   {},
                   {floats({0, 3}, {})}},
                  {"int32 wraps around",
                   {input(ints({3}, {kIntMax, kIntMin, 5})), input(ints({3}, {1, -1, -7}))},
                   {},
                   {ints({3}, {kIntMin, kIntMax, -2})}},
                  {"relu",
                   {input(floats({3}, {-1, 0.5, 9})), input(floats({}, {0}))},
                   addWith(A::RELU),
                   {floats({3}, {0, 0.5, 9})}},
                  {"relu6",
                   {input(floats({3}, {-1, 0.5, 9})), input(floats({}, {0}))},
                   addWith(A::RELU6),
                   {floats({3}, {0, 0.5, 6})}},
                  {"relu -1..1",
                   {input(floats({3}, {-3, 0.5, 9})), input(floats({}, {0}))},
                   addWith(A::RELU_N1_TO_1),
                   {floats({3}, {-1, 0.5, 1})}},
                  {"tanh",
                   {input(floats({2}, {0, 1})), input(floats({}, {0}))},
                   addWith(A::TANH),
                   {floats({2}, {0, 0.7615941559557649})}},
              });
}

TEST(ArithmeticTest, MulBroadcastsAndWrapsIntegers) {
  // The [2, 1] operand scales whole rows, the first by 10 and the second by -1. 65536 * 65536 is
  // 2^32, whose low 32 bits are 0, hence the wrapped result. RELU6 acts on the product, not the
  // inputs: 2 * 2 = 4 passes, while 4 * -4 = -16 is clamped to 0.
  expectResults(B::MUL,
                {
                    {"broadcast",
                     {input(floats({2, 2}, {1, 2, 3, 4})), constant(floats({2, 1}, {10, -1}))},
                     {},
                     {floats({2, 2}, {10, 20, -3, -4})}},
                    {"int32 wraps around",
                     {input(ints({2}, {65536, -3})), input(ints({2}, {65536, 4}))},
                     {},
                     {ints({2}, {0, -12})}},
                    {"relu6",
                     {input(floats({2}, {2, 4})), input(floats({2}, {2, -4}))},
                     mulWith(A::RELU6),
                     {floats({2}, {4, 0})}},
                });
}

TEST(ArithmeticTest, UnaryFunctionsStayFiniteAtTheExtremes) {
  // e^100 is about 2.7e43, beyond the float range, so a formula that divides two such exponentials
  // would give infinity over infinity, a NaN. The expected results are the limits 1 and -1.
  expectResults(B::TANH, {{"values",
                           {input(floats({5}, {0, 1, -1, 100, -100}))},
                           {},
                           {floats({5}, {0, 0.7615941559557649, -0.7615941559557649, 1, -1})}}});
  // The results for 2 and -2 add up to 1, as the logistic function requires. At -100 the true
  // value is about 3.7e-44, below the normal float range, and 0 is expected.
  expectResults(B::LOGISTIC,
                {{"values",
                  {input(floats({5}, {0, 2, -2, 100, -100}))},
                  {},
                  {floats({5}, {0.5, 0.8807970779778823, 0.11920292202211755, 1, 0})}}});
}

// Converting a NaN or an out-of-range float to an integer is undefined in C++, so these results
// depend on the kernel testing the value before it converts.
TEST(ArithmeticTest, CastTruncatesTowardZeroAndSaturates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 3e9 and -3e9 saturate at the int32 limits and NaN becomes 0. 2147483520 is the largest float
  // below 2^31, so it must come through unclamped. In the other direction 16777217 is 2^24 + 1,
  // which no float can hold, and it rounds to 16777216; the int32 maximum rounds up to 2^31.
  expectResults(B::CAST,
                {
                    {"float to int",
                     {input(floats({8}, {1.9, -1.9, 0.5, -0.5, 3e9, -3e9, nan, 2147483520}))},
                     {},
                     {ints({8}, {1, -1, 0, 0, kIntMax, kIntMin, 0, 2147483520})}},
                    {"int to float",
                     {input(ints({3}, {-3, 16777217, kIntMax}))},
                     {},
                     {floats({3}, {-3, 16777216, 2147483648.0})}},
                    {"int to int", {input(ints({2}, {7, -7}))}, {}, {ints({2}, {7, -7})}},
                });
}

TEST(ArithmeticTest, RefusesInputsItCannotCombine) {
  // These options describe the reverse of the cast that the tensors in the last case below
  // perform.
  schema::CastOptionsT wrongCast;
  wrongCast.in_data_type = schema::TensorType::INT32;
  wrongCast.out_data_type = schema::TensorType::FLOAT32;
  // The value lists are empty because shapes, types, options and the input count decide these
  // failures. [2, 3] and [2] clash since the trailing 3 and 2 differ and neither is 1. A
  // contradictory model is expected to give invalidModel, while a consistent one that needs an
  // absent feature, such as RELU on integers, gives unsupportedModel.
  expectRejected(B::ADD, {
                             {"shapes that do not broadcast",
                              {input(floats({2, 3}, {})), input(floats({2}, {}))},
                              {},
                              {TensorType::float32},
                              Code::invalidModel,
                              "input shapes [2, 3] and [2] do not broadcast"},
                             {"mixed types",
                              {input(floats({2}, {})), input(ints({2}, {}))},
                              {},
                              {TensorType::float32},
                              Code::invalidModel,
                              "its inputs have different types, FLOAT32 and INT32"},
                             {"activation on integers",
                              {input(ints({2}, {})), input(ints({2}, {}))},
                              addWith(A::RELU),
                              {TensorType::int32},
                              Code::unsupportedModel,
                              "fused activation RELU is only supported on FLOAT32"},
                             {"options of another operator",
                              {input(floats({2}, {})), input(floats({2}, {}))},
                              mulWith(A::NONE),
                              {TensorType::float32},
                              Code::invalidModel,
                              "its builtin options are of the wrong kind"},
                             {"one input",
                              {input(floats({2}, {}))},
                              {},
                              {TensorType::float32},
                              Code::invalidModel,
                              "operator 0 (ADD): takes 2 inputs, got 1"},
                         });
  // The expected text is the end of the message built by expectInputType, which puts the input's
  // position and description in front.
  expectRejected(B::TANH, {{"integer input",
                            {input(ints({2}, {}))},
                            {},
                            {TensorType::int32},
                            Code::invalidModel,
                            "must be FLOAT32, got INT32"}});
  // The value cases cast without an options table; when one is present, it has to agree with the
  // types of both tensors.
  expectRejected(B::CAST,
                 {{"options that disagree with the tensors",
                   {input(floats({2}, {}))},
                   options(wrongCast),
                   {TensorType::int32},
                   Code::invalidModel,
                   "its options cast INT32 to FLOAT32, but its tensors are FLOAT32 and INT32"}});
}

}  // namespace
}  // namespace platform::tflite::ops
