/*
 * Splits a text into word tokens and looks each one up in a word list for its language, giving a
 * tag and a UTF-16 range. tag() cuts the language code to its base, gets the list from lexicon(),
 * joins hyphenated words and then walks the tokens once, turning byte offsets into units as it
 * goes. lexicon() reads a list on first use and keeps it, guarded by the mutex, for later calls
 * from any thread.
 */
#include "platform/text/LexicalTagger.h"

#include <fstream>
#include <set>

#include "platform/text/CaseMap.h"
#include "platform/text/Segments.h"
#include "platform/text/Utf16.h"

namespace platform::text {

namespace {

std::string baseLanguage(std::string_view code) {
  auto end = code.find_first_of("-_");
  return lowercased(code.substr(0, end == std::string_view::npos ? code.size() : end));
}

// Lower case for a lexicon key. Plain ASCII letters lower the same way in
// every language but Turkish, Azeri and Lithuanian, and are most tokens: they
// skip the case mapper.
void lowercaseKey(std::string_view token, const std::string& language, std::string& key) {
  bool ascii = true;
  for (char c : token) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Even pure ASCII needs the mapper here: in Turkish "I" lowers to a dotless i, not to "i".
  if (!ascii || language == "tr" || language == "az" || language == "lt") {
    key = lowercased(token, language);
    return;
  }
  key.assign(token);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

LexicalTagger::LexicalTagger(std::filesystem::path lexiconFolder)
    : folder_(std::move(lexiconFolder)) {}

// Returns null for a language without a list, except English, which gets an empty one, so the
// fallback in tag() always ends with a list. The lock is held while the file is read, so two
// threads cannot load it twice. Callers then read the shared list without the lock, which works
// because it is not changed once stored.
std::shared_ptr<const LexicalTagger::Lexicon> LexicalTagger::lexicon(
    const std::string& language) const {
  std::lock_guard lock(mutex_);
  // A stored null is a hit too, so a missing file is looked for only once, and a file added later
  // is not noticed.
  if (auto found = lexicons_.find(language); found != lexicons_.end()) {
    return found->second;
  }
  std::shared_ptr<const Lexicon> result;
  // Only plain language codes name a file: a code is never a path.
  bool plain = !language.empty() &&
               language.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
  std::ifstream in;
  if (plain) {
    in.open(folder_ / (language + ".tsv"));
  }
  if (in.is_open()) {
    auto entries = std::make_shared<Lexicon>();
    std::string line;
    while (std::getline(in, line)) {
      auto tab = line.find('\t');
      if (tab == std::string::npos) {
        continue;
      }
      std::string tag = line.substr(tab + 1);
      // getline leaves the CR of a CR LF line end, which would make the tag comparison fail.
      if (!tag.empty() && tag.back() == '\r') {
        tag.pop_back();
      }
      if (tag == adjective || tag == adverb) {
        // emplace keeps the first entry when a word is listed twice.
        entries->emplace(line.substr(0, tab), std::move(tag));
      }
    }
    result = std::move(entries);
  } else if (language != "en") {
    lexicons_.emplace(language, nullptr);
    return nullptr;
  } else {
    result = std::make_shared<Lexicon>();
  }
  lexicons_.emplace(language, result);
  return result;
}

std::vector<LexicalToken> LexicalTagger::tag(std::string_view text,
                                             std::string_view languageCode) const {
  std::string language = baseLanguage(languageCode);
  auto words = lexicon(language);
  if (!words) {
    // The language changes along with the list, so segmentation and lower-casing follow English as
    // well.
    language = "en";
    words = lexicon(language);
  }
  bool capitalisedNouns = language == "de";
  std::set<std::size_t> sentenceStarts;
  if (capitalisedNouns) {
    for (const auto& sentence : sentenceRanges(text, language)) {
      sentenceStarts.insert(sentence.begin);
    }
  }

  std::vector<LexicalToken> tokens;
  std::string key;
  std::size_t lastByte = 0;
  std::size_t lastUnit = 0;
  bool sentenceStarting = true;
  std::size_t sentenceCursor = 0;
  // A hyphenated compound ("well-known") is one token, as a reader sees it.
  std::vector<ByteRange> ranges;
  for (const auto& range : wordTokenRanges(text, language)) {
    if (!ranges.empty()) {
      // Only a lone hyphen joins: "well - known" has the gap " - " and stays two tokens. The
      // joined range grows in place, so "a-b-c" becomes one token.
      std::string_view gap = text.substr(ranges.back().end, range.begin - ranges.back().end);
      if (gap == "-" || gap == "\u2010") {
        ranges.back().end = range.end;
        continue;
      }
    }
    ranges.push_back(range);
  }
  for (const auto& range : ranges) {
    // Units are counted forward from the previous token, so the whole pass
    // reads the text once.
    lastUnit += utf16Length(text.substr(lastByte, range.begin - lastByte));
    std::string_view token = text.substr(range.begin, range.end - range.begin);
    std::size_t units = utf16Length(token);
    if (capitalisedNouns) {
      // The greatest sentence start not after the token is its sentence. A token opens the
      // sentence when the previous token lay in another one, so a quotation mark before the first
      // word does no harm. The check for no tokens covers the first word, whose sentence may equal
      // the initial cursor 0.
      auto start = sentenceStarts.upper_bound(range.begin);
      std::size_t sentenceBegin = start == sentenceStarts.begin() ? 0 : *std::prev(start);
      sentenceStarting = sentenceBegin != sentenceCursor || tokens.empty();
      sentenceCursor = sentenceBegin;
    }
    if (!capitalisedNouns || sentenceStarting) {
      lowercaseKey(token, language, key);
    } else {
      key.assign(token);
    }
    auto found = words->find(key);
    tokens.push_back({found == words->end() ? otherWord : found->second, lastUnit, units});
    // Both cursors move to the token's end together; otherwise the next gap would be measured from
    // the wrong place.
    lastByte = range.end;
    lastUnit += units;
  }
  return tokens;
}

}  // namespace platform::text
