// Cursor moves, the probe for a lagging host, the walks to either end, the
// backward scan with its way back, space tidying, and the edits at the
// cursor that keep the known text in step.
#include <algorithm>
#include <string>
#include <vector>

#include "KeyboardKit/Text/TextClassification.h"
#include "StiloraKeyboard/HostText/DebugConsole.h"
#include "StiloraKeyboard/HostText/ScanningTextProxy.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"

namespace stilora {
namespace {

namespace text = platform::text;

int64_t count(std::string_view s) { return static_cast<int64_t>(text::characterCount(s)); }
int64_t units(std::string_view s) { return static_cast<int64_t>(text::utf16Length(s)); }

std::string orNil(const std::optional<std::string>& value) { return value.value_or("nil"); }

std::string firstCharacter(std::string_view s) {
  return std::string(text::characterAt(s, 0).value_or(std::string_view()));
}

std::string lastCharacter(std::string_view s) {
  const auto bounds = text::trailingCharacterBoundaries(s, 1);
  return bounds.size() < 2 ? std::string() : std::string(s.substr(bounds[1]));
}

// `s` without its first (last) character.
std::string_view dropFirst(std::string_view s) {
  const auto bounds = text::leadingCharacterBoundaries(s, 1);
  return bounds.size() < 2 ? std::string_view() : s.substr(bounds[1]);
}

std::string_view dropLast(std::string_view s) {
  const auto bounds = text::trailingCharacterBoundaries(s, 1);
  return bounds.size() < 2 ? std::string_view() : s.substr(0, bounds[1]);
}

bool isWhitespace(std::string_view character) { return text::isWhitespaceCharacter(character); }

// The contexts a walk saw, to tell a host that ignores the moves.
std::string seen(const std::optional<std::string>& before,
                 const std::optional<std::string>& after) {
  return (before ? "b" + *before : "-") + '\x1f' + (after ? "a" + *after : "-");
}

}  // namespace

void ScanningTextProxy::startFullTextScan() {
  States::MoveToEndOfText walk;
  walk.allowedWhenLagging = false;
  appendStatesInOrder({States::DetectLaggingHost{}, std::move(walk), States::ScanBackward{}});
}

// MARK: Moves

int64_t ScanningTextProxy::unitsForCharacters(int64_t k, std::string& crossedText) {
  if (k == 0) return 0;
  std::optional<std::string_view> crossed;
  int64_t result = 0;
  if (knownFullText_ && knownCursorPosition_) {
    const std::string_view known = *knownFullText_;
    const int64_t p = knownCursorPosition_->rawValue;
    const int64_t total = count(known);
    const int64_t from = k > 0 ? p : p + k;
    const int64_t to = k > 0 ? p + k : p;
    if (from >= 0 && to <= total) {
      const auto a = text::byteOffsetOfCharacter(known, static_cast<std::size_t>(from));
      const auto b = text::byteOffsetOfCharacter(known, static_cast<std::size_t>(to));
      crossed = known.substr(*a, *b - *a);
      result = k > 0 ? units(*crossed) : -units(*crossed);
    }
  }
  std::string window;
  if (!crossed) {
    window = k > 0 ? text_.afterInput() : text_.beforeInput();
    const int64_t n = k > 0 ? k : -k;
    if (count(window) >= n) {
      const auto bounds = k > 0 ? text::leadingCharacterBoundaries(window, n)
                                : text::trailingCharacterBoundaries(window, n);
      crossed = k > 0 ? std::string_view(window).substr(0, bounds.back())
                      : std::string_view(window).substr(bounds.back());
      result = k > 0 ? units(*crossed) : -units(*crossed);
    } else {
      result = k;
    }
  }
  if (crossed) {
    crossedText = std::string(*crossed);
    DebugConsole::printIfOn([&] { return "String in between (" + crossedText + ")"; });
  }
  return result;
}

void ScanningTextProxy::adjustHost(int64_t u, std::string_view crossed) {
  auto& proxy = text_.proxy();
  if (!laggingHostMode_) {
    proxy.adjustTextPosition(u);
    return;
  }
  // A host that shows moves late is moved a little at a time. A move of one
  // unit into a character of two would land past it, so where the proxy
  // knows the characters it crosses, each move spans one of them; else
  // single units.
  const int64_t total = u > 0 ? u : -u;
  if (!crossed.empty() && units(crossed) == total) {
    const auto characters = text::characters(crossed);
    for (std::size_t i = 0; i < characters.size(); ++i) {
      const std::string_view c = u > 0 ? characters[i] : characters[characters.size() - 1 - i];
      proxy.adjustTextPosition(u > 0 ? units(c) : -units(c));
    }
    return;
  }
  for (int64_t i = 0; i < total; ++i) proxy.adjustTextPosition(u > 0 ? 1 : -1);
}

void ScanningTextProxy::moveKnownCursorByUnits(int64_t u) {
  if (!knownCursorPosition_) return;
  const int64_t p = knownCursorPosition_->rawValue;
  if (!knownFullText_) {
    knownCursorPosition_ = std::max<int64_t>(0, p + u);
    return;
  }
  // Along the known text's characters: a move that ends inside one leaves
  // the cursor at a place the known text cannot name.
  const std::string_view known = *knownFullText_;
  const auto characters = text::characters(known);
  const auto total = static_cast<int64_t>(characters.size());
  int64_t position = std::min(p, total);
  int64_t left = u > 0 ? u : -u;
  while (left > 0) {
    if (u > 0 ? position >= total : position <= 0) break;
    const int64_t n = units(characters[static_cast<std::size_t>(u > 0 ? position : position - 1)]);
    if (n > left) {
      forgetKnownText();
      return;
    }
    left -= n;
    position += u > 0 ? 1 : -1;
  }
  knownCursorPosition_ = position;
}

void ScanningTextProxy::moveCursor(int64_t k, bool isUTF8CharCount, bool saveContext) {
  moveCursorOver(k, isUTF8CharCount, saveContext, {});
}

void ScanningTextProxy::moveCursorOver(int64_t k, bool isUTF8CharCount, bool saveContext,
                                       std::string crossed) {
  if (k == 0) {
    performNextStep("adjustTextPosition offset 0");
    return;
  }
  DebugConsole::printIfOn([&] { return "Requested Moving Cursor By (" + std::to_string(k) + ")"; });
  // The snapshots serve only the lagging host's wait rule.
  if (saveContext && laggingHostMode_) {
    prevBeforeContext_ = SavedContext{text_.rawBeforeInput()};
    prevAfterContext_ = SavedContext{text_.rawAfterInput()};
    shownBeforeLastMove_ = std::make_pair(*prevBeforeContext_, *prevAfterContext_);
    DebugConsole::printIfOn([&] {
      return "Saved (" + orNil(prevBeforeContext_->context) + ", " +
             orNil(prevAfterContext_->context) + ")";
    });
  }
  const int64_t u = isUTF8CharCount ? k : unitsForCharacters(k, crossed);
  DebugConsole::printIfOn(
      [&] { return "Moving Cursor By " + std::to_string(u) + " (" + std::to_string(k) + ")"; });
  adjustHost(u, crossed);
  text_.invalidateCachedContext();
  if (knownCursorPosition_) {
    if (isUTF8CharCount) {
      moveKnownCursorByUnits(u);
    } else {
      int64_t p = std::max<int64_t>(0, knownCursorPosition_->rawValue + k);
      if (knownFullText_) p = std::min(p, count(*knownFullText_));
      knownCursorPosition_ = p;
    }
    DebugConsole::printIfOn([&] {
      return "Moving by " + std::to_string(k) + " (adjusted " + std::to_string(u) +
             "). New Known Position " +
             (knownCursorPosition_ ? std::to_string(knownCursorPosition_->rawValue) : "<nil>");
    });
  }
}

void ScanningTextProxy::perform(States::MoveCursorBy step) {
  moveCursor(step.offset, step.isUTF8CharCount, true);
}

void ScanningTextProxy::perform(States::MoveCursor step) {
  int64_t offset = 0;
  switch (step.anchor) {
    case TextReplacementAnchor::relativeToKnownText:
      if (!knownCursorPosition_) {
        if (step.scanAllowed) {
          pushStatesInOrder({States::MoveToStartOfText{}, step});
          next();
        }
        return;
      }
      offset = step.position.rawValue - knownCursorPosition_->rawValue;
      break;
    case TextReplacementAnchor::relativeToCursor:
      offset = step.position.rawValue;
      break;
    case TextReplacementAnchor::replaceSelection:
      return;
    case TextReplacementAnchor::relativeToLocalContext:
      offset = step.position.rawValue - count(text_.beforeInput());
      break;
  }
  if (offset != 0) {
    moveCursor(offset, false, true);
  } else {
    next();
  }
}

// MARK: Probe

void ScanningTextProxy::perform(States::DetectLaggingHost step) {
  if (!step.moved) {
    // A selection hides where the cursor will stand: a move of nothing
    // collapses it at whichever end the host counts moves from, and the
    // probe starts again from there.
    const auto selected = text_.rawSelectedText();
    if (selected && !selected->empty()) {
      pushState(std::move(step));
      text_.proxy().adjustTextPosition(0);
      text_.invalidateCachedContext();
      return;
    }
  }
  const auto after = text_.rawAfterInput();
  const auto before = text_.rawBeforeInput();
  if (!step.moved) {
    laggingHostMode_ = false;
    walkedOver_ = std::string();
    shownBeforeLastMove_.reset();
    if (after && count(*after) > 2) {
      const std::string first = firstCharacter(*after);
      const int64_t h = units(first);
      pushState(
          States::DetectLaggingHost{h, first, firstCharacter(dropFirst(*after)), before, after});
      DebugConsole::printIfOn([&] {
        return "Detect Lagging Host: After <" + *after + ">, moving by " + std::to_string(h);
      });
      moveCursorOver(h, true, false, first);
    } else if (before && count(*before) > 2) {
      const std::string last = lastCharacter(*before);
      const int64_t h = units(last);
      pushState(
          States::DetectLaggingHost{-h, lastCharacter(dropLast(*before)), last, before, after});
      DebugConsole::printIfOn([&] {
        return "Detect Lagging Host: Before <" + *before + ">, moving by " + std::to_string(-h);
      });
      moveCursorOver(-h, true, false, last);
    } else {
      next("performNextStep done");
    }
    return;
  }
  const std::string w = before ? lastCharacter(*before) : std::string();
  const std::string x = after ? firstCharacter(*after) : std::string();
  const auto line = [&](const std::string& tail) {
    DebugConsole::printIfOn([&] {
      return "Detect Lagging Host: Context <" + (before ? *before : "nil") + "><" +
             (after ? *after : "nil") + tail;
    });
  };
  const int64_t moved = *step.moved;
  if (step.expectedBefore && step.expectedAfter) {
    if (w != *step.expectedBefore || x != *step.expectedAfter) {
      laggingHostMode_ = true;
      prevBeforeContext_ = SavedContext{step.contextBefore};
      prevAfterContext_ = SavedContext{step.contextAfter};
      line(">, adding additional step");
      // The wait rule defers the probe once while the host still shows the
      // contexts seen before it.
      pushState(States::DetectLaggingHost{moved, std::nullopt, std::nullopt, step.contextBefore,
                                          step.contextAfter});
      next("Detect Lagging Host, wait for change");
      return;
    }
    line(">, in sync adjusting position by " + std::to_string(-moved));
  } else {
    line(">, in sync (2) adjusting position by " + std::to_string(-moved));
  }
  // Back over the character the probe stepped over.
  const std::string probed = moved > 0 ? firstCharacter(step.contextAfter.value_or(""))
                                       : lastCharacter(step.contextBefore.value_or(""));
  moveCursorOver(-moved, true, true, probed);
}

// MARK: Walks

void ScanningTextProxy::abandonScan(ScanningTextProxyError error) {
  fail(error);
  // The scan's remaining steps, and the step that was waiting for its
  // result, go; later jobs stay.
  std::deque<ScanningTextProxyState> rest = stateStack_;
  auto isScanStep = [](const ScanningTextProxyState& s) {
    return std::holds_alternative<States::DetectLaggingHost>(s) ||
           std::holds_alternative<States::MoveToEndOfText>(s) ||
           std::holds_alternative<States::MoveToStartOfText>(s) ||
           std::holds_alternative<States::ScanBackward>(s);
  };
  while (!rest.empty() && isScanStep(rest.front())) rest.pop_front();
  if (!rest.empty()) {
    if (const auto* move = std::get_if<States::MoveCursor>(&rest.front())) {
      if (move->anchor == TextReplacementAnchor::relativeToKnownText) rest.pop_front();
    } else if (const auto* apply = std::get_if<States::ApplyReplacement>(&rest.front())) {
      if (apply->textReplacement.replacementAnchor == TextReplacementAnchor::relativeToKnownText &&
          !knownCursorPosition_) {
        rest.pop_front();
      }
    }
  }
  walkedOver_ = std::string();
  setStateStack(std::move(rest));
  next();
}

void ScanningTextProxy::perform(States::MoveToStartOfText step) {
  const int64_t m = step.moved.value_or(0);
  const auto before = text_.rawBeforeInput();
  // An empty context at the start counts like an absent one, so that a host
  // answering "" there still ends the walk.
  if (!before || before->empty()) {
    if (step.extraTries >= 5) {
      knownCursorPosition_ = 0;
      next("performMoveToStartOfText");
      return;
    }
    pushState(States::MoveToStartOfText{m - 1, step.extraTries + 1, 0, std::nullopt});
    moveCursor(-1, true, true);
    return;
  }
  const std::string now = seen(before, std::nullopt);
  const int stalls = step.lastSeen == now ? step.stalls + 1 : 0;
  if (stalls > maxStalledSteps) {
    abandonScan(ScanningTextProxyError::failedToMoveCursor);
    return;
  }
  const int64_t j = count(*before) >= 2 ? units(dropLast(*before)) : units(*before);
  pushState(States::MoveToStartOfText{m - j, 0, stalls, now});
  moveCursor(-j, true, true);
}

void ScanningTextProxy::perform(States::MoveToEndOfText step) {
  if (step.allowedWhenLagging == false && laggingHostMode_) return;
  const int64_t m = step.moved.value_or(0);
  // What the last move stepped over ends the context before the cursor now.
  // Read there rather than from the context after the cursor before the
  // move: with a selection the host moves from one of its ends, and which
  // one is the host's business.
  if (step.lastJump) {
    const auto before = text_.rawBeforeInput().value_or(std::string());
    const auto start = text::byteOffsetOfUtf16BeforeEnd(before, std::size_t(*step.lastJump));
    if (start) {
      step.steppedOver += std::string_view(before).substr(*start);
    } else {
      step.steppedOverLost = true;
    }
    step.lastJump.reset();
  }
  const auto after = text_.rawAfterInput();
  if (after && !after->empty()) {
    const std::string now = seen(std::nullopt, after);
    const int stalls = step.lastSeen == now ? step.stalls + 1 : 0;
    if (stalls > maxStalledSteps) {
      abandonScan(ScanningTextProxyError::failedToMoveCursor);
      return;
    }
    // Up to the window's last character; a window of one character is
    // stepped over whole, whatever its units.
    const std::string_view crossed =
        count(*after) >= 2 ? dropLast(*after) : std::string_view(*after);
    const int64_t j = units(crossed);
    step.moved = m + j;
    step.previousBeforeContext.reset();
    step.extraTries = 0;
    step.steps += 1;
    step.stalls = stalls;
    step.lastSeen = now;
    step.lastJump = j;
    pushState(std::move(step));
    moveCursor(j, true, true);
    return;
  }
  if (step.extraTries > 3) {
    walkedOver_.reset();
    if (!step.steppedOverLost) walkedOver_ = std::move(step.steppedOver);
    next("performMoveToEndOfText");
    return;
  }
  int tries = step.extraTries + 1;
  std::optional<SavedContext> snapshot;
  if (!after) {
    const auto before = text_.rawBeforeInput();
    if (step.previousBeforeContext && step.previousBeforeContext->context != before) tries = 0;
    snapshot = SavedContext{before};
  }
  step.moved = m + 1;
  step.previousBeforeContext = snapshot;
  step.extraTries = tries;
  step.steps += 1;
  step.stalls = 0;
  step.lastSeen.reset();
  pushState(std::move(step));
  moveCursor(1, true, true);
}

// MARK: Backward scan

void ScanningTextProxy::perform(States::ScanBackward step) {
  const auto raw = text_.rawBeforeInput();
  const std::string before = raw.value_or(std::string());
  // A lagging host still showing what it showed before the last move has
  // not moved yet, whatever the character check says.
  const bool stale = laggingHostMode_ && step.last && shownBeforeLastMove_ &&
                     shownBeforeLastMove_->first.context == raw &&
                     shownBeforeLastMove_->second.context == text_.rawAfterInput();
  if (stale ||
      (step.expected && count(*step.expected) == 1 && lastCharacter(before) != *step.expected)) {
    if (step.extraTries < 3) {
      pause(laggingHostPause);
      text_.invalidateCachedContext();
      ++step.extraTries;
      pushState(std::move(step));
      return;
    }
    DebugConsole::printIfOn([&] {
      return "Scan backward: \U0001F92C Unexpected character: Found <" + lastCharacter(before) +
             "> expected<" + step.expected.value_or("") + ">";
    });
    fail(ScanningTextProxyError::foundUnexpectedCharacter);
    walkedOver_ = std::string();
    setStateStack({});
    if (pollingTimer_) pollingTimer_->invalidate();
    return;
  }
  // A lagging host's window loses its leading space, but a space alone is
  // read as a chunk: dropping it would leave nothing to move by, and more
  // text may lie before it (a window that ends at a line break).
  std::string_view source = before;
  if (laggingHostMode_ && source.size() > 1 && source.front() == ' ') source.remove_prefix(1);
  if (raw && !raw->empty()) {
    const std::string now = seen(std::string(source), std::nullopt);
    const int stalls = step.lastSeen == now ? step.stalls + 1 : 0;
    if (stalls > maxStalledSteps) {
      abandonScan(ScanningTextProxyError::failedToMoveCursor);
      return;
    }
    std::string chunk;
    std::optional<std::string> expected;
    if (count(source) > 1) {
      chunk = std::string(dropFirst(source));
      expected = firstCharacter(source);
    } else {
      chunk = std::string(source);
    }
    const int64_t d = units(chunk);
    DebugConsole::printIfOn([&] {
      std::string scanned = step.last.value_or("");
      for (auto c = step.scanned.rbegin(); c != step.scanned.rend(); ++c) scanned += *c;
      return "Scan backward: Found <" + chunk + ">+<" + scanned + "> moving by <" +
             std::to_string(-d) + ">";
    });
    if (step.last) step.scanned.push_back(std::move(*step.last));
    pushState(States::ScanBackward{chunk, std::move(step.scanned), expected, step.movement - d, 0,
                                   stalls, now});
    moveCursorOver(-d, true, true, chunk);
    return;
  }
  // The start of the text.
  std::string full;
  std::size_t size = 0;
  for (const auto& c : step.scanned) size += c.size();
  full.reserve(size + (step.last ? step.last->size() : 0));
  // A U+FFFD in front of the field is the host's, not the user's; when the
  // field starts with a combining mark the two read as one character.
  if (step.last) {
    std::string_view last = *step.last;
    if (last.substr(0, 3) == "\uFFFD") last.remove_prefix(3);
    full += last;
  }
  for (auto c = step.scanned.rbegin(); c != step.scanned.rend(); ++c) full += *c;
  setKnownText(full, 0);
  knownTextEndsAtScanStart_ = laggingHostMode_;
  tellDelegate([](auto& d) { d.scanningTextProxyDidScanFullText(); });
  tellDelegate([&](auto& d) { d.scanningTextProxyDidUpdateKnownText(full); });
  DebugConsole::printIfOn([&] { return "\u27A1\uFE0F Full Text <" + full + ">"; });
  returnAfterScan(step.movement);
}

void ScanningTextProxy::returnAfterScan(int64_t movement) {
  // Back to where the scan began, and on to where the user was before the
  // walk to the end: the walk's characters, measured in the known text.
  const std::optional<std::string> walked = std::move(walkedOver_);
  walkedOver_ = std::string();
  const std::string& known = *knownFullText_;
  const bool walkFits =
      walked && known.size() >= walked->size() &&
      known.compare(known.size() - walked->size(), walked->size(), *walked) == 0 &&
      text::isCharacterBoundary(known, known.size() - walked->size());
  int64_t back = -movement;
  if (walkFits) back -= units(*walked);
  const int64_t position = walkFits ? count(known) - count(*walked) : count(known);
  if (back == 0) {
    knownCursorPosition_ = position;
    next();
    return;
  }
  // The position comes from the walk, not from the units moved (a leading
  // U+FFFD the host shows is no part of the known text).
  knownCursorPosition_.reset();
  // The characters the way back crosses: those that end the known text up
  // to the user's place, as far as the units say.
  const std::string_view upTo =
      std::string_view(known).substr(0, known.size() - (walkFits ? walked->size() : 0));
  std::string crossed;
  if (back > 0) {
    if (auto start = text::byteOffsetOfUtf16BeforeEnd(upTo, std::size_t(back))) {
      crossed = std::string(upTo.substr(*start));
    }
  }
  moveCursorOver(back, true, true, std::move(crossed));
  if (!walkFits) {
    // The user changed the field while the scan ran: no guess.
    forgetKnownText();
    return;
  }
  knownCursorPosition_ = position;
}

// MARK: Spaces

void ScanningTextProxy::perform(States::CleanSpaces step) {
  if (!step.tidied) {
    text_.invalidateCachedContext();
    const std::string before = text_.beforeInput();
    const std::string after = text_.afterInput();
    const auto endsWith = [](std::string_view s, std::string_view tail) {
      return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
    };
    const auto startsWith = [](std::string_view s, std::string_view head) {
      return s.substr(0, head.size()) == head;
    };
    // Each fix is a step of its own, so that it waits for the host to show
    // the one before it.
    std::vector<ScanningTextProxyState> fixes;
    if (endsWith(before, "  ")) fixes.emplace_back(States::DeleteBackward{1});
    if (endsWith(before, " ") && startsWith(after, " ")) {
      fixes.emplace_back(States::DeleteBackward{1});
    }
    if (startsWith(after, "  ")) {
      fixes.emplace_back(States::MoveCursorBy{1, true});
      fixes.emplace_back(States::DeleteBackward{1});
    }
    if (!fixes.empty()) {
      fixes.emplace_back(States::CleanSpaces{step.insertSpace, true});
      pushStatesInOrder(std::move(fixes));
      next("Direct Delete backward");
      return;
    }
  }
  text_.invalidateCachedContext();
  if (step.insertSpace) {
    const std::string before = text_.beforeInput();
    if (!before.empty() && !isWhitespace(lastCharacter(before))) {
      const std::string after = text_.afterInput();
      if (!after.empty() && isWhitespace(firstCharacter(after))) {
        moveCursorOver(units(firstCharacter(after)), true, true, firstCharacter(after));
        return;
      }
      insertText(" ");
    }
  }
  next("Clean Spaces");
}

// MARK: Edits

void ScanningTextProxy::perform(States::DeleteBackward step) { deleteBackward(step.characters); }

namespace {

// The known text after an edit at the cursor: `removeBefore` characters
// before it and `removeAfter` after it go, `inserted` comes in. Absent when
// the cursor would end inside a character.
struct KnownEdit {
  std::string text;
  int64_t position;
};

std::optional<KnownEdit> editKnown(std::string_view known, int64_t p, int64_t removeBefore,
                                   int64_t removeAfter, std::string_view inserted) {
  const int64_t total = count(known);
  p = std::clamp<int64_t>(p, 0, total);
  const int64_t from = std::max<int64_t>(p - removeBefore, 0);
  const int64_t to = std::min<int64_t>(p + removeAfter, total);
  const std::size_t a = *text::byteOffsetOfCharacter(known, static_cast<std::size_t>(from));
  const std::size_t b = *text::byteOffsetOfCharacter(known, static_cast<std::size_t>(to));
  KnownEdit edit;
  edit.text.reserve(known.size() - (b - a) + inserted.size());
  edit.text.append(known.substr(0, a));
  edit.text.append(inserted);
  const std::size_t cursorByte = edit.text.size();
  edit.text.append(known.substr(b));
  if (!text::isCharacterBoundary(edit.text, cursorByte)) return std::nullopt;
  edit.position = static_cast<int64_t>(text::characterIndexOfByte(edit.text, cursorByte));
  return edit;
}

}  // namespace

bool ScanningTextProxy::knownPositionAgreesWithWindow() {
  if (!knownFullText_ || !knownCursorPosition_) return false;
  const std::string_view known = *knownFullText_;
  const auto cursor = text::byteOffsetOfCharacter(
      known, static_cast<std::size_t>(std::max<int64_t>(0, knownCursorPosition_->rawValue)));
  if (!cursor) return false;
  const std::string before = text_.beforeInput();
  if (before.size() > *cursor ||
      known.compare(*cursor - before.size(), before.size(), before) != 0) {
    return false;
  }
  if (knownTextEndsAtScanStart_) return true;
  const std::string rest = text_.selectedInput() + text_.afterInput();
  return known.compare(*cursor, rest.size(), rest) == 0;
}

void ScanningTextProxy::deleteBackward(int64_t n) {
  // A tap the host never reported leaves the known position behind: the
  // edit would land elsewhere in the known text than in the host's.
  if (knownFullText_ && !knownPositionAgreesWithWindow()) forgetKnownText();
  const int64_t selected = knownFullText_ ? count(text_.selectedInput()) : 0;
  auto& proxy = text_.proxy();
  for (int64_t i = 0; i < n; ++i) proxy.deleteBackward();
  text_.invalidateCachedContext();
  if (n <= 0) return;
  // With a selection the first deletion takes the selection.
  keepKnownTextAfterEdit(selected > 0 ? n - 1 : n, selected, "", "Deleting");
}

void ScanningTextProxy::insertText(std::string_view s) {
  if (knownFullText_ && !knownPositionAgreesWithWindow()) forgetKnownText();
  const int64_t selected = knownFullText_ ? count(text_.selectedInput()) : 0;
  text_.proxy().insertText(s);
  text_.invalidateCachedContext();
  keepKnownTextAfterEdit(0, selected, s, "Inserting");
}

void ScanningTextProxy::keepKnownTextAfterEdit(int64_t removedBefore, int64_t removedAfter,
                                               std::string_view inserted, std::string_view label) {
  if (!knownCursorPosition_ || !knownFullText_) return;
  auto edit = editKnown(*knownFullText_, knownCursorPosition_->rawValue, removedBefore,
                        removedAfter, inserted);
  if (!edit) {
    forgetKnownText();
    return;
  }
  setKnownText(std::move(edit->text), edit->position);
  tellDelegate([this](auto& d) { d.scanningTextProxyDidUpdateKnownText(*knownFullText_); });
  DebugConsole::printIfOn([&] {
    return std::string(label) + ". New Known Position " +
           std::to_string(knownCursorPosition_->rawValue);
  });
}

}  // namespace stilora
