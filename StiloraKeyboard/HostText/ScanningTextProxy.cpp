// The queue, the step loop, the fail timer, the host's change callback and
// the known text's upkeep.
#include "StiloraKeyboard/HostText/ScanningTextProxy.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "KeyboardKit/Text/TextPositions.h"
#include "StiloraKeyboard/HostText/DebugConsole.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/text/Graphemes.h"

namespace stilora {
namespace {

// Shared by all proxies, since `pause` is static.
std::atomic<uint64_t> virtualPauses{0};

std::string orNil(const std::optional<std::string>& value) { return value.value_or("<nil>"); }

}  // namespace

ScanningTextProxy::ScanningTextProxy(platform::host::TextDocumentProxy& textProxy)
    : text_(textProxy) {}

ScanningTextProxy::~ScanningTextProxy() = default;

void ScanningTextProxy::pause(double seconds) {
  if (platform::dispatch::DeterministicExecutor::installed()) {
    ++virtualPauses;
    return;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

uint64_t ScanningTextProxy::pausesUnderVirtualTime() { return virtualPauses.load(); }

// Replaces the whole queue without seeding it or taking a step. A non-empty `next` must therefore
// bring its own `Finished` at the back, or the check in `performNextStep` aborts.
void ScanningTextProxy::setStateStack(std::deque<ScanningTextProxyState> next) {
  const bool wasEmpty = stateStack_.empty();
  stateStack_ = std::move(next);
  queueChanged(wasEmpty);
}

// `wasEmpty` must be read before the queue is altered. A change from one non-empty queue to
// another is not reported, but it still restarts the fail timer. The timer comes last, so it
// follows the queue as the delegate's callback left it.
void ScanningTextProxy::queueChanged(bool wasEmpty) {
  const bool isEmpty = stateStack_.empty();
  if (wasEmpty && !isEmpty) {
    tellDelegate([](auto& d) { d.scanningTextProxyDidChangeActivity(true); });
  } else if (!wasEmpty && isEmpty) {
    tellDelegate([](auto& d) { d.scanningTextProxyDidChangeActivity(false); });
  }
  updateFailTimer();
}

// Puts the step ahead of everything queued, which lets a running step insert its own follow-up. On
// an empty queue, pushing A gives A, Finished; A is taken at once, and Finished waits for the next
// trigger, so the proxy stays busy until then.
void ScanningTextProxy::pushState(ScanningTextProxyState state) {
  const bool wasEmpty = stateStack_.empty();
  if (wasEmpty) stateStack_.emplace_back(States::Finished{});
  stateStack_.push_front(std::move(state));
  queueChanged(wasEmpty);
  if (wasEmpty) performNextStep("pushState");
}

void ScanningTextProxy::pushStatesInOrder(std::vector<ScanningTextProxyState> states) {
  const bool wasEmpty = stateStack_.empty();
  if (wasEmpty) stateStack_.emplace_back(States::Finished{});
  // Inserted as one block to keep the order: A, B pushed onto C, Finished gives A, B, C, Finished.
  // Pushing them singly would reverse them.
  stateStack_.insert(stateStack_.begin(), std::make_move_iterator(states.begin()),
                     std::make_move_iterator(states.end()));
  queueChanged(wasEmpty);
  if (wasEmpty) performNextStep("pushStatesInOrder");
}

void ScanningTextProxy::appendState(ScanningTextProxyState state) {
  const bool wasEmpty = stateStack_.empty();
  if (wasEmpty) stateStack_.emplace_back(States::Finished{});
  // New work goes in just before `Finished`, which has to stay last. The seeding above makes
  // `end() - 1` valid even when the queue was empty.
  stateStack_.insert(stateStack_.end() - 1, std::move(state));
  queueChanged(wasEmpty);
  if (wasEmpty) performNextStep("appendState");
}

void ScanningTextProxy::appendStatesInOrder(std::vector<ScanningTextProxyState> states) {
  const bool wasEmpty = stateStack_.empty();
  if (wasEmpty) stateStack_.emplace_back(States::Finished{});
  stateStack_.insert(stateStack_.end() - 1, std::make_move_iterator(states.begin()),
                     std::make_move_iterator(states.end()));
  queueChanged(wasEmpty);
  if (wasEmpty) performNextStep("appendStatesInOrder");
}

// Restarts the countdown while steps are queued and leaves it stopped when none are. One timer is
// created on first need and rearmed afterwards. If the host's callback never comes, the timer
// takes the next step in its place.
void ScanningTextProxy::updateFailTimer() {
  if (pollingTimer_) pollingTimer_->invalidate();
  if (stateStack_.empty()) return;
  if (pollingTimer_) {
    pollingTimer_->rearm(failTimerInterval);
    return;
  }
  std::weak_ptr<ScanningTextProxy> weak = weak_from_this();
  pollingTimer_ = platform::dispatch::Timer::scheduled(platform::dispatch::RunLoop::main(),
                                                       failTimerInterval, false, weak, [weak] {
                                                         if (auto self = weak.lock())
                                                           self->performNextStep("updateFailTimer");
                                                       });
}

void ScanningTextProxy::next(std::optional<std::string> reason) {
  performNextStep(std::move(reason));
}

void ScanningTextProxy::performNextStep(std::optional<std::string> reason) {
  // A call made while a step is running only leaves a request, which the loop below picks up once
  // that step returns. Several requests during one step lead to a single further step, with the
  // last reason given.
  if (performing_) {
    nextRequested_ = true;
    nextReason_ = std::move(reason);
    return;
  }
  // A delegate may drop its last reference to the proxy from a callback.
  auto keepAlive = weak_from_this().lock();
  performing_ = true;
  std::optional<std::string> current = std::move(reason);
  while (true) {
    // Cleared before the step, so that a request made during it survives to the test below.
    nextRequested_ = false;
    takeStep(current);
    // Appending inserts before the last element, so a queue whose last element is not `Finished`
    // would run its steps in the wrong order and is treated as a fatal error.
    if (!stateStack_.empty() && !std::holds_alternative<States::Finished>(stateStack_.back())) {
      std::fprintf(stderr, "ScanningTextProxy: the queue lost its final step\n");
      std::abort();
    }
    if (!nextRequested_) break;
    current = std::move(nextReason_);
    nextReason_.reset();
  }
  performing_ = false;
}

// Removes the front step before performing it, so whatever the step pushes lands ahead of the
// remaining queue. Taking `Finished` empties the queue, and the delegate hears of idleness from
// `queueChanged` before the step itself is performed.
void ScanningTextProxy::takeStep(const std::optional<std::string>& reason) {
  if (pollingTimer_) pollingTimer_->invalidate();
  if (stateStack_.empty()) return;
  ScanningTextProxyState step = std::move(stateStack_.front());
  stateStack_.pop_front();
  queueChanged(false);
  DebugConsole::printIfOn(
      [&] { return "Performing " + describe(step) + " Reason: " + reason.value_or("<nil>"); });

  // Read now because `step` is moved from further down. `Finished` touches no text, so it need not
  // wait for a late host.
  const bool finished = std::holds_alternative<States::Finished>(step);
  if (laggingHostMode_) pause(laggingHostPause);
  if (laggingHostMode_ && prevBeforeContext_ && prevAfterContext_ && !finished) {
    // Copied and then cleared, which limits the wait to one round: when the step comes up again
    // there is nothing to compare with, and it runs. `Finished` is still queued here, so
    // `pushState` does not start a step itself.
    const SavedContext before = *prevBeforeContext_;
    const SavedContext after = *prevAfterContext_;
    prevBeforeContext_.reset();
    prevAfterContext_.reset();
    const auto& proxy = text_.proxy();
    if (proxy.documentContextBeforeInput() == before.context &&
        proxy.documentContextAfterInput() == after.context) {
      // The host has not shown the last move yet: once more at the next
      // trigger, then without waiting.
      pushState(std::move(step));
      return;
    }
  }
  // Cleared before the step runs, because the step may save new contexts for its own move.
  prevBeforeContext_.reset();
  prevAfterContext_.reset();
  std::visit([this](auto&& s) { perform(std::move(s)); }, std::move(step));
}

// Nothing is left to do: removing this step from the queue has already reported the proxy idle.
void ScanningTextProxy::perform(States::Finished) {}

// Only reports the error; the queue is left as it is.
void ScanningTextProxy::fail(ScanningTextProxyError error) {
  tellDelegate([error](auto& d) { d.scanningTextProxyDidFail(error); });
}

void ScanningTextProxy::textDidChange() {
  // Must come first, as everything below would otherwise read the context from before the change.
  text_.invalidateCachedContext();
  DebugConsole::printIfOn([&] {
    const auto& proxy = text_.proxy();
    return "Text Changed (" + orNil(proxy.documentContextBeforeInput()) + "\u2757\uFE0F" +
           orNil(proxy.selectedText()) + "\u2757\uFE0F" + orNil(proxy.documentContextAfterInput()) +
           ")";
  });
  // With steps queued, the callback serves as the trigger for the next one. When idle, the change
  // came from outside the queue, so the cursor has to be found again in the known text.
  if (!stateStack_.empty()) {
    performNextStep("textDidChange");
  } else {
    updateKnownCursorPosition();
  }
  DebugConsole::printIfOn([&] {
    const auto text = currentText();
    const auto range = currentSentenceRange();
    std::optional<std::string> sentence;
    if (text && range) sentence = keyboardkit::substringAt(*text, *range);
    return "Current Sentence: " + orNil(sentence);
  });
}

void ScanningTextProxy::forgetKnownText() {
  knownCursorPosition_.reset();
  knownFullText_.reset();
  knownTextEndsAtScanStart_ = false;
  laggingHostMode_ = false;
  // Told afterwards, so that what it re-arms sees the text forgotten.
  tellDelegate([](auto& d) { d.scanningTextProxyDidForgetKnownText(); });
}

void ScanningTextProxy::setKnownText(std::string text, int64_t position) {
  knownFullText_ = std::move(text);
  knownCursorPosition_ = position;
}

// Looks for the visible window in the known text and accepts only a single match. With known text
// "one two one", "one t" before the cursor and "wo" after it, the window "one two" matches at 0
// and the position becomes 5. A window of just "one" matches twice, so the known text is
// forgotten.
void ScanningTextProxy::updateKnownCursorPosition() {
  if (!knownFullText_) return;
  const std::string before = text_.beforeInput();
  // The selection belongs to the window: without it the window is no
  // stretch of the known text, and a selected word would cost the known
  // text that a replacement of the selection keeps up to date.
  const std::string window =
      knownTextEndsAtScanStart_ ? before : before + text_.selectedInput() + text_.afterInput();
  const std::string& known = *knownFullText_;
  int64_t position = 0;
  if (window.empty() && known.empty()) {
    position = 0;
  } else if (window.empty()) {
    // An empty window says nothing about the place in a non-empty text, so the old position stays.
    return;
  } else {
    const std::boyer_moore_horspool_searcher searcher(window.begin(), window.end());
    auto first = std::search(known.begin(), known.end(), searcher);
    bool unique = first != known.end();
    // Without a first match, stepping past it would run beyond the end of the text.
    if (unique) {
      auto second =
          std::search(first + static_cast<std::ptrdiff_t>(window.size()), known.end(), searcher);
      unique = second == known.end();
    }
    const auto offset = static_cast<std::size_t>(first - known.begin());
    // A match that cuts a character is no place for the cursor.
    if (!unique || !platform::text::isCharacterBoundary(known, offset) ||
        !platform::text::isCharacterBoundary(known, offset + before.size())) {
      forgetKnownText();
      return;
    }
    // Offsets are bytes but positions are characters, so the text up to the cursor is counted:
    // "né" with a two-byte "é" takes 3 bytes and gives position 2.
    position = static_cast<int64_t>(
        platform::text::characterCount(known.substr(0, offset + before.size())));
  }
  knownCursorPosition_ = position;
  DebugConsole::printIfOn(
      [&] { return "Searching. New Known Position " + std::to_string(position); });
}

// Unlike `knownCursorPosition()`, gives nothing when there is no known text, even if a position is
// still stored.
std::optional<keyboardkit::CursorPosition> ScanningTextProxy::cursorInKnownText() const {
  if (!knownFullText_) return std::nullopt;
  return knownCursorPosition_;
}

}  // namespace stilora
