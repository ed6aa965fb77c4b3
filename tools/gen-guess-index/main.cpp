// Makes the guess index of each keyboard language (see
// platform/spellcheck/GuessIndex.h) into the bundle:
//
//   <bundle>/<lang>/guesses.index
//
// from the language's completion list (the list words its Hunspell
// dictionary accepts, made by gen-wordlists), word counts of the language's
// fortune files (and their words the dictionary accepts), English's word
// forms expanded by Hunspell's unmunch, the letter keys of
// its layout (neighbours and long-press options), letters with and without
// accents, and its dictionary's REP table. It reads no list of misspellings.
//
// The output depends only on the inputs.
//
// Usage: gen-guess-index <bundle folder> <hunspell folder> <layouts folder>
//                        <fortunes folder> <unmunch program>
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
#include <unordered_map>
#include <vector>

#include "platform/spellcheck/GuessIndex.h"
#include "platform/text/CaseMap.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Normalize.h"
#include "platform/text/Utf8.h"
#include "tools/corpusfiles/CorpusFiles.h"

namespace fs = std::filesystem;
using platform::spellcheck::GuessIndex;

namespace {

struct Failure {
  std::string message;
};

using tools::corpus::fortuneFiles;
using tools::corpus::readFile;

std::vector<std::string> lines(const std::string& text) { return tools::corpus::splitLines(text); }

struct Language {
  std::string code;
  std::string dictionary;
  fs::path corpus;  // a folder of fortune files
  std::string layout;
  bool expandForms = false;  // with every word form of the dictionary
};

// Words of the corpus (letters with apostrophes inside): how often each
// occurs in lower case, and how often in each of its spellings.
struct Counts {
  std::unordered_map<std::string, std::uint32_t> lower;
  std::map<std::string, std::map<std::string, std::uint32_t>> spellings;
};

Counts wordCounts(const fs::path& folder) {
  Counts counts;
  for (const auto& file : fortuneFiles(folder)) {
    for (const std::string& line : lines(readFile(file))) {
      if (!platform::text::isValidUtf8(line)) continue;
      const std::u32string scalars = platform::text::scalars(platform::text::nfc(line));
      std::u32string word;
      auto flush = [&] {
        while (!word.empty() && word.back() == U'\'') word.pop_back();
        if (!word.empty()) {
          const std::string spelling = platform::text::fromScalars(word);
          const std::string lower = platform::text::lowercased(spelling);
          ++counts.lower[lower];
          ++counts.spellings[lower][spelling];
        }
        word.clear();
      };
      for (char32_t c : scalars) {
        if (platform::text::isLetter(c) || (c == U'\'' && !word.empty())) {
          word += c;
        } else {
          flush();
        }
      }
      flush();
    }
  }
  return counts;
}

char32_t lowerScalar(char32_t c) {
  const auto lower = platform::text::scalars(
      platform::text::lowercased(platform::text::fromScalars(std::u32string(1, c))));
  return lower.size() == 1 ? lower[0] : c;
}

char32_t letterOf(const nlohmann::json& key) {
  const auto scalars = platform::text::scalars(key.get<std::string>());
  if (scalars.size() != 1 || !platform::text::isLetter(scalars[0])) return 0;
  return lowerScalar(scalars[0]);
}

// Neighbours on a row and between rows: a staggered row's key touches the
// keys at the same column and the one before in the row below.
void readLayout(const fs::path& path, GuessIndex::Sources& sources) {
  const auto json = nlohmann::json::parse(readFile(path));
  std::vector<std::vector<char32_t>> rows;
  for (const auto& row : json.at("key_rows")) {
    std::vector<char32_t> keys;
    for (const auto& key : row) keys.push_back(letterOf(key));
    rows.push_back(keys);
  }
  auto add = [&](char32_t a, char32_t b) {
    if (a != 0 && b != 0 && a != b) sources.neighbours.emplace_back(a, b);
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t k = 0; k < rows[r].size(); ++k) {
      if (k + 1 < rows[r].size()) add(rows[r][k], rows[r][k + 1]);
      if (r + 1 < rows.size()) {
        if (k < rows[r + 1].size()) add(rows[r][k], rows[r + 1][k]);
        if (k > 0 && k - 1 < rows[r + 1].size()) add(rows[r][k], rows[r + 1][k - 1]);
      }
    }
  }
  if (!json.contains("options")) return;
  for (const auto& [base, alternatives] : json.at("options").items()) {
    std::vector<char32_t> group{letterOf(nlohmann::json(base))};
    for (const auto& alternative : alternatives) group.push_back(letterOf(alternative));
    for (std::size_t i = 0; i < group.size(); ++i) {
      for (std::size_t j = i + 1; j < group.size(); ++j) {
        if (group[i] != 0 && group[j] != 0) sources.options.emplace_back(group[i], group[j]);
      }
    }
  }
}

// A letter and the same letter with an accent, a tilde, an umlaut, a ring or
// a cedilla: the accent left out.
void addAccents(GuessIndex::Sources& sources) {
  const std::u32string marks = U"\u0300\u0301\u0302\u0303\u0308\u030A\u0327";
  for (char32_t base = U'a'; base <= U'z'; ++base) {
    for (char32_t mark : marks) {
      const auto composed = platform::text::scalars(
          platform::text::nfc(platform::text::fromScalars(std::u32string{base, mark})));
      if (composed.size() == 1) sources.options.emplace_back(base, composed[0]);
    }
  }
}

// "REP <from> <to>" lines after the count line; "_" stands for a space, and
// pairs that make two words are left to Hunspell.
void readReplacements(const fs::path& aff, GuessIndex::Sources& sources) {
  bool first = true;
  for (const std::string& line : lines(readFile(aff))) {
    std::istringstream fields(line);
    std::string tag, from, to;
    fields >> tag >> from >> to;
    if (tag != "REP") continue;
    if (first) {  // the count
      first = false;
      continue;
    }
    if (from.empty() || to.empty() || from.find('_') != std::string::npos ||
        to.find('_') != std::string::npos || from.front() == '^' || to.back() == '$')
      continue;
    sources.replacements.emplace_back(from, to);
  }
}

void build(const Language& language, const fs::path& bundle, const fs::path& hunspell,
           const fs::path& layouts, const fs::path& unmunch) {
  GuessIndex::Sources sources;
  const Counts counts = wordCounts(language.corpus);
  std::set<std::string> listed;
  for (const std::string& word : lines(readFile(bundle / language.code / "completions.txt"))) {
    if (word.empty()) continue;
    const std::string lower = platform::text::lowercased(word);
    auto it = counts.lower.find(lower);
    sources.words.push_back({word, it == counts.lower.end() ? 0 : it->second});
    listed.insert(lower);
  }
  // The word lists hold few inflected forms and names: the corpus's words
  // that the dictionary accepts join them, in lower case where the
  // dictionary accepts that, else in their most frequent accepted spelling.
  const fs::path aff = hunspell / (language.dictionary + ".aff");
  const fs::path dic = hunspell / (language.dictionary + ".dic");
  Hunspell dictionary(aff.c_str(), dic.c_str());
  for (const auto& [lower, spellings] : counts.spellings) {
    if (listed.contains(lower)) continue;
    std::vector<std::pair<std::uint32_t, std::string>> byCount;
    for (const auto& [spelling, count] : spellings) byCount.emplace_back(count, spelling);
    std::stable_sort(byCount.begin(), byCount.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    byCount.insert(byCount.begin(), {0, lower});
    for (const auto& [count, spelling] : byCount) {
      if (!dictionary.spell(spelling)) continue;
      sources.words.push_back({spelling, counts.lower.at(lower)});
      listed.insert(lower);
      break;
    }
  }
  // Where the dictionary's word forms stay few (English: stems with their
  // plural, tense and derived endings), all of them join the list; Spanish
  // and German expand into a million verb forms with pronouns and word
  // parts, which would triple the index for words seldom typed.
  if (language.expandForms) {
    const std::string command =
        "'" + unmunch.string() + "' '" + dic.string() + "' '" + aff.string() + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw Failure{"cannot run " + unmunch.string()};
    std::string output;
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      output.append(buffer, n);
    if (::pclose(pipe) != 0) throw Failure{unmunch.string() + " failed"};
    for (const std::string& line : lines(output)) {
      const std::string form = line.substr(0, line.find('/'));
      if (form.empty() || !platform::text::isValidUtf8(form)) continue;
      const std::string lower = platform::text::lowercased(form);
      if (listed.contains(lower) || !dictionary.spell(form)) continue;
      auto it = counts.lower.find(lower);
      sources.words.push_back({form, it == counts.lower.end() ? 0 : it->second});
      listed.insert(lower);
    }
  }
  // And so do the dictionary's own stems (the words before their affix
  // flags) that it accepts as they stand.
  bool countLine = true;
  for (const std::string& line : lines(readFile(dic))) {
    if (countLine) {
      countLine = false;
      continue;
    }
    const std::string stem = line.substr(0, line.find_first_of("/\t "));
    if (stem.empty() || !platform::text::isValidUtf8(stem)) continue;
    const std::string lower = platform::text::lowercased(stem);
    if (listed.contains(lower) || !dictionary.spell(stem)) continue;
    sources.words.push_back({stem, 0});
    listed.insert(lower);
  }
  addAccents(sources);
  readLayout(layouts / language.code / "layouts" / language.layout, sources);
  readReplacements(hunspell / (language.dictionary + ".aff"), sources);
  const std::string bytes = GuessIndex::build(sources);
  const fs::path out = bundle / language.code / "guesses.index";
  const fs::path partial = out.string() + ".partial";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw Failure{"cannot write " + partial.string()};
  }
  fs::rename(partial, out);
  if (!GuessIndex::open(out))
    throw Failure{"the index written to " + out.string() + " is unreadable"};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: gen-guess-index <bundle folder> <hunspell folder> <layouts folder> "
                 "<fortunes folder> <unmunch program>\n";
    return 2;
  }
  const fs::path bundle = argv[1];
  const fs::path hunspell = argv[2];
  const fs::path layouts = argv[3];
  const fs::path fortunes = argv[4];
  const fs::path unmunch = argv[5];
  try {
    for (const Language& language : {Language{"en", "en_US", fortunes, "qwerty.json", true},
                                     Language{"de", "de_DE", fortunes / "de", "qwertz.json"},
                                     Language{"es", "es_ES", fortunes / "es", "qwerty.json"}}) {
      build(language, bundle, hunspell, layouts, unmunch);
    }
  } catch (const Failure& failure) {
    std::cerr << "gen-guess-index: " << failure.message << "\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "gen-guess-index: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
