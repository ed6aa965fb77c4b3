/*
 * Runs ARG_MAX and TOPK_V2 through tables of small models and compares outputs or errors. A case
 * for expectResults gives a name, operands, operator options and the expected output tensors. A
 * case for expectRejected gives the output types to declare, then the error code and message text.
 * Operands made with constant are known while the operator is prepared, whereas those made with
 * input arrive at run time, a difference that some rejections depend on.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/tflite/testing/KernelCases.h"

namespace platform::tflite::ops {
namespace {

using namespace platform::tflite::testing;
using B = schema::BuiltinOperator;
using Code = TfLiteError::Code;

// Wraps an output type as ARG_MAX options. Cases that pass {} instead exercise the kernel's
// default of INT32.
schema::BuiltinOptionsUnion argMaxTo(schema::TensorType type) {
  schema::ArgMaxOptionsT o;
  o.output_type = type;
  return options(o);
}

// Ties are placed both next to each other and apart, so a comparison that let equal values replace
// the current best would change the expected indices.
TEST(ArgMaxTest, PicksTheFirstMaximum) {
  const auto int32 = argMaxTo(schema::TensorType::INT32);
  // The same {2, 3} data is reduced along both axes. By rows, {0, 5, 5} gives 1 and {9, 1, 9}
  // gives 0; by columns, the pairs 0/9, 5/1 and 5/9 give 1, 0, 1. The axis appears with shape {}
  // as well as {1}, since both hold one value. The all-negative case would fail if the search
  // began from a maximum of zero.
  expectResults(B::ARG_MAX,
                {
                    {"ties go to the first",
                     {input(floats({5}, {1, 7, 3, 7, 7})), constant(ints({1}, {0}))},
                     int32,
                     {ints({}, {1})}},
                    {"last axis of rows",
                     {input(floats({2, 3}, {0, 5, 5, 9, 1, 9})), constant(ints({}, {-1}))},
                     int32,
                     {ints({2}, {1, 0})}},
                    {"first axis",
                     {input(floats({2, 3}, {0, 5, 5, 9, 1, 9})), constant(ints({1}, {0}))},
                     int32,
                     {ints({3}, {1, 0, 1})}},
                    {"negative values and int32",
                     {input(ints({3}, {-5, -2, -3})), constant(ints({1}, {0}))},
                     {},
                     {ints({}, {1})}},
                });
  // The second case makes the axis an input instead of a constant, which counts as unsupported
  // because the output shape depends on it. An empty axis is an invalid model, as it has no index
  // to return.
  expectRejected(B::ARG_MAX, {
                                 {"INT64 output",
                                  {input(floats({3}, {})), constant(ints({1}, {0}))},
                                  argMaxTo(schema::TensorType::INT64),
                                  {TensorType::int32},
                                  Code::unsupportedModel,
                                  "INT64 output is not supported"},
                                 {"axis at run time",
                                  {input(floats({3}, {})), input(ints({1}, {0}))},
                                  {},
                                  {TensorType::int32},
                                  Code::unsupportedModel,
                                  "its axis (input 1) is computed at run time"},
                                 {"empty axis",
                                  {input(floats({2, 0}, {})), constant(ints({1}, {1}))},
                                  {},
                                  {TensorType::int32},
                                  Code::invalidModel,
                                  "its axis 1 is empty"},
                             });
}

// Both outputs are checked together, so a value paired with the wrong index fails even where the
// values are equal.
TEST(TopKV2Test, SortsDescendingWithTheLowerIndexFirstAmongEquals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // In the rows case indices restart for each row: {3, 1, 2} yields 0, 2 and {-1, -3, -2} also
  // yields 0, 2, not 3, 5. k equal to the depth and k = 0 cover both ends of the permitted range.
  // NaN sits at index 1, so it must move ahead of the 1 before it.
  expectResults(B::TOPK_V2,
                {
                    {"k = 3 with ties",
                     {input(floats({6}, {1, 5, 3, 5, 0, 3})), constant(ints({}, {3}))},
                     {},
                     {floats({3}, {5, 5, 3}), ints({3}, {1, 3, 2})}},
                    {"all equal",
                     {input(floats({4}, {2, 2, 2, 2})), constant(ints({1}, {4}))},
                     {},
                     {floats({4}, {2, 2, 2, 2}), ints({4}, {0, 1, 2, 3})}},
                    {"k = 0",
                     {input(floats({3}, {1, 2, 3})), constant(ints({}, {0}))},
                     {},
                     {floats({0}, {}), ints({0}, {})}},
                    {"rows",
                     {input(floats({2, 3}, {3, 1, 2, -1, -3, -2})), constant(ints({}, {2}))},
                     {},
                     {floats({2, 2}, {3, 2, -1, -2}), ints({2, 2}, {0, 2, 0, 2})}},
                    {"int32",
                     {input(ints({4}, {-7, 9, 9, 0})), constant(ints({}, {2}))},
                     {},
                     {ints({2}, {9, 9}), ints({2}, {1, 2})}},
                    {"NaN ranks first",
                     {input(floats({3}, {1, nan, 2})), constant(ints({}, {2}))},
                     {},
                     {floats({2}, {nan, 2}), ints({2}, {1, 2})}},
                });
  // k = 4 is one past the largest value allowed for a depth of 3. The second case declares a
  // single output, although the operator produces values and indices.
  expectRejected(B::TOPK_V2, {
                                 {"k past the axis",
                                  {input(floats({3}, {})), constant(ints({}, {4}))},
                                  {},
                                  {TensorType::float32, TensorType::int32},
                                  Code::invalidModel,
                                  "k = 4 is outside [0, 3]"},
                                 {"one output",
                                  {input(floats({3}, {})), constant(ints({}, {1}))},
                                  {},
                                  {TensorType::float32},
                                  Code::invalidModel,
                                  "has 1 outputs, expected 2"},
                             });
}

}  // namespace
}  // namespace platform::tflite::ops
