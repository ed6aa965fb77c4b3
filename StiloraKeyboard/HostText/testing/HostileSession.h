#pragma once
// One session against a randomly hostile host: a random field, cursor and
// host behaviour, then random jobs for the scanning proxy, each checked
// against a plain model of what it may do. Shared by the seeded random test
// and the fuzz target, which draw their choices from a generator and from
// the fuzzer's bytes. Header only, so that the fuzz program needs nothing
// beyond the library. Must run under virtual time.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "StiloraKeyboard/HostText/DirectTextEdits.h"
#include "StiloraKeyboard/HostText/ScanningTextProxy.h"
#include "StiloraKeyboard/HostText/TextChangeForwarder.h"
#include "StiloraKeyboard/HostText/testing/NullEditContext.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/host/HostTextField.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"

namespace stilora::testing {

// Draws a number below `bound` (bound > 0).
using Draw = std::function<uint32_t(uint32_t bound)>;

class HostileSession {
 public:
  explicit HostileSession(Draw draw) : draw_(std::move(draw)) {}

  // Runs the session; the first broken promise, described, or nothing.
  std::optional<std::string> run(int jobs) {
    const std::string text = randomText();
    const std::size_t count = platform::text::characterCount(text);
    platform::host::HostConfig config = randomConfig(count);
    field_ = std::make_shared<platform::host::HostTextField>(config);
    field_->setText(text, draw_(static_cast<uint32_t>(count + 1)));
    if (count > 0 && draw_(4) == 0) {
      const std::size_t a = draw_(static_cast<uint32_t>(count + 1));
      const std::size_t b = draw_(static_cast<uint32_t>(count + 1));
      field_->setSelection({std::min(a, b), std::max(a, b)});
    }
    executor().runUntilIdle();
    proxy_ = std::make_shared<ScanningTextProxy>(*field_);
    delegate_ = std::make_shared<Recorder>();
    proxy_->setDelegate(delegate_);
    forwarder_ = std::make_shared<TextChangeForwarder>(proxy_);
    field_->setInputDelegate(forwarder_);
    log_ << "config: windows " << (config.beforeWindow ? std::to_string(*config.beforeWindow) : "-")
         << " lines " << config.windowsEndAtLineBreaks << " callbacks "
         << platform::host::toString(config.callbackMode) << " lag "
         << (config.quirks.lag ? *config.quirks.lag->turns : 0) << " emptyBefore "
         << config.quirks.emptyBeforeAtStart << " emptyAfter " << config.quirks.emptyAfterAtEnd
         << " marker " << config.quirks.leadingReplacementCharacter << " snap "
         << platform::host::toString(config.snap) << " origin "
         << platform::host::toString(config.moveOrigin) << "\n";
    for (int i = 0; i < jobs; ++i) {
      if (auto broken = job()) return log_.str() + *broken;
    }
    return std::nullopt;
  }

 private:
  class Recorder final : public ScanningTextProxyDelegate {
   public:
    void scanningTextProxyDidChangeActivity(bool) override {}
    void scanningTextProxyDidApply(const TextReplacement&) override {}
    void scanningTextProxyDidFail(ScanningTextProxyError) override { ++failures; }
    void scanningTextProxyDidScanFullText() override {}
    void scanningTextProxyDidForgetKnownText() override {}
    void scanningTextProxyDidUpdateKnownText(const std::string&) override {}
    int failures = 0;
  };

  static platform::dispatch::DeterministicExecutor& executor() {
    return *platform::dispatch::DeterministicExecutor::installed();
  }

  static const std::vector<std::string>& pool() {
    static const std::vector<std::string> pieces = {"a",
                                                    "b",
                                                    "Z",
                                                    " ",
                                                    "  ",
                                                    "   ",
                                                    ".",
                                                    "7",
                                                    "\u00E9",
                                                    "e\u0301",
                                                    "n\u0303",
                                                    "\U0001F600",
                                                    "\U0001F44D\U0001F3FD",
                                                    "\U0001F468\u200D\U0001F469\u200D\U0001F467",
                                                    "\U0001F1E9\U0001F1EA",
                                                    "\u0301",
                                                    "\u200D",
                                                    "\r\n",
                                                    "\n",
                                                    "\u05E9\u05DC\u05D5\u05DD",
                                                    "\u0645\u0631\u062D\u0628\u0627",
                                                    "word",
                                                    "the"};
    return pieces;
  }

  std::string randomText() {
    std::string text;
    const uint32_t pieces = draw_(24);
    for (uint32_t i = 0; i < pieces; ++i) text += pool()[draw_(uint32_t(pool().size()))];
    return text;
  }

  // Lagging hosts join only when STILORA_SCANNING_LAG is "1": a host that
  // lags through more than the one wait a step makes can still mislead a
  // scan (see the closing notes of the scanning proxy).
  static bool lagAllowed() {
    const char* value = std::getenv("STILORA_SCANNING_LAG");
    return value && std::string(value) == "1";
  }

  platform::host::HostConfig randomConfig(std::size_t characters) {
    platform::host::HostConfig config;
    const std::optional<std::size_t> windows[] = {1, 2, 10, std::nullopt};
    config.beforeWindow = config.afterWindow = windows[draw_(4)];
    config.windowsEndAtLineBreaks = draw_(2) == 0;
    const platform::host::CallbackMode modes[] = {
        platform::host::CallbackMode::perChange, platform::host::CallbackMode::coalesced,
        platform::host::CallbackMode::none, platform::host::CallbackMode::duplicated};
    config.callbackMode = modes[draw_(4)];
    // The probe that finds a lagging host needs more than two characters on
    // one side of the cursor, so a host whose windows hold one or two
    // characters, or end at line breaks, or a field of five characters or
    // fewer, is not always found out: such hosts do not lag here. A step
    // waits for a lagging host once, so the lag is one turn.
    if (draw_(4) == 0 && (!config.beforeWindow || *config.beforeWindow > 2) &&
        !config.windowsEndAtLineBreaks && characters > 8 && lagAllowed()) {
      config.quirks.lag = platform::host::LagQuirk{1, {}};
    }
    config.quirks.emptyBeforeAtStart = draw_(4) == 0;
    config.quirks.emptyAfterAtEnd = draw_(4) == 0;
    config.quirks.leadingReplacementCharacter = draw_(6) == 0;
    config.snap = draw_(2) == 0 ? platform::host::CursorSnap::characters
                                : platform::host::CursorSnap::codePoints;
    config.moveOrigin = draw_(2) == 0 ? platform::host::MoveOrigin::selectionStart
                                      : platform::host::MoveOrigin::selectionEnd;
    return config;
  }

  // Runs until the proxy is idle; false when it does not get there.
  bool settle() {
    const bool idle = executor().runUntil([this] { return proxy_->isIdle(); }, 3600);
    executor().runUntilIdle();
    return idle && proxy_->isIdle();
  }

  std::string describeState() {
    std::ostringstream out;
    out << "true text <" << field_->text() << "> caret " << field_->cursor() << " known <"
        << proxy_->knownFullText().value_or("(none)") << "> at "
        << (proxy_->knownCursorPosition() ? std::to_string(proxy_->knownCursorPosition()->rawValue)
                                          : "-")
        << "\n";
    return out.str();
  }

  std::optional<std::string> knownTextIsTrue() {
    if (!proxy_->knownFullText() || !proxy_->cursorInKnownText()) return std::nullopt;
    const std::string& known = *proxy_->knownFullText();
    const std::string truth = field_->text();
    const bool fits =
        proxy_->laggingHostMode() ? truth.compare(0, known.size(), known) == 0 : truth == known;
    if (!fits) return "known text differs from the host's\n" + describeState();
    return std::nullopt;
  }

  // Where the caret stands after replacing [from, to) by `inserted` when the
  // result leaves it on a character boundary.
  static std::optional<std::size_t> caretAfter(const std::string& result, std::size_t byte) {
    if (!platform::text::isCharacterBoundary(result, byte)) return std::nullopt;
    return platform::text::characterIndexOfByte(result, byte);
  }

  std::optional<std::string> job() {
    const std::string before = field_->text();
    const auto selection = field_->selection();
    const int failuresBefore = delegate_->failures;
    const uint32_t kind = draw_(6);
    std::optional<std::string> expected;  // the text the job must leave, unless it fails
    std::optional<std::size_t> caret;     // where the job leaves the caret
    const auto byteOf = [&](std::size_t character) {
      return *platform::text::byteOffsetOfCharacter(before, character);
    };
    // With moves that stop on code points the host's cursor may stand
    // inside a character, where character positions cannot name it: the
    // text jobs are then only checked for ending and for the known text.
    const auto units = field_->selectionInUtf16();
    const bool onBoundaries = platform::text::byteOffsetOfUtf16(before, units.start) ==
                                  std::optional<std::size_t>(byteOf(selection.start)) &&
                              platform::text::byteOffsetOfUtf16(before, units.end) ==
                                  std::optional<std::size_t>(byteOf(selection.end));
    const std::size_t origin =
        field_->config().moveOrigin == platform::host::MoveOrigin::selectionStart ? selection.start
                                                                                  : selection.end;
    switch (kind) {
      case 0: {  // whole-field scan
        log_ << "scan\n";
        proxy_->startFullTextScan();
        expected = before;
        caret = origin;
        break;
      }
      case 1: {  // typed text
        const std::string piece = pool()[draw_(uint32_t(pool().size()))];
        log_ << "type <" << piece << ">\n";
        NullEditContext context;
        DirectTextEdits(*proxy_, context).insertTypedText(piece, false);
        const std::string result = before.substr(0, byteOf(selection.start)) + piece +
                                   before.substr(byteOf(selection.end));
        expected = result;
        caret = caretAfter(result, byteOf(selection.start) + piece.size());
        break;
      }
      case 2: {  // backspace
        log_ << "delete\n";
        NullEditContext context;
        DirectTextEdits(*proxy_, context).deleteCharacterBackward();
        if (!selection.empty()) {
          expected =
              before.substr(0, byteOf(selection.start)) + before.substr(byteOf(selection.end));
          caret = caretAfter(*expected, byteOf(selection.start));
        } else if (selection.start > 0) {
          expected = before.substr(0, byteOf(selection.start - 1)) +
                     before.substr(byteOf(selection.start));
          caret = caretAfter(*expected, byteOf(selection.start - 1));
        } else {
          expected = before;
        }
        break;
      }
      case 3: {  // a replacement of known characters, anchored to the known text
        const auto& known = proxy_->knownFullText();
        // A window of one or two characters checks as many characters
        // around the range, which repeated text can match elsewhere.
        const auto window = field_->config().beforeWindow;
        if (!known || proxy_->laggingHostMode() || !proxy_->cursorInKnownText() ||
            *known != before || (window && *window <= 2)) {
          log_ << "tap\n";
          const std::size_t count = platform::text::characterCount(before);
          field_->setCursor(draw_(uint32_t(count + 1)));
          break;
        }
        const std::size_t count = platform::text::characterCount(before);
        const std::size_t a = draw_(uint32_t(count + 1));
        const std::size_t b = draw_(uint32_t(count + 1));
        const std::size_t lo = std::min(a, b);
        const std::size_t hi = std::max(a, b);
        const std::string piece = pool()[draw_(uint32_t(pool().size()))];
        const std::string old = before.substr(byteOf(lo), byteOf(hi) - byteOf(lo));
        log_ << "known-text replacement " << lo << ".." << hi << " <" << old << "> by <" << piece
             << ">\n";
        proxy_->appendState(applyReplacementStep(TextReplacement(
            Range<CharacterPosition>(int64_t(lo), int64_t(hi)),
            TextReplacementAnchor::relativeToKnownText, old, piece,
            TextReplacementType::serverCorrection(), std::nullopt, SharedText(before))));
        const std::string result = before.substr(0, byteOf(lo)) + piece + before.substr(byteOf(hi));
        expected = result;
        caret = caretAfter(result, byteOf(lo) + piece.size());
        break;
      }
      case 4: {  // tidy spaces
        log_ << "clean spaces\n";
        proxy_->appendState(cleanSpacesStep(draw_(2) == 0));
        break;
      }
      default: {  // the user taps somewhere
        const std::size_t count = platform::text::characterCount(before);
        const std::size_t at = draw_(uint32_t(count + 1));
        log_ << "tap " << at << "\n";
        field_->setCursor(at);
        break;
      }
    }
    // Text that starts with a mark or a joiner merges with what an edit
    // leaves in front of it, and the host's deletions then take it along:
    // no edit next to such a seam has one right answer.
    const auto joinsPrevious = [](std::string_view text, std::size_t byte) {
      const auto next = platform::text::characterAt(text.substr(byte), 0);
      return next && platform::text::characterCount("a" + std::string(*next)) == 1;
    };
    bool seam = false;
    for (std::size_t at = 0; at <= before.size(); ++at) {
      if (platform::text::isCharacterBoundary(before, at) && joinsPrevious(before, at)) {
        seam = true;
        break;
      }
    }
    if (!onBoundaries || (seam && kind != 0)) {
      expected.reset();
      caret.reset();
    }
    if (!settle()) return "the job never ended\n" + describeState();
    const bool failed = delegate_->failures > failuresBefore;
    if (expected) {
      const std::string truth = field_->text();
      if (failed ? truth != before && truth != *expected : truth != *expected) {
        return "text changed outside the job's range: expected <" + *expected + ">\n" +
               describeState();
      }
      if (!failed && caret && field_->cursor() != *caret && truth == *expected) {
        return "caret at " + std::to_string(field_->cursor()) + ", expected " +
               std::to_string(*caret) + "\n" + describeState();
      }
    }
    return knownTextIsTrue();
  }

  Draw draw_;
  std::ostringstream log_;
  std::shared_ptr<platform::host::HostTextField> field_;
  std::shared_ptr<ScanningTextProxy> proxy_;
  std::shared_ptr<Recorder> delegate_;
  std::shared_ptr<TextChangeForwarder> forwarder_;
};

}  // namespace stilora::testing
