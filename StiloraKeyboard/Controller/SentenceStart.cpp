/*
 * Decides from the text before the cursor whether the next character begins a sentence. The last
 * three characters are tried first; when they are all spaces or closing quotation marks that
 * settle nothing, a search back through the whole text for a stop decides.
 */
#include "StiloraKeyboard/Controller/SentenceStart.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "KeyboardKit/Text/TextClassification.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"

namespace stilora {
namespace {

namespace text = platform::text;

bool isLineBreak(std::string_view c) {
  const auto first = text::firstScalar(c);
  return first && text::isNewline(*first);
}

bool isSpace(std::string_view c) { return keyboardkit::isWhitespace(c); }

bool endsSentence(std::string_view c) { return keyboardkit::isSentenceEndingPunctuation(c); }

}  // namespace

bool isAtSentenceStart(std::string_view before) {
  const auto characters = text::characters(before);
  const std::size_t n = characters.size();
  // A[k]: the k-th character back from the cursor.
  const auto back = [&](std::size_t k) -> std::optional<std::string_view> {
    if (k >= n) return std::nullopt;
    return characters[n - 1 - k];
  };
  const auto l2 = back(1);
  const auto l3 = back(2);
  // The rules on white space and quotation marks look at L2 and L3 wherever
  // the examined character stands.
  const bool spaceAfterEnd =
      (l2 && endsSentence(*l2)) || (l2 && isSpace(*l2) && l3 && endsSentence(*l3));
  for (std::size_t k = 0; k < std::min<std::size_t>(3, n); ++k) {
    const std::string_view c = *back(k);
    if (isLineBreak(c)) return true;
    const bool closingQuote = keyboardkit::isQuotationMarkEndingPunctuation(c);
    if (closingQuote && n == 1) return true;
    if (isSpace(c)) {
      if (spaceAfterEnd) return true;
      continue;
    }
    if (closingQuote) {
      if (l2 && isSpace(*l2) && l3 && endsSentence(*l3)) return true;
      continue;
    }
    // Any other character this near the cursor rules out a start: "Hi" with two spaces ends here
    // at k = 2.
    return false;
  }
  std::optional<std::size_t> stop;
  for (std::size_t k = 0; k < n && !stop; ++k) {
    const std::string_view c = *back(k);
    if (c == "!" || c == "." || c == "?" || c == ":" || c == ";") stop = k;
  }
  const bool quoteFirst = n > 0 && keyboardkit::isSentenceEndingQuotation(*back(0));
  const auto spacesBetween = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      if (!isSpace(*back(k))) return false;
    }
    return true;
  };
  if (stop) {
    if (*stop == 0) return true;
    // The quotation mark at position 0 is no space, so the check begins at 1.
    if (quoteFirst) return *stop == 1 || spacesBetween(1, *stop);
    // For "Hi." with three spaces, `stop` is 3 and positions 0 to 2 are spaces, so the answer is
    // true.
    return spacesBetween(0, *stop);
  }
  // An empty field counts as a start, and so does one that holds nothing but spaces.
  if (n == 0) return true;
  if (quoteFirst) return n == 1 || spacesBetween(1, n);
  return spacesBetween(0, n);
}

}  // namespace stilora
