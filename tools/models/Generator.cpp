#include "tools/models/Generator.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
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
#include "tools/models/Corpora.h"
#include "tools/models/KneserNey.h"
#include "tools/models/ModelGraphs.h"
#include "tools/models/Spelling.h"
#include "tools/models/TypoModel.h"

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
  std::vector<std::vector<std::string>> training;  // fortune inputs as words
  std::vector<std::string> heldOut;                // test inputs of every source, as text
  Counts all;                                      // every word of the training parts
  Counts following;                                // words after the first of an input
  Counts previous;                                 // words before another
  std::unordered_map<std::string, Counts> bigrams;
  // Per source: its name, its training and tuning inputs as words.
  struct Source {
    std::string name;
    std::vector<std::vector<std::string>> training;
    std::vector<std::vector<std::string>> tuning;
    size_t sentences = 0;
    // A frequency list's words and counts, most frequent first.
    std::vector<std::pair<std::string, int64_t>> counts;
  };
  std::vector<Source> sources;
};

// The sentences of every source, cut into inputs as the keyboard cuts them;
// a sentence's slice decides where its inputs go. The first source is the
// fortunes, from which the earlier lookup models were made.
Corpus readCorpus(const LanguageSources& sources) {
  Corpus corpus;
  const CharSet allowed = CharSet::of(predictionAllowedCharacters());
  for (size_t s = 0; s < sources.texts.size(); ++s) {
    const auto& text = sources.texts[s];
    Corpus::Source source{text.name, {}, {}, 0, {}};
    if (text.format == SourceFormat::wordFrequencies) {
      source.counts = sourceCounts(text);
      corpus.sources.push_back(std::move(source));
      continue;
    }
    for (const std::string& sentence : sourceSentences(text, sources.cache, sources.code)) {
      ++source.sentences;
      const Slice slice = sliceOf(sentence);
      for (std::string& input : predictionInputs(sentence, allowed)) {
        if (slice == Slice::test) {
          corpus.heldOut.push_back(std::move(input));
          continue;
        }
        auto words = split(input, ' ');
        if (slice == Slice::tuning) {
          source.tuning.push_back(std::move(words));
          continue;
        }
        for (size_t i = 0; i < words.size(); ++i) {
          ++corpus.all[words[i]];
          if (s != 0 || i == 0) continue;
          ++corpus.following[words[i]];
          ++corpus.previous[words[i - 1]];
          ++corpus.bigrams[words[i - 1]][words[i]];
        }
        if (s == 0) corpus.training.push_back(words);
        source.training.push_back(std::move(words));
      }
    }
    corpus.sources.push_back(std::move(source));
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

// The vocabulary of a correction model: the padding and the end token, each
// misspelling as one id (its row), the pieces of the corrections, the most
// frequent `words` of the corpus whole, and every character.
VocabularyBuilder correctionVocabulary(const std::vector<std::string>& misspellings,
                                       const std::vector<std::string>& corrections,
                                       const Corpus& corpus, size_t words) {
  VocabularyBuilder vocabulary;
  vocabulary.add(std::string(kPadding));
  vocabulary.add(std::string(kEndOfSequence));
  for (const auto& wrong : misspellings)
    if (!vocabulary.add(wrong + "_"))
      throw std::logic_error("the misspelling \"" + wrong + "\" is listed twice");
  for (const auto& right : corrections)
    for (const auto& piece : stilora::SubwordsEncoder::splitTokens(right))
      vocabulary.add(stilora::SubwordsEncoder::escape(piece));
  size_t added = 0;
  for (const auto& [word, count] : byCount(corpus.all)) {
    if (added == words) break;
    if (!isLetters(word)) continue;
    ++added;
    vocabulary.add(word + "_");
    vocabulary.add(word);
  }
  vocabulary.addCharacters(true);
  vocabulary.add("_");
  vocabulary.addCharacters(false);
  return vocabulary;
}

ModelFiles correctionModelFiles(const LanguageSources& sources, const Corpus& corpus,
                                const Pairs& pairs) {
  std::vector<std::string> wrongs, rights;
  for (const auto& [wrong, right] : pairs) {
    wrongs.push_back(wrong);
    rights.push_back(right);
  }
  const VocabularyBuilder vocabulary =
      correctionVocabulary(wrongs, rights, corpus, kCorrectionWordPieces);
  const size_t rowCount = 2 + pairs.size();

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

ModelFiles baselinePredictionFiles(const LanguageSources& sources, const Corpus& corpus,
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

// --- trigram prediction ------------------------------------------------------

// Words of the language model, candidates it may offer, and the sizes of
// its tables: what fits one language's memory with room for the rest.
constexpr size_t kLanguageWords = 40000;
// Words of frequency lists fill the vocabulary up to this many: each word
// the model may offer takes its prefixes into the vocabulary.
constexpr size_t kListedWordsUpTo = 30000;
constexpr size_t kPairContexts = 40000;
constexpr int32_t kTrigramRow = 8;
constexpr int32_t kBigramRow = 10;
constexpr int32_t kPrefixRow = 6;
constexpr float kNoScore = -1.0e9f;

// Letters, with apostrophes or hyphens inside: a word the model can offer.
bool isWordShape(std::string_view word) {
  auto s = platform::text::scalars(word);
  if (s.empty() || !platform::text::isLetter(s.front()) || !platform::text::isLetter(s.back()))
    return false;
  for (char32_t c : s)
    if (!platform::text::isLetter(c) && c != U'\'' && c != U'-') return false;
  return true;
}

// The leading letters of a word: what typing it shows as one piece.
std::string leadingLetters(const std::string& word) {
  std::string out;
  for (std::string_view c : platform::text::characters(word)) {
    if (!CharSet::alphanumerics().contains(c)) break;
    out += c;
  }
  return out;
}

struct PredictionBuild {
  ModelFiles files;
  std::vector<double> weights;  // of the sources
  size_t pairs = 0;             // contexts of two words kept
  size_t candidates = 0;
};

// The language model of the corpus: its words (the most frequent
// word-shaped ones), one Kneser-Ney model per source and their mixture with
// weights fitted on the tuning slice.
struct LanguageModel {
  std::vector<std::string> words{"<s>", "<unk>", "</s>"};
  std::unordered_map<std::string, int32_t> index;
  std::vector<std::unique_ptr<KneserNey>> models;
  std::vector<const KneserNey*> parts;
  std::unique_ptr<Mixture> mixture;

  int32_t size() const { return static_cast<int32_t>(words.size()); }
  int32_t indexOf(const std::string& word) const {
    auto it = index.find(word);
    return it == index.end() ? kUnknown : it->second;
  }
};

std::unique_ptr<LanguageModel> languageModel(const Corpus& corpus) {
  auto lm = std::make_unique<LanguageModel>();
  auto& words = lm->words;
  auto& index = lm->index;
  for (const auto& [word, count] : byCount(corpus.all)) {
    if (words.size() == kLanguageWords + 3 || count < 2) break;
    if (!isWordShape(word)) continue;
    index.emplace(word, static_cast<int32_t>(words.size()));
    words.push_back(word);
  }
  // Room left is filled with the frequency lists' words the text lacks.
  for (const auto& source : corpus.sources)
    for (const auto& [word, count] : source.counts) {
      if (words.size() >= kListedWordsUpTo + 3) break;
      if (!isWordShape(word) || !index.emplace(word, static_cast<int32_t>(words.size())).second)
        continue;
      words.push_back(word);
    }
  const auto W = lm->size();
  const auto toSentences = [&](const std::vector<std::vector<std::string>>& inputs) {
    std::vector<Sentence> out;
    for (const auto& input : inputs) {
      Sentence s;
      for (const auto& word : input) s.push_back(lm->indexOf(word));
      out.push_back(std::move(s));
    }
    return out;
  };
  std::vector<Sentence> tuning;
  for (const auto& source : corpus.sources) {
    if (!source.counts.empty()) {
      std::vector<int64_t> counts(static_cast<size_t>(W), 0);
      for (const auto& [word, count] : source.counts)
        if (int32_t w = lm->indexOf(word); w != kUnknown) counts[static_cast<size_t>(w)] += count;
      lm->models.push_back(std::make_unique<KneserNey>(W, counts));
      lm->parts.push_back(lm->models.back().get());
      continue;
    }
    lm->models.push_back(std::make_unique<KneserNey>(W, toSentences(source.training)));
    lm->parts.push_back(lm->models.back().get());
    for (auto& s : toSentences(source.tuning)) tuning.push_back(std::move(s));
  }
  lm->mixture = std::make_unique<Mixture>(lm->parts);
  lm->mixture->fit(tuning);
  return lm;
}

PredictionBuild trigramPredictionFiles(const LanguageSources& sources, const LanguageModel& lm,
                                       const Spelling& spelling) {
  const auto& words = lm.words;
  const auto& index = lm.index;
  const auto W = lm.size();
  const auto& parts = lm.parts;
  const Mixture& mixture = *lm.mixture;

  // Candidates, in string order (their rank).
  std::vector<int32_t> candidateOf(static_cast<size_t>(W), -1);
  std::vector<std::string> candidates;
  for (int32_t w = 3; w < W; ++w)
    if (spelling.accepts(words[static_cast<size_t>(w)]))
      candidates.push_back(words[static_cast<size_t>(w)]);
  std::sort(candidates.begin(), candidates.end());
  const auto C = static_cast<int32_t>(candidates.size());
  std::vector<int32_t> wordOfCandidate(static_cast<size_t>(C));
  for (int32_t c = 0; c < C; ++c) {
    const int32_t w = index.at(candidates[static_cast<size_t>(c)]);
    candidateOf[static_cast<size_t>(w)] = c;
    wordOfCandidate[static_cast<size_t>(c)] = w;
  }

  // The vocabulary: every typed prefix of a candidate and every whole word
  // of the model as one id.
  VocabularyBuilder vocabulary;
  vocabulary.add(std::string(kPadding));
  vocabulary.add(std::string(kEndOfSequence));
  for (const auto& word : candidates) {
    const std::string letters = leadingLetters(word);
    const auto boundaries = platform::text::characterBoundaries(letters);
    for (size_t k = 1; k < boundaries.size(); ++k)
      vocabulary.add(letters.substr(0, boundaries[k]) + "_");
  }
  for (int32_t w = 3; w < W; ++w) {
    const std::string& word = words[static_cast<size_t>(w)];
    if (leadingLetters(word) == word) vocabulary.add(word + "_");
  }
  vocabulary.addCharacters(true);
  vocabulary.add("_");
  for (std::string_view spaces : {"  _", "   _"}) vocabulary.add(std::string(spaces));
  vocabulary.addCharacters(false);
  const auto encoder = checkedEncoder(vocabulary);
  const auto& entries = vocabulary.entries();
  const auto V = static_cast<int32_t>(entries.size());
  const int32_t eos = encoder.idOf(kEndOfSequence).value();

  TrigramTables t;
  t.candidates = C;
  t.unknown = kUnknown;
  t.prefixLength = kPrefixRow;
  t.bigramLength = kBigramRow;
  t.trigramLength = kTrigramRow;
  for (int32_t c = 0; c <= C; ++c) t.rank.push_back(c);

  // Each candidate's ids and the end token.
  std::vector<std::vector<int32_t>> tokens;
  size_t longest = 0;
  for (const auto& word : candidates) {
    // The encoding ends with the end token already.
    auto ids = exactIds(encoder, word);
    if (!ids || ids->empty() || ids->back() != eos)
      throw std::logic_error("the candidate \"" + word + "\" cannot be encoded");
    longest = std::max(longest, ids->size());
    tokens.push_back(std::move(*ids));
  }
  t.tokenLength = static_cast<int32_t>(longest);
  for (size_t c = 0; c <= tokens.size(); ++c)
    for (size_t i = 0; i < longest; ++i)
      t.wordTokens.push_back(c < tokens.size() && i < tokens[c].size() ? tokens[c][i] : -1);

  std::vector<double> unigram(static_cast<size_t>(C));
  for (int32_t c = 0; c < C; ++c)
    unigram[static_cast<size_t>(c)] = mixture.unigram(wordOfCandidate[static_cast<size_t>(c)]);
  const auto appendRow = [](std::vector<int32_t>& rows, std::vector<float>& scores,
                            std::vector<std::pair<double, int32_t>> row, int32_t length,
                            int32_t none) {
    std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (int32_t i = 0; i < length; ++i) {
      const bool has = static_cast<size_t>(i) < row.size();
      rows.push_back(has ? row[static_cast<size_t>(i)].second : none);
      scores.push_back(has ? static_cast<float>(std::log(row[static_cast<size_t>(i)].first))
                           : kNoScore);
    }
  };
  const auto best = [](std::vector<std::pair<double, int32_t>> row, size_t length) {
    std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    if (row.size() > length) row.resize(length);
    return row;
  };

  // Per vocabulary id: which language-model word it is, whether it ends in
  // white space, and the candidates its prefix covers.
  std::vector<std::pair<double, int32_t>> overall;
  for (int32_t c = 0; c < C; ++c) overall.emplace_back(unigram[static_cast<size_t>(c)], c);
  overall = best(std::move(overall), kPrefixRow);
  for (int32_t id = 0; id < V; ++id) {
    const std::string& entry = entries[static_cast<size_t>(id)];
    const std::string word = entry.ends_with('_') ? entry.substr(0, entry.size() - 1) : "";
    if (entry == kPadding) {
      t.wordOf.push_back(kSentenceStart);
    } else if (auto it = index.find(word); it != index.end() && id != eos) {
      t.wordOf.push_back(it->second);
    } else {
      t.wordOf.push_back(kUnknown);
    }
    auto end = pieceEnd(entry);
    const bool space = end && (platform::text::isWhitespaceCharacter(*end) || *end == "$");
    t.spaceEnd.push_back(space ? 1 : 0);
    if (space) {
      t.prefixLow.push_back(0);
      t.prefixHigh.push_back(C);
      appendRow(t.prefixRows, t.prefixScores, overall, kPrefixRow, C);
      continue;
    }
    int32_t low = 0, high = 0;
    std::vector<std::pair<double, int32_t>> row;
    if (!word.empty() && id > 1 && leadingLetters(word) == word) {
      low = static_cast<int32_t>(std::lower_bound(candidates.begin(), candidates.end(), word) -
                                 candidates.begin());
      high = low;
      while (high < C && candidates[static_cast<size_t>(high)].starts_with(word)) {
        row.emplace_back(unigram[static_cast<size_t>(high)], high);
        ++high;
      }
    }
    t.prefixLow.push_back(low);
    t.prefixHigh.push_back(high);
    appendRow(t.prefixRows, t.prefixScores, best(std::move(row), kPrefixRow), kPrefixRow, C);
  }

  // Rows of one context word, with the weight left for the other words.
  std::vector<std::unordered_map<int32_t, double>> bigramKept(static_cast<size_t>(W));
  std::vector<double> bigramBackoff(static_cast<size_t>(W), 1.0);
  for (int32_t v = 0; v < W; ++v) {
    std::unordered_set<int32_t> seen;
    std::vector<std::pair<double, int32_t>> row;
    for (const auto* model : parts)
      for (int32_t w : model->followers(v))
        if (candidateOf[static_cast<size_t>(w)] >= 0 && seen.insert(w).second)
          row.emplace_back(mixture.bigram(v, w), candidateOf[static_cast<size_t>(w)]);
    row = best(std::move(row), kBigramRow);
    double kept = 0, keptUnigram = 0;
    for (const auto& [p, c] : row) {
      kept += p;
      keptUnigram += unigram[static_cast<size_t>(c)];
      bigramKept[static_cast<size_t>(v)][c] = p;
    }
    bigramBackoff[static_cast<size_t>(v)] =
        std::max(1e-6, (1 - kept) / std::max(1e-9, 1 - keptUnigram));
    appendRow(t.bigramRows, t.bigramScores, row, kBigramRow, C);
    t.bigramBackoff.push_back(static_cast<float>(std::log(bigramBackoff[static_cast<size_t>(v)])));
  }
  const auto backedOffBigram = [&](int32_t v, int32_t c) {
    auto it = bigramKept[static_cast<size_t>(v)].find(c);
    return it != bigramKept[static_cast<size_t>(v)].end()
               ? it->second
               : bigramBackoff[static_cast<size_t>(v)] * unigram[static_cast<size_t>(c)];
  };

  // The most frequent pairs, placed in a hash table of two probes; a pair
  // that finds both places taken backs off to its last word.
  std::unordered_map<uint64_t, double> pairCounts;
  for (const auto* model : parts)
    for (const auto& [key, count] : model->pairs()) pairCounts[key] += count;
  std::vector<std::pair<uint64_t, double>> pairs(pairCounts.begin(), pairCounts.end());
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  if (pairs.size() > kPairContexts) pairs.resize(kPairContexts);
  const int32_t rows = static_cast<int32_t>(kPairContexts * 13 / 10) + 1;
  t.pairs.reset(rows - 1, W, W, 0x5eed0000ull + sources.code.size());
  t.trigramRows.assign(static_cast<size_t>(rows) * kTrigramRow, C);
  t.trigramScores.assign(static_cast<size_t>(rows) * kTrigramRow, kNoScore);
  t.trigramBackoff.assign(static_cast<size_t>(rows), 0.0f);
  size_t placed = 0;
  for (const auto& [key, count] : pairs) {
    const auto u = static_cast<int32_t>(key >> 32), v = static_cast<int32_t>(key & 0xffffffffu);
    if (v == kSentenceEnd || u == kSentenceEnd) continue;
    const int32_t slot = t.pairs.place(u, v);
    if (slot == 0) continue;
    std::unordered_set<int32_t> seen;
    std::vector<std::pair<double, int32_t>> row;
    for (const auto* model : parts)
      for (int32_t w : model->followers(u, v))
        if (candidateOf[static_cast<size_t>(w)] >= 0 && seen.insert(w).second)
          row.emplace_back(mixture.trigram(u, v, w), candidateOf[static_cast<size_t>(w)]);
    row = best(std::move(row), kTrigramRow);
    double kept = 0, keptLower = 0;
    for (const auto& [p, c] : row) {
      kept += p;
      keptLower += backedOffBigram(v, c);
    }
    std::vector<int32_t> ids;
    std::vector<float> scores;
    appendRow(ids, scores, row, kTrigramRow, C);
    std::copy(ids.begin(), ids.end(), t.trigramRows.begin() + slot * kTrigramRow);
    std::copy(scores.begin(), scores.end(), t.trigramScores.begin() + slot * kTrigramRow);
    t.trigramBackoff[static_cast<size_t>(slot)] =
        static_cast<float>(std::log(std::max(1e-6, (1 - kept) / std::max(1e-9, 1 - keptLower))));
    ++placed;
  }

  auto model = trigramPredictionModel(kPredictionInputLength, idFeatures(entries), t,
                                      "Scribora prediction model (" + sources.code + ")");
  return {
      files(std::move(model), vocabulary,
            {kPredictionInputLength, std::string(kMask), "left", predictionAllowedCharacters()}),
      mixture.weights(), placed, candidates.size()};
}

// --- correction in context -----------------------------------------------

// Words whose slips are modelled, the misspellings kept (and of them how
// many also with a capital first letter), words meant per misspelling,
// pairs of words kept for the context and whole words the correction
// vocabulary holds as one id: what fits one language's memory.
constexpr size_t kTypoWords = 25000;
constexpr size_t kTypoEntries = 160000;
// English gets more: its misspellings are spread over many long, rarer
// words where German and Spanish ones are mostly accents and "ß".
constexpr size_t kEnglishTypoEntries = 220000;
// How much the slips of rare English words count against those of frequent
// ones (German and Spanish slips are weighed by frequency alone).
constexpr double kEnglishTypoPriorExponent = 0.5;
constexpr size_t kCapitalisedTypos = 25000;
constexpr int32_t kMeantPerTypo = 3;
constexpr size_t kCorrectionPairs = 100000;
constexpr size_t kCorrectionContextWords = 10000;
// The hashes of a misspelling's ids: a random number below kHashMix per id
// times one from 1 to kHashPlace per place, summed over at most kHashedIds
// ids, stays below 2^24, exact in floats. kTypoSlots slots, a power of two.
constexpr int32_t kHashMix = 1 << 19;
constexpr int32_t kHashPlace = 4;
constexpr size_t kHashedIds = 8;
constexpr int32_t kTypoSlots = 1 << 19;
// log P(the misspelling was meant as typed): a rare word's slip next to an
// unlikely word is offered, but not taken on its own.
constexpr float kMeantAsTyped = -13.0f;
// log P(slip | word) of hand-written slips and of real misspellings.
constexpr double kWrittenSlip = -0.1;
constexpr double kRealMisspelling = -0.7;

// Hand-written slips of a language: contractions without their apostrophe,
// words run together, "ss" for "ß"; one "wrong<TAB>right" a line.
Pairs writtenSlips(const fs::path& file) {
  Pairs out;
  if (file.empty() || !fs::exists(file)) return out;
  for (const std::string& line : splitLines(readFile(file))) {
    const size_t tab = line.find('\t');
    if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
    out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return out;
}

// `sample` receives every tenth misspelling with the likeliest word meant,
// for the quality checks.
ModelFiles contextCorrectionFiles(const LanguageSources& sources, const Corpus& corpus,
                                  const LanguageModel& lm, const Spelling& spelling,
                                  const Pairs& realMisspellings, std::string& sample) {
  const Mixture& mixture = *lm.mixture;
  const auto W = lm.size();

  std::vector<std::pair<std::string, double>> words;
  for (int32_t w = 3; w < W; ++w) {
    const std::string& word = lm.words[static_cast<size_t>(w)];
    if (isLetters(word) && platform::text::characterCount(word) >= 2 && spelling.accepts(word))
      words.emplace_back(word, mixture.unigram(w));
  }
  std::stable_sort(words.begin(), words.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (words.size() > kTypoWords) words.resize(kTypoWords);
  std::vector<std::pair<std::string, Meant>> fixed;
  for (const auto& [wrong, right] : writtenSlips(sources.slips))
    fixed.push_back({wrong, {right, kWrittenSlip}});
  for (const auto& [wrong, right] : realMisspellings)
    fixed.push_back({wrong, {right, kRealMisspelling}});
  const auto table =
      typoTable(words, fixed, adjacentKeys(sources.keyLayout), spelling,
                {sources.code == "en" ? kEnglishTypoEntries : kTypoEntries, kCapitalisedTypos,
                 kMeantPerTypo, sources.code == "en" ? kEnglishTypoPriorExponent : 1.0});
  size_t listed = 0;
  for (const auto& [typo, meant] : table)
    if (listed++ % 10 == 0) sample += typo + "\t" + meant.front().word + "\n";

  // The words meant, and the language-model word that stands for each in
  // the context: itself, with its first letter lower case, or its first
  // word.
  std::vector<std::string> candidates;
  for (const auto& [typo, meant] : table)
    for (const auto& m : meant) candidates.push_back(m.word);
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  const auto C = static_cast<int32_t>(candidates.size());
  std::unordered_map<std::string, int32_t> candidateIndex;
  for (int32_t c = 0; c < C; ++c) candidateIndex.emplace(candidates[static_cast<size_t>(c)], c);
  CorrectionTables t;
  t.candidates = C;
  t.unknown = kUnknown;
  t.sentenceStart = kSentenceStart;
  t.keep = kMeantAsTyped;
  double rarest = 1.0;
  for (int32_t w = 3; w < W; ++w) rarest = std::min(rarest, mixture.unigram(w));
  const auto standIn = [&](const std::vector<std::string>& forms) {
    for (const auto& form : forms)
      if (int32_t w = lm.indexOf(form); w != kUnknown) return w;
    return kUnknown;
  };
  const auto logUnigram = [&](int32_t w) {
    return static_cast<float>(std::log(w == kUnknown ? rarest : mixture.unigram(w)));
  };
  for (const auto& word : candidates) {
    const std::string first = word.substr(0, word.find(' '));
    const int32_t mid = standIn({word, lowercasingFirst(word), first});
    const int32_t start = standIn({lowercasingFirst(word), word, lowercasingFirst(first)});
    t.candidateWord.push_back(mid);
    t.candidateWordAtStart.push_back(start);
    t.candidateUnigram.push_back(logUnigram(mid));
    t.candidateUnigramAtStart.push_back(logUnigram(start));
  }
  t.candidateWord.push_back(kUnknown);
  t.candidateWordAtStart.push_back(kUnknown);
  t.candidateUnigram.push_back(0.0f);
  t.candidateUnigramAtStart.push_back(0.0f);

  const VocabularyBuilder vocabulary =
      correctionVocabulary({}, candidates, corpus, kCorrectionContextWords);
  const auto encoder = checkedEncoder(vocabulary);
  const auto& entries = vocabulary.entries();

  // The misspellings by the hashes of their ids, placed in two probes.
  uint64_t state = 0x5eed2000ull + sources.code.size();
  const auto random = [&state](uint64_t below) {
    return static_cast<int32_t>(nextRandom(state) % below);
  };
  for (size_t id = 0; id < entries.size(); ++id) {
    t.hash1.push_back(random(kHashMix));
    t.hash2.push_back(random(kHashMix));
  }
  for (int32_t p = 0; p < kCorrectionInputLength; ++p) {
    t.place1.push_back(static_cast<float>(1 + random(kHashPlace)));
    t.place2.push_back(static_cast<float>(1 + random(kHashPlace)));
  }
  t.slots = kTypoSlots;
  t.slotRow.assign(static_cast<size_t>(t.slots), 0);
  t.key1 = {-1};
  t.key2 = {-1};
  t.meantLength = kMeantPerTypo;
  t.meantRows.assign(kMeantPerTypo, C);
  t.meantScores.assign(kMeantPerTypo, kNoScore);
  std::set<std::pair<int64_t, int64_t>> hashes;
  for (const auto& [typo, meant] : table) {
    const auto ids = exactIds(encoder, typo);
    if (!ids || ids->size() > kHashedIds) continue;
    int64_t h1 = 0, h2 = 0;
    const size_t first = static_cast<size_t>(kCorrectionInputLength) - ids->size();
    for (size_t i = 0; i < ids->size(); ++i) {
      const auto id = static_cast<size_t>((*ids)[i]);
      h1 += int64_t{t.hash1[id]} * static_cast<int64_t>(t.place1[first + i]);
      h2 += int64_t{t.hash2[id]} * static_cast<int64_t>(t.place2[first + i]);
    }
    if (h1 >= (1 << 24) || h2 >= (1 << 24)) throw std::logic_error("a typo's hash is not exact");
    if (!hashes.insert({h1, h2}).second) continue;
    t.key1.push_back(static_cast<int32_t>(h1));
    t.key2.push_back(static_cast<int32_t>(h2));
    for (size_t i = 0; i < static_cast<size_t>(kMeantPerTypo); ++i) {
      t.meantRows.push_back(i < meant.size() ? candidateIndex.at(meant[i].word) : C);
      t.meantScores.push_back(i < meant.size() ? static_cast<float>(meant[i].logProbability)
                                               : kNoScore);
    }
    // Cuckoo placement: a row that finds its slot taken takes it and moves
    // the row there to that row's other slot, and so on; a row still
    // moving after many steps is left out.
    const auto slotOf = [&](int32_t row, bool first) {
      const auto& keys = first ? t.key1 : t.key2;
      return static_cast<size_t>(keys[static_cast<size_t>(row)] % t.slots);
    };
    int32_t carried = static_cast<int32_t>(t.key1.size()) - 1;
    size_t at = slotOf(carried, true);
    for (int moves = 0; moves < 500 && carried != 0; ++moves) {
      std::swap(carried, t.slotRow[at]);
      if (carried != 0)
        at = at == slotOf(carried, true) ? slotOf(carried, false) : slotOf(carried, true);
    }
  }
  for (const auto& entry : entries) {
    if (entry == kPadding) {
      t.wordOf.push_back(kSentenceStart);
    } else if (entry.ends_with('_') && entry != kEndOfSequence) {
      t.wordOf.push_back(lm.indexOf(entry.substr(0, entry.size() - 1)));
    } else {
      t.wordOf.push_back(kUnknown);
    }
  }
  std::vector<std::vector<int32_t>> tokens;
  size_t longest = 0;
  for (const auto& word : candidates) {
    auto ids = exactIds(encoder, word);
    if (!ids || ids->size() < 2) throw std::logic_error("\"" + word + "\" cannot be encoded");
    longest = std::max(longest, ids->size());
    tokens.push_back(std::move(*ids));
  }
  t.tokenLength = static_cast<int32_t>(longest);
  for (size_t c = 0; c <= tokens.size(); ++c)
    for (size_t i = 0; i < longest; ++i)
      t.wordTokens.push_back(c < tokens.size() && i < tokens[c].size() ? tokens[c][i] : -1);

  // The most frequent pairs of a word and a word meant after it, with
  // P(meant | word); the rest backs off to the unigram.
  std::vector<char> meantWord(static_cast<size_t>(W), 0);
  for (const auto* stands : {&t.candidateWord, &t.candidateWordAtStart})
    for (int32_t w : *stands)
      if (w != kUnknown) meantWord[static_cast<size_t>(w)] = 1;
  std::unordered_map<uint64_t, double> pairCounts;
  for (int32_t v = 0; v < W; ++v)
    for (const auto* model : lm.parts)
      for (int32_t w : model->followers(v))
        if (meantWord[static_cast<size_t>(w)])
          pairCounts[KneserNey::pairKey(v, w)] += model->pairCount(v, w);
  std::vector<std::pair<uint64_t, double>> pairs(pairCounts.begin(), pairCounts.end());
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  if (pairs.size() > kCorrectionPairs) pairs.resize(kCorrectionPairs);
  t.pairs.reset(static_cast<int32_t>(kCorrectionPairs * 13 / 10), W, W,
                0x5eed1000ull + sources.code.size());
  t.pairScores.assign(static_cast<size_t>(t.pairs.slots) + 1, 0.0f);
  std::vector<double> kept(static_cast<size_t>(W), 0.0), keptUnigram(static_cast<size_t>(W), 0.0);
  for (const auto& [key, count] : pairs) {
    const auto v = static_cast<int32_t>(key >> 32), w = static_cast<int32_t>(key & 0xffffffffu);
    const int32_t slot = t.pairs.place(v, w);
    if (slot == 0) continue;
    const double p = mixture.bigram(v, w);
    t.pairScores[static_cast<size_t>(slot)] = static_cast<float>(std::log(p));
    kept[static_cast<size_t>(v)] += p;
    keptUnigram[static_cast<size_t>(v)] += mixture.unigram(w);
  }
  for (int32_t v = 0; v < W; ++v)
    t.backoff.push_back(static_cast<float>(
        std::log(std::max(1e-6, (1 - kept[static_cast<size_t>(v)]) /
                                    std::max(1e-9, 1 - keptUnigram[static_cast<size_t>(v)])))));

  auto model = contextCorrectionModel(kCorrectionInputLength, idFeatures(entries), t,
                                      "Scribora correction model (" + sources.code + ")");
  return files(std::move(model), vocabulary,
               {kCorrectionInputLength, std::string(kMask), "left",
                std::string(kCorrectionAllowedCharacters)});
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

}  // namespace

std::vector<LanguageSources> systemLanguageSources(const fs::path& cache) {
  const fs::path fortunes = "/usr/share/games/fortunes";
  const fs::path hunspell = "/usr/share/hunspell";
  const fs::path layouts =
      fs::path(STILORA_SOURCE_ROOT) / "resources/KeyboardResources.bundle/KeyLayouts";
  // The "off" folders are left out.
  using tools::corpus::fortuneFiles;
  const fs::path wordnet = "/usr/share/wordnet";
  const fs::path slips = fs::path(STILORA_SOURCE_ROOT) / "tools/models/slips";
  const TextSource englishFortunes{"fortunes", "/usr/share/doc/fortunes/copyright",
                                   SourceFormat::fortunes, fortuneFiles(fortunes)};
  const TextSource examples{
      "wordnet-examples",
      "/usr/share/doc/wordnet-base/copyright",
      SourceFormat::wordnetExamples,
      {wordnet / "data.adj", wordnet / "data.adv", wordnet / "data.noun", wordnet / "data.verb"}};
  const TextSource germanFortunes{"fortunes", "/usr/share/doc/fortunes-de/copyright",
                                  SourceFormat::fortunes, fortuneFiles(fortunes / "de")};
  const TextSource ding{"ding-phrases",
                        "/usr/share/doc/trans-de-en/copyright",
                        SourceFormat::dingPhrases,
                        {"/usr/share/trans/de-en"}};
  const TextSource spanishFortunes{"fortunes", "/usr/share/doc/fortunes-es/copyright",
                                   SourceFormat::fortunes, fortuneFiles(fortunes / "es")};
  // Word frequencies counted on encyclopaedic text: the everyday words the
  // fortunes never use, weighed low against the text.
  const auto frequencies = [](const std::string& dictionary) {
    return TextSource{"onboard-frequencies",
                      "/usr/share/doc/onboard-data/copyright",
                      SourceFormat::wordFrequencies,
                      {"/usr/share/onboard/models/" + dictionary + ".lm"}};
  };
  return {
      {"en",
       "en_US",
       fortuneFiles(fortunes),
       layouts / "en/layouts/qwerty.json",
       "/usr/lib/python3/dist-packages/codespell_lib/data/dictionary.txt",
       hunspell,
       {englishFortunes, examples, frequencies("en_US")},
       cache,
       slips / "en.tsv"},
      {"de",
       "de_DE",
       fortuneFiles(fortunes / "de"),
       layouts / "de/layouts/qwertz.json",
       {},
       hunspell,
       {germanFortunes, ding},
       cache,
       slips / "de.tsv"},
      {"es",
       "es_ES",
       fortuneFiles(fortunes / "es"),
       layouts / "es/layouts/qwerty.json",
       {},
       hunspell,
       {spanishFortunes, frequencies("es_ES")},
       cache,
       slips / "es.tsv"},
  };
}

std::vector<fs::path> inputFiles(const LanguageSources& sources) {
  std::vector<fs::path> out = sources.corpus;
  for (const auto& text : sources.texts)
    for (const auto& file : text.files)
      if (std::find(out.begin(), out.end(), file) == out.end()) out.push_back(file);
  out.push_back(sources.keyLayout);
  if (!sources.slips.empty()) out.push_back(sources.slips);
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
  const auto lm = languageModel(corpus);
  if (wants(Kind::correction)) {
    const Pairs real =
        sources.codespell.empty() ? Pairs{} : codespellPairs(sources.codespell, spelling);
    out.correction = contextCorrectionFiles(sources, corpus, *lm, spelling, real,
                                            out.testData["correction_typos.tsv"]);
    out.baselineCorrection = correctionModelFiles(
        sources, corpus,
        sources.codespell.empty() ? typoPairs(corpus, spelling, sources.keyLayout) : real);
    // Frequent words the keyboard must leave alone: those the hand-written
    // slips do not name as a slip.
    std::unordered_set<std::string> slips;
    for (const auto& [wrong, right] : writtenSlips(sources.slips)) slips.insert(wrong);
    std::vector<std::string> frequent;
    for (const auto& [word, count] : byCount(corpus.all)) {
      if (frequent.size() == 1000) break;
      if (isLetters(word) && !slips.count(word) && spelling.accepts(word)) frequent.push_back(word);
    }
    out.testData["frequent_words.txt"] = joinLines(frequent);
  }
  if (wants(Kind::prediction)) {
    auto built = trigramPredictionFiles(sources, *lm, spelling);
    out.prediction = std::move(built.files);
    out.baselinePrediction = baselinePredictionFiles(sources, corpus, spelling);
    // The test slice of every source, mixed by a hash so that any first
    // lines of it hold every source.
    std::vector<std::string> heldOut = corpus.heldOut;
    std::stable_sort(heldOut.begin(), heldOut.end(), [](const auto& a, const auto& b) {
      return sentenceHash(a) < sentenceHash(b);
    });
    out.testData["prediction_heldout.txt"] = joinLines(heldOut);
    // The training slice, one input a line: a reference predictor may learn
    // from what the models learnt from, never from the held-out slice.
    std::string training;
    for (const auto& source : corpus.sources)
      for (const auto& input : source.training) {
        for (size_t i = 0; i < input.size(); ++i) training += (i ? " " : "") + input[i];
        training += "\n";
      }
    out.testData["prediction_training.txt"] = training;
    // What the unigram baseline offers: every training word with its count.
    std::string counts;
    size_t counted = 0;
    for (const auto& [word, count] : byCount(corpus.all)) {
      if (counted == 50000) break;
      if (!isWordShape(word)) continue;
      ++counted;
      counts += word + "\t" + std::to_string(count) + "\n";
    }
    out.testData["unigram_counts.tsv"] = counts;
    std::string report;
    for (size_t s = 0; s < corpus.sources.size(); ++s) {
      size_t words = 0;
      for (const auto& input : corpus.sources[s].training) words += input.size();
      if (!corpus.sources[s].counts.empty()) words = corpus.sources[s].counts.size();
      const auto& text = sources.texts[s];
      report += text.name + "\tsentences " + std::to_string(corpus.sources[s].sentences) +
                "\ttraining words " + std::to_string(words) + "\tweight " +
                std::to_string(built.weights.at(s)) + "\tlicence " + text.licence + "\n";
    }
    report += "candidates " + std::to_string(built.candidates) + ", pairs of context words " +
              std::to_string(built.pairs) + "\n";
    out.testData["prediction_sources.txt"] = report;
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
