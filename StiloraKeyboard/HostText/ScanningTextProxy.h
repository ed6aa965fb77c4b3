#pragma once
// Whole-field reading and editing of the host text through the document
// proxy's narrow window. Every multi-step job (read the whole text, move to
// a place, apply a suggestion, tidy spaces) is a queue of steps; each step
// makes at most one cursor move or one edit and then waits for the host's
// text-change callback or for the fail timer (0.15 s). Along the way the
// proxy learns the field's whole text (`knownFullText`) and where the cursor
// stands in it, and whether the host shows cursor moves late (lagging-host
// mode: moves unit by unit, each step waiting until the context changed).
//
// Counts and positions are characters; only the host's cursor move takes
// UTF-16 units. Everything runs on the main thread, except the cached
// context reads (see DocumentProxyText). Create with std::make_shared: the
// fail timer holds the proxy weakly.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KeyboardKit/Text/CharacterPosition.h"
#include "KeyboardKit/Text/Range.h"
#include "StiloraKeyboard/HostText/DocumentProxyText.h"
#include "StiloraKeyboard/HostText/ScanningTextProxyDelegate.h"
#include "StiloraKeyboard/HostText/ScanningTextProxyError.h"
#include "StiloraKeyboard/HostText/ScanningTextProxyInterface.h"
#include "StiloraKeyboard/HostText/ScanningTextProxyState.h"
#include "StiloraKeyboard/TextEngine/HostTextAccess.h"
#include "platform/dispatch/Timer.h"
#include "platform/host/TextDocumentProxy.h"

namespace stilora {

class ScanningTextProxy final : public HostTextAccess,
                                public ScanningTextProxyInterface,
                                public std::enable_shared_from_this<ScanningTextProxy> {
 public:
  static constexpr double failTimerInterval = 0.15;
  static constexpr double laggingHostPause = 0.01;
  // A walk or scan whose host showed the same contexts this many steps in a
  // row, although each step moved the cursor, gives up: the host ignores
  // the moves. Ordinary text never repeats its window that often, except
  // long runs of one character seen through windows of one or two.
  static constexpr int maxStalledSteps = 64;

  // `textProxy` must outlive the proxy.
  explicit ScanningTextProxy(platform::host::TextDocumentProxy& textProxy);
  ~ScanningTextProxy() override;
  ScanningTextProxy(const ScanningTextProxy&) = delete;
  ScanningTextProxy& operator=(const ScanningTextProxy&) = delete;

  std::weak_ptr<ScanningTextProxyDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<ScanningTextProxyDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  DocumentProxyText& textProxy() { return text_; }
  const DocumentProxyText& textProxy() const { return text_; }

  // The queue: each operation seeds an empty queue with `finished` and, when
  // the queue was empty, takes the first step at once.
  void pushState(ScanningTextProxyState state);
  void pushStatesInOrder(std::vector<ScanningTextProxyState> states);
  void appendState(ScanningTextProxyState state);
  void appendStatesInOrder(std::vector<ScanningTextProxyState> states) override;
  // Takes and performs the first step; a step that wants the next one at
  // once has it taken by the same call, so chains never grow the stack.
  void performNextStep(std::optional<std::string> reason);
  // The host reported a change (the controller forwards the callback).
  void textDidChange();
  void updateFailTimer();
  // Drops the known text and turns lagging-host mode off; the next scan
  // probes again.
  void forgetKnownText();
  void updateKnownCursorPosition();

  // Appends the probe, the walk to the end and the backward scan.
  void startFullTextScan() override;
  // One cursor move against the host by characters or, when
  // `isUTF8CharCount`, by UTF-16 units.
  void moveCursor(int64_t offset, bool isUTF8CharCount, bool saveContext);
  // Edits at the cursor that keep the known text in step.
  void deleteBackward(int64_t characters);
  void insertText(std::string_view text);

  // Tidying around punctuation while typing.
  void removeTrailingSpace();
  void removeSpaceBeforePunctuation();

  // State.
  const std::optional<std::string>& knownFullText() const { return knownFullText_; }
  std::optional<keyboardkit::CursorPosition> knownCursorPosition() const override {
    return knownCursorPosition_;
  }
  bool laggingHostMode() const { return laggingHostMode_; }
  bool isIdle() const { return stateStack_.empty(); }
  const std::deque<ScanningTextProxyState>& stateStack() const { return stateStack_; }

  // The text helpers around the cursor (ranges count characters relative
  // to the cursor).
  std::optional<std::string> currentText() const override;
  std::string beforeInput() const override { return text_.beforeInput(); }
  std::string selectedInput() const override { return text_.selectedInput(); }
  std::string afterInput() const override { return text_.afterInput(); }
  using RangeFinder = std::function<std::optional<keyboardkit::Range<int64_t>>()>;
  std::optional<std::string> substring(const RangeFinder& relativeToCursor) const;
  std::optional<keyboardkit::Range<int64_t>> currentWordRange(
      std::string_view allowedPunctuation) const;
  std::optional<keyboardkit::Range<int64_t>> wordEndingAtCursorRange(
      std::string_view allowedPunctuation) const;
  std::optional<CurrentWord> currentWord(std::string_view allowedPunctuation) const override;
  std::optional<std::string> wordEndingAtCursor(std::string_view allowedPunctuation) const;
  bool cursorIsOutsideWord(std::string_view text, std::string_view allowedPunctuation) const;
  // The sentence around the cursor in `currentText()`, in characters.
  std::optional<keyboardkit::Range<keyboardkit::CharacterPosition>> currentSentenceRange() const;
  std::optional<keyboardkit::CursorPosition> cursorInKnownText() const override;

  // The lagging-host pauses: a real sleep, except under virtual time, where
  // each pause is only counted (nothing may advance the clock from inside a
  // task).
  static void pause(double seconds);
  static uint64_t pausesUnderVirtualTime();

 private:
  using States = ScanningTextProxyStates;

  void setStateStack(std::deque<ScanningTextProxyState> next);
  // Tells the delegate of a change between idle and busy, re-arms the timer.
  void queueChanged(bool wasEmpty);
  void takeStep(const std::optional<std::string>& reason);
  // A step asks for the next one at once.
  void next(std::optional<std::string> reason = std::nullopt);
  void fail(ScanningTextProxyError error);
  template <typename Call>
  void tellDelegate(Call&& call) {
    if (auto delegate = delegate_.lock()) call(*delegate);
  }
  void setKnownText(std::string text, int64_t position);

  // Steps.
  void perform(States::DetectLaggingHost step);
  void perform(States::ApplyReplacement step);
  void perform(States::MoveCursor step);
  void perform(States::MoveCursorBy step);
  void perform(States::MoveToEndOfText step);
  void perform(States::MoveToStartOfText step);
  void perform(States::ScanBackward step);
  void perform(States::CleanSpaces step);
  void perform(States::DeleteBackward step);
  void perform(States::Finished step);
  // Drops the rest of a scan that cannot finish.
  void abandonScan(ScanningTextProxyError error);

  // Moves.
  // `crossed` receives the characters measured, when they are known.
  int64_t unitsForCharacters(int64_t k, std::string& crossed);
  // A move that knows the characters it crosses (or "" when it does not).
  void moveCursorOver(int64_t offset, bool isUTF8CharCount, bool saveContext, std::string crossed);
  void moveKnownCursorByUnits(int64_t units);
  void adjustHost(int64_t units, std::string_view crossed);
  void returnAfterScan(int64_t movement);
  // The host's window stands at the known position in the known text.
  bool knownPositionAgreesWithWindow();
  // The known text after an edit at the cursor, or forgotten when the
  // cursor would stand inside a character.
  void keepKnownTextAfterEdit(int64_t removedBefore, int64_t removedAfter,
                              std::string_view inserted, std::string_view label);

  // Replacements.
  void writeAtCursor(const TextReplacement& r);
  void directInsertion(const TextReplacement& r);
  void cursorRelativeWrite(const States::ApplyReplacement& step);
  void correctiveMove(const States::ApplyReplacement& step, int64_t offset);
  std::optional<int64_t> contextMatch(const TextReplacement& r);
  void replaceSelectionWith(std::string_view text);

  DocumentProxyText text_;
  std::optional<platform::dispatch::Timer> pollingTimer_;
  bool laggingHostMode_ = true;
  std::optional<SavedContext> prevBeforeContext_;
  std::optional<SavedContext> prevAfterContext_;
  // What a lagging host showed before the last move, kept past the wait.
  std::optional<std::pair<SavedContext, SavedContext>> shownBeforeLastMove_;
  std::optional<keyboardkit::CursorPosition> knownCursorPosition_;
  std::optional<std::string> knownFullText_;
  std::weak_ptr<ScanningTextProxyDelegate> delegate_;
  std::deque<ScanningTextProxyState> stateStack_;

  // The step loop.
  bool performing_ = false;
  bool nextRequested_ = false;
  std::optional<std::string> nextReason_;
  // What the walk to the end stepped over, for the scan's way back.
  // Absent when the walk could not tell.
  std::optional<std::string> walkedOver_ = std::string();
  // A lagging host's scan reads only the text before the user's place: the
  // known text then ends there, and only the window before the cursor can
  // be looked for in it.
  bool knownTextEndsAtScanStart_ = false;
};

}  // namespace stilora
