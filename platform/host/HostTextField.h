#pragma once

// An in-memory host text field: the text, the cursor and the selection, read
// by the keyboard through bounded context windows and changed through the
// three document-proxy edits, with change callbacks on later main-loop turns
// and switchable quirks of real hosts.
//
// Units. The field keeps positions in UTF-16 code units, the unit of the
// cursor move. A character is an extended grapheme cluster. The user
// operations and the true reads count characters of the true text (the
// field's own text, without what a quirk shows in front of it).
//
// Windows. `documentContextBeforeInput` holds the last `beforeWindow`
// characters of the text before the selection; `documentContextAfterInput`
// the first `afterWindow` characters of the text after it. Each side is
// segmented as a text of its own, so a cut never splits a character. With
// `windowsEndAtLineBreaks` a window also stops at the nearest line break on
// its side (a character whose first scalar is U+000A–U+000D, U+0085, U+2028
// or U+2029, CR LF included): the break and what lies beyond it stay out,
// except when the break is the character right next to the selection, in
// which case the window is that break alone. A window is thus never empty
// while text lies on its side.
//
// Edits. When an edit leaves the cursor inside a character (a combining mark
// typed in front of the next one joins them), the cursor moves on to the end
// of that character, unless moves snap to code points only.
//
// Every member must be called on the main thread; a call from anywhere else
// stops the process with a message, in every build.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dispatch/RunLoop.h"
#include "platform/host/GapBuffer.h"
#include "platform/host/HostConfig.h"
#include "platform/host/TextDocumentProxy.h"

namespace platform::host {

// How often each member was called since the last reset, for tests and for
// benchmarks that report what a job costs the host.
struct HostCallCounters {
  uint64_t documentContextBeforeInput = 0;
  uint64_t documentContextAfterInput = 0;
  uint64_t selectedText = 0;
  uint64_t hasText = 0;
  uint64_t documentInputMode = 0;
  uint64_t keyboardType = 0;
  uint64_t returnKeyType = 0;
  uint64_t autocorrectionType = 0;
  uint64_t spellCheckingType = 0;
  uint64_t autocapitalizationType = 0;
  uint64_t enablesReturnKeyAutomatically = 0;
  uint64_t isSecureTextEntry = 0;
  uint64_t insertText = 0;
  uint64_t deleteBackward = 0;
  uint64_t adjustTextPosition = 0;
  // The offsets asked of `adjustTextPosition`, in units, summed without sign.
  uint64_t unitsMoved = 0;
  // `textDidChange` calls made, and those due while no delegate was there.
  uint64_t callbacksDelivered = 0;
  uint64_t callbacksDropped = 0;

  uint64_t reads() const;
  uint64_t writes() const { return insertText + deleteBackward + adjustTextPosition; }

  friend bool operator==(const HostCallCounters&, const HostCallCounters&) = default;
};

// A range of positions, `start` ≤ `end`; an empty range is a cursor.
struct TextSelection {
  std::size_t start = 0;
  std::size_t end = 0;

  bool empty() const { return start == end; }
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

class HostTextField final : public TextDocumentProxy {
 public:
  // Throws std::invalid_argument for a configuration that fails validation.
  explicit HostTextField(HostConfig config = {});
  ~HostTextField() override;
  HostTextField(const HostTextField&) = delete;
  HostTextField& operator=(const HostTextField&) = delete;

  const HostConfig& config() const { return config_; }

  // TextDocumentProxy.
  std::optional<std::string> documentContextBeforeInput() const override;
  std::optional<std::string> documentContextAfterInput() const override;
  std::optional<std::string> selectedText() const override;
  bool hasText() const override;
  std::optional<InputMode> documentInputMode() const override;
  std::optional<KeyboardType> keyboardType() const override;
  std::optional<ReturnKeyType> returnKeyType() const override;
  std::optional<AutocorrectionType> autocorrectionType() const override;
  std::optional<SpellCheckingType> spellCheckingType() const override;
  std::optional<AutocapitalizationType> autocapitalizationType() const override;
  std::optional<bool> enablesReturnKeyAutomatically() const override;
  std::optional<bool> isSecureTextEntry() const override;
  // Ill-formed UTF-8 in `text` is stored as U+FFFD, as a host that keeps
  // its text in UTF-16 would.
  void insertText(std::string_view text) override;
  void deleteBackward() override;
  void adjustTextPosition(int64_t byCharacterOffset) override;

  // The keyboard that hears of changes, held weakly.
  void setInputDelegate(std::weak_ptr<TextInputDelegate> delegate);
  // The system moved on to its next input mode.
  void advanceInputMode();

  // What the user does, positions in characters of the true text (clamped
  // to its length). Each ends a lag and reports a change like any other.
  void setText(std::string_view text, std::optional<std::size_t> cursor = std::nullopt);
  void setCursor(std::size_t position);
  void setSelection(TextSelection range);
  // A tap somewhere in the text: the selection collapses there.
  void tapElsewhere(std::size_t position);

  // The true state, past windows and quirks.
  std::string text() const;
  // Characters of the true text before the selection start (and end), each
  // part counted as a text of its own.
  std::size_t cursor() const { return selection().start; }
  TextSelection selection() const;
  // The same in UTF-16 units of the true text.
  TextSelection selectionInUtf16() const;

  const HostCallCounters& counters() const { return counters_; }
  void resetCounters() { counters_ = {}; }

 private:
  struct Answers {
    std::optional<std::string> before;
    std::optional<std::string> after;
    std::optional<std::string> selected;
  };
  struct Lag {
    Answers shown;  // what the host showed before the first move
    double lastMoveTime = 0;
    uint64_t lastMoveTurn = 0;
    int turnsPassed = 0;
  };

  void requireMain(const char* member) const;
  std::string_view body() const;  // the text before the gap, without the marker
  std::string_view afterSelection() const;
  std::optional<std::string> beforeAnswer() const;
  std::optional<std::string> afterAnswer() const;
  std::optional<std::string> selectedAnswer() const;
  Answers shownAnswers() const;
  bool lagging() const;
  void startOrExtendLag(Answers shown);
  void endLag() const;
  void turnEnded();

  void moveGapBy(std::ptrdiff_t bytes);
  void stepPastMarkerForEdit();
  void eraseSelection();
  void snapCursorAfterEdit();
  void placeSelection(std::size_t startByte, std::size_t endByte);
  std::size_t byteOfCharacter(std::size_t position);
  void userChange(const std::string& oldText, std::size_t oldStart, std::size_t oldSelection);
  void changed();
  void post();

  HostConfig config_;
  std::string marker_;  // U+FFFD under the quirk, else empty
  GapBuffer text_;      // the shown text: marker, then the true text
  // The selection starts at the gap; the units are those of the shown text.
  std::size_t cursorUnits_ = 0;
  std::size_t selectionBytes_ = 0;
  std::size_t selectionUnits_ = 0;
  std::size_t totalUnits_ = 0;
  std::size_t currentInputMode_ = 0;

  std::weak_ptr<TextInputDelegate> delegate_;
  bool coalescedPending_ = false;
  // Tasks posted for callbacks outlive nothing: they check this first.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);

  mutable std::optional<Lag> lag_;
  mutable std::optional<dispatch::RunLoop::TurnObserverToken> turnToken_;
  mutable HostCallCounters counters_;
};

}  // namespace platform::host
