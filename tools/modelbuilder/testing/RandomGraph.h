#pragma once

// Seeded random graphs over every operator the runtime supports, for the
// NumPy oracle test and the fuzzer's seed corpus. Each graph comes with a
// JSON description that a reference implementation can evaluate without
// reading the .tflite file, and with values for its inputs.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/modelbuilder/ModelBuilder.h"

namespace tools::modelbuilder::testing {

struct Feed {
  TensorType type = TensorType::float32;
  std::vector<double> values;
};

struct RandomGraph {
  std::vector<uint8_t> model;
  std::string json;
  std::vector<Feed> feeds;  // one per graph input, in order
};

// The operators the generator draws from: every one the runtime runs.
const std::vector<schema::BuiltinOperator>& randomGraphOperators();

// A graph of `operatorCount` operators whose first is `first`; every
// operator's output is also a graph output.
RandomGraph makeRandomGraph(uint32_t seed, schema::BuiltinOperator first, int operatorCount = 6);

}  // namespace tools::modelbuilder::testing
