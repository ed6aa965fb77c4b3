/*
 * Turns text collections into clean sentences and word counts. Sentences are read by a function
 * chosen by the source's format, which drops lines or phrases that do not look like prose and puts
 * the rest into Unicode normal form C; the result can be kept in a cache file whose first line
 * tells whether it still fits the source files. Word counts take a separate path with no cache.
 * One hash function serves both the cache key and the division of sentences into training, tuning
 * and test text.
 */
#include "tools/models/Corpora.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Normalize.h"
#include "platform/text/Utf8.h"
#include "tools/corpusfiles/CorpusFiles.h"

namespace tools::models {
namespace {

namespace fs = std::filesystem;
using tools::corpus::readFile;
using tools::corpus::splitLines;

// Bumped when the cleaning changes.
constexpr std::string_view kCacheFormat = "sentences 1";

uint64_t fnv1a(std::string_view text) {
  // The result decides which slice a sentence belongs to, so any change here moves sentences
  // between training and test text and also makes existing cache files stale. Bytes are read as
  // unsigned so that those above 0x7f give the same result on every platform.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string trimmed(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

// A line of prose: mostly letters, no characters of code or drawings.
bool isProse(std::string_view line) {
  // White space is not counted. "Hello, world." has 10 letters among 12 visible characters, and
  // 100 >= 84 passes. A single character from the list below rejects the line whatever its share
  // of letters, and a blank line is not prose.
  size_t letters = 0, visible = 0;
  for (char32_t s : platform::text::scalars(line)) {
    if (s == U' ' || s == U'\t') continue;
    ++visible;
    if (platform::text::isLetter(s)) ++letters;
    if (s < 0x80 && std::string_view("{}<>|\\_=#@*^~`[]/+$%&").find(static_cast<char>(s)) !=
                        std::string_view::npos)
      return false;
  }
  return visible > 0 && letters * 10 >= visible * 7;
}

// An attribution or source line: "-- Name", "— Name", "~ Name".
bool isAttribution(const std::string& line) {
  // A single leading hyphen or an opening parenthesis is enough, so lines of dialogue that begin
  // with a dash are dropped as well.
  const std::string t = trimmed(line);
  return t.starts_with("-") || t.starts_with("\xe2\x80\x94") || t.starts_with("\xe2\x80\x93") ||
         t.starts_with("~") || t.starts_with("(");
}

std::string collapsedSpaces(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      // A space is only noted here and written before the next visible character, so none appears
      // at the start or the end: " a \n b " becomes "a b". This also removes line breaks, which
      // the cache file needs, as it holds one sentence per line.
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Sentences of a paragraph, split after ".", "!" or "?" (with closing
// quotes) before white space; only those of two words or more.
void appendSentences(const std::string& paragraph, std::vector<std::string>& out) {
  const std::string text = collapsedSpaces(paragraph);
  size_t start = 0;
  const auto emit = [&](size_t end) {
    std::string sentence = trimmed(std::string_view(text).substr(start, end - start));
    // A piece that is not kept is still consumed, because start moves on either way.
    if (sentence.find(' ') != std::string::npos && platform::text::isValidUtf8(sentence))
      out.push_back(platform::text::nfc(sentence));
    start = end;
  };
  // For `He left. "Why?" she asked.` the full stop ends "He left.", the question mark takes its
  // closing quote along, and that one-word piece is dropped. The rest, "she asked.", is added by
  // the call after the loop, since no space follows its full stop.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '.' && text[i] != '!' && text[i] != '?') continue;
    size_t j = i + 1;
    while (j < text.size() && (text[j] == '"' || text[j] == '\'' || text[j] == ')')) ++j;
    if (j < text.size() && text[j] == ' ') {
      // "Mr. Smith", "z. B.", "etc. and": a lower-case word after a full
      // stop continues the sentence.
      if (text[i] == '.' && j + 1 < text.size() &&
          std::islower(static_cast<unsigned char>(text[j + 1])))
        continue;
      emit(j);
    }
  }
  emit(text.size());
}

std::vector<std::string> fortuneSentences(const std::vector<fs::path>& files) {
  std::vector<std::string> out;
  for (const auto& file : files) {
    std::string paragraph;
    // Rejected lines end a paragraph just as blank lines and "%" do, so the text on either side of
    // them is not joined into one sentence.
    const auto flush = [&] {
      appendSentences(paragraph, out);
      paragraph.clear();
    };
    for (const std::string& line : splitLines(readFile(file))) {
      if (line == "%" || trimmed(line).empty()) {
        flush();
        continue;
      }
      if (!platform::text::isValidUtf8(line) || isAttribution(line) || !isProse(line)) {
        // A document with a drawing or code in it keeps only what came
        // before: the rest rarely reads as prose either.
        flush();
        continue;
      }
      std::string text = trimmed(line);
      // Dialogue markers of question-and-answer fortunes.
      for (std::string_view marker : {"Q:", "A:", "F:", "P:", "R:"})
        if (text.starts_with(marker)) text = trimmed(text.substr(marker.size()));
      // The space keeps the last word of this line apart from the first word of the next.
      paragraph += text + " ";
    }
    flush();
  }
  return out;
}

// The quoted examples of WordNet's glosses: `; "She left early"`.
std::vector<std::string> wordnetSentences(const std::vector<fs::path>& files) {
  std::vector<std::string> out;
  for (const auto& file : files) {
    for (const std::string& line : splitLines(readFile(file))) {
      if (line.starts_with("  ")) continue;  // the licence header
      const size_t gloss = line.find(" | ");
      if (gloss == std::string::npos) continue;
      // Starting at the separator leaves out the fields before the gloss. Quotes are then taken in
      // pairs, and one without a partner ends the search in this line.
      size_t at = gloss;
      while ((at = line.find('"', at)) != std::string::npos) {
        const size_t end = line.find('"', at + 1);
        if (end == std::string::npos) break;
        const std::string example = line.substr(at + 1, end - at - 1);
        if (isProse(example)) appendSentences(example, out);
        at = end + 1;
      }
    }
  }
  return out;
}

// Removes "{...}", "[...]" and "(...)" notes.
std::string withoutNotes(std::string_view text) {
  std::string out;
  int depth = 0;
  for (char c : text) {
    // Opening brackets are counted before the copy and closing ones after it, so both are left out
    // with their contents: "Haus {n} (alt)" becomes "Haus". The three kinds share one depth, and a
    // bracket that is never closed drops the rest of the text.
    if (c == '{' || c == '[' || c == '(') ++depth;
    if (depth == 0) out += c;
    if ((c == '}' || c == ']' || c == ')') && depth > 0) --depth;
  }
  return collapsedSpaces(out);
}

// The German side of the Ding dictionary: every alternative of three words
// or more is a phrase in use ("Ich habe keine Zeit").
std::vector<std::string> dingSentences(const std::vector<fs::path>& files) {
  std::vector<std::string> out;
  for (const auto& file : files) {
    for (const std::string& line : splitLines(readFile(file))) {
      if (line.starts_with("#")) continue;
      const size_t sides = line.find(" :: ");
      if (sides == std::string::npos) continue;
      const std::string german = line.substr(0, sides);
      size_t start = 0;
      // When no separator is left, end is the size of the text and start moves one past it, which
      // ends the loop.
      while (start <= german.size()) {
        size_t end = german.find_first_of("|;", start);
        if (end == std::string::npos) end = german.size();
        std::string phrase = trimmed(withoutNotes(german.substr(start, end - start)));
        // Two spaces mean three words, because withoutNotes() has already collapsed runs of
        // spaces. Phrases with "..." or with abbreviations such as "jdm." and "etw." are patterns
        // with an open place, not sentences.
        if (std::count(phrase.begin(), phrase.end(), ' ') >= 2 && isProse(phrase) &&
            phrase.find("...") == std::string::npos && phrase.find("jdm.") == std::string::npos &&
            phrase.find("jdn.") == std::string::npos && phrase.find("etw.") == std::string::npos &&
            phrase.find("jds.") == std::string::npos && platform::text::isValidUtf8(phrase))
          out.push_back(platform::text::nfc(phrase));
        start = end + 1;
      }
    }
  }
  return out;
}

std::string cacheKey(const TextSource& source) {
  std::string key(kCacheFormat);
  for (const auto& file : source.files) {
    // A change in the path, size, modification time or order of the files gives another key. Both
    // file queries throw if a file is missing, so the sources must exist even when a cache file
    // does.
    key += "\n" + file.string() + " " + std::to_string(fs::file_size(file)) + " " +
           std::to_string(fs::last_write_time(file).time_since_epoch().count());
  }
  return std::to_string(fnv1a(key));
}

}  // namespace

std::vector<std::string> sourceSentences(const TextSource& source, const fs::path& cacheFolder,
                                         const std::string& language) {
  const fs::path cached = cacheFolder / (language + "-" + source.name + ".txt");
  const std::string key = cacheKey(source);
  if (!cacheFolder.empty() && fs::exists(cached)) {
    auto lines = splitLines(readFile(cached));
    // The first line is the key the file was written with. If it differs, the sentences are read
    // again and the file is replaced.
    if (!lines.empty() && lines.front() == key) {
      lines.erase(lines.begin());
      while (!lines.empty() && lines.back().empty()) lines.pop_back();
      return lines;
    }
  }
  std::vector<std::string> sentences;
  switch (source.format) {
    case SourceFormat::fortunes:
      sentences = fortuneSentences(source.files);
      break;
    case SourceFormat::wordnetExamples:
      sentences = wordnetSentences(source.files);
      break;
    case SourceFormat::dingPhrases:
      sentences = dingSentences(source.files);
      break;
    case SourceFormat::wordFrequencies:
      break;  // counts, not sentences
  }
  if (!cacheFolder.empty()) {
    fs::create_directories(cacheFolder);
    // Written under another name and renamed when complete, so an interrupted run does not leave a
    // cut-off file with a valid key. The inner block closes the stream before the rename, so all
    // the text has been handed over by then.
    const fs::path partial = cached.string() + ".partial";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      out << key << "\n";
      for (const auto& sentence : sentences) out << sentence << "\n";
    }
    fs::rename(partial, cached);
  }
  return sentences;
}

std::vector<std::pair<std::string, int64_t>> sourceCounts(const TextSource& source) {
  std::unordered_map<std::string, int64_t> counts;
  for (const auto& file : source.files) {
    bool unigrams = false;
    for (const std::string& line : splitLines(readFile(file))) {
      if (line.starts_with("\\")) {
        // Each line starting with a backslash opens or closes a section, and only the single-word
        // section is counted.
        unigrams = line == "\\1-grams:";
        continue;
      }
      const size_t space = line.find(' ');
      if (!unigrams || space == std::string::npos) continue;
      const std::string word = line.substr(space + 1);
      if (!platform::text::isValidUtf8(word)) continue;
      bool letters = !word.empty();
      for (char32_t s : platform::text::scalars(word))
        letters = letters && (platform::text::isLetter(s) || s == U'\'' || s == U'-');
      int64_t count = 0;
      // The number has to fill everything before the space: "12 word" counts 12, while "12a word",
      // zero, negative and overflowing numbers are skipped.
      const auto [end, error] = std::from_chars(line.data(), line.data() + space, count);
      if (!letters || error != std::errc() || end != line.data() + space || count <= 0) continue;
      // Spellings that differ only in how accents are encoded become one word here and their
      // counts add up, also across files.
      counts[platform::text::nfc(word)] += count;
    }
  }
  std::vector<std::pair<std::string, int64_t>> out(counts.begin(), counts.end());
  // The map has no fixed order, so words with equal counts are sorted by their text to make the
  // result repeatable.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  return out;
}

uint64_t sentenceHash(std::string_view sentence) { return fnv1a(sentence); }

Slice sliceOf(const std::string& sentence) {
  // The slice depends only on the bytes of the sentence, so a sentence found in several sources
  // cannot be in both training and test text. A hash ending in 0 goes to test, in 1 to tuning, and
  // the other eight digits to training.
  switch (fnv1a(sentence) % 10) {
    case 0:
      return Slice::test;
    case 1:
      return Slice::tuning;
    default:
      return Slice::training;
  }
}

}  // namespace tools::models
