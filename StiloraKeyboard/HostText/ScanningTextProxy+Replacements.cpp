// Applying a suggested edit: find where its range lies against the cursor,
// move there when needed, check the text around it, write it.
#include <algorithm>
#include <string>
#include <vector>

#include "KeyboardKit/Text/TextClassification.h"
#include "StiloraKeyboard/HostText/DebugConsole.h"
#include "StiloraKeyboard/HostText/ScanningTextProxy.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"

namespace stilora {
namespace {

namespace text = platform::text;
using Characters = std::vector<std::string_view>;

int64_t count(std::string_view s) { return static_cast<int64_t>(text::characterCount(s)); }

// Both ends are clamped, so a range reaching past the list gives a shorter or empty string instead
// of an out-of-range read: with five characters, 3 to 9 yields the last two.
std::string join(const Characters& characters, int64_t from, int64_t to) {
  std::string out;
  for (int64_t i = std::max<int64_t>(from, 0);
       i < std::min<int64_t>(to, static_cast<int64_t>(characters.size())); ++i) {
    out += characters[static_cast<std::size_t>(i)];
  }
  return out;
}

}  // namespace

// Runs again after each move it asks for. The step carries what earlier runs did:
// `didPerformMovement` sends the next run to the text check instead of another move by position,
// and `count` limits the retries.
void ScanningTextProxy::perform(States::ApplyReplacement step) {
  const TextReplacement& r = step.textReplacement;
  const int64_t hi = r.previousRange.upperBound().rawValue;
  // Runs with a count of 0, 1 and 2 may go on; the third corrective move queues a run with 3,
  // which ends here. Without this limit, a host that keeps landing elsewhere would be moved back
  // and forth forever.
  if (step.count > 2) {
    fail(ScanningTextProxyError::tooManyAttempts);
    next();
    return;
  }
  const auto selection = text_.rawSelectedText();
  if (selection && !selection->empty()) {
    switch (r.replacementAnchor) {
      case TextReplacementAnchor::replaceSelection:
        replaceSelectionWith(r.newString);
        return;
      case TextReplacementAnchor::relativeToCursor:
        if (r.type && r.type->is<TextReplacementType::UserInteraction>()) {
          cursorRelativeWrite(step);
          return;
        }
        {
          TextReplacement shifted = r;
          shifted.previousRange = r.previousRange.rangeOffset(-1);
          appendState(States::ApplyReplacement{std::move(shifted), true, 0});
        }
        moveCursor(1, true, true);
        return;
      case TextReplacementAnchor::relativeToLocalContext:
      case TextReplacementAnchor::relativeToKnownText:
        // The way out of the selection is a move to the right, which needs text after it. With
        // none the edit is given up before anything is changed.
        if (text_.afterInput().empty()) {
          fail(ScanningTextProxyError::failedToMoveCursor);
          next();
          return;
        }
        // The range is measured from the text, not the cursor, so it stays as it is. Marking the
        // move as done makes the next run compare the surrounding text and correct from there.
        appendState(States::ApplyReplacement{r, true, 0});
        moveCursor(1, true, true);
        return;
    }
  }
  if (r.type && r.type->is<TextReplacementType::PredictionPlaceholder>()) {
    directInsertion(r);
    return;
  }
  std::optional<int64_t> cursor;
  switch (r.replacementAnchor) {
    case TextReplacementAnchor::relativeToLocalContext:
      cursor = count(text_.beforeInput());
      break;
    case TextReplacementAnchor::relativeToKnownText:
      // Without a known position there is nothing to measure from, so a scan goes first and this
      // edit follows it. The movement flag stays false, so that the position the scan finds is
      // still used for a move to the range's end.
      if (!knownCursorPosition_) {
        pushStatesInOrder({States::ScanBackward{}, States::ApplyReplacement{r, false, 0}});
        next();
        return;
      }
      cursor = knownCursorPosition_->rawValue;
      break;
    case TextReplacementAnchor::relativeToCursor:
      cursorRelativeWrite(step);
      return;
    case TextReplacementAnchor::replaceSelection:
      // Nothing selected: dropped; the fail timer takes the next step.
      return;
  }
  // With the range ending at 12 and the cursor at 9, the move is +3. It is made by position only
  // once; after it, the text decides.
  if (*cursor != hi && !step.didPerformMovement) {
    correctiveMove(step, hi - *cursor);
    return;
  }
  // The cursor stands at the range's end, or a move was made already: the
  // text around it must be what the suggestion was made for before a
  // character is deleted.
  const auto offset = contextMatch(r);
  // No match at any distance is a failure, unlike a match at offset 0, which means the cursor is
  // already in place. Nothing has been deleted yet, so the field stays as it was.
  if (!offset) {
    fail(ScanningTextProxyError::contextMismatch);
    next();
    return;
  }
  if (*offset == 0) {
    writeAtCursor(r);
    return;
  }
  DebugConsole::printIfOn(
      [&] { return "[CONTEXT MATCH]\u2757Found Offset: " + std::to_string(*offset); });
  correctiveMove(step, *offset);
}

// The move must come before the edit in the pushed order, as the edit reads the context the move
// leaves. The offset counts characters, hence the `false`: `moveCursorOver` turns it into UTF-16
// units.
void ScanningTextProxy::correctiveMove(const States::ApplyReplacement& step, int64_t offset) {
  pushStatesInOrder({States::MoveCursorBy{offset, false},
                     States::ApplyReplacement{step.textReplacement, true, step.count + 1}});
}

void ScanningTextProxy::cursorRelativeWrite(const States::ApplyReplacement& step) {
  const TextReplacement& r = step.textReplacement;
  const int64_t lo = r.previousRange.lowerBound().rawValue;
  const int64_t hi = r.previousRange.upperBound().rawValue;
  const std::string overlap = keyboardkit::longestOverlap(r.newString, text_.beforeInput());
  // Here the range is counted from the cursor, so -lo is the number of characters from its start
  // to the cursor. For "hello" with "hel" typed and a range starting at -3, the overlap is 3
  // characters and only "lo" needs to go in. A range starting at 0 with no overlap also takes this
  // path.
  if (count(overlap) == -lo) {
    directInsertion(r);
  } else if (hi != 0 && !step.didPerformMovement) {
    pushStatesInOrder(
        {States::MoveCursorBy{hi, false}, States::ApplyReplacement{r, true, step.count + 1}});
  } else {
    writeAtCursor(r);
  }
}

void ScanningTextProxy::writeAtCursor(const TextReplacement& r) {
  // Deletion comes first, as it removes what stands right before the cursor. The count is in
  // characters, one host deletion for each; an empty previous string deletes nothing and leaves a
  // plain insertion.
  deleteBackward(count(r.previousString));
  insertText(r.newString);
  tellDelegate([&r](auto& d) { d.scanningTextProxyDidApply(r); });
  next();
}

void ScanningTextProxy::directInsertion(const TextReplacement& r) {
  std::string inserted;
  if (r.type && r.type->is<TextReplacementType::PredictionPlaceholder>()) {
    // A placeholder is a word of its own: it gets a space before it, unless
    // the field is empty or the cursor already follows one (a second space
    // would stay in the text).
    const std::string beforeInput = text_.beforeInput();
    // The characters are views into `beforeInput`, which therefore has to stay alive as long as
    // they are used.
    const Characters before = text::characters(beforeInput);
    const bool spaced = before.empty() || text::isWhitespaceCharacter(before.back());
    inserted = (spaced ? "" : " ") + r.newString;
  } else if (r.previousRange != Range<CharacterPosition>(0, 0)) {
    // Nothing is deleted on this path: the part already typed stays and only the rest is added.
    // The cut uses the overlap's byte size, not its character count, because `substr` works in
    // bytes.
    const std::string overlap = keyboardkit::longestOverlap(r.newString, text_.beforeInput());
    inserted = r.newString.substr(overlap.size());
  } else {
    inserted = r.newString;
  }
  insertText(inserted);
  tellDelegate([&r](auto& d) { d.scanningTextProxyDidApply(r); });
  // The tidying is queued before `next` is called. Local predictions, placeholders and emoji also
  // ask for a space after the word; system predictions only have surplus spaces removed. Other
  // types, or none, leave the spaces alone.
  if (r.type) {
    if (r.type->is<TextReplacementType::LocalPrediction>() ||
        r.type->is<TextReplacementType::PredictionPlaceholder>() ||
        r.type->is<TextReplacementType::EmojiSuggestion>()) {
      appendState(States::CleanSpaces{true, false});
    } else if (r.type->is<TextReplacementType::SystemPrediction>()) {
      appendState(States::CleanSpaces{false, false});
    }
  }
  next("Direct Insertion");
}

void ScanningTextProxy::replaceSelectionWith(std::string_view newText) {
  // The host replaces the selection; `insertText` takes the selected
  // characters out of the known text as well.
  insertText(newText);
}

// Returns how many characters the cursor must still move for the text around it to fit the
// suggestion: 0 to write here, negative for a move back, absent when no tested place fits.
std::optional<int64_t> ScanningTextProxy::contextMatch(const TextReplacement& r) {
  const int64_t lo = r.previousRange.lowerBound().rawValue;
  const int64_t hi = r.previousRange.upperBound().rawValue;
  std::string expectedBefore;
  std::string expectedAfter;
  if (r.context) {
    const std::string& context = r.context->str();
    const Characters c = text::characters(context);
    expectedBefore = join(c, 0, lo) + r.previousString;
    expectedAfter = join(c, hi, static_cast<int64_t>(c.size()));
  } else {
    expectedBefore = r.previousString;
  }
  const std::string before = text_.beforeInput();
  const std::string after = text_.afterInput();
  const Characters eb = text::characters(expectedBefore);
  const Characters ea = text::characters(expectedAfter);
  const Characters b = text::characters(before);
  const Characters a = text::characters(after);
  const auto nB = static_cast<int64_t>(b.size());
  const auto nA = static_cast<int64_t>(a.size());
  const auto nEb = static_cast<int64_t>(eb.size());
  const auto nEa = static_cast<int64_t>(ea.size());
  DebugConsole::printIfOn([&] {
    return "[CONTEXT MATCH] Starting for <" + expectedBefore + "-\u274E-" + expectedAfter +
           "> to <" + before + "-\u2705-" + after + ">";
  });

  // The window as it would read after moving by `o` characters is the
  // concatenation b + a split at nB + o.
  const auto at = [&](int64_t i) -> std::string_view {
    return i < nB ? b[static_cast<std::size_t>(i)] : a[static_cast<std::size_t>(i - nB)];
  };
  const auto matches = [&](int64_t o) {
    // Keeps the split inside the visible text, which also keeps each index passed to `at` valid.
    if (o < -nB || o > nA) return false;
    const int64_t split = nB + o;
    const int64_t lengthBefore = split;
    const int64_t lengthAfter = nB + nA - split;
    const int64_t nb = std::min(lengthBefore, nEb);
    const int64_t na = std::min(lengthAfter, nEa);
    DebugConsole::printIfOn([&] {
      return "[CONTEXT MATCH] Testing for <" + expectedBefore + "\u2194\uFE0F" + expectedAfter +
             "> to <" + before + "\u2194\uFE0F" + after + "> (offset: " + std::to_string(o) + ")";
    });
    // An empty comparison would pass without having checked anything, so it counts as no match.
    if (nb == 0 && na == 0) return false;
    bool ok = true;
    for (int64_t i = 0; ok && i < nb; ++i) {
      // Before the split both texts are aligned at their ends, after it at their starts, so the
      // cursor is the common point.
      ok = at(split - nb + i) == eb[static_cast<std::size_t>(nEb - nb + i)];
    }
    for (int64_t i = 0; ok && i < na; ++i) {
      ok = at(split + i) == ea[static_cast<std::size_t>(i)];
    }
    DebugConsole::printIfOn([&] {
      std::string shownBefore;
      std::string shownAfter;
      for (int64_t i = split - nb; i < split; ++i) shownBefore += at(i);
      for (int64_t i = split; i < split + na; ++i) shownAfter += at(i);
      return std::string(ok ? "[CONTEXT MATCH] Test \u2705 <" : "[CONTEXT MATCH] Test \u274C <") +
             shownBefore + "|" + shownAfter + ">";
    });
    return ok;
  };
  if (matches(0)) return 0;
  // A host that shows no text on either side gives nothing to compare; the edit then goes ahead at
  // the current place.
  if (nB == 0 && nA == 0) return 0;
  const int64_t limit = std::max(std::min(nB, nEb), std::min(nA, nEa));
  if (limit < 1) return std::nullopt;
  for (int64_t o = 1; o <= limit; ++o) {
    if (matches(o)) return o;
    if (matches(-o)) return -o;
  }
  return std::nullopt;
}

}  // namespace stilora
