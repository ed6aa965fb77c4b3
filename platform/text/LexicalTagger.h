#pragma once

// Lexical classes of the words of a text: which word tokens are adjectives
// or adverbs, from per-language word lists. White space and punctuation get
// no token. Ranges count UTF-16 units, the unit in which the keyboard's
// views and the host measure text.

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::text {

struct LexicalToken {
  std::string tag;  // "Adjective", "Adverb" or "OtherWord"
  std::size_t location = 0;
  std::size_t length = 0;

  bool operator==(const LexicalToken&) const = default;
};

class LexicalTagger {
 public:
  static constexpr const char* adjective = "Adjective";
  static constexpr const char* adverb = "Adverb";
  static constexpr const char* otherWord = "OtherWord";

  // `lexiconFolder` holds "<language>.tsv" files of "word<TAB>Adjective" or
  // "word<TAB>Adverb" lines, words in lower case. A missing file is an empty
  // lexicon.
  explicit LexicalTagger(std::filesystem::path lexiconFolder);

  // The word tokens of `text` in order (a hyphenated compound is one), classed by the lexicon of
  // `languageCode` ("en", "de-DE", ...); a language without a lexicon file
  // uses English. German capitalises nouns, so a capitalised German token is
  // looked up lower-cased only where a sentence starts. Any thread.
  std::vector<LexicalToken> tag(std::string_view text, std::string_view languageCode) const;

 private:
  using Lexicon = std::unordered_map<std::string, std::string>;
  std::shared_ptr<const Lexicon> lexicon(const std::string& language) const;

  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, std::shared_ptr<const Lexicon>> lexicons_;
};

}  // namespace platform::text
