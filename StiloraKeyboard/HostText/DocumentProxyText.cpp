/*
 * Turns character-based reads, cursor moves and replacements into the host's own operations, which
 * move by UTF-16 units and delete backwards one step at a time. Reads go through one cached cell
 * per side; edits and moves drop the cells afterwards, so that the next position is computed from
 * what the host then reports. The replacing methods build on setCursorPosition, which measures its
 * distance from the cached text before the cursor.
 */
#include "StiloraKeyboard/HostText/DocumentProxyText.h"

#include <cstdint>

#include "KeyboardKit/Text/TextPositions.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"

namespace stilora {
namespace {

namespace text = platform::text;
using keyboardkit::CharacterPosition;
using keyboardkit::CursorPosition;
using platform::host::AutocorrectionType;
using platform::host::SpellCheckingType;

int64_t count(std::string_view s) { return static_cast<int64_t>(text::characterCount(s)); }

// UTF-16 units of the first `k` characters of `s`, one unit for each
// character beyond its end.
int64_t leadingUnits(std::string_view s, int64_t k) {
  // The boundaries begin with the start of the text, so one less than their number is the count of
  // characters found. For "ab" and k = 5 that is 2, giving 2 units plus 3 for the missing
  // characters.
  const auto bounds = text::leadingCharacterBoundaries(s, static_cast<std::size_t>(k));
  const auto inside = static_cast<int64_t>(bounds.size()) - 1;
  return static_cast<int64_t>(text::utf16Length(s.substr(0, bounds.back()))) + (k - inside);
}

// Mirror of leadingUnits, with boundaries running from the end towards the front. The last
// character of "x" plus a flag emoji gives 4 units.
int64_t trailingUnits(std::string_view s, int64_t k) {
  const auto bounds = text::trailingCharacterBoundaries(s, static_cast<std::size_t>(k));
  const auto inside = static_cast<int64_t>(bounds.size()) - 1;
  return static_cast<int64_t>(text::utf16Length(s.substr(bounds.back()))) + (k - inside);
}

}  // namespace

std::optional<std::string> DocumentProxyText::cached(Side side) const {
  auto read = [this, side]() -> std::optional<std::string> {
    auto& cell = side == Side::before ? before_ : side == Side::after ? after_ : selected_;
    // Tests the outer optional only, so a host answer of "nothing" is cached as well and not asked
    // for again.
    if (!cell) {
      cell = side == Side::before  ? proxy_.documentContextBeforeInput()
             : side == Side::after ? proxy_.documentContextAfterInput()
                                   : proxy_.selectedText();
    }
    return *cell;
  };
  // Main reads directly, as a synchronous hop from main to itself would wait for its own end.
  if (platform::dispatch::RunLoop::isMainThread()) return read();
  return platform::dispatch::RunLoop::main().sync(read);
}

std::string DocumentProxyText::beforeInput() const {
  return cached(Side::before).value_or(std::string());
}
std::string DocumentProxyText::afterInput() const {
  return cached(Side::after).value_or(std::string());
}
std::string DocumentProxyText::selectedInput() const {
  return cached(Side::selected).value_or(std::string());
}
std::optional<std::string> DocumentProxyText::rawBeforeInput() const {
  return cached(Side::before);
}
std::optional<std::string> DocumentProxyText::rawAfterInput() const { return cached(Side::after); }
std::optional<std::string> DocumentProxyText::rawSelectedText() const {
  return cached(Side::selected);
}

// Resets the cells without the hop that cached() makes, so it must be called on the main thread.
void DocumentProxyText::invalidateCachedContext() {
  before_.reset();
  after_.reset();
  selected_.reset();
}

std::string DocumentProxyText::contents() const {
  return beforeInput() + selectedInput() + afterInput();
}

CursorPosition DocumentProxyText::cursorPosition() const { return count(beforeInput()); }

// A target equal to the current position makes no host move and keeps the cache. Otherwise the
// distance is measured on the side being crossed: three characters forward over an emoji and "ab"
// are 2 + 1 + 1 = 4 units, and backward moves are negative.
void DocumentProxyText::setCursorPosition(CursorPosition target) {
  const int64_t k = target.rawValue - cursorPosition().rawValue;
  if (k == 0) return;
  const int64_t units = k > 0 ? leadingUnits(afterInput(), k) : -trailingUnits(beforeInput(), -k);
  proxy_.adjustTextPosition(units);
  invalidateCachedContext();
}

void DocumentProxyText::setContents(std::string_view newText) {
  setCursorPosition(count(contents()));
  // Counted again after the move, because the move dropped the cache and the host may now show
  // another stretch of text.
  const int64_t n = count(contents());
  for (int64_t i = 0; i < n; ++i) proxy_.deleteBackward();
  proxy_.insertText(newText);
  invalidateCachedContext();
}

void DocumentProxyText::insertText(std::string_view newText,
                                   keyboardkit::Range<CharacterPosition> range) {
  const int64_t b = cursorPosition().rawValue;
  const int64_t lo = range.lowerBound().rawValue;
  const int64_t hi = range.upperBound().rawValue;
  // Deletion only works backwards, so the cursor first goes to the end of the range.
  setCursorPosition(hi);
  for (int64_t i = lo; i < hi; ++i) proxy_.deleteBackward();
  proxy_.insertText(newText);
  // The moves below measure from the cached text, which the deletions and the insertion have made
  // stale.
  invalidateCachedContext();
  // The cursor now stands after the new text, which is already right for a start at `hi`. With
  // "three" (5) over 4 to 7, a start at 11 returns to 11 + 5 - 3 = 13, a start at 5 goes to 4 + 5
  // = 9, and a start at or before 4 stays as it was.
  if (b != hi) {
    const int64_t inserted = count(newText);
    if (b > hi) {
      setCursorPosition(b + inserted - (hi - lo));
    } else if (lo < b) {
      setCursorPosition(lo + inserted);
    } else {
      setCursorPosition(b);
    }
  }
  invalidateCachedContext();
}

std::optional<std::string> DocumentProxyText::contents(
    const std::optional<keyboardkit::Range<CharacterPosition>>& range) const {
  if (!range) return std::nullopt;
  return keyboardkit::substringAt(contents(), *range);
}

// An unanswered trait does not forbid corrections; only a secure entry or an explicit "no" does,
// and either "no" is enough.
bool DocumentProxyText::autocorrectionEnabled() const {
  if (proxy_.isSecureTextEntry().value_or(false)) return false;
  if (auto type = proxy_.autocorrectionType()) {
    if (*type == AutocorrectionType::no) return false;
  }
  if (auto type = proxy_.spellCheckingType()) return *type != SpellCheckingType::no;
  return true;
}

}  // namespace stilora
