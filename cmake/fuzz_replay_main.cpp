// Runs a fuzz target over every file of its committed corpus, so that the
// ordinary sanitizer build exercises what the fuzzer found interesting.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Defined by the fuzz target this program is linked with. Its return value is ignored below, so a
// failing target has to stop the process itself.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    fs::path p(argv[i]);
    if (fs::is_directory(p)) {
      // Directories are searched to any depth, and entries that are not regular files are passed
      // over.
      for (const auto& entry : fs::recursive_directory_iterator(p))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    } else if (fs::is_regular_file(p)) {
      inputs.push_back(p);
    } else {
      std::fprintf(stderr, "fuzz replay: no such corpus: %s\n", argv[i]);
      return 2;
    }
  }
  // An empty corpus is an error, so a run that tested nothing cannot pass.
  if (inputs.empty()) {
    std::fprintf(stderr, "fuzz replay: the corpus is empty\n");
    return 2;
  }
  // Directory iteration has no fixed order; sorting makes each run replay the inputs in the same
  // sequence.
  std::sort(inputs.begin(), inputs.end());
  for (const auto& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    // An empty file gives an empty vector, and the target is still called, with size 0.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::printf("fuzz replay: %zu inputs ran clean\n", inputs.size());
  return 0;
}
