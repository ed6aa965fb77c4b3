/*
 * Checks the operators that rearrange elements, using input values that mostly equal their own
 * positions, so an expected output shows directly which elements were picked. Small builders turn
 * plain arguments into operator options, and strided also assembles the four operands of
 * STRIDED_SLICE. Each operator has one test, with a table of results first and a table of rejected
 * models after it. The rejections compare the code and the message, so changing the wording of an
 * error in the kernels means changing it here too.
 */
#include <gtest/gtest.h>

#include "platform/tflite/testing/KernelCases.h"

namespace platform::tflite::ops {
namespace {

using namespace platform::tflite::testing;
using A = schema::ActivationFunctionType;
using B = schema::BuiltinOperator;
using Code = TfLiteError::Code;

// A {2, 3} run-time input in which the element at row r and column c is 3 * r + c. It returns a
// new operand on each call, so cases do not share one.
Operand six() { return input(floats({2, 3}, {0, 1, 2, 3, 4, 5})); }

// Supplies the target shape through the options, the source RESHAPE uses when there is no second
// input.
schema::BuiltinOptionsUnion newShape(std::vector<int32_t> shape) {
  schema::ReshapeOptionsT o;
  o.new_shape = std::move(shape);
  return options(o);
}

// The values stay in the same order in each accepted case; the shape is what changes.
TEST(ReshapeTest, TakesItsShapeFromTheInputOrTheOptions) {
  // In the second case the two sources disagree on purpose: the input says {6}, the options say
  // {3, 2}, and {6} must win. The options case then leaves out the second operand, so the same
  // kind of option takes effect. The -1 stands in the middle of {3, -1, 1}, which shows that
  // inference is not tied to the first or last position.
  expectResults(B::RESHAPE,
                {
                    {"shape input",
                     {six(), constant(ints({2}, {3, 2}))},
                     {},
                     {floats({3, 2}, {0, 1, 2, 3, 4, 5})}},
                    {"shape input wins over options",
                     {six(), constant(ints({1}, {6}))},
                     newShape({3, 2}),
                     {floats({6}, {0, 1, 2, 3, 4, 5})}},
                    {"options", {six()}, newShape({1, 6}), {floats({1, 6}, {0, 1, 2, 3, 4, 5})}},
                    {"one -1",
                     {six(), constant(ints({3}, {3, -1, 1}))},
                     {},
                     {floats({3, 2, 1}, {0, 1, 2, 3, 4, 5})}},
                    {"int32",
                     {input(ints({4}, {1, 2, 3, 4})), constant(ints({2}, {2, 2}))},
                     {},
                     {ints({2, 2}, {1, 2, 3, 4})}},
                });
  // [4, 2] needs 8 elements where the input has 6, and [4, -1] fails because 4 does not divide 6;
  // the second message leaves out the element count as it comes from the inference branch. A shape
  // given as a run-time input is reported as unsupported, while the other cases are invalid
  // models. The last case provides neither source of a shape.
  expectRejected(B::RESHAPE, {
                                 {"two -1",
                                  {six(), constant(ints({2}, {-1, -1}))},
                                  {},
                                  {TensorType::float32},
                                  Code::invalidModel,
                                  "its new shape [-1, -1] has more than one -1"},
                                 {"wrong count",
                                  {six(), constant(ints({2}, {4, 2}))},
                                  {},
                                  {TensorType::float32},
                                  Code::invalidModel,
                                  "cannot reshape [2, 3] (6 elements) to [4, 2]"},
                                 {"-1 that does not divide",
                                  {six(), constant(ints({2}, {4, -1}))},
                                  {},
                                  {TensorType::float32},
                                  Code::invalidModel,
                                  "cannot reshape [2, 3] to [4, -1]"},
                                 {"shape computed at run time",
                                  {six(), input(ints({2}, {3, 2}))},
                                  {},
                                  {TensorType::float32},
                                  Code::unsupportedModel,
                                  "output shapes that depend on run-time values are not supported"},
                                 {"no shape at all",
                                  {six()},
                                  {},
                                  {TensorType::float32},
                                  Code::invalidModel,
                                  "has neither a shape input nor a new_shape option"},
                             });
}

// The activation defaults to NONE, so a case names one only when the joined values should be
// changed afterwards.
schema::BuiltinOptionsUnion concatOn(int32_t axis, A activation = A::NONE) {
  schema::ConcatenationOptionsT o;
  o.axis = axis;
  o.fused_activation_function = activation;
  return options(o);
}

// Operands mix run-time inputs and constants, since the kernel has to read both in the same way.
TEST(ConcatenationTest, JoinsAlongAnyAxis) {
  // On axis 0 the second operand simply follows the first, but on axis 1 the rows interleave. With
  // three inputs on axis -1 the chunks are 1, 2 and 1 elements: the first row collects 0, then 2,
  // 3, then 6, and the second 1, then 4, 5, then 7. The RELU case has negative values in both
  // operands, so it shows that the activation covers the whole output and not just the first part.
  expectResults(B::CONCATENATION,
                {
                    {"axis 0",
                     {six(), constant(floats({1, 3}, {6, 7, 8}))},
                     concatOn(0),
                     {floats({3, 3}, {0, 1, 2, 3, 4, 5, 6, 7, 8})}},
                    {"axis 1",
                     {six(), constant(floats({2, 1}, {6, 7}))},
                     concatOn(1),
                     {floats({2, 4}, {0, 1, 2, 6, 3, 4, 5, 7})}},
                    {"negative axis, three inputs",
                     {input(floats({2, 1}, {0, 1})), input(floats({2, 2}, {2, 3, 4, 5})),
                      constant(floats({2, 1}, {6, 7}))},
                     concatOn(-1),
                     {floats({2, 4}, {0, 2, 3, 6, 1, 4, 5, 7})}},
                    {"relu",
                     {input(floats({2}, {-1, 1})), input(floats({1}, {-2}))},
                     concatOn(0, A::RELU),
                     {floats({3}, {0, 1, 0})}},
                    {"int32",
                     {input(ints({1}, {1})), input(ints({2}, {2, 3}))},
                     concatOn(0),
                     {ints({3}, {1, 2, 3})}},
                });
  // On axis 0 the lengths 2 and 1 may differ, so the first case fails on the other dimension, 3
  // against 2. The types case keeps the shapes equal to leave the type as the sole difference.
  // Axis -3 on rank 2 would resolve to -1, which is still outside.
  expectRejected(B::CONCATENATION,
                 {
                     {"other dimensions differ",
                      {six(), input(floats({1, 2}, {}))},
                      concatOn(0),
                      {TensorType::float32},
                      Code::invalidModel,
                      "input 1 has shape [1, 2], which does not concatenate with [2, 3] on axis 0"},
                     {"types differ",
                      {six(), input(ints({2, 3}, {}))},
                      concatOn(0),
                      {TensorType::float32},
                      Code::invalidModel,
                      "input 1 is INT32, but input 0 is FLOAT32"},
                     {"axis outside the rank",
                      {six(), six()},
                      concatOn(-3),
                      {TensorType::float32},
                      Code::invalidModel,
                      "axis -3 is outside a rank-2 tensor"},
                 });
}

// The constants after the input are begin and then size, so the second list holds lengths and not
// end positions.
TEST(SliceTest, CutsABlock) {
  // The block starts at row 1, column 1, which is offset 1 * 3 + 1 = 4, and takes 4 and 5. Size
  // {-1, -1} from {0, 1} resolves to {2, 2}. The empty case begins at column 3, exactly the
  // dimension, which is permitted because its size is 0; the output keeps its shape {2, 0} without
  // any values.
  expectResults(B::SLICE, {
                              {"block",
                               {six(), constant(ints({2}, {1, 1})), constant(ints({2}, {1, 2}))},
                               {},
                               {floats({1, 2}, {4, 5})}},
                              {"size -1 runs to the end",
                               {six(), constant(ints({2}, {0, 1})), constant(ints({2}, {-1, -1}))},
                               {},
                               {floats({2, 2}, {1, 2, 4, 5})}},
                              {"empty",
                               {six(), constant(ints({2}, {0, 3})), constant(ints({2}, {2, 0}))},
                               {},
                               {floats({2, 0}, {})}},
                          });
  // In the first case row 1 with size 1 fits, but column 2 with size 2 reaches 4 on a dimension of
  // 3. SLICE needs an entry for each dimension, unlike STRIDED_SLICE, which accepts fewer.
  expectRejected(B::SLICE, {
                               {"past the end",
                                {six(), constant(ints({2}, {1, 2})), constant(ints({2}, {1, 2}))},
                                {},
                                {TensorType::float32},
                                Code::invalidModel,
                                "begin [1, 2] and size [1, 2] fall outside the input [2, 3]"},
                               {"begin of the wrong length",
                                {six(), constant(ints({1}, {0})), constant(ints({1}, {1}))},
                                {},
                                {TensorType::float32},
                                Code::invalidModel,
                                "its begin and size must have one entry per input dimension (2)"},
                           });
}

// Bit d of a mask refers to dimension d, so a shrink value of 2 means dimension 1, not two
// dimensions. The parameter order matters for calls like masks(0, 0, 0, 1), where the 1 lands on
// ellipsis.
schema::BuiltinOptionsUnion masks(int32_t begin, int32_t end, int32_t shrink = 0,
                                  int32_t ellipsis = 0, int32_t newAxis = 0) {
  schema::StridedSliceOptionsT o;
  o.begin_mask = begin;
  o.end_mask = end;
  o.shrink_axis_mask = shrink;
  o.ellipsis_mask = ellipsis;
  o.new_axis_mask = newAxis;
  return options(o);
}

// Builds the operands in the order the kernel reads them: input, begin, end, strides. The operand
// is taken by value, so a named one such as eight is copied and can be used again.
std::vector<Operand> strided(Operand in, std::vector<double> begin, std::vector<double> end,
                             std::vector<double> strides) {
  // The length of begin is declared for the other two tensors as well, so callers pass three lists
  // of equal length.
  const int32_t n = static_cast<int32_t>(begin.size());
  return {std::move(in), constant(ints({n}, begin)), constant(ints({n}, end)),
          constant(ints({n}, strides))};
}

TEST(StridedSliceTest, FollowsPythonSlicingWithMasks) {
  // One dimension of 8 elements whose values equal their indices, so expected outputs read as
  // lists of the selected indices.
  Operand eight = input(floats({8}, {0, 1, 2, 3, 4, 5, 6, 7}));
  // Reversing with both masks ignores the given zeros and runs from 7 to just before -1, all 8
  // elements. From -2 to 0 by -2 the start is 6 and the span 6, so (6 + 1) / 2 = 3 elements are
  // taken and index 0 is left out, as the end is exclusive. Shrinking row -1 resolves to row 1 and
  // drops that dimension, giving {3} and not {1, 3}. Shrinking column 1 reads offsets 1 and 4. The
  // case with one entry on a {2, 3} input takes the columns whole.
  expectResults(
      B::STRIDED_SLICE,
      {
          {"plain range", strided(eight, {2}, {5}, {1}), masks(0, 0), {floats({3}, {2, 3, 4})}},
          {"step 3", strided(eight, {1}, {8}, {3}), masks(0, 0), {floats({3}, {1, 4, 7})}},
          {"reverse with masks",
           strided(eight, {0}, {0}, {-1}),
           masks(1, 1),
           {floats({8}, {7, 6, 5, 4, 3, 2, 1, 0})}},
          {"reverse step 2 from -2",
           strided(eight, {-2}, {0}, {-2}),
           masks(0, 0),
           {floats({3}, {6, 4, 2})}},
          {"negative begin and end",
           strided(eight, {-3}, {-1}, {1}),
           masks(0, 0),
           {floats({2}, {5, 6})}},
          {"out-of-range indices clamp",
           strided(eight, {-100}, {100}, {1}),
           masks(0, 0),
           {floats({8}, {0, 1, 2, 3, 4, 5, 6, 7})}},
          {"reverse clamps to -1",
           strided(eight, {100}, {-100}, {-3}),
           masks(0, 0),
           {floats({3}, {7, 4, 1})}},
          {"begin after end is empty",
           strided(eight, {5}, {2}, {1}),
           masks(0, 0),
           {floats({0}, {})}},
          {"end mask", strided(eight, {5}, {0}, {1}), masks(0, 1), {floats({3}, {5, 6, 7})}},
          {"shrink the last row",
           strided(six(), {-1, 0}, {0, 3}, {1, 1}),
           masks(0, 0, 1),
           {floats({3}, {3, 4, 5})}},
          {"shrink a column, keep rows",
           strided(six(), {0, 1}, {2, 2}, {1, 1}),
           masks(0, 0, 2),
           {floats({2}, {1, 4})}},
          {"fewer entries than dimensions",
           strided(six(), {1}, {2}, {1}),
           masks(0, 0),
           {floats({1, 3}, {3, 4, 5})}},
          {"int32",
           strided(input(ints({4}, {9, 8, 7, 6})), {0}, {4}, {2}),
           masks(0, 0),
           {ints({2}, {9, 7})}},
      });
  // The zero stride is on dimension 1 behind a valid dimension 0, so the message has to name the
  // right one. Index 2 on a dimension of 2 would be clamped for an ordinary begin, but is an error
  // once the axis is shrunk. The ellipsis and new-axis cases use otherwise valid operands and are
  // reported as unsupported instead of invalid.
  expectRejected(B::STRIDED_SLICE, {
                                       {"stride 0",
                                        strided(six(), {0, 0}, {1, 1}, {1, 0}),
                                        masks(0, 0),
                                        {TensorType::float32},
                                        Code::invalidModel,
                                        "stride 0 on dimension 1"},
                                       {"shrink outside",
                                        strided(six(), {2, 0}, {3, 1}, {1, 1}),
                                        masks(0, 0, 1),
                                        {TensorType::float32},
                                        Code::invalidModel,
                                        "shrunk index 2 on dimension 0 is outside [0, 2)"},
                                       {"ellipsis",
                                        strided(six(), {0}, {1}, {1}),
                                        masks(0, 0, 0, 1),
                                        {TensorType::float32},
                                        Code::unsupportedModel,
                                        "ellipsis_mask is not supported"},
                                       {"new axis",
                                        strided(six(), {0}, {1}, {1}),
                                        masks(0, 0, 0, 0, 1),
                                        {TensorType::float32},
                                        Code::unsupportedModel,
                                        "new_axis_mask is not supported"},
                                   });
}

}  // namespace
}  // namespace platform::tflite::ops
