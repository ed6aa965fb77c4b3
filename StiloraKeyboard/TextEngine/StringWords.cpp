#include "StiloraKeyboard/TextEngine/StringWords.h"

#include <vector>

#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"

namespace stilora {
namespace {

namespace text = platform::text;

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
  if (b > a) return std::nullopt;
  return chars.slice(b, a);
}

std::optional<std::string> wordAfter(std::string_view s, keyboardkit::CursorPosition index) {
  const Characters chars(s);
  const int64_t a = index.rawValue;
  if (a < 0 || a >= chars.count()) return std::nullopt;
  int64_t end = a;
  while (end < chars.count() && chars.isSpace(end)) ++end;
  while (end < chars.count() && !chars.isSpace(end)) ++end;
  return chars.slice(a, end);
}

}  // namespace stilora
