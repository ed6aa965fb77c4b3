#include "platform/tflite/testing/KernelCases.h"

namespace platform::tflite::testing {

void expectResults(schema::BuiltinOperator op, const std::vector<KernelCase>& cases,
                   double relativeTolerance) {
  for (const KernelCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TensorType> types;
    for (const Values& v : c.expected) types.push_back(v.type);
    const OpRun run = runOp(op, c.inputs, types, c.options);
    ASSERT_FALSE(run.error.has_value()) << run.error->message;
    ASSERT_EQ(run.outputs.size(), c.expected.size());
    for (size_t o = 0; o < c.expected.size(); ++o)
      EXPECT_TRUE(sameValues(run.outputs[o], c.expected[o], relativeTolerance)) << "output " << o;
  }
}

void expectRejected(schema::BuiltinOperator op, const std::vector<RejectedCase>& cases) {
  for (const RejectedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const OpRun run = runOp(op, c.inputs, c.outputTypes, c.options);
    ASSERT_TRUE(run.error.has_value());
    EXPECT_EQ(run.error->code, c.code) << run.error->message;
    EXPECT_EQ(run.failedAtInvoke, c.code == TfLiteError::Code::invokeFailed);
    EXPECT_NE(run.error->message.find(c.message), std::string::npos) << run.error->message;
  }
}

}  // namespace platform::tflite::testing
