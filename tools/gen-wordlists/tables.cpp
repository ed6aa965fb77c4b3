// Writes the string tables that the keyboard maps in place of the generated
// word lists: for each language folder of the bundle,
//
//   <lang>/known_words.table    from known_words.txt
//   <lang>/abbreviations.table  from abbreviations.txt
//   <lang>/completions.table    from completions.txt (the completion index)
//   <lang>/corrections.table    from corrections.json, where there is one
//
// Each is made from the text or JSON form through the loaders that read that
// form, so that both forms give the same answers.
//
// Usage: gen-wordtables <bundle folder> <lang>...
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "StiloraKeyboard/TextEngine/WordList.h"
#include "platform/spellcheck/CompletionIndex.h"

namespace fs = std::filesystem;

namespace {

struct Failure {
  std::string message;
};

std::string read(const fs::path& path) {
  auto contents = stilora::readFileContents(path);
  if (!contents) throw Failure{"cannot read " + path.string()};
  return *contents;
}

// Written beside and then renamed, so that a reader never maps half a file.
void write(const fs::path& path, const std::string& bytes) {
  const fs::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) throw Failure{"cannot write " + partial.string()};
  }
  fs::rename(partial, path);
}

void writeTables(const fs::path& folder) {
  for (const char* name : {"known_words", "abbreviations"}) {
    const auto entries = stilora::parseWordList(read(folder / (std::string(name) + ".txt")));
    write(folder / (std::string(name) + ".table"), stilora::wordListTable(entries));
  }
  write(folder / "completions.table",
        platform::spellcheck::CompletionIndex::build(
            platform::spellcheck::CompletionIndex::parseWords(read(folder / "completions.txt"))));
  const fs::path json = folder / "corrections.json";
  if (fs::exists(json)) {
    auto corrections = stilora::decodeCorrections(read(json));
    if (!corrections) throw Failure{json.string() + " is not an object of strings"};
    write(folder / "corrections.table", stilora::CorrectionTable::build(*corrections));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: gen-wordtables <bundle folder> <lang>...\n";
    return 2;
  }
  try {
    for (int i = 2; i < argc; ++i) writeTables(fs::path(argv[1]) / argv[i]);
  } catch (const Failure& failure) {
    std::cerr << "gen-wordtables: " << failure.message << "\n";
    return 1;
  } catch (const fs::filesystem_error& error) {
    std::cerr << "gen-wordtables: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
