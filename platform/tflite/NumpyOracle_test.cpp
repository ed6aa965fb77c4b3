// Seeded random graphs over every supported operator, run by our runtime and
// by an independent NumPy reference: integers must be equal and floats agree
// within 1e-5 relative.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/tflite/testing/TfLiteTesting.h"
#include "tools/modelbuilder/testing/RandomGraph.h"

namespace platform::tflite {
namespace {

using namespace platform::tflite::testing;
using tools::modelbuilder::testing::makeRandomGraph;
using tools::modelbuilder::testing::randomGraphOperators;

// The tensor number serves only the failure message; the test pairs outputs by position within a
// graph.
struct Output {
  int32_t tensor = 0;
  Values values;
};

// Collects the script's whole standard output. If the pipe can't be opened the text stays empty,
// which parseReference turns into zero graphs, so the count check in the test stops the run.
std::string runReference(const std::filesystem::path& graphs) {
  const std::string command = "/usr/bin/python3 " TFLITE_TEST_SOURCE_DIR
                              "/testing/numpy_reference.py '" +
                              graphs.string() + "'";
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  EXPECT_EQ(::pclose(pipe), 0) << "the reference script failed";
  return text;
}

// "graph <g>" lines, each followed by one line per output:
// <tensor> <type> <rank> <dims...> <count> <values...>
std::vector<std::vector<Output>> parseReference(const std::string& text) {
  std::vector<std::vector<Output>> graphs;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string first;
    in >> first;
    // A header adds an entry even if no output lines follow it, which keeps entry g aligned with
    // graph g.
    if (first == "graph") {
      graphs.emplace_back();
      continue;
    }
    Output out;
    out.tensor = std::stoi(first);
    std::string type;
    size_t rank = 0, count = 0;
    in >> type >> rank;
    out.values.type = type == "int32" ? TensorType::int32 : TensorType::float32;
    // A scalar has rank 0: the shape stays empty and the next field read is already the count.
    out.values.shape.resize(rank);
    for (auto& d : out.values.shape) in >> d;
    in >> count;
    for (size_t i = 0; i < count; ++i) {
      std::string v;
      in >> v;
      // Going through a string lets std::stod accept "inf" and "nan", which stream extraction into
      // a double does not. A double also holds each int32 exactly.
      out.values.values.push_back(std::stod(v));
    }
    // An output line that comes before the first header is dropped.
    if (!graphs.empty()) graphs.back().push_back(std::move(out));
  }
  return graphs;
}

TEST(NumpyOracleTest, RandomGraphsAgreeWithTheReference) {
  const auto& operators = randomGraphOperators();
  // With n operators, the one at position k is passed to graphs k, k+n, k+2n and k+3n.
  const size_t graphCount = 4 * operators.size();
  std::vector<std::vector<Values>> ours(graphCount);
  std::string json = "[";
  for (size_t g = 0; g < graphCount; ++g) {
    // The seed depends only on g (17, 7936, 15855, ...), so the graph number in a failure message
    // identifies the seed.
    auto graph =
        makeRandomGraph(static_cast<uint32_t>(7919 * g + 17), operators[g % operators.size()]);
    json += (g ? "," : "") + graph.json;
    auto model = loadBytes(graph.model);
    ASSERT_TRUE(model.isSuccess()) << "graph " << g << ": " << model.error()->message();
    Interpreter interpreter(model.successValue());
    ASSERT_TRUE(interpreter.allocateTensors().isSuccess());
    for (size_t i = 0; i < graph.feeds.size(); ++i)
      setInput(interpreter, i, Values{graph.feeds[i].type, {}, graph.feeds[i].values});
    auto invoked = interpreter.invoke();
    ASSERT_TRUE(invoked.isSuccess()) << "graph " << g << ": " << invoked.error()->message();
    for (size_t o = 0; o < interpreter.outputCount(); ++o)
      ours[g].push_back(readOutput(interpreter, o));
  }
  json += "]";
  // An operator that no graph contains would otherwise go untested while the comparison still
  // passed.
  for (auto op : operators) {
    const std::string name = schema::EnumNameBuiltinOperator(op);
    EXPECT_NE(json.find("\"op\":\"" + name + "\""), std::string::npos) << name << " never drawn";
  }

  TempDir dir;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the script opens it.
  std::ofstream(dir.file("graphs.json")) << json;
  const auto reference = parseReference(runReference(dir.file("graphs.json")));
  // This must be fatal, since the loop below indexes reference by our graph numbers.
  ASSERT_EQ(reference.size(), graphCount);
  for (size_t g = 0; g < graphCount; ++g) {
    ASSERT_EQ(reference[g].size(), ours[g].size()) << "graph " << g;
    for (size_t o = 0; o < ours[g].size(); ++o)
      EXPECT_TRUE(sameValues(ours[g][o], reference[g][o].values, 1e-5))
          << "graph " << g << ", output tensor " << reference[g][o].tensor;
  }
}

}  // namespace
}  // namespace platform::tflite
