// The field against a plain reference model under seeded random operations.
// The model keeps the text as code points and recomputes characters from
// scratch on whole texts, where the field works on a gap buffer and looks
// only at the characters next to the cursor.
//
// STILORA_HOST_RANDOM_SEED picks the seed and STILORA_HOST_RANDOM_OPS the
// number of operations per configuration (2 000 by default).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/host/HostTextField.h"
#include "platform/host/testing/FieldTesting.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"
#include "platform/text/Utf8.h"

namespace platform::host {
namespace {

using Answer = std::optional<std::string>;

// Unset and empty both give the fallback. Text that doesn't start with a number gives 0, since
// strtoull reports no digits that way, so a mistyped operation count runs no operations at all.
std::size_t envNumber(const char* name, std::size_t fallback) {
  const char* value = std::getenv(name);
  if (!value || !*value) return fallback;
  return static_cast<std::size_t>(std::strtoull(value, nullptr, 10));
}

// Encodes by hand, one branch per sequence length, so the model doesn't lean on the field's own
// conversion. U+00E9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9. Values aren't
// checked, so surrogates must not be passed in.
std::string utf8(std::u32string_view scalars) {
  std::string out;
  for (char32_t c : scalars) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Length in UTF-16 code units: a scalar above U+FFFF needs a surrogate pair and counts 2. This
// turns the model's code-point indices into the units that cursor moves and `selectionInUtf16`
// use.
std::size_t units(std::u32string_view scalars) {
  std::size_t n = 0;
  for (char32_t c : scalars) n += c > 0xFFFF ? 2 : 1;
  return n;
}

// Character boundaries of a whole text, as code-point indices.
std::vector<std::size_t> boundaries(std::u32string_view scalars) {
  // Byte offset at which each scalar starts, with the total length as a last entry so that the end
  // of the text can be looked up too.
  std::vector<std::size_t> byteOfScalar;
  std::size_t bytes = 0;
  for (char32_t c : scalars) {
    byteOfScalar.push_back(bytes);
    bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  byteOfScalar.push_back(bytes);
  std::vector<std::size_t> out;
  // Boundaries come back as byte offsets and are turned into scalar indices by searching the
  // sorted table. For "a", U+0301 and "b" glued as "áb" the table is 0, 1, 3, 4 and the byte
  // boundaries 0, 3, 4 become 0, 2, 3. Callers rely on both ends being included, so that the
  // character count is the size less one.
  for (std::size_t b : text::characterBoundaries(utf8(scalars)))
    out.push_back(static_cast<std::size_t>(
        std::lower_bound(byteOfScalar.begin(), byteOfScalar.end(), b) - byteOfScalar.begin()));
  return out;
}

// Looks at the first scalar alone, which makes CR LF one break. The character must not be empty.
bool isBreak(std::u32string_view character) {
  const char32_t c = character.front();
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

constexpr char32_t kMarker = 0xFFFD;

// What a plain host does, spelled out as directly as possible. Positions
// are indices into the shown scalars: with the U+FFFD quirk, index 0 stands
// in front of it and the true text starts at 1.
struct Model {
  HostConfig config;
  std::u32string text;  // the true text
  // Indices into the shown scalars with `start` ≤ `end`; equal values are a cursor. Subtract `m()`
  // before using one on `text`, and only after ruling out 0 under the quirk, as the unsigned
  // result would wrap.
  std::size_t start = 0, end = 0;

  struct Answers {
    Answer before, after, selected;
  };
  // The answers from before the first move of a lag. The value stays set after the lag has run
  // out, so ask `lagging` whether it still counts.
  std::optional<Answers> lagShown;
  int turnsSinceMove = 0;
  double moveTime = 0;

  // Callbacks due but not yet run. `settled` takes each as one turn of the loop.
  int pendingTasks = 0;
  bool coalescedPending = false;
  int delivered = 0;

  // The distance between an index into the shown text and the same place in the true text: 1 with
  // the U+FFFD in front, else 0.
  std::size_t m() const { return config.quirks.leadingReplacementCharacter ? 1 : 0; }
  std::u32string shown() const { return m() ? kMarker + text : text; }
  bool characters() const { return config.snap == CursorSnap::characters; }

  // Walks back from the selection one character at a time. With "abc", the cursor at 3 and a
  // window of 2, `from` goes 3, 2, 1 and the answer is "bc". Just behind the U+FFFD the side is
  // empty, yet the answer is the marker and not nullopt.
  Answer before() const {
    if (start == 0) return std::nullopt;
    const std::u32string side = text.substr(0, start - m());
    const auto b = boundaries(side);
    const std::size_t count = b.size() - 1;
    // Unlimited is one more than the count, which leaves room for the marker after every character
    // has been taken.
    const std::size_t limit = config.beforeWindow.value_or(count + 1);
    std::size_t taken = 0, from = side.size();
    bool stopped = false;
    while (taken < count && taken < limit) {
      const std::u32string_view c = std::u32string_view(side).substr(
          b[count - taken - 1], b[count - taken] - b[count - taken - 1]);
      // A break right next to the selection is returned alone; a later one ends the window in
      // front of it. `stopped` is needed for a break at the very start of the text: `from` is then
      // 0, and the marker would otherwise be added beyond the break.
      if (config.windowsEndAtLineBreaks && isBreak(c)) {
        if (taken == 0) from = b[count - 1];
        stopped = true;
        break;
      }
      from = b[count - taken - 1];
      ++taken;
    }
    std::u32string window = side.substr(from);
    // The marker counts as one character of the window. With a limit of 2, "a" is shown with the
    // marker in front, while "ab" already fills the window and is shown without it.
    if (m() && !stopped && from == 0 && taken < limit) window.insert(window.begin(), kMarker);
    return utf8(window);
  }

  // Mirror image of `before`, except that the marker can lie on this side, and then comes first.
  Answer after() const {
    if (end == m() + text.size()) return std::nullopt;
    std::u32string window;
    std::size_t limit = config.afterWindow.value_or(SIZE_MAX);
    // The cursor stands in front of the marker, so the marker uses up the first place of the
    // window; a window of one character ends here.
    if (end == 0 && m()) {
      window += kMarker;
      if (--limit == 0) return utf8(window);
    }
    // Position 0 under the quirk maps to the start of the true text; subtracting `m()` from it
    // would wrap.
    const std::u32string side = text.substr(end == 0 ? 0 : end - m());
    const auto b = boundaries(side);
    std::size_t taken = 0;
    while (taken + 1 < b.size() && taken < limit) {
      const std::u32string_view c =
          std::u32string_view(side).substr(b[taken], b[taken + 1] - b[taken]);
      if (config.windowsEndAtLineBreaks && isBreak(c)) {
        // The break is taken only if nothing precedes it. When the marker is already in the
        // window, the break is no longer next to the selection and stays out.
        if (taken == 0 && window.empty()) ++taken;
        break;
      }
      ++taken;
    }
    window += side.substr(0, b[taken]);
    return utf8(window);
  }

  // Cut from the shown text, so the indices need no shift for the marker.
  Answer selected() const {
    if (start == end) return std::nullopt;
    return utf8(shown().substr(start, end - start));
  }

  Answers answers() const { return {before(), after(), selected()}; }

  // Either limit ends the lag, whichever is reached first. With 3 turns and 0.2 seconds, reads are
  // stale after two turns and 0.1 seconds, but current after the third turn or once 0.2 seconds
  // have passed. The quirk can be dereferenced because `lagShown` is set only when it is
  // configured.
  bool lagging(double now) const {
    if (!lagShown) return false;
    const auto& lag = *config.quirks.lag;
    if (lag.turns && turnsSinceMove >= *lag.turns) return false;
    if (lag.seconds && now - moveTime >= *lag.seconds) return false;
    return true;
  }

  // What the keyboard reads now.
  Answers read(double now) const {
    // The stored answers are plain ones, so the empty-string quirks are applied after choosing
    // between stale and current answers and hold during a lag too.
    Answers a = lagging(now) ? *lagShown : answers();
    if (config.quirks.emptyBeforeAtStart && !a.before) a.before = "";
    if (config.quirks.emptyAfterAtEnd && !a.after) a.after = "";
    if (config.quirks.emptySelection && !a.selected) a.selected = "";
    return a;
  }

  // Counts the callbacks a change causes. Three edits before the loop runs give 3 tasks per
  // change, 6 when duplicated, 1 when coalesced and 0 with none.
  void changed() {
    switch (config.callbackMode) {
      case CallbackMode::perChange:
        pendingTasks += 1;
        break;
      case CallbackMode::duplicated:
        pendingTasks += 2;
        break;
      case CallbackMode::coalesced:
        if (!coalescedPending) pendingTasks += 1;
        coalescedPending = true;
        break;
      case CallbackMode::none:
        break;
    }
  }

  // An edit that leaves the cursor inside a character moves it to the end
  // of that character (characters of the whole text).
  void snapAfterEdit() {
    // In front of the marker there is no character to leave, and the index could not be shifted.
    if (!characters() || start < m()) return;
    const auto b = boundaries(text);
    // The last boundary is the end of the text, so the search finds one. Typing "e" in front of
    // U+0301 puts the cursor at 1 while the boundaries are 0 and 2, and it moves to 2.
    const std::size_t at = *std::lower_bound(b.begin(), b.end(), start - m());
    start = end = at + m();
  }

  // Edits never touch the marker, which isn't part of `text`. Moving both ends to at least 1 must
  // come before any `start - m()`, or the subtraction wraps.
  void stepPastMarker() {
    if (m() && start == 0) {
      start = 1;
      end = std::max<std::size_t>(end, 1);
    }
  }

  // Replaces the selection, if there is one. Empty text with a selection still deletes it and
  // reports a change; without one nothing happens and no callback is due. An edit leaves a running
  // lag alone, so reads go on showing the answers from before the move.
  void insert(std::u32string_view s) {
    if (s.empty() && start == end) return;
    stepPastMarker();
    text.replace(start - m(), end - start, s);
    start = end = start + s.size();
    snapAfterEdit();
    changed();
  }

  void deleteBackward() {
    if (start != end) {
      stepPastMarker();
      text.erase(start - m(), end - start);
      end = start;
    } else {
      // Nothing to delete at the start of the true text, on either side of the marker; no callback
      // is due.
      if (start <= m()) return;
      // Segments just the text in front of the cursor and drops its last character whole, whatever
      // the snap mode: "e" with U+0301 behind it goes in one step. That text isn't empty here, so
      // there are at least two boundaries.
      const auto b = boundaries(std::u32string_view(text).substr(0, start - m()));
      const std::size_t from = b[b.size() - 2];
      text.erase(from, start - m() - from);
      start = end = from + m();
    }
    // A deletion can join what it leaves behind. Removing the line feed between "a" and U+0301
    // leaves the cursor at 1, inside the new character, and snapping takes it to 2.
    snapAfterEdit();
    changed();
  }

  // Moves by UTF-16 units of the shown text, rounding away from the origin to a whole code point
  // and then, if configured, to a whole character.
  void move(int64_t offset, double now) {
    const std::size_t oldStart = start, oldEnd = end;
    const std::u32string s = shown();
    // The lag state and the answers must be taken before the selection changes below, since they
    // are what a lag goes on showing.
    const bool wasLagging = lagging(now);
    const Answers shownBefore = answers();
    // A selection collapses to the configured end first, and the offset counts from there.
    if (config.moveOrigin == MoveOrigin::selectionEnd) start = end;
    end = start;
    // Measured in the shown text, so the marker itself costs one unit to cross.
    const std::size_t origin = units(std::u32string_view(s).substr(0, start));
    const int64_t wanted = std::clamp<int64_t>(static_cast<int64_t>(origin) + offset, 0,
                                               static_cast<int64_t>(units(s)));
    std::size_t p = start;
    if (wanted > static_cast<int64_t>(origin)) {
      // The first code point boundary at or past the target.
      std::size_t u = origin;
      while (static_cast<int64_t>(u) < wanted) u += s[p++] > 0xFFFF ? 2 : 1;
      if (characters()) {
        // Starting in front of the marker, the characters are counted from behind it, as the
        // marker isn't in `text`. Otherwise the text after the cursor is segmented on its own.
        const std::size_t base = std::max(start, m());
        const auto b = boundaries(std::u32string_view(text).substr(base - m()));
        p = base + *std::lower_bound(b.begin(), b.end(), p - base);
      }
    } else if (wanted < static_cast<int64_t>(origin)) {
      // Steps back until at or before the target, so one unit back from behind a surrogate pair
      // crosses the whole pair.
      std::size_t u = origin;
      while (static_cast<int64_t>(u) > wanted) u -= s[--p] > 0xFFFF ? 2 : 1;
      if (characters() && p > 0) {
        const auto b = boundaries(std::u32string_view(text).substr(0, start - m()));
        // The last boundary at or before `p`. With "a", "e", U+0301 and the cursor at 3, one unit
        // back gives 2; the boundaries 0, 1, 3 turn that into 1. Position 0 is skipped above
        // because it is already a boundary and, with the marker, could not be shifted.
        p = m() + *(std::upper_bound(b.begin(), b.end(), p - m()) - 1);
      }
    }
    start = end = p;
    // A cursor that stayed put causes no callback and doesn't prolong a lag. Collapsing a
    // selection is a change even with offset 0.
    if (start == oldStart && oldStart == oldEnd) return;
    if (config.quirks.lag) {
      // Further moves during a lag keep the first stale answers but restart both the turn count
      // and the clock.
      if (!wasLagging) lagShown = shownBefore;
      turnsSinceMove = 0;
      moveTime = now;
    }
    changed();
  }

  // A user operation, positions in characters of the true text.
  void select(std::size_t from, std::size_t to) {
    const std::u32string oldText = text;
    const std::size_t oldStart = start, oldEnd = end;
    const auto b = boundaries(text);
    const std::size_t count = b.size() - 1;
    // Takes the ends in either order and clamps them to the text: with 3 characters, (5, 1)
    // selects from 1 to 3. Adding `m()` keeps both ends behind the marker.
    start = m() + b[std::min({from, to, count})];
    end = m() + b[std::min(std::max(from, to), count)];
    // The lag ends even if the selection stays the same, while a callback is due only for a real
    // change.
    lagShown.reset();
    if (start != oldStart || end != oldEnd) changed();
  }

  void setText(std::u32string_view newText) {
    const std::u32string oldText = text;
    const std::size_t oldStart = start, oldEnd = end;
    text = newText;
    // The cursor goes to the end of the new text, the outcome expected of the field when `setText`
    // is given no cursor.
    start = end = m() + text.size();
    lagShown.reset();
    // The text is compared too, as a replacement of equal length can leave the selection indices
    // unchanged.
    if (start != oldStart || end != oldEnd || text != oldText) changed();
  }

  // The loop ran every pending task and `extraTurns` more.
  void settled(int extraTurns) {
    delivered += pendingTasks;
    // Each callback is a turn of its own: three pending tasks and one extra turn age a lag by four
    // turns.
    turnsSinceMove += pendingTasks + extraTurns;
    pendingTasks = 0;
    coalescedPending = false;
  }
};

struct RandomConfig {
  std::string name;
  HostConfig config;
};

// Builds 20 configurations: eight quirk settings with two snaps each, then four plain hosts with
// unlimited windows.
std::vector<RandomConfig> randomConfigs() {
  struct Quirk {
    const char* name;
    void (*apply)(HostQuirks&);
  };
  const Quirk quirks[] = {
      {"no quirk", [](HostQuirks&) {}},
      {"lag by turns",
       [](HostQuirks& q) {
         q.lag = LagQuirk{2, std::nullopt};
       }},
      {"lag by time",
       [](HostQuirks& q) {
         q.lag = LagQuirk{std::nullopt, 0.1};
       }},
      {"empty before", [](HostQuirks& q) { q.emptyBeforeAtStart = true; }},
      {"empty after", [](HostQuirks& q) { q.emptyAfterAtEnd = true; }},
      {"empty selection", [](HostQuirks& q) { q.emptySelection = true; }},
      {"leading U+FFFD", [](HostQuirks& q) { q.leadingReplacementCharacter = true; }},
      {"all quirks",
       [](HostQuirks& q) {
         q.lag = LagQuirk{3, 0.2};
         q.emptyBeforeAtStart = q.emptyAfterAtEnd = q.emptySelection = true;
         q.leadingReplacementCharacter = true;
       }},
  };
  const std::optional<std::size_t> windows[] = {2, 10, std::nullopt};
  const CallbackMode modes[] = {CallbackMode::perChange, CallbackMode::coalesced,
                                CallbackMode::none, CallbackMode::duplicated};
  std::vector<RandomConfig> out;
  std::size_t i = 0;
  for (const auto& quirk : quirks) {
    for (CursorSnap snap : {CursorSnap::characters, CursorSnap::codePoints}) {
      // Window sizes, callback modes and the other options turn over from
      // one configuration to the next, so each meets every quirk and snap.
      HostConfig config;
      quirk.apply(config.quirks);
      config.snap = snap;
      // The two sides take neighbouring entries, so their sizes always differ here: 2/10,
      // 10/unlimited, unlimited/2. Both sides unlimited occurs only in the second loop.
      config.beforeWindow = windows[i % 3];
      config.afterWindow = windows[(i + 1) % 3];
      config.callbackMode = modes[i % 4];
      config.moveOrigin = i % 5 == 2 ? MoveOrigin::selectionEnd : MoveOrigin::selectionStart;
      config.windowsEndAtLineBreaks = i % 3 == 1;
      std::ostringstream name;
      name << quirk.name << ", " << toString(snap) << ", windows "
           << (config.beforeWindow ? std::to_string(*config.beforeWindow) : "unlimited") << "/"
           << (config.afterWindow ? std::to_string(*config.afterWindow) : "unlimited") << ", "
           << toString(config.callbackMode) << ", " << toString(config.moveOrigin)
           << (config.windowsEndAtLineBreaks ? ", line breaks" : "");
      out.push_back({name.str(), config});
      ++i;
    }
  }
  // Plain hosts with every window size and mode, for the whole-text check.
  for (std::size_t k = 0; k < 4; ++k) {
    HostConfig config;
    config.beforeWindow = config.afterWindow = std::nullopt;
    config.callbackMode = modes[k];
    config.snap = k % 2 ? CursorSnap::codePoints : CursorSnap::characters;
    out.push_back({"unlimited, " + toString(modes[k]) + ", " + toString(config.snap), config});
  }
  return out;
}

class HostFieldRandomTest : public dispatch::testing::VirtualTimeTest {
 protected:
  void run(const RandomConfig& rc, uint64_t seed, std::size_t operations);

  std::size_t characterCount(std::string_view s) { return text::characterCount(s); }
};

// Applies each operation to the field and the model, then compares them. ASSERT macros return only
// from the lambda they stand in, so after `check` and `settle` the loop must ask HasFatalFailure
// itself.
void HostFieldRandomTest::run(const RandomConfig& rc, uint64_t seed, std::size_t operations) {
  std::mt19937_64 random(seed);
  // The remainder of a standard engine gives the same choices for a seed with every standard
  // library, which the standard distributions don't promise. `n` must not be 0.
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const auto& pool = testing::randomTextPool();
  auto piece = [&] { return text::scalars(pool[pick(pool.size())]); };

  // The field holds its delegate weakly; this pointer keeps it alive, or callbacks would be
  // counted as dropped.
  auto delegate = std::make_shared<testing::RecordingInputDelegate>();
  HostTextField field(rc.config);
  field.setInputDelegate(delegate);
  Model model;
  model.config = rc.config;
  model.start = model.end = model.m();  // a new field's cursor stands after the U+FFFD
  const bool wholeTextVisible = !rc.config.beforeWindow && !rc.config.afterWindow &&
                                !rc.config.windowsEndAtLineBreaks &&
                                rc.config.quirks == HostQuirks{};

  // The latest operations, for the failure message.
  std::deque<std::string> recent;
  std::string last;
  auto check = [&] {
    const std::string trueText = field.text();
    ASSERT_TRUE(text::isValidUtf8(trueText)) << last;
    ASSERT_EQ(trueText, utf8(model.text)) << last;

    const TextSelection sel = field.selectionInUtf16();
    const std::size_t m = model.m();
    // Both sides of the marker are unit 0 of the true text, so a position in front of it is raised
    // to 0 instead of wrapping.
    const std::size_t modelStart =
        units(std::u32string_view(model.text).substr(0, model.start < m ? 0 : model.start - m));
    const std::size_t modelEnd =
        units(std::u32string_view(model.text).substr(0, model.end < m ? 0 : model.end - m));
    ASSERT_EQ(sel, (TextSelection{modelStart, modelEnd})) << last;
    ASSERT_LE(sel.start, sel.end);
    ASSERT_LE(sel.end, text::utf16Length(trueText));
    for (std::size_t at : {sel.start, sel.end}) {
      const auto byte = text::byteOffsetOfUtf16(trueText, at);
      ASSERT_TRUE(byte) << "inside a surrogate pair; " << last;
      if (rc.config.snap == CursorSnap::characters) {
        ASSERT_TRUE(text::isCharacterBoundary(trueText, *byte)) << "inside a character; " << last;
      }
    }

    const Answer before = field.documentContextBeforeInput();
    const Answer after = field.documentContextAfterInput();
    const Answer selected = field.selectedText();
    const Model::Answers expected = model.read(now());
    ASSERT_EQ(before, expected.before) << last;
    ASSERT_EQ(after, expected.after) << last;
    ASSERT_EQ(selected, expected.selected) << last;
    if (rc.config.beforeWindow && before) {
      ASSERT_LE(characterCount(*before), *rc.config.beforeWindow) << last;
    }
    if (rc.config.afterWindow && after) {
      ASSERT_LE(characterCount(*after), *rc.config.afterWindow) << last;
    }
    // Stale answers belong to an earlier cursor and needn't touch the present one. An empty string
    // from a quirk passes, being a prefix and suffix of any text.
    if (!model.lagging(now())) {
      // Each window lies right next to the selection of the shown text.
      const std::string atStart = utf8(model.shown().substr(0, model.start));
      const std::string fromEnd = utf8(model.shown().substr(model.end));
      if (before) {
        ASSERT_TRUE(std::string_view(atStart).ends_with(*before)) << last;
      }
      if (after) {
        ASSERT_TRUE(std::string_view(fromEnd).starts_with(*after)) << last;
      }
    }
    if (wholeTextVisible) {
      ASSERT_EQ(before.value_or("") + selected.value_or("") + after.value_or(""), trueText) << last;
    }
    // Judged by the true text: a shown U+FFFD alone doesn't count as text.
    ASSERT_EQ(field.hasText(), !trueText.empty()) << last;
  };

  auto settle = [&] {
    // One turn of its own, so that a lag counted in turns runs out even
    // when no callback is due.
    dispatch::RunLoop::main().async([] {});
    runUntilIdle();
    model.settled(1);
    ASSERT_EQ(delegate->calls(), model.delivered) << "callbacks after" << last;
    ASSERT_EQ(field.counters().callbacksDelivered, static_cast<uint64_t>(model.delivered));
  };

  // Out of 100 rolls, 34 insert, 22 delete, 24 move, 7 select, 6 tap, 2 replace the text, 3 settle
  // and 2 settle and let time pass.
  for (std::size_t op = 0; op < operations; ++op) {
    std::ostringstream what;
    what << "operation " << op << ": ";
    const std::size_t roll = pick(100);
    if (roll < 34) {
      std::u32string s = piece();
      if (pick(4) == 0) s += piece();
      what << "insertText(\"" << utf8(s) << "\")";
      field.insertText(utf8(s));
      model.insert(s);
    } else if (roll < 56) {
      what << "deleteBackward()";
      field.deleteBackward();
      model.deleteBackward();
    } else if (roll < 80) {
      int64_t offset = static_cast<int64_t>(pick(13)) - 6;
      // Most offsets lie between -6 and 6; one in eight is stretched up to 42 units either way, to
      // reach the clamping at the ends.
      if (pick(8) == 0) offset *= 7;
      what << "adjustTextPosition(" << offset << ")";
      field.adjustTextPosition(offset);
      model.move(offset, now());
    } else if (roll < 87) {
      const std::size_t count = characterCount(field.text());
      // Positions can exceed the length by up to 2 and come in either order, so clamping and
      // sorting are exercised as well.
      const std::size_t a = pick(count + 3), b = pick(count + 3);
      what << "setSelection(" << a << ", " << b << ")";
      field.setSelection({a, b});
      model.select(a, b);
    } else if (roll < 93) {
      const std::size_t at = pick(characterCount(field.text()) + 2);
      what << "tapElsewhere(" << at << ")";
      field.tapElsewhere(at);
      model.select(at, at);
    } else if (roll < 95) {
      std::u32string s;
      // Zero to eleven pieces, so the text can also be replaced by nothing.
      for (std::size_t n = pick(12); n > 0; --n) s += piece();
      what << "setText(\"" << utf8(s) << "\")";
      field.setText(utf8(s));
      model.setText(s);
    } else if (roll < 98) {
      what << "settle";
      settle();
      if (HasFatalFailure()) return;
    } else {
      // Time passes on an idle loop: a lag counted in seconds can run out
      // while no turn is taken.
      const double seconds = 0.05 * static_cast<double>(1 + pick(4));
      what << "settle, advance(" << seconds << ")";
      settle();
      if (HasFatalFailure()) return;
      advance(seconds);
    }
    // Recorded before `check`, so the operation that failed is the last one listed. A failure
    // inside `settle` lists the operations before it.
    recent.push_back(what.str());
    if (recent.size() > 12) recent.pop_front();
    last.clear();
    for (const auto& line : recent) last += "\n  " + line;
    check();
    if (HasFatalFailure()) return;
  }
  // Delivers the callbacks still pending after the last operation, so their number is checked too.
  settle();
}

TEST_F(HostFieldRandomTest, AgreesWithAPlainModelUnderRandomOperations) {
  const uint64_t seed = envNumber("STILORA_HOST_RANDOM_SEED", 20260611);
  const std::size_t operations = envNumber("STILORA_HOST_RANDOM_OPS", 2000);
  const auto configs = randomConfigs();
  for (std::size_t i = 0; i < configs.size(); ++i) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (STILORA_HOST_RANDOM_SEED), configuration " +
                 std::to_string(i) + ": " + configs[i].name);
    // Each configuration gets its own sequence. The trace prints the base seed, which replays the
    // whole run when set in the environment.
    run(configs[i], seed + i, operations);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace platform::host
