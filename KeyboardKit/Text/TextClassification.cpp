#include "KeyboardKit/Text/TextClassification.h"

#include <algorithm>

#include "platform/text/Graphemes.h"
#include "platform/text/Normalize.h"
#include "platform/text/Regex.h"
#include "platform/text/Segments.h"

namespace keyboardkit {

namespace text = platform::text;

namespace {

bool isSingleCharacter(std::string_view s) {
  return !s.empty() && text::byteOffsetOfCharacter(s, 1) == s.size();
}

// Whether `s` is exactly one of the (single-byte) characters of `list`.
bool isOneOf(std::string_view s, std::string_view list) {
  return s.size() == 1 && list.find(s.front()) != std::string_view::npos;
}

}  // namespace

const CharSet& sentenceEndingPunctuation() {
  static const CharSet set = CharSet::of("!.?:;");
  return set;
}

bool isSentenceEndingPunctuation(std::string_view s) { return isOneOf(s, "!.?:;"); }

bool isSentenceEndingPunctuationOrEmoji(std::string_view s) {
  return isSentenceEndingPunctuation(s) || (isSingleCharacter(s) && isEmoji(s));
}

bool isWordEndingPunctuation(std::string_view s) { return isOneOf(s, "!.?, :;"); }

bool isSentenceEndingQuotation(std::string_view s) { return isOneOf(s, "\"'"); }

bool isQuotationMarkEndingPunctuation(std::string_view character) {
  return isSentenceEndingQuotation(character);
}

bool isPunctuation(std::string_view s) {
  return isSingleCharacter(s) && text::isPunctuationCharacter(s);
}

bool isWhitespace(std::string_view s) {
  auto characters = text::characters(s);
  return !characters.empty() &&
         std::all_of(characters.begin(), characters.end(), text::isWhitespaceCharacter);
}

bool hasEmoji(std::string_view s) {
  auto characters = text::characters(s);
  return std::any_of(characters.begin(), characters.end(),
                     [](std::string_view c) { return isEmoji(c); });
}

std::vector<std::string> componentsIncludingSeparators(std::string_view s,
                                                       const CharSet& separatedBy) {
  std::vector<std::string> result;
  std::string piece;
  for (std::string_view character : text::characters(s)) {
    if (!separatedBy.contains(character)) {
      piece += character;
      continue;
    }
    if (!piece.empty()) result.push_back(std::move(piece));
    piece.clear();
    result.emplace_back(character);
  }
  if (!piece.empty()) result.push_back(std::move(piece));
  return result;
}

std::vector<std::string> splitIntoWords(std::string_view s) {
  const CharSet& separators = CharSet::whitespacesAndNewlines();
  std::vector<std::string> words = componentsIncludingSeparators(s, separators);
  std::erase_if(words, [&](const std::string& piece) { return separators.contains(piece); });
  return words;
}

namespace {

// Whether "\d\.\s*$" can match `sentence` at all: its last full stop is
// followed by white space only and preceded by a decimal digit. Most
// sentences fail this at once, which spares them the regex search.
bool mayEndInNumber(std::string_view sentence) {
  const std::size_t stop = sentence.rfind('.');
  if (stop == std::string_view::npos || stop == 0) return false;
  for (char32_t scalar : text::scalars(sentence.substr(stop + 1))) {
    if (!text::isWhiteSpace(scalar)) return false;
  }
  auto before = text::lastScalar(sentence.substr(0, stop));
  return before && text::isDecimalDigit(*before);
}

}  // namespace

std::vector<SentenceWithRange> splitIntoSentencesWithRanges(std::string_view s) {
  // Sentence segmentation cuts after an ordinal such as "3." ("Am 3. Mai.");
  // such a piece is held and joined with the next one.
  static const text::Regex endsInNumber(R"(\d\.\s*$)");

  // Sentences come in text order, so one forward walk over the character
  // boundaries places them all.
  const std::vector<std::size_t> bounds = text::characterBoundaries(s);
  std::vector<SentenceWithRange> sentences;
  auto span = [&](std::size_t first, std::size_t last) {
    return s.substr(bounds[first], bounds[last] - bounds[first]);
  };

  // Trims the characters first ..< last and appends what is left.
  auto append = [&](std::size_t first, std::size_t last) {
    auto isSpace = [&](std::size_t k) { return text::isWhitespaceCharacter(span(k, k + 1)); };
    while (first < last && isSpace(first)) ++first;
    while (last > first && isSpace(last - 1)) --last;
    if (first == last) return false;
    sentences.push_back(
        {std::string(span(first, last)), StringIndexRange(bounds[first], bounds[last]),
         Range<CharacterPosition>(static_cast<int64_t>(first), static_cast<int64_t>(last))});
    return true;
  };

  std::optional<std::size_t> heldFrom;  // first character of the held piece
  std::size_t previous = 0;
  std::size_t last = 0;
  for (const text::ByteRange& segment : text::sentenceRanges(s)) {
    // Sentence and character boundaries agree on real text; should a
    // sentence boundary ever fall inside a character, the character stays
    // whole with the sentence before it.
    while (last + 1 < bounds.size() && bounds[last + 1] <= segment.end) ++last;
    if (last <= previous) continue;
    const std::size_t first = heldFrom.value_or(previous);
    previous = last;
    const std::string_view sentence = span(first, last);
    if (mayEndInNumber(sentence) && endsInNumber.search(sentence)) {
      heldFrom = first;
      continue;
    }
    if (append(first, last)) heldFrom.reset();
  }
  if (heldFrom) append(*heldFrom, previous);
  return sentences;
}

std::string longestOverlap(std::string_view s, std::string_view following) {
  const auto prefix = text::characters(s);
  const auto other = text::characters(following);
  for (std::size_t n = std::min(prefix.size(), other.size()); n > 0; --n) {
    const std::size_t offset = other.size() - n;
    bool matches = true;
    for (std::size_t k = n; k-- > 0 && matches;) {
      matches = text::equalsCanonically(prefix[k], other[offset + k]);
    }
    if (matches)
      return std::string(s.substr(0, prefix[n - 1].data() + prefix[n - 1].size() - s.data()));
  }
  return {};
}

std::optional<std::string> nextCharacterInContent(std::string_view s, std::string_view content) {
  if (s.empty()) return std::nullopt;
  const text::TextIndex index(content);
  for (std::size_t at = content.find(s); at != std::string_view::npos;
       at = content.find(s, at + 1)) {
    const std::size_t end = at + s.size();
    if (!index.isBoundary(at) || !index.isBoundary(end)) continue;
    if (end == content.size()) return std::nullopt;
    const std::size_t next = index.characterIndexOfByte(end);
    return std::string(content.substr(end, index.boundary(next + 1) - end));
  }
  return std::nullopt;
}

}  // namespace keyboardkit
