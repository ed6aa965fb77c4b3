#include "tools/models/Generator.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "StiloraKeyboard/TextEngine/ModelConfiguration.h"
#include "StiloraKeyboard/TextEngine/SubwordsEncoder.h"
#include "platform/spellcheck/testing/HeldOut.h"
#include "platform/text/CaseMap.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Normalize.h"
#include "platform/text/Utf16.h"
#include "platform/text/Utf8.h"
#include "tools/corpusfiles/CorpusFiles.h"
#include "tools/models/ModelGraphs.h"
#include "tools/models/Spelling.h"

namespace tools::models {
namespace {

namespace fs = std::filesystem;
using platform::text::CharSet;
using Counts = std::unordered_map<std::string, int64_t>;

constexpr int32_t kCorrectionInputLength = 32;
constexpr int32_t kPredictionInputLength = 16;
constexpr std::string_view kMask = "#";
constexpr std::string_view kPadding = "<PAD>";
constexpr std::string_view kEndOfSequence = "<EOS>_";
// Every tenth document of a corpus is held out for the quality checks.
constexpr size_t kHeldOutEvery = 10;
// Candidate words of the prediction model, and words it reads as context
// without offering them.
constexpr size_t kCandidateWords = 6000;
constexpr size_t kContextWords = 3000;
constexpr int kSuggestions = 3;
// German and Spanish misspellings: from this many frequent words, at most
// this many per word.
constexpr size_t kTypoSourceWords = 3000;
constexpr size_t kTyposPerWord = 6;
// Whole frequent words in the correction vocabulary, so that echoing a
// typed word takes few ids.
constexpr size_t kCorrectionWordPieces = 5000;

std::string utf8(char32_t scalar) { return platform::text::fromScalars(std::u32string(1, scalar)); }

// a-z, A-Z and the letters of Latin-1 and Latin Extended-A: the letters of
// the three languages and of most names and loan words in their texts.
std::string latinLetters() {
  std::string out;
  for (char c = 'a'; c <= 'z'; ++c) out += c;
  for (char c = 'A'; c <= 'Z'; ++c) out += c;
  for (char32_t s = 0xC0; s <= 0x17F; ++s)
    if (platform::text::isLetter(s)) out += utf8(s);
  return out;
}

const std::string& predictionAllowedCharacters() {
  static const std::string value = latinLetters() + "0123456789 $'-";
  return value;
}
constexpr std::string_view kCorrectionAllowedCharacters = "'-";

// Every character the vocabularies cover, each with and without the
// word-end marker.
std::vector<std::string> vocabularyCharacters() {
  std::vector<std::string> out;
  const std::string letters = latinLetters();
  for (std::string_view c : platform::text::characters(letters)) out.emplace_back(c);
  for (char c = '0'; c <= '9'; ++c) out.emplace_back(1, c);
  for (char c = 0x21; c < 0x7F; ++c)
    if (!std::isalnum(static_cast<unsigned char>(c))) out.emplace_back(1, c);
  for (std::string_view c : platform::text::characters(
           "\xe2\x82\xac\xc2\xa3\xc2\xb0\xc2\xa7\xc2\xab\xc2\xbb\xc2\xbf\xc2\xa1\xe2\x80\x93"
           "\xe2\x80\x94\xe2\x80\xa6\xe2\x80\x98\xe2\x80\x99\xe2\x80\x9c\xe2\x80\x9d\xc2\xb7"))
    out.emplace_back(c);
  out.emplace_back(" ");
  out.emplace_back("\t");
  return out;
}

bool isLetters(std::string_view word) {
  if (word.empty()) return false;
  for (char32_t s : platform::text::scalars(word))
    if (!platform::text::isLetter(s)) return false;
  return true;
}

using tools::corpus::readFile;
using tools::corpus::splitLines;

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The documents of fortune files: texts between lines of a lone "%".
std::vector<std::string> readFortunes(const std::vector<fs::path>& files) {
  std::vector<std::string> documents;
  for (const auto& file : files) {
    std::string current;
    for (const std::string& line : splitLines(readFile(file))) {
      if (line == "%") {
        if (!current.empty() && platform::text::isValidUtf8(current))
          documents.push_back(platform::text::nfc(current));
        current.clear();
      } else {
        current += line;
        current += '\n';
      }
    }
    if (!current.empty() && platform::text::isValidUtf8(current))
      documents.push_back(platform::text::nfc(current));
  }
  return documents;
}

std::string lowercasingFirst(const std::string& text) {
  auto first = platform::text::characterAt(text, 0);
  if (!first) return text;
  return platform::text::lowercased(*first) + text.substr(first->size());
}

// A document cut as the keyboard cuts prediction inputs: at punctuation
// that is not allowed, white space as single spaces, emoji as "$", other
// characters outside the allowed ones masked, the first character of each
// input lower-cased.
std::vector<std::string> predictionInputs(const std::string& document, const CharSet& allowed) {
  std::vector<std::string> out;
  std::string current;
  bool space = false;
  const auto flush = [&] {
    if (!current.empty()) out.push_back(lowercasingFirst(current));
    current.clear();
    space = false;
  };
  for (std::string_view character : platform::text::characters(document)) {
    std::string_view token = character;
    if (platform::text::isEmoji(character)) {
      token = "$";
    } else if (platform::text::isWhitespaceCharacter(character)) {
      space = !current.empty();
      continue;
    } else if (platform::text::isPunctuationCharacter(character) && !allowed.contains(character)) {
      flush();
      continue;
    } else if (!allowed.contains(character)) {
      token = kMask;
    }
    if (space) current += ' ';
    space = false;
    current += token;
  }
  flush();
  return out;
}

struct Corpus {
  std::vector<std::vector<std::string>> training;  // inputs as words
  std::vector<std::string> heldOut;                // inputs as text
  Counts all;                                      // every word of the training part
  Counts following;                                // words after the first of an input
  Counts previous;                                 // words before another
  std::unordered_map<std::string, Counts> bigrams;
};

Corpus readCorpus(const LanguageSources& sources) {
  Corpus corpus;
  const CharSet allowed = CharSet::of(predictionAllowedCharacters());
  const auto documents = readFortunes(sources.corpus);
  for (size_t d = 0; d < documents.size(); ++d) {
    const bool heldOut = d % kHeldOutEvery == kHeldOutEvery - 1;
    for (std::string& input : predictionInputs(documents[d], allowed)) {
      if (heldOut) {
        corpus.heldOut.push_back(std::move(input));
        continue;
      }
      auto words = split(input, ' ');
      for (size_t i = 0; i < words.size(); ++i) {
        ++corpus.all[words[i]];
        if (i == 0) continue;
        ++corpus.following[words[i]];
        ++corpus.previous[words[i - 1]];
        ++corpus.bigrams[words[i - 1]][words[i]];
      }
      corpus.training.push_back(std::move(words));
    }
  }
  return corpus;
}

// Words by count, most frequent first, ties in text order.
std::vector<std::pair<std::string, int64_t>> byCount(const Counts& counts) {
  std::vector<std::pair<std::string, int64_t>> out(counts.begin(), counts.end());
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  return out;
}

class VocabularyBuilder {
 public:
  bool add(std::string entry) {
    if (entry.empty() || entry.find('\n') != std::string::npos ||
        entry.find('\r') != std::string::npos)
      return false;
    if (!seen_.insert(platform::text::nfc(entry)).second) return false;
    entries_.push_back(std::move(entry));
    return true;
  }
  void addCharacters(bool ending) {
    for (const auto& c : vocabularyCharacters()) add(ending ? c + "_" : c);
  }
  const std::vector<std::string>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  std::string text() const {
    std::string out;
    for (const auto& entry : entries_) out += "|" + entry + "|\n";
    return out;
  }

 private:
  std::vector<std::string> entries_;
  std::unordered_set<std::string> seen_;
};

// The character before the word-end marker, absent for entries without one.
std::optional<std::string> pieceEnd(const std::string& entry) {
  if (!entry.ends_with('_') || entry.size() < 2) return std::nullopt;
  auto characters = platform::text::characters(entry);
  if (characters.size() < 2) return std::nullopt;
  return std::string(characters[characters.size() - 2]);
}

IdFeatures idFeatures(const std::vector<std::string>& entries) {
  IdFeatures f;
  for (const auto& entry : entries) {
    const bool padding = entry == kPadding;
    auto end = pieceEnd(entry);
    auto first = platform::text::characterAt(entry, 0);
    f.wsEnd.push_back(padding || (end && platform::text::isWhitespaceCharacter(*end)) ? 1 : 0);
    f.alnumEnd.push_back(end && CharSet::alphanumerics().contains(*end) ? 1 : 0);
    f.alnumStart.push_back(!padding && first && CharSet::alphanumerics().contains(*first) ? 1 : 0);
    f.notPadding.push_back(padding ? 0 : 1);
  }
  return f;
}

stilora::SubwordsEncoder checkedEncoder(const VocabularyBuilder& vocabulary) {
  stilora::SubwordsEncoder encoder(vocabulary.text());
  if (encoder.vocabularySize() != vocabulary.size())
    throw std::logic_error("a vocabulary entry did not survive its file format");
  return encoder;
}

// The ids of `text` as the keyboard encodes it, when they decode back to it.
std::optional<std::vector<int32_t>> exactIds(const stilora::SubwordsEncoder& encoder,
                                             const std::string& text) {
  auto ids = encoder.encode(text);
  if (encoder.decode(std::span<const int32_t>(ids)) != text) return std::nullopt;
  return ids;
}

ModelFiles files(std::vector<uint8_t> model, const VocabularyBuilder& vocabulary,
                 stilora::ModelConfiguration configuration) {
  return {std::move(model), vocabulary.text(), configuration.encode()};
}

// --- correction ------------------------------------------------------------

using Pairs = std::vector<std::pair<std::string, std::string>>;

// codespell's single-target lines whose misspelling Hunspell rejects and
// whose correction it accepts, but for the fifth held out for the quality
// checks.
Pairs codespellPairs(const fs::path& dictionary, const Spelling& spelling) {
  std::map<std::string, std::string> pairs;
  for (const std::string& line : splitLines(readFile(dictionary))) {
    const size_t arrow = line.find("->");
    if (arrow == std::string::npos) continue;
    std::string wrong = line.substr(0, arrow);
    if (platform::spellcheck::testing::isHeldOutMisspelling(wrong)) continue;
    std::string right = line.substr(arrow + 2);
    if (right.find(',') != std::string::npos || !isLetters(wrong)) continue;
    bool plain = !right.empty();
    for (const auto& word : split(right, ' ')) plain = plain && isLetters(word);
    if (!plain || spelling.accepts(wrong) || !spelling.accepts(right)) continue;
    pairs.emplace(std::move(wrong), std::move(right));
  }
  return {pairs.begin(), pairs.end()};
}

std::u32string accentsDropped(const std::u32string& word) {
  static const std::map<char32_t, char32_t> plain = {
      {U'ä', U'a'}, {U'ö', U'o'}, {U'ü', U'u'}, {U'Ä', U'A'}, {U'Ö', U'O'}, {U'Ü', U'U'},
      {U'á', U'a'}, {U'é', U'e'}, {U'í', U'i'}, {U'ó', U'o'}, {U'ú', U'u'}, {U'ñ', U'n'},
      {U'Á', U'A'}, {U'É', U'E'}, {U'Í', U'I'}, {U'Ó', U'O'}, {U'Ú', U'U'}, {U'Ñ', U'N'}};
  std::u32string out = word;
  for (char32_t& c : out)
    if (auto it = plain.find(c); it != plain.end()) c = it->second;
  return out;
}

// The key to the right on the same row of the layout (to the left at the
// row's end), in the letter's case.
std::map<char32_t, char32_t> neighbourKeys(const fs::path& layout) {
  std::map<char32_t, char32_t> out;
  auto json = nlohmann::json::parse(readFile(layout));
  for (const auto& row : json.at("key_rows")) {
    std::vector<char32_t> keys;
    for (const auto& key : row) {
      auto scalars = platform::text::scalars(key.get<std::string>());
      if (scalars.size() == 1 && platform::text::isLetter(scalars[0])) keys.push_back(scalars[0]);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      char32_t next = i + 1 < keys.size() ? keys[i + 1] : (i > 0 ? keys[i - 1] : keys[i]);
      out[keys[i]] = next;
      auto upper = platform::text::scalars(platform::text::uppercased(utf8(keys[i])));
      auto upperNext = platform::text::scalars(platform::text::uppercased(utf8(next)));
      if (upper.size() == 1 && upperNext.size() == 1) out[upper[0]] = upperNext[0];
    }
  }
  return out;
}

// Misspellings of one word by the typing-error rules, one list per rule:
// a dropped accent or umlaut, "ß" as "ss", a neighbouring key, two letters
// swapped, a letter dropped, a letter doubled.
std::vector<std::vector<std::string>> typos(const std::string& word,
                                            const std::map<char32_t, char32_t>& neighbours) {
  const std::u32string w = platform::text::scalars(word);
  std::vector<std::vector<std::string>> rules(6);
  if (auto plain = accentsDropped(w); plain != w)
    rules[0].push_back(platform::text::fromScalars(plain));
  if (w.find(U'ß') != std::u32string::npos) {
    std::u32string out;
    for (char32_t c : w) out += c == U'ß' ? std::u32string(U"ss") : std::u32string(1, c);
    rules[1].push_back(platform::text::fromScalars(out));
  }
  for (size_t i = 0; i < w.size(); ++i) {
    if (auto it = neighbours.find(w[i]); it != neighbours.end() && it->second != w[i]) {
      std::u32string out = w;
      out[i] = it->second;
      rules[2].push_back(platform::text::fromScalars(out));
    }
    if (i + 1 < w.size() && w[i] != w[i + 1]) {
      std::u32string out = w;
      std::swap(out[i], out[i + 1]);
      rules[3].push_back(platform::text::fromScalars(out));
    }
    std::u32string dropped = w;
    dropped.erase(i, 1);
    rules[4].push_back(platform::text::fromScalars(dropped));
    std::u32string doubled = w;
    doubled.insert(i, 1, w[i]);
    rules[5].push_back(platform::text::fromScalars(doubled));
  }
  return rules;
}

// Pairs from frequent words of the corpus by the typing-error rules, taking
// turns between the rules so that every kind of slip is represented; only
// misspellings Hunspell rejects, each for the most frequent word it comes from.
Pairs typoPairs(const Corpus& corpus, const Spelling& spelling, const fs::path& layout) {
  const auto neighbours = neighbourKeys(layout);
  std::map<std::string, std::string> pairs;
  size_t sourceWords = 0;
  for (const auto& [word, count] : byCount(corpus.all)) {
    if (sourceWords == kTypoSourceWords) break;
    if (!isLetters(word) || platform::text::characterCount(word) < 3 || !spelling.accepts(word))
      continue;
    ++sourceWords;
    const auto rules = typos(word, neighbours);
    size_t kept = 0;
    for (size_t turn = 0; kept < kTyposPerWord; ++turn) {
      bool any = false;
      for (const auto& rule : rules) {
        if (turn >= rule.size() || kept == kTyposPerWord) continue;
        any = true;
        const std::string& typo = rule[turn];
        if (typo == word || pairs.count(typo) || spelling.accepts(typo)) continue;
        pairs.emplace(typo, word);
        ++kept;
      }
      if (!any) break;
    }
  }
  return {pairs.begin(), pairs.end()};
}

ModelFiles correctionModelFiles(const LanguageSources& sources, const Corpus& corpus,
                                const Pairs& pairs) {
  VocabularyBuilder vocabulary;
  vocabulary.add(std::string(kPadding));
  vocabulary.add(std::string(kEndOfSequence));
  for (const auto& [wrong, right] : pairs) vocabulary.add(wrong + "_");
  const size_t rowCount = vocabulary.size();
  for (const auto& [wrong, right] : pairs)
    for (const auto& piece : stilora::SubwordsEncoder::splitTokens(right))
      vocabulary.add(stilora::SubwordsEncoder::escape(piece));
  size_t words = 0;
  for (const auto& [word, count] : byCount(corpus.all)) {
    if (words == kCorrectionWordPieces) break;
    if (!isLetters(word)) continue;
    ++words;
    vocabulary.add(word + "_");
    vocabulary.add(word);
  }
  vocabulary.addCharacters(true);
  vocabulary.add("_");
  vocabulary.addCharacters(false);

  const auto encoder = checkedEncoder(vocabulary);
  std::vector<std::vector<int32_t>> rows(rowCount);
  std::vector<int32_t> known(vocabulary.size(), 0);
  size_t rowLength = 1;
  for (const auto& [wrong, right] : pairs) {
    auto id = encoder.idOf(wrong + "_");
    auto ids = exactIds(encoder, right);
    if (!id || !ids || static_cast<size_t>(*id) >= rowCount)
      throw std::logic_error("the correction of \"" + wrong + "\" cannot be encoded");
    rows[static_cast<size_t>(*id)] = *ids;
    known[static_cast<size_t>(*id)] = 1;
    rowLength = std::max(rowLength, ids->size());
  }
  CandidateTable table;
  table.rowLength = static_cast<int32_t>(rowLength);
  table.scoreCount = 1;
  for (const auto& row : rows) {
    for (size_t i = 0; i < rowLength; ++i) table.rows.push_back(i < row.size() ? row[i] : -1);
    table.scores.push_back(0.0f);  // log 1: one candidate per row
  }
  auto model = correctionModel(kCorrectionInputLength, idFeatures(vocabulary.entries()), known,
                               table, "Scribora correction model (" + sources.code + ")");
  return files(std::move(model), vocabulary,
               {kCorrectionInputLength, std::string(kMask), "left",
                std::string(kCorrectionAllowedCharacters)});
}

// --- prediction ------------------------------------------------------------

struct Scored {
  std::string word;
  double probability;
};

void appendRow(CandidateTable& table, const std::vector<Scored>& candidates,
               const stilora::SubwordsEncoder& encoder) {
  size_t written = 0;
  for (const auto& candidate : candidates) {
    table.rows.push_back(encoder.idOf(candidate.word + "_").value());
    table.rows.push_back(encoder.idOf(kEndOfSequence).value());
    table.scores.push_back(static_cast<float>(std::log(candidate.probability)));
    written += 2;
  }
  for (; written < static_cast<size_t>(table.rowLength); ++written) table.rows.push_back(-1);
  for (size_t i = candidates.size(); i < static_cast<size_t>(table.scoreCount); ++i)
    table.scores.push_back(0.0f);
}

std::vector<Scored> best(std::vector<Scored> candidates) {
  std::sort(candidates.begin(), candidates.end(), [](const Scored& a, const Scored& b) {
    return a.probability != b.probability ? a.probability > b.probability : a.word < b.word;
  });
  if (candidates.size() > kSuggestions) candidates.resize(kSuggestions);
  return candidates;
}

ModelFiles predictionModelFiles(const LanguageSources& sources, const Corpus& corpus,
                                const Spelling& spelling) {
  // The words it offers: letters only, known to Hunspell, seen twice.
  std::vector<std::string> candidates;
  std::unordered_set<std::string> isCandidate;
  for (const auto& [word, count] : byCount(corpus.all)) {
    if (candidates.size() == kCandidateWords || count < 2) break;
    if (!isLetters(word) || !spelling.accepts(word)) continue;
    candidates.push_back(word);
    isCandidate.insert(word);
  }
  // Every prefix of a candidate is one id, so that a word being typed can be
  // looked up; the candidates themselves are among them.
  VocabularyBuilder vocabulary;
  vocabulary.add(std::string(kPadding));
  vocabulary.add(std::string(kEndOfSequence));
  std::map<std::string, std::vector<std::string>> byPrefix;
  for (const auto& word : candidates) {
    const auto boundaries = platform::text::characterBoundaries(word);
    for (size_t k = 1; k < boundaries.size(); ++k) {
      std::string prefix = word.substr(0, boundaries[k]);
      vocabulary.add(prefix + "_");
      byPrefix[prefix].push_back(word);
    }
  }
  size_t context = 0;
  for (const auto& [word, count] : byCount(corpus.previous)) {
    if (context == kContextWords) break;
    if (!isLetters(word)) continue;
    if (vocabulary.add(word + "_")) ++context;
  }
  vocabulary.addCharacters(true);
  vocabulary.add("_");
  for (std::string_view spaces : {"  _", "   _"}) vocabulary.add(std::string(spaces));
  const int32_t rowsPerHalf = static_cast<int32_t>(vocabulary.size());
  vocabulary.addCharacters(false);
  const auto encoder = checkedEncoder(vocabulary);
  const auto& entries = vocabulary.entries();

  int64_t totalFollowing = 0;
  for (const auto& word : candidates)
    if (auto it = corpus.following.find(word); it != corpus.following.end())
      totalFollowing += it->second;
  const auto unigram = [&](const std::string& word) {
    auto it = corpus.following.find(word);
    const double count = it == corpus.following.end() ? 0.0 : static_cast<double>(it->second);
    return (count + 0.5) / (static_cast<double>(totalFollowing) + 0.5 * candidates.size());
  };
  std::vector<Scored> unigramRow;
  for (const auto& word : candidates) unigramRow.push_back({word, unigram(word)});
  unigramRow = best(std::move(unigramRow));

  CandidateTable table;
  table.rowLength = 2 * kSuggestions;
  table.scoreCount = kSuggestions;
  // Inside a word: the most frequent words with the typed prefix.
  for (int32_t id = 0; id < rowsPerHalf; ++id) {
    const std::string& entry = entries[static_cast<size_t>(id)];
    std::vector<Scored> row;
    if (entry.ends_with('_') && id > 1) {
      if (auto it = byPrefix.find(entry.substr(0, entry.size() - 1)); it != byPrefix.end()) {
        double total = 0;
        for (const auto& word : it->second) total += static_cast<double>(corpus.all.at(word));
        for (const auto& word : it->second)
          row.push_back({word, static_cast<double>(corpus.all.at(word)) / total});
      }
    }
    appendRow(table, best(std::move(row)), encoder);
  }
  // After a word and a space: what followed that word, blended with the
  // overall frequencies; the overall favourites after anything unknown.
  for (int32_t id = 0; id < rowsPerHalf; ++id) {
    const std::string& entry = entries[static_cast<size_t>(id)];
    const std::string word = entry.ends_with('_') ? entry.substr(0, entry.size() - 1) : "";
    auto following = corpus.bigrams.find(word);
    if (id <= 1 || following == corpus.bigrams.end()) {
      appendRow(table, unigramRow, encoder);
      continue;
    }
    const double total = static_cast<double>(corpus.previous.at(word));
    std::map<std::string, double> scores;
    for (const auto& [next, count] : following->second)
      if (isCandidate.count(next))
        scores[next] = 0.8 * static_cast<double>(count) / total + 0.2 * unigram(next);
    for (const auto& fallback : unigramRow)
      scores.emplace(fallback.word, 0.2 * fallback.probability);
    std::vector<Scored> row;
    for (const auto& [next, probability] : scores) row.push_back({next, probability});
    appendRow(table, best(std::move(row)), encoder);
  }

  IdFeatures features = idFeatures(entries);
  std::vector<int32_t> spaceEnd(entries.size(), 0), isRow(entries.size(), 0);
  for (size_t id = 0; id < entries.size(); ++id) {
    auto end = pieceEnd(entries[id]);
    spaceEnd[id] = end && (platform::text::isWhitespaceCharacter(*end) || *end == "$") ? 1 : 0;
    isRow[id] = static_cast<int32_t>(id) < rowsPerHalf ? 1 : 0;
  }
  auto model = predictionModel(kPredictionInputLength, features, spaceEnd, isRow, rowsPerHalf,
                               table, "Scribora prediction model (" + sources.code + ")");
  return files(std::move(model), vocabulary,
               {kPredictionInputLength, std::string(kMask), "left", predictionAllowedCharacters()});
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

}  // namespace

std::vector<LanguageSources> systemLanguageSources() {
  const fs::path fortunes = "/usr/share/games/fortunes";
  const fs::path hunspell = "/usr/share/hunspell";
  const fs::path layouts =
      fs::path(STILORA_SOURCE_ROOT) / "resources/KeyboardResources.bundle/KeyLayouts";
  // The "off" folders are left out.
  using tools::corpus::fortuneFiles;
  return {
      {"en", "en_US", fortuneFiles(fortunes), layouts / "en/layouts/qwerty.json",
       "/usr/lib/python3/dist-packages/codespell_lib/data/dictionary.txt", hunspell},
      {"de",
       "de_DE",
       fortuneFiles(fortunes / "de"),
       layouts / "de/layouts/qwertz.json",
       {},
       hunspell},
      {"es",
       "es_ES",
       fortuneFiles(fortunes / "es"),
       layouts / "es/layouts/qwerty.json",
       {},
       hunspell},
  };
}

std::vector<fs::path> inputFiles(const LanguageSources& sources) {
  std::vector<fs::path> out = sources.corpus;
  out.push_back(sources.keyLayout);
  if (!sources.codespell.empty()) out.push_back(sources.codespell);
  out.push_back(sources.hunspellFolder / (sources.dictionary + ".aff"));
  out.push_back(sources.hunspellFolder / (sources.dictionary + ".dic"));
  return out;
}

LanguageModels buildLanguage(const LanguageSources& sources, const std::vector<Kind>& kinds) {
  const Spelling spelling(sources.hunspellFolder, sources.dictionary);
  const Corpus corpus = readCorpus(sources);
  LanguageModels out;
  const auto wants = [&](Kind kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
  };
  if (wants(Kind::correction)) {
    const Pairs pairs = sources.codespell.empty() ? typoPairs(corpus, spelling, sources.keyLayout)
                                                  : codespellPairs(sources.codespell, spelling);
    out.correction = correctionModelFiles(sources, corpus, pairs);
    std::string pairText;
    std::unordered_set<std::string> misspellings;
    for (const auto& [wrong, right] : pairs) {
      pairText += wrong + "\t" + right + "\n";
      misspellings.insert(wrong);
    }
    out.testData["correction_pairs.tsv"] = pairText;
    std::vector<std::string> frequent;
    for (const auto& [word, count] : byCount(corpus.all)) {
      if (frequent.size() == 1000) break;
      if (isLetters(word) && !misspellings.count(word) && spelling.accepts(word))
        frequent.push_back(word);
    }
    out.testData["frequent_words.txt"] = joinLines(frequent);
  }
  if (wants(Kind::prediction)) {
    out.prediction = predictionModelFiles(sources, corpus, spelling);
    out.testData["prediction_heldout.txt"] = joinLines(corpus.heldOut);
    std::string unigrams;
    size_t listed = 0;
    for (const auto& [word, count] : byCount(corpus.following)) {
      if (listed++ == 100) break;
      unigrams += word + "\t" + std::to_string(count) + "\n";
    }
    out.testData["prediction_unigrams.txt"] = unigrams;
  }
  return out;
}

}  // namespace tools::models
