// keylayouts-gen <cldr locale file> <layout file> <output file>
//
// Writes the layout with the long-press options of its letter keys derived
// from the locale's exemplar characters. The output depends on nothing but
// the two inputs, so every build writes the same bytes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/keylayouts/options/ExemplarOptions.h"

namespace {

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw keylayouts::GeneratorError(std::string("cannot read ") + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: keylayouts-gen <cldr locale file> <layout file> <output file>\n");
    return 2;
  }
  try {
    const std::string cldr = readFile(argv[1]);
    const auto main = keylayouts::exemplarCharacters(cldr);
    const auto auxiliary = keylayouts::exemplarCharacters(cldr, "auxiliary");
    const nlohmann::json layout = nlohmann::json::parse(readFile(argv[2]));
    const nlohmann::json out = keylayouts::withGeneratedOptions(layout, main, auxiliary);
    const std::filesystem::path output(argv[3]);
    std::filesystem::create_directories(output.parent_path());
    const std::filesystem::path partial = output.string() + ".partial";
    {
      std::ofstream file(partial, std::ios::binary | std::ios::trunc);
      file << out.dump(2) << '\n';
      if (!file.flush()) throw keylayouts::GeneratorError("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, output);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "keylayouts-gen: %s: %s\n", argv[2], e.what());
    return 1;
  }
  return 0;
}
