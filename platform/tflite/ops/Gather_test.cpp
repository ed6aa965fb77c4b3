/*
 * Checks which slices GATHER copies and at which stage a bad request fails. The cases share a
 * constant table whose values encode their row and column, so an expected output shows directly
 * where each element came from. Faults in the options or types are expected while the model loads,
 * and out-of-range index values when it is invoked.
 */
#include <gtest/gtest.h>

#include "platform/tflite/testing/KernelCases.h"

namespace platform::tflite::ops {
namespace {

using namespace platform::tflite::testing;
using B = schema::BuiltinOperator;
using Code = TfLiteError::Code;

// Batch dimensions default to 0, the one value prepareGather accepts when options are present.
schema::BuiltinOptionsUnion onAxis(int32_t axis, int32_t batchDims = 0) {
  schema::GatherOptionsT o;
  o.axis = axis;
  o.batch_dims = batchDims;
  return options(o);
}

// A [3, 2] table: row r holds 10r and 10r + 1.
Operand table() { return constant(floats({3, 2}, {0, 1, 10, 11, 20, 21})); }

TEST(GatherTest, PicksSlicesAlongTheAxis) {
  // Repeated indices are legal: rows {2, 0, 2} yield row 2 twice, and columns {1, 1} double the
  // second column. Axis -1 resolves to 1 on this rank-2 table, so index 0 picks 0, 10 and 20. With
  // indices of rank 2 the picked rows fill a [2, 2, 2] output in index order. The last case
  // repeats the copy for integers, with no dimensions after the axis.
  expectResults(
      B::GATHER,
      {
          {"rows",
           {table(), input(ints({3}, {2, 0, 2}))},
           onAxis(0),
           {floats({3, 2}, {20, 21, 0, 1, 20, 21})}},
          {"no options means axis 0",
           {table(), input(ints({1}, {1}))},
           {},
           {floats({1, 2}, {10, 11})}},
          {"columns",
           {table(), input(ints({2}, {1, 1}))},
           onAxis(1),
           {floats({3, 2}, {1, 1, 11, 11, 21, 21})}},
          {"negative axis",
           {table(), input(ints({1}, {0}))},
           onAxis(-1),
           {floats({3, 1}, {0, 10, 20})}},
          {"indices of rank 2",
           {table(), input(ints({2, 2}, {0, 1, 2, 0}))},
           onAxis(0),
           {floats({2, 2, 2}, {0, 1, 10, 11, 20, 21, 0, 1})}},
          {"scalar index", {table(), input(ints({}, {2}))}, onAxis(0), {floats({2}, {20, 21})}},
          {"int32 table",
           {constant(ints({4}, {5, 6, 7, 8})), input(ints({2}, {3, 0}))},
           onAxis(0),
           {ints({2}, {8, 5})}},
      });
}

// The first three cases load and then fail with invokeFailed, since their indices are run-time
// inputs. The others are caught by prepareGather, before there is anything to run.
TEST(GatherTest, AnIndexOutsideTheAxisFailsTheInvoke) {
  // The limit is the length of the chosen axis: index 2 is a valid row but not a valid column, as
  // the table has three rows and two columns. Negative axes count from the end, but negative
  // indices do not, so -1 is an error. Axis 2 is one past the last axis of a rank-2 tensor.
  expectRejected(B::GATHER, {
                                {"past the rows",
                                 {table(), input(ints({2}, {0, 3}))},
                                 onAxis(0),
                                 {TensorType::float32},
                                 Code::invokeFailed,
                                 "operator 0 (GATHER): index 3 is outside [0, 3)"},
                                {"past the columns",
                                 {table(), input(ints({1}, {2}))},
                                 onAxis(1),
                                 {TensorType::float32},
                                 Code::invokeFailed,
                                 "index 2 is outside [0, 2)"},
                                {"negative index",
                                 {table(), input(ints({1}, {-1}))},
                                 onAxis(0),
                                 {TensorType::float32},
                                 Code::invokeFailed,
                                 "index -1 is outside [0, 3)"},
                                {"axis outside the rank",
                                 {table(), input(ints({1}, {0}))},
                                 onAxis(2),
                                 {TensorType::float32},
                                 Code::invalidModel,
                                 "axis 2 is outside a rank-2 tensor"},
                                {"batch dims",
                                 {table(), input(ints({1}, {0}))},
                                 onAxis(1, 1),
                                 {TensorType::float32},
                                 Code::unsupportedModel,
                                 "batch_dims other than 0 are not supported"},
                                {"float indices",
                                 {table(), input(floats({1}, {0}))},
                                 onAxis(0),
                                 {TensorType::float32},
                                 Code::invalidModel,
                                 "must be INT32, got FLOAT32"},
                            });
}

}  // namespace
}  // namespace platform::tflite::ops
