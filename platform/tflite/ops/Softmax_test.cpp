#include <gtest/gtest.h>

#include "platform/tflite/testing/KernelCases.h"

namespace platform::tflite::ops {
namespace {

using namespace platform::tflite::testing;
using B = schema::BuiltinOperator;

schema::BuiltinOptionsUnion beta(float value) {
  schema::SoftmaxOptionsT o;
  o.beta = value;
  return options(o);
}

TEST(SoftmaxTest, NormalisesTheLastAxisAndStaysFiniteForLargeLogits) {
  expectResults(
      B::SOFTMAX,
      {
          {"three logits",
           {input(floats({3}, {1, 2, 3}))},
           beta(1),
           {floats({3}, {0.09003057317038046, 0.24472847105479767, 0.6652409557748219})}},
          {"no options means beta 1", {input(floats({2}, {0, 0}))}, {}, {floats({2}, {0.5, 0.5})}},
          {"beta 2",
           {input(floats({2}, {1, 2}))},
           beta(2),
           {floats({2}, {0.11920292202211755, 0.8807970779778823})}},
          {"rows are independent",
           {input(floats({2, 2}, {0, 0, 0, 1.0986122886681098}))},
           beta(1),
           {floats({2, 2}, {0.5, 0.5, 0.25, 0.75})}},
          {"large equal logits",
           {input(floats({2}, {1000, 1000}))},
           beta(1),
           {floats({2}, {0.5, 0.5})}},
          {"huge spread",
           {input(floats({3}, {1e30, 0, -1e30}))},
           beta(1),
           {floats({3}, {1, 0, 0})}},
      });
}

TEST(SoftmaxTest, LogSoftmaxIsTheStableLogarithm) {
  expectResults(
      B::LOG_SOFTMAX,
      {
          {"three logits",
           {input(floats({3}, {1, 2, 3}))},
           {},
           {floats({3}, {-2.4076059644443806, -1.4076059644443806, -0.4076059644443806})}},
          {"large logits", {input(floats({2}, {1000, 0}))}, {}, {floats({2}, {0, -1000})}},
          {"rows",
           {input(floats({2, 2}, {5, 5, 0, 0}))},
           {},
           {floats({2, 2}, {-0.6931471805599453, -0.6931471805599453, -0.6931471805599453,
                            -0.6931471805599453})}},
      });
  expectRejected(B::LOG_SOFTMAX, {{"scalar input",
                                   {input(floats({}, {1}))},
                                   {},
                                   {TensorType::float32},
                                   TfLiteError::Code::invalidModel,
                                   "its input must have at least one dimension"}});
}

}  // namespace
}  // namespace platform::tflite::ops
