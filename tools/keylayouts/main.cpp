// keylayouts-gen <cldr locale file> <layout file> <output file>
// keylayouts-gen --rows-of <layout file> <cldr locale file | icu:LANGUAGE> <output file>
// keylayouts-gen --xkb <xkb data folder> <xkb layout> <cldr locale file | icu:LANGUAGE> <output
// file>
//
// Writes a layout with the long-press options of its letter keys derived
// from the locale's exemplar characters ("icu:LANGUAGE" instead of the file:
// ICU's locale data, for a language the CLDR files lack), and every other
// letter of the language as an option of a related key. The first form keeps the layout file as
// written and adds options; `--rows-of` takes only the letter rows of another language's layout;
// `--xkb` reads the letter rows from the system's XKB keyboard data. The output depends on nothing
// but the inputs, so every build writes the same bytes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/keylayouts/options/ExemplarOptions.h"
#include "tools/keylayouts/xkb/XkbRows.h"

namespace {

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw keylayouts::GeneratorError(std::string("cannot read ") + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `source` is a CLDR locale file, or "icu:" and a language for ICU's own
// locale data where the CLDR files lack the language.
nlohmann::json withOptions(const nlohmann::json& layout, const std::string& source) {
  std::vector<std::string> main;
  std::vector<std::string> auxiliary;
  if (source.rfind("icu:", 0) == 0) {
    main = keylayouts::icuExemplarCharacters(source.substr(4), false);
    auxiliary = keylayouts::icuExemplarCharacters(source.substr(4), true);
  } else {
    const std::string cldr = readFile(source.c_str());
    main = keylayouts::exemplarCharacters(cldr);
    // Some languages' files have only the main set.
    try {
      auxiliary = keylayouts::exemplarCharacters(cldr, "auxiliary");
    } catch (const keylayouts::GeneratorError&) {
    }
  }
  return keylayouts::withLeftoverLetters(keylayouts::withGeneratedOptions(layout, main, auxiliary),
                                         main);
}

void write(const nlohmann::json& layout, const std::filesystem::path& output) {
  std::filesystem::create_directories(output.parent_path());
  const std::filesystem::path partial = output.string() + ".partial";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file << layout.dump(2) << '\n';
    if (!file.flush()) throw keylayouts::GeneratorError("cannot write " + partial.string());
  }
  std::filesystem::rename(partial, output);
}

int usage() {
  std::fprintf(
      stderr,
      "usage: keylayouts-gen <cldr locale file> <layout file> <output file>\n"
      "       keylayouts-gen --rows-of <layout file> <cldr locale file | icu:LANGUAGE> <output>\n"
      "       keylayouts-gen --xkb <xkb data folder> <xkb layout> <cldr locale file | "
      "icu:LANGUAGE> "
      "<output>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bool rowsOf = argc == 5 && std::strcmp(argv[1], "--rows-of") == 0;
  const bool xkb = argc == 6 && std::strcmp(argv[1], "--xkb") == 0;
  if (!rowsOf && !xkb && (argc != 4 || argv[1][0] == '-')) return usage();
  try {
    if (xkb) {
      auto rows = keylayouts::xkbLetterRows(argv[2], argv[3]);
      // The shift level's characters first, then the exemplars' that are
      // not among them.
      const auto shifted = std::move(rows.options);
      rows.options.clear();
      nlohmann::json layout = withOptions(keylayouts::layoutFromRows(rows), argv[4]);
      for (const auto& [key, options] : shifted) {
        nlohmann::json merged(options);
        for (const auto& option : layout["options"].value(key, nlohmann::json::array()))
          if (std::find(options.begin(), options.end(), option.get<std::string>()) == options.end())
            merged.push_back(option);
        layout["options"][key] = merged;
      }
      write(layout, argv[5]);
    } else if (rowsOf) {
      const nlohmann::json layout = nlohmann::json::parse(readFile(argv[2]));
      if (!layout.is_object() || !layout.contains("key_rows"))
        throw keylayouts::GeneratorError("no \"key_rows\"");
      write(withOptions({{"key_rows", layout["key_rows"]}}, argv[3]), argv[4]);
    } else {
      write(withOptions(nlohmann::json::parse(readFile(argv[2])), argv[1]), argv[3]);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "keylayouts-gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
