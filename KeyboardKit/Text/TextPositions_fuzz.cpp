// Arbitrary bytes through every text-position and text-splitting operation
// and through TextIndex, checking the invariants that callers rely on: no
// crash or out-of-bounds read on ill-formed UTF-8, conversions that round
// trip, splitters that give back their input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "KeyboardKit/Text/TextClassification.h"
#include "KeyboardKit/Text/TextPositions.h"
#include "platform/text/CaseMap.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Normalize.h"
#include "platform/text/Segments.h"
#include "platform/text/Utf16.h"
#include "platform/text/detail/Icu.h"

namespace {

// Aborts because libFuzzer records that as a finding and keeps the input. Unlike assert, the check
// stays active when NDEBUG is defined.
void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "TextPositions_fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace keyboardkit;
  namespace text = platform::text;
  // Exactly two bytes are enough: they leave an empty text, which is worth testing too.
  if (size < 2) return 0;
  // Two parameter bytes, then the text; the text's second half doubles as
  // the content to search in.
  const int64_t p = static_cast<int8_t>(data[0]);
  // Read as signed, the parameters cover -128 to 127, so negative positions and positions past the
  // end are both reached.
  const int64_t q = static_cast<int8_t>(data[1]);
  const std::string_view s(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string_view content = s.substr(s.size() / 2);
  // At most seven bytes; the mask gives 0 to 7 for a negative q as well, -1 becoming 7. The cuts
  // are made by byte and may split a character, so the search functions also meet broken needles
  // and contents.
  const std::string_view needle = s.substr(0, s.size() / 2).substr(0, static_cast<size_t>(q & 7));

  std::vector<size_t> icu;
  text::detail::forEachIcuCharacterBoundary(s, [&](size_t at) {
    icu.push_back(at);
    return true;
  });
  check(text::characterBoundaries(s) == icu, "boundaries differ from ICU's own iteration");

  // The index and the free functions answer the same questions by separate calls, so each serves
  // as a check on the other.
  const text::TextIndex index(s);
  const int64_t count = length(s);
  check(static_cast<size_t>(count) == index.characterCount(), "count differs from the index");
  check(utf16Length(s) == index.utf16Length(), "UTF-16 length differs from the index");

  size_t units = 0;
  // Runs up to and including count, because the end of the text is a valid boundary. At the top of
  // each pass, units holds the UTF-16 length of the first n characters: for "a\U0001F600" it is 0,
  // 1, then 3.
  for (int64_t n = 0; n <= count; ++n) {
    auto at = stringIndexForRange(n, s);
    check(at && *at == *index.byteOffset(static_cast<size_t>(n)), "boundary differs from index");
    check(integerIndex(*at, s) == n, "character -> byte -> character does not round trip");
    check(characterPosition(n, s).rawValue == static_cast<int64_t>(units), "UTF-16 prefix");
    check(index.utf16Offset(static_cast<size_t>(n)) == units, "index UTF-16 prefix");
    // No character starts at count, so the last pass adds nothing.
    if (n < count) units += utf16Length(characterAt(s, n));
  }
  check(units == utf16Length(s), "UTF-16 length is not the sum of the characters'");

  // Sorted so that the lower bound does not exceed the upper; this is also why testing lo against
  // 0 and hi against count is enough below.
  const auto lo = std::min(p, q), hi = std::max(p, q);
  const Range<CharacterPosition> range(lo, hi);
  auto indices = stringIndexRange(range, s);
  check(indices.has_value() == (lo >= 0 && hi <= count), "stringIndexRange bounds");
  Utf16Range utf16 = nsRange(range, s);
  // A range that converts must yield UTF-16 bounds that hasRange accepts; one that does not must
  // report kNotFound.
  check(indices ? hasRange(s, utf16) : utf16.location == Utf16Range::kNotFound, "nsRange");
  if (indices) check(fromStringIndexRange(indices, s) == range, "fromStringIndexRange");
  auto substring = substringAt(s, range);
  // An empty range has indices but no substring, hence the extra lo < hi.
  check(substring.has_value() == (indices && lo < hi), "substringAt bounds");
  if (substring) check(*substring == slice(s, lo, hi), "substringAt differs from slice");
  // Holds for p outside the text too, since both halves clamp to the same boundary.
  check(substringToIndex(s, p) + substringFromIndex(s, p) == s, "to + from is not the text");
  // This call and the two after it are made only to provoke a crash, so their results are dropped.
  // Here p and q go in unsorted and possibly negative; the masks below keep the offsets within 0
  // to 127.
  hasRange(s, {p, q});
  index.characterIndexOfUtf16(static_cast<size_t>(q & 0x7F));
  text::byteOffsetOfUtf16(s, static_cast<size_t>(p & 0x7F));

  for (const CharSet* set : {&CharSet::whitespaces(), &sentenceEndingPunctuation()}) {
    std::string joined;
    for (const auto& piece : componentsIncludingSeparators(s, *set)) joined += piece;
    check(joined == s, "componentsIncludingSeparators does not join back");
  }
  // The separators are gone from this result, so it cannot be joined back and only emptiness is
  // checked.
  for (const auto& word : splitIntoWords(s)) check(!word.empty(), "empty word");

  size_t previousEnd = 0;
  for (const auto& sentence : splitIntoSentencesWithRanges(s)) {
    const auto& bytes = sentence.stringIndexRange;
    check(sentence.range.has_value(), "sentence without range");
    // Sentences may touch but must not overlap or run backwards.
    check(bytes.upperBound() <= s.size() && bytes.lowerBound() >= previousEnd, "sentence order");
    previousEnd = bytes.upperBound();
    check(sentence.text == s.substr(bytes.lowerBound(), bytes.upperBound() - bytes.lowerBound()),
          "sentence text is not its bytes");
    check(substringAt(s, *sentence.range) == sentence.text, "sentence text is not its range");
    check(!sentence.text.empty() && !text::isWhitespaceCharacter(characterAt(sentence.text, 0)) &&
              !text::isWhitespaceCharacter(characterAt(sentence.text, length(sentence.text) - 1)),
          "sentence not trimmed");
  }

  const std::string overlap = longestOverlap(needle, content);
  // A byte comparison is right although characters are matched by canonical equivalence, because
  // the overlap is copied from the needle itself.
  check(std::string_view(needle).substr(0, overlap.size()) == overlap, "overlap is no prefix");
  if (auto next = nextCharacterInContent(needle, content)) {
    // The needle directly followed by the returned character must occur in the content.
    check(content.find(std::string(needle) + *next) != std::string_view::npos, "next character");
  }
  for (auto character : text::characters(s)) {
    isSentenceEndingPunctuationOrEmoji(character);
    isPunctuation(character);
    isWordEndingPunctuation(character);
  }
  hasEmoji(s);
  isWhitespace(s);
  text::wordTokenRanges(s);
  text::lineBreakOpportunities(s);
  text::capitalized(s);
  // Ill-formed text is exempt: it is recognised by its bytes changing on the way to UTF-16 and
  // back.
  check(text::equalsCanonically(s, text::nfc(s)) || s != text::fromUtf16(text::toUtf16(s)),
        "a well-formed text is not canonically equal to its NFC form");
  return 0;
}
