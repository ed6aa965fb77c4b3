/*
 * Finds the text on either side of a cursor position and shortens the parenthesised part of a
 * label to initials. The two word functions first cut the string into characters, walk by
 * character index and turn indices into byte offsets only when slicing, so a cut does not split a
 * character. The abbreviation works on byte offsets, which is enough because it cuts beside ASCII
 * parentheses and spaces. Nothing is kept between calls.
 */
#include "StiloraKeyboard/TextEngine/StringWords.h"

#include <algorithm>
#include <vector>

#include "FoundationKit/Utilities/StringUtilities.h"
#include "platform/text/CaseMap.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"

namespace stilora {
namespace {

namespace text = platform::text;

// `bounds` holds where each character starts plus the end of the text, so character i spans
// bounds[i] to bounds[i + 1] and `slice` may take count() as its end. `source` is a view: the
// string must outlive this object.
struct Characters {
  std::string_view source;
  std::vector<std::size_t> bounds;

  explicit Characters(std::string_view s) : source(s), bounds(text::characterBoundaries(s)) {}
  int64_t count() const { return static_cast<int64_t>(bounds.size()) - 1; }
  bool isSpace(int64_t i) const {
    const auto k = static_cast<std::size_t>(i);
    return text::isWhitespaceCharacter(source.substr(bounds[k], bounds[k + 1] - bounds[k]));
  }
  std::string slice(int64_t from, int64_t to) const {
    const std::size_t begin = bounds[static_cast<std::size_t>(from)];
    return std::string(source.substr(begin, bounds[static_cast<std::size_t>(to)] - begin));
  }
};

}  // namespace

std::optional<std::string> wordBefore(std::string_view s, keyboardkit::CursorPosition index) {
  const Characters chars(s);
  const int64_t a = index.rawValue;
  if (a < 0 || a >= chars.count()) return std::nullopt;
  int64_t b = a;
  while (b > 0 && chars.isSpace(b - 1)) --b;
  while (b > 0 && !chars.isSpace(b - 1)) --b;
  // Only white space before `a`: the scan ended at the start on a space.
  while (b < chars.count() && chars.isSpace(b)) ++b;
  // For "   x" at 2, b falls to 0 and then climbs to 3, past the cursor, so there is no word. For
  // "hello  world" at 7 it goes to 5, then to 0, and stays there.
  if (b > a) return std::nullopt;
  return chars.slice(b, a);
}

std::optional<std::string> wordAfter(std::string_view s, keyboardkit::CursorPosition index) {
  const Characters chars(s);
  const int64_t a = index.rawValue;
  if (a < 0 || a >= chars.count()) return std::nullopt;
  // For "one  two  " at 3, `end` moves to 5 over the spaces and to 8 over the word. With nothing
  // but white space ahead, that white space is the result.
  int64_t end = a;
  while (end < chars.count() && chars.isSpace(end)) ++end;
  while (end < chars.count() && !chars.isSpace(end)) ++end;
  return chars.slice(a, end);
}

namespace {

// Where a line of text ends, as a pattern's "." sees it: any of the line
// terminators, which are ASCII or encoded U+0085, U+2028 and U+2029.
bool isLineTerminatorAt(std::string_view text, std::size_t i, std::size_t& length) {
  const auto c = static_cast<unsigned char>(text[i]);
  length = 1;
  // A CR LF pair counts as two terminators with an empty line between them, which cannot hold a
  // pair of parentheses.
  if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return true;
  if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
    length = 2;
    return true;
  }
  if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
      (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
       static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
    length = 3;
    return true;
  }
  return false;
}

bool isCapitalLetter(std::string_view character) {
  // Digits and punctuation equal their own uppercase form, so the second test is what keeps them
  // from counting as capitals.
  return text::uppercased(character) == character && text::lowercased(character) != character;
}

}  // namespace

std::string abbreviatingTextInParentheses(std::string_view label) {
  // One pass over the lines: in each, the first "(" and the last ")" after
  // it. A later "(" on the same line can only find fewer ")" after it.
  std::size_t lineStart = 0;
  std::optional<std::pair<std::size_t, std::size_t>> found;
  while (lineStart <= label.size() && !found) {
    std::size_t lineEnd = lineStart;
    std::size_t terminator = 0;
    while (lineEnd < label.size() && !isLineTerminatorAt(label, lineEnd, terminator)) ++lineEnd;
    const std::string_view line = label.substr(lineStart, lineEnd - lineStart);
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
      // Offsets within the line become offsets in the label: in "a (b\nc (de fg)" the second line
      // starts at 5, so its pair at 2 and 8 is stored as 7 and 13.
      found.emplace(lineStart + open, lineStart + close);
    }
    if (lineEnd >= label.size()) break;
    lineStart = lineEnd + terminator;
  }
  if (!found) return std::string(label);
  const auto [open, close] = *found;
  const std::string_view inside = label.substr(open + 1, close - open - 1);
  const auto characters = text::characters(inside);
  // all_of holds for an empty range, which is how "()" comes back unchanged.
  if (std::all_of(characters.begin(), characters.end(), isCapitalLetter)) {
    return std::string(label);
  }
  std::string initials;
  std::size_t partStart = 0;
  while (true) {
    const std::size_t space = inside.find(' ', partStart);
    const std::string_view part = inside.substr(
        partStart, space == std::string_view::npos ? std::string_view::npos : space - partStart);
    initials += text::capitalized(foundationkit::firstLetter(part));
    if (space == std::string_view::npos) break;
    partStart = space + 1;
  }
  std::string out(label.substr(0, open + 1));
  out += initials;
  out += label.substr(close);
  return out;
}

}  // namespace stilora
