// Writes the fuzzer's seed models: one random graph led by each operator the
// runtime supports. The models are made at build time so that no binary
// fixture needs to live in the repository.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/modelbuilder/testing/RandomGraph.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  namespace mb = tools::modelbuilder;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const auto& operators = mb::testing::randomGraphOperators();
  for (size_t i = 0; i < operators.size(); ++i) {
    const auto graph = mb::testing::makeRandomGraph(static_cast<uint32_t>(i + 1), operators[i], 4);
    const auto name =
        std::string("graph-") + mb::schema::EnumNameBuiltinOperator(operators[i]) + ".tflite";
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(graph.model.data()),
              static_cast<std::streamsize>(graph.model.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
      return 1;
    }
  }
  return 0;
}
