/*
 * Simulates a host's text field as a keyboard sees it through its document proxy. The text lives
 * in a gap buffer whose gap is the cursor; a selection is the run of bytes right after the gap,
 * and UTF-16 counts are kept in step with the bytes. Reads cut context windows from both sides of
 * the gap, or return a snapshot while a lagging host has not caught up. Edits, cursor moves and
 * user operations change the buffer first and then call changed(), which schedules the delegate
 * callback on the main run loop. The calls must come from the main thread.
 */
#include "platform/host/HostTextField.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"
#include "platform/text/Utf8.h"

namespace platform::host {
namespace {

using dispatch::RunLoop;

// One UTF-16 unit but three UTF-8 bytes; code below relies on both, taking 1 off unit counts and
// marker_.size() off byte counts.
constexpr std::string_view kReplacementCharacter = "\uFFFD";

// Text is made valid before it is stored, so the segmentation and the UTF-16 counts work on valid
// UTF-8. Input that is already valid is copied without the trip through UTF-16.
std::string wellFormed(std::string_view text) {
  if (text::isValidUtf8(text)) return std::string(text);
  return text::fromUtf16(text::toUtf16(text));
}

// Judges a whole character by its first scalar, so a cluster of several scalars counts as one
// break.
bool isLineBreak(std::string_view character) {
  const auto first = text::firstScalar(character);
  return first && text::isNewline(*first);
}

// The part of a window that a text keeps, as byte offsets into it.
struct Window {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t characters = 0;  // counted only when a limit applies
  // Tells beforeAnswer that a line break ended the window, so the marker in front of the text must
  // stay out even when the window starts at byte 0.
  bool stoppedAtBreak = false;
};

// The characters of `text` nearest its end, at most `limit` of them.
Window windowAtEnd(std::string_view text, std::optional<std::size_t> limit, bool endAtBreaks) {
  // With neither a limit nor breaks to look for, the whole text is the answer and no segmentation
  // is done.
  if (!limit && !endAtBreaks) return {0, text.size(), 0, false};
  // Without a limit the walk still stops at a break: widen it step by step
  // instead of segmenting the whole text first.
  std::size_t want = limit ? *limit : 64;
  for (;;) {
    // The boundaries run backwards: b[0] is the end of the text, and character i, counted from the
    // end, spans b[i + 1] to b[i].
    const std::vector<std::size_t> b = text::trailingCharacterBoundaries(text, want);
    const std::size_t got = b.size() - 1;
    if (endAtBreaks) {
      for (std::size_t i = 0; i < got; ++i) {
        if (!isLineBreak(text.substr(b[i + 1], b[i] - b[i + 1]))) continue;
        // A break right beside the cursor is returned alone; a break further away is left out.
        // "ab\n" gives "\n", while "ab\ncd" meets the break at i = 2 and gives "cd" from byte 3.
        if (i == 0) return {b[1], text.size(), 1, true};
        return {b[i], text.size(), i, true};
      }
    }
    // Fewer characters than asked for means that the start of the text was reached. Otherwise an
    // unlimited walk goes on with 256, then 1024 characters, segmenting again from the end.
    if (limit || got < want) return {b.back(), text.size(), got, false};
    want *= 4;
  }
}

// The characters of `text` nearest its start. `windowHasMore` tells that
// the window already holds something in front of the text (the marker), so
// a leading break stays out.
Window windowAtStart(std::string_view text, std::optional<std::size_t> limit, bool endAtBreaks,
                     bool windowHasMore) {
  if (!limit && !endAtBreaks) return {0, text.size(), 0, false};
  std::size_t want = limit ? *limit : 64;
  for (;;) {
    const std::vector<std::size_t> b = text::leadingCharacterBoundaries(text, want);
    const std::size_t got = b.size() - 1;
    if (endAtBreaks) {
      for (std::size_t i = 0; i < got; ++i) {
        if (!isLineBreak(text.substr(b[i], b[i + 1] - b[i]))) continue;
        // Mirrors windowAtEnd: "\nab" gives "\n" alone and "ab\ncd" gives "ab". When the marker
        // already stands in the window, "\nab" adds nothing to it.
        if (i == 0 && !windowHasMore) return {0, b[1], 1, true};
        return {0, b[i], i, true};
      }
    }
    if (limit || got < want) return {0, b.back(), got, false};
    want *= 4;
  }
}

// Only an absent answer is replaced. It is applied after the choice between live and lagging
// answers, so the quirk holds for both.
std::optional<std::string> emptyWhenAbsent(std::optional<std::string> answer, bool quirk) {
  if (!answer && quirk) return std::string();
  return answer;
}

}  // namespace

// Sums the proxy's read members only; edits, cursor moves and callbacks have counters of their own
// and stay out.
uint64_t HostCallCounters::reads() const {
  return documentContextBeforeInput + documentContextAfterInput + selectedText + hasText +
         documentInputMode + keyboardType + returnKeyType + autocorrectionType + spellCheckingType +
         autocapitalizationType + enablesReturnKeyAutomatically + isSecureTextEntry;
}

// An inconsistent configuration throws here, so later code can index the input modes and use the
// lag bounds without checking them again.
HostTextField::HostTextField(HostConfig config) : config_(std::move(config)) {
  if (auto problem = config_.validationError()) throw std::invalid_argument(*problem);
  if (config_.quirks.leadingReplacementCharacter) marker_ = kReplacementCharacter;
  currentInputMode_ = config_.currentInputMode;
  // The marker is real content of the buffer, with the cursor placed right after it. Both unit
  // counts therefore start at 1 with a marker and at 0 without one.
  text_.assign(marker_, marker_.size());
  cursorUnits_ = totalUnits_ = text::utf16Length(marker_);
}

HostTextField::~HostTextField() {
  // The observer captures this and must not outlive the field. Callbacks already queued are
  // covered by alive_ instead.
  if (turnToken_) RunLoop::main().removeTurnObserver(*turnToken_);
}

// Aborts instead of throwing, so a call from the wrong thread cannot be swallowed by a handler.
// The member name is printed first.
void HostTextField::requireMain(const char* member) const {
  if (RunLoop::isMainThread()) return;
  std::fprintf(stderr, "HostTextField::%s called off the main thread\n", member);
  std::abort();
}

// Reads ----------------------------------------------------------------------

std::string_view HostTextField::body() const {
  const std::string_view before = text_.beforeGap();
  return before.size() < marker_.size() ? std::string_view() : before.substr(marker_.size());
}

std::string_view HostTextField::afterSelection() const {
  return text_.afterGap().substr(selectionBytes_);
}

std::optional<std::string> HostTextField::beforeAnswer() const {
  // Absent only at the very start of the buffer. Right after the marker the gap is not 0, and the
  // answer is the marker itself.
  if (text_.gap() == 0) return std::nullopt;
  const std::string_view before = body();
  const Window w = windowAtEnd(before, config_.beforeWindow, config_.windowsEndAtLineBreaks);
  std::string answer;
  // The marker counts as one character of the window. With a window of 3 and "ab" before the
  // cursor it is shown; with a window of 2 the text already fills it.
  const bool roomForMarker = !config_.beforeWindow || w.characters < *config_.beforeWindow;
  if (w.start == 0 && !w.stoppedAtBreak && roomForMarker) answer = marker_;
  answer.append(before.substr(w.start));
  return answer;
}

std::optional<std::string> HostTextField::afterAnswer() const {
  const std::size_t selectionEnd = text_.gap() + selectionBytes_;
  if (selectionEnd == text_.size()) return std::nullopt;
  std::string_view after = afterSelection();
  // A copy, because the marker may use up one character of it below.
  std::optional<std::size_t> limit = config_.afterWindow;
  std::string answer;
  if (selectionEnd == 0 && !marker_.empty()) {
    // The cursor stands in front of the marker, which comes first.
    answer = marker_;
    after.remove_prefix(marker_.size());
    // A window of 1 is filled by the marker alone. Without this return, the walk below would run
    // with a limit of 0.
    if (limit && --*limit == 0) return answer;
  }
  const Window w = windowAtStart(after, limit, config_.windowsEndAtLineBreaks, !answer.empty());
  answer.append(after.substr(0, w.end));
  return answer;
}

std::optional<std::string> HostTextField::selectedAnswer() const {
  if (selectionBytes_ == 0) return std::nullopt;
  return std::string(text_.afterGap().substr(0, selectionBytes_));
}

HostTextField::Answers HostTextField::shownAnswers() const {
  return {beforeAnswer(), afterAnswer(), selectedAnswer()};
}

std::optional<std::string> HostTextField::documentContextBeforeInput() const {
  requireMain("documentContextBeforeInput");
  ++counters_.documentContextBeforeInput;
  // lagging() may itself end an expired lag, so it has to be asked before the snapshot is touched.
  // While the lag lasts, the answer is the one from before the first move.
  auto answer = lagging() ? lag_->shown.before : beforeAnswer();
  return emptyWhenAbsent(std::move(answer), config_.quirks.emptyBeforeAtStart);
}

std::optional<std::string> HostTextField::documentContextAfterInput() const {
  requireMain("documentContextAfterInput");
  ++counters_.documentContextAfterInput;
  auto answer = lagging() ? lag_->shown.after : afterAnswer();
  return emptyWhenAbsent(std::move(answer), config_.quirks.emptyAfterAtEnd);
}

std::optional<std::string> HostTextField::selectedText() const {
  requireMain("selectedText");
  ++counters_.selectedText;
  auto answer = lagging() ? lag_->shown.selected : selectedAnswer();
  return emptyWhenAbsent(std::move(answer), config_.quirks.emptySelection);
}

bool HostTextField::hasText() const {
  requireMain("hasText");
  ++counters_.hasText;
  // The marker is no text, so a field that holds nothing else answers false. This read looks at
  // the buffer directly and is not held back by a lag.
  return text_.size() > marker_.size();
}

std::optional<InputMode> HostTextField::documentInputMode() const {
  requireMain("documentInputMode");
  ++counters_.documentInputMode;
  if (config_.inputModes.empty()) return std::nullopt;
  // The index stays in range because the constructor validates it and advanceInputMode wraps it.
  return config_.inputModes[currentInputMode_];
}

std::optional<KeyboardType> HostTextField::keyboardType() const {
  requireMain("keyboardType");
  ++counters_.keyboardType;
  return config_.traits.keyboardType;
}

std::optional<ReturnKeyType> HostTextField::returnKeyType() const {
  requireMain("returnKeyType");
  ++counters_.returnKeyType;
  return config_.traits.returnKeyType;
}

std::optional<AutocorrectionType> HostTextField::autocorrectionType() const {
  requireMain("autocorrectionType");
  ++counters_.autocorrectionType;
  return config_.traits.autocorrectionType;
}

std::optional<SpellCheckingType> HostTextField::spellCheckingType() const {
  requireMain("spellCheckingType");
  ++counters_.spellCheckingType;
  return config_.traits.spellCheckingType;
}

std::optional<AutocapitalizationType> HostTextField::autocapitalizationType() const {
  requireMain("autocapitalizationType");
  ++counters_.autocapitalizationType;
  return config_.traits.autocapitalizationType;
}

std::optional<bool> HostTextField::enablesReturnKeyAutomatically() const {
  requireMain("enablesReturnKeyAutomatically");
  ++counters_.enablesReturnKeyAutomatically;
  return config_.traits.enablesReturnKeyAutomatically;
}

std::optional<bool> HostTextField::isSecureTextEntry() const {
  requireMain("isSecureTextEntry");
  ++counters_.isSecureTextEntry;
  return config_.traits.isSecureTextEntry;
}

// The lagging host ---------------------------------------------------------

bool HostTextField::lagging() const {
  if (!lag_) return false;
  const auto& seconds = config_.quirks.lag->seconds;
  // The bound in seconds has no timer; it is checked when somebody asks. With 0.5, the first read
  // half a second or more after the latest move drops the snapshot and answers from the buffer.
  if (seconds && dispatch::Clock::current().now() - lag_->lastMoveTime >= *seconds) {
    endLag();
    return false;
  }
  return true;
}

void HostTextField::startOrExtendLag(Answers shown) {
  // Only the first move of a series stores its snapshot. Later moves restart both bounds but keep
  // the old answers, so the argument is ignored then.
  if (!lag_) {
    lag_ = Lag{std::move(shown)};
    // The observer exists only when a turn bound is set, which is what lets turnEnded read that
    // bound without a check.
    if (config_.quirks.lag->turns && !turnToken_)
      turnToken_ = RunLoop::main().addTurnObserver([this] { turnEnded(); });
  }
  lag_->lastMoveTime = dispatch::Clock::current().now();
  lag_->lastMoveTurn = RunLoop::main().turnsBegun();
  lag_->turnsPassed = 0;
}

void HostTextField::turnEnded() {
  // Only turns that began after the latest move count: the one that made
  // the move (if any) ends first and must not.
  if (!lag_ || RunLoop::main().turnsBegun() <= lag_->lastMoveTurn) return;
  // With turns = 2 and a move made in turn 5, the end of turn 5 is skipped and the ends of turns 6
  // and 7 count, so the lag is over after turn 7.
  if (++lag_->turnsPassed >= *config_.quirks.lag->turns) endLag();
}

// Const because a read can end the lag through lagging(). Dropping the token along with the
// observer lets the next lag register a new one.
void HostTextField::endLag() const {
  lag_.reset();
  if (turnToken_) {
    RunLoop::main().removeTurnObserver(*turnToken_);
    turnToken_.reset();
  }
}

// Edits ----------------------------------------------------------------------

void HostTextField::moveGapBy(std::ptrdiff_t bytes) {
  const std::size_t from = text_.gap();
  // A negative step wraps around in unsigned arithmetic and still lands right: 10 plus -3 gives 7.
  // The caller must keep the target inside the buffer and off the middle of a code point.
  const std::size_t to = from + static_cast<std::size_t>(bytes);
  const std::size_t low = std::min(from, to);
  const std::size_t high = std::max(from, to);
  // The units between are read before the move, from whichever side holds
  // them.
  const std::size_t units = bytes < 0 ? text::utf16Length(text_.beforeGap().substr(low, high - low))
                                      : text::utf16Length(text_.afterGap().substr(0, high - low));
  // Only the cursor's unit count follows the gap. The selection's length is left as it is, so
  // callers collapse or shorten it first to keep it from sliding along.
  text_.moveGap(to);
  if (bytes < 0)
    cursorUnits_ -= units;
  else
    cursorUnits_ += units;
}

void HostTextField::stepPastMarkerForEdit() {
  // The marker cannot be edited: an edit that starts in front of it starts
  // right after it instead.
  if (marker_.empty() || text_.gap() != 0) return;
  const std::size_t step = marker_.size();
  // Taking the marker off the front of a selection keeps the selection's end in place while its
  // start moves past the marker.
  if (selectionBytes_ >= step) {
    selectionBytes_ -= step;
    selectionUnits_ -= 1;
  } else {
    selectionBytes_ = selectionUnits_ = 0;
  }
  moveGapBy(static_cast<std::ptrdiff_t>(step));
}

void HostTextField::eraseSelection() {
  // The selected bytes lie after the gap, so the cursor's own count does not change. With nothing
  // selected this has no effect.
  text_.eraseAfter(selectionBytes_);
  totalUnits_ -= selectionUnits_;
  selectionBytes_ = selectionUnits_ = 0;
}

// An edit can join the characters on both sides of the cursor into one. Inserting "e" in front of
// a lone U+0301 gives at = 1 and a boundary at 3, so the gap moves 2 bytes to stand behind the
// accented letter.
void HostTextField::snapCursorAfterEdit() {
  if (config_.snap != CursorSnap::characters || selectionBytes_ != 0) return;
  const std::string_view before = body();
  const std::string_view after = text_.afterGap();
  if (before.empty() || after.empty()) return;
  // Whether the cursor still stands between two characters depends only on
  // the character before it and the few after it.
  const std::size_t lastStart = text::trailingCharacterBoundaries(before, 1).back();
  const std::size_t nextEnd = text::leadingCharacterBoundaries(after, 3).back();
  std::string joined(before.substr(lastStart));
  const std::size_t at = joined.size();
  joined.append(after.substr(0, nextEnd));
  const std::size_t boundary = text::characterBoundaryAtOrAfter(joined, at);
  if (boundary != at) moveGapBy(static_cast<std::ptrdiff_t>(boundary - at));
}

void HostTextField::insertText(std::string_view text) {
  requireMain("insertText");
  ++counters_.insertText;
  const std::string inserted = wellFormed(text);
  // An empty insert without a selection is counted but reports nothing; with a selection it
  // deletes the selected text.
  if (inserted.empty() && selectionBytes_ == 0) return;
  // The order matters: the cursor leaves the marker before the selection is erased, or the marker
  // would be erased with it. The new text then goes in where the selection was.
  stepPastMarkerForEdit();
  eraseSelection();
  text_.insert(inserted);
  const std::size_t units = text::utf16Length(inserted);
  cursorUnits_ += units;
  totalUnits_ += units;
  snapCursorAfterEdit();
  // An insert always changes something: text, or at least the selection.
  changed();
}

void HostTextField::deleteBackward() {
  requireMain("deleteBackward");
  ++counters_.deleteBackward;
  if (selectionBytes_ != 0) {
    stepPastMarkerForEdit();
    eraseSelection();
  } else {
    const std::string_view before = body();
    if (text_.gap() == 0 || before.empty()) return;  // the start, or right after the marker
    // Removes one whole character, however many units it has: a flag made of two regional
    // indicators takes 4 units off both counts.
    const std::size_t start = text::trailingCharacterBoundaries(before, 1).back();
    const std::string_view last = before.substr(start);
    // Counted before the erase, because the view points into the buffer that is about to change.
    const std::size_t units = text::utf16Length(last);
    text_.eraseBefore(last.size());
    cursorUnits_ -= units;
    totalUnits_ -= units;
  }
  snapCursorAfterEdit();
  changed();
}

void HostTextField::adjustTextPosition(int64_t byCharacterOffset) {
  requireMain("adjustTextPosition");
  ++counters_.adjustTextPosition;
  // Negating after the cast to unsigned also works for the smallest int64_t, whose magnitude has
  // no signed form.
  const uint64_t magnitude = byCharacterOffset < 0 ? 0 - static_cast<uint64_t>(byCharacterOffset)
                                                   : static_cast<uint64_t>(byCharacterOffset);
  // Adds the distance asked for, not the distance covered, so a move stopped by the end of the
  // text counts in full.
  counters_.unitsMoved += magnitude;

  const std::size_t oldGap = text_.gap();
  const std::size_t oldSelection = selectionBytes_;
  std::optional<Answers> shownBefore;
  // The snapshot has to be taken before the selection collapses, since it is what the keyboard
  // goes on seeing. During a running lag none is taken, as the first one stays in force.
  if (config_.quirks.lag && !lagging()) shownBefore = shownAnswers();

  // Collapse at the origin first; the move counts from there.
  if (config_.moveOrigin == MoveOrigin::selectionEnd && selectionBytes_ != 0) {
    selectionBytes_ = selectionUnits_ = 0;
    // The selection is cleared first, then the gap jumps over the bytes that were selected, so the
    // cursor ends up at the selection's end.
    moveGapBy(static_cast<std::ptrdiff_t>(oldSelection));
  }
  selectionBytes_ = selectionUnits_ = 0;

  const std::size_t origin = cursorUnits_;
  // Clamping the distance before adding or subtracting keeps the target between 0 and totalUnits_,
  // without overflow for very large offsets.
  const std::size_t target =
      byCharacterOffset < 0
          ? origin - static_cast<std::size_t>(std::min<uint64_t>(magnitude, origin))
          : origin + static_cast<std::size_t>(std::min<uint64_t>(magnitude, totalUnits_ - origin));
  const bool characters = config_.snap == CursorSnap::characters;
  if (target > origin) {
    std::size_t units = target - origin;
    // Stepping over the marker uses up one unit of the move. The view of the following text is
    // taken only afterwards, so it begins with true text.
    if (text_.gap() == 0 && !marker_.empty()) {
      moveGapBy(static_cast<std::ptrdiff_t>(marker_.size()));
      units -= 1;
    }
    const std::string_view after = text_.afterGap();
    // Landing between the two units of a surrogate pair goes on past it.
    auto landing = text::byteOffsetOfUtf16(after, units);
    // From "a" in "a😀b", a move by 1 would land inside the pair; asking for 2 units gives byte 4,
    // behind the emoji.
    if (!landing) landing = text::byteOffsetOfUtf16(after, units + 1);
    std::size_t offset = landing.value_or(after.size());
    // Rounds in the direction of the move, so stepping into a cluster carries the cursor across
    // it. Going left, the same is done towards the start.
    if (characters) offset = text::characterBoundaryAtOrAfter(after, offset);
    moveGapBy(static_cast<std::ptrdiff_t>(offset));
  } else if (target < origin) {
    // Unit 0 lies in front of the marker when there is one. Other targets to the left stay within
    // body(), so the gap never stops inside the marker.
    if (target == 0) {
      moveGapBy(-static_cast<std::ptrdiff_t>(text_.gap()));
    } else {
      const std::string_view before = body();
      const std::size_t units = origin - target;
      auto landing = text::byteOffsetOfUtf16BeforeEnd(before, units);
      if (!landing) landing = text::byteOffsetOfUtf16BeforeEnd(before, units + 1);
      std::size_t offset = landing.value_or(0);
      if (characters) offset = text::characterBoundaryAtOrBefore(before, offset);
      moveGapBy(-static_cast<std::ptrdiff_t>(before.size() - offset));
    }
  }

  // Collapsing a selection is a change even if the cursor ends where it began. A move that does
  // nothing neither reports nor restarts the lag.
  if (text_.gap() == oldGap && oldSelection == 0) return;  // nothing moved, nothing collapsed
  if (shownBefore) {
    startOrExtendLag(std::move(*shownBefore));
  } else if (lag_) {
    startOrExtendLag({});
  }
  changed();
}

// Callbacks ------------------------------------------------------------------

void HostTextField::setInputDelegate(std::weak_ptr<TextInputDelegate> delegate) {
  requireMain("setInputDelegate");
  // Held weakly: the field does not keep the delegate alive, and a delegate that is gone by
  // delivery time is counted as a dropped callback.
  delegate_ = std::move(delegate);
}

void HostTextField::changed() {
  switch (config_.callbackMode) {
    case CallbackMode::perChange:
      post();
      break;
    case CallbackMode::duplicated:
      post();
      post();
      break;
    case CallbackMode::coalesced:
      // Changes made while a callback is waiting add no further one; the waiting callback stands
      // for them all.
      if (!coalescedPending_) {
        coalescedPending_ = true;
        post();
      }
      break;
    case CallbackMode::none:
      break;
  }
}

void HostTextField::post() {
  // Always a later turn: the keyboard's step machine must never be entered
  // from inside the edit it is making.
  std::weak_ptr<int> alive = alive_;
  RunLoop::main().async([this, alive] {
    // Checked before any member is touched, because the field may have been destroyed since the
    // task was queued.
    if (alive.expired()) return;
    // Cleared before the delegate runs, so a change made from inside textDidChange schedules a new
    // callback instead of being lost.
    coalescedPending_ = false;
    if (auto delegate = delegate_.lock()) {
      ++counters_.callbacksDelivered;
      delegate->textDidChange(this);
    } else {
      ++counters_.callbacksDropped;
    }
  });
}

void HostTextField::advanceInputMode() {
  requireMain("advanceInputMode");
  // An empty list is skipped, as the remainder by 0 is undefined. From the last mode the index
  // returns to 0.
  if (!config_.inputModes.empty())
    currentInputMode_ = (currentInputMode_ + 1) % config_.inputModes.size();
}

// The user -------------------------------------------------------------------

std::size_t HostTextField::byteOfCharacter(std::size_t position) {
  // User operations may cost a pass over the text; they are not the calls
  // whose cost the benchmarks hold flat.
  text_.moveGap(text_.size());
  const std::string_view trueText = text_.beforeGap().substr(marker_.size());
  const auto offset = text::byteOffsetOfCharacter(trueText, position);
  // The result counts the marker's bytes, so position 1 in "abc" is byte 4 with a marker and 1
  // without. A position past the end gives the end.
  return marker_.size() + offset.value_or(trueText.size());
}

void HostTextField::placeSelection(std::size_t startByte, std::size_t endByte) {
  text_.moveGap(startByte);
  // Counted afresh from the start, since byteOfCharacter has moved the gap without adjusting the
  // count.
  cursorUnits_ = text::utf16Length(text_.beforeGap());
  selectionBytes_ = endByte - startByte;
  selectionUnits_ = text::utf16Length(text_.afterGap().substr(0, selectionBytes_));
}

void HostTextField::userChange(const std::string& oldText, std::size_t oldStart,
                               std::size_t oldSelection) {
  // What the user does is visible at once, so a running lag ends here even when the operation
  // turns out to change nothing.
  endLag();
  if (text_.gap() == oldStart && selectionBytes_ == oldSelection && text_.str() == oldText) return;
  changed();
}

void HostTextField::setText(std::string_view text, std::optional<std::size_t> cursor) {
  requireMain("setText");
  // The old state is saved before byteOfCharacter moves the gap, because userChange compares
  // against it.
  const std::string oldText = text_.str();
  const std::size_t oldStart = text_.gap();
  const std::size_t oldSelection = selectionBytes_;
  const std::string shown = marker_ + wellFormed(text);
  text_.assign(shown, shown.size());
  totalUnits_ = text::utf16Length(shown);
  const std::size_t at = cursor ? byteOfCharacter(*cursor) : shown.size();
  placeSelection(at, at);
  userChange(oldText, oldStart, oldSelection);
}

void HostTextField::setSelection(TextSelection range) {
  requireMain("setSelection");
  const std::string oldText = text_.str();
  const std::size_t oldStart = text_.gap();
  const std::size_t oldSelection = selectionBytes_;
  // The ends may come in either order, so the smaller becomes the start. Each lookup moves the gap
  // to the end by itself, and the two offsets stay valid together because the text does not
  // change.
  const std::size_t start = byteOfCharacter(std::min(range.start, range.end));
  const std::size_t end = byteOfCharacter(std::max(range.start, range.end));
  placeSelection(start, end);
  userChange(oldText, oldStart, oldSelection);
}

void HostTextField::setCursor(std::size_t position) { setSelection({position, position}); }

void HostTextField::tapElsewhere(std::size_t position) { setSelection({position, position}); }

std::string HostTextField::text() const {
  requireMain("text");
  return text_.str().substr(marker_.size());
}

TextSelection HostTextField::selection() const {
  requireMain("selection");
  std::string_view selected = text_.afterGap().substr(0, selectionBytes_);
  // The marker is never counted as a character of the selection; positions refer to the true text,
  // as in setSelection.
  if (text_.gap() == 0 && selected.starts_with(marker_)) selected.remove_prefix(marker_.size());
  const std::size_t start = text::characterCount(body());
  return {start, start + text::characterCount(selected)};
}

TextSelection HostTextField::selectionInUtf16() const {
  requireMain("selectionInUtf16");
  const std::size_t markerUnits = marker_.empty() ? 0 : 1;
  // The marker's unit is taken off with a check, because a cursor in front of it stands at unit 0
  // and the unsigned subtraction would wrap. Unit 3 with a marker is reported as 2.
  const std::size_t start = cursorUnits_ < markerUnits ? 0 : cursorUnits_ - markerUnits;
  const std::size_t end = cursorUnits_ + selectionUnits_ < markerUnits
                              ? 0
                              : cursorUnits_ + selectionUnits_ - markerUnits;
  return {start, end};
}

}  // namespace platform::host
