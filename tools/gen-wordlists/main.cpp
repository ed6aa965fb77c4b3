// Makes the per-language word lists of the keyboard bundle from Debian's word
// lists, Hunspell dictionaries and codespell's misspellings:
//
//   <out>/<lang>/known_words.txt    list words the dictionary rejects
//   <out>/<lang>/abbreviations.txt  dictionary stems ending in "." or of 2 to 6
//                                   capitals, plus the hand-written extras
//   <out>/<lang>/completions.txt    list words the dictionary accepts, in
//                                   completion order
//   <out>/en/corrections.json       codespell's single-target misspellings
//
// The output depends only on the inputs: lists are sorted by fixed orders and
// JSON objects are written with sorted keys, so two runs give the same bytes.
//
// Usage: gen-wordlists <hunspell folder> <resources folder> <out folder>
//                      <codespell dictionary> <lang>=<word list>...
#include <hunspell.hxx>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/text/CaseMap.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Normalize.h"

namespace fs = std::filesystem;

namespace {

struct Failure {
  std::string message;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot read " + path.string()};
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    out.push_back(line);
  }
  return out;
}

void writeFile(const fs::path& path, const std::string& contents) {
  fs::create_directories(path.parent_path());
  // Written beside and renamed, so that a build stopped half-way never leaves
  // a short list that looks complete.
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) throw Failure{"cannot write " + temporary.string()};
  }
  fs::rename(temporary, path);
}

std::string joinLines(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& word : words) {
    out += word;
    out += '\n';
  }
  return out;
}

bool isPossessive(const std::string& word) { return word.ends_with("'s"); }

bool holdsWhiteSpace(const std::string& text) {
  for (char32_t scalar : platform::text::scalars(text)) {
    if (platform::text::isWhiteSpace(scalar)) return true;
  }
  return false;
}

bool isCapitalsAbbreviation(const std::string& stem) {
  std::u32string scalars = platform::text::scalars(stem);
  if (scalars.size() < 2 || scalars.size() > 6) return false;
  return std::all_of(scalars.begin(), scalars.end(), [](char32_t s) {
    return platform::text::isLetter(s) && platform::text::isUppercase(s);
  });
}

// The order the completion index holds its words in: length in characters,
// then folded spelling, then the spelling itself.
void sortForCompletion(std::vector<std::string>& words) {
  struct Keyed {
    std::size_t length;
    std::string folded;
    std::string word;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(words.size());
  for (auto& word : words) {
    keyed.push_back({platform::text::characterCount(word),
                     platform::text::caseFolded(platform::text::nfc(word)), std::move(word)});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(a.length, a.folded, a.word) < std::tie(b.length, b.folded, b.word);
  });
  words.clear();
  for (auto& k : keyed) words.push_back(std::move(k.word));
}

struct Language {
  std::string code;
  std::string dictionary;  // Hunspell name
  fs::path wordList;
};

std::string dictionaryNameOf(const std::string& code) {
  if (code == "en") return "en_US";
  if (code == "de") return "de_DE";
  if (code == "es") return "es_ES";
  throw Failure{"no dictionary for language " + code};
}

void makeLanguage(const Language& language, const fs::path& hunspellFolder,
                  const fs::path& resources, const fs::path& out, const fs::path& codespell) {
  const fs::path aff = hunspellFolder / (language.dictionary + ".aff");
  const fs::path dic = hunspellFolder / (language.dictionary + ".dic");
  if (!fs::is_regular_file(aff) || !fs::is_regular_file(dic))
    throw Failure{"missing Hunspell dictionary " + dic.string()};
  Hunspell hunspell(aff.c_str(), dic.c_str());

  std::vector<std::string> known;
  std::vector<std::string> completions;
  std::set<std::string> seen;
  for (const auto& word : lines(readFile(language.wordList))) {
    if (word.empty() || isPossessive(word) || !seen.insert(word).second) continue;
    (hunspell.spell(word) ? completions : known).push_back(word);
  }
  std::sort(known.begin(), known.end());
  sortForCompletion(completions);
  writeFile(out / language.code / "known_words.txt", joinLines(known));
  writeFile(out / language.code / "completions.txt", joinLines(completions));

  // The first line of a .dic file is the entry count; stems are what comes
  // before the flags.
  std::set<std::string> abbreviations;
  const std::vector<std::string> dicLines = lines(readFile(dic));
  for (std::size_t i = 1; i < dicLines.size(); ++i) {
    const std::string& line = dicLines[i];
    std::string stem = line.substr(0, line.find('/'));
    if (stem.empty() || holdsWhiteSpace(stem)) continue;
    if (stem.ends_with('.') || isCapitalsAbbreviation(stem)) abbreviations.insert(stem);
  }
  const fs::path extra = resources / language.code / "abbreviations.extra.txt";
  if (fs::exists(extra)) {
    for (const auto& word : lines(readFile(extra))) {
      if (!word.empty()) abbreviations.insert(word);
    }
  }
  writeFile(out / language.code / "abbreviations.txt",
            joinLines({abbreviations.begin(), abbreviations.end()}));

  if (language.code != "en") return;
  // codespell's lines read "wrong->right" or "wrong->a, b," for several
  // candidates or a reason; only one plain target makes a correction.
  nlohmann::json corrections = nlohmann::json::object();
  for (const auto& line : lines(readFile(codespell))) {
    auto arrow = line.find("->");
    if (arrow == std::string::npos) continue;
    std::string key = line.substr(0, arrow);
    std::string target = line.substr(arrow + 2);
    if (key.empty() || target.empty() || target.find(',') != std::string::npos) continue;
    if (corrections.contains(key) || hunspell.spell(key)) continue;
    bool accepted = true;
    std::istringstream words(target);
    std::string word;
    while (words >> word) accepted = accepted && hunspell.spell(word);
    if (accepted) corrections[key] = target;
  }
  writeFile(out / "en" / "corrections.json", corrections.dump(1, '\t') + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: gen-wordlists <hunspell folder> <resources folder> <out folder> "
                 "<codespell dictionary> <lang>=<word list>...\n";
    return 2;
  }
  try {
    const fs::path hunspellFolder = argv[1];
    const fs::path resources = argv[2];
    const fs::path out = argv[3];
    const fs::path codespell = argv[4];
    for (int i = 5; i < argc; ++i) {
      std::string argument = argv[i];
      auto equals = argument.find('=');
      if (equals == std::string::npos) throw Failure{"expected <lang>=<word list>: " + argument};
      Language language;
      language.code = argument.substr(0, equals);
      language.dictionary = dictionaryNameOf(language.code);
      language.wordList = argument.substr(equals + 1);
      makeLanguage(language, hunspellFolder, resources, out, codespell);
    }
  } catch (const Failure& failure) {
    std::cerr << "gen-wordlists: " << failure.message << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "gen-wordlists: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
