#pragma once
// Everyday text of each language from Debian's packages, cleaned into
// sentences: fortune files without attributions, ASCII art or code; the
// usage examples of WordNet's glosses; the German phrases of the Ding
// dictionary; and word frequency lists counted on larger text. Each source
// keeps its own sentences so that the models can weigh them against one
// another.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools::models {

enum class SourceFormat { fortunes, wordnetExamples, dingPhrases, wordFrequencies };

struct TextSource {
  std::string name;     // "fortunes"
  std::string licence;  // where the source's licence is stated
  SourceFormat format;
  std::vector<std::filesystem::path> files;
};

// The sentences of a source, NFC, one per element. With a cache folder the
// extracted sentences are kept there and reused while the files are the
// same.
std::vector<std::string> sourceSentences(const TextSource& source,
                                         const std::filesystem::path& cacheFolder,
                                         const std::string& language);

// The words of a `wordFrequencies` source (the unigram section of an ARPA
// file, "count word" a line) with their counts, NFC, most frequent first;
// markers such as "<s>" and anything but letters, "'" and "-" left out.
std::vector<std::pair<std::string, int64_t>> sourceCounts(const TextSource& source);

// Which slice a sentence belongs to, fixed by a hash of its text: the test
// slice is never read by the generator's models, the tuning slice only to
// weigh sources.
enum class Slice { training, tuning, test };
Slice sliceOf(const std::string& sentence);
uint64_t sentenceHash(std::string_view sentence);

}  // namespace tools::models
