#pragma once

// The keyboard's only view of the host's text: a window of context on
// either side of the selection, the selection itself, and three edits.
// Every member must be called on the main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/TextInputTraits.h"

namespace platform::host {

// An input mode of the system (a keyboard and its language).
struct InputMode {
  std::optional<std::string> primaryLanguage;  // such as "de-DE"

  friend bool operator==(const InputMode&, const InputMode&) = default;
};

class TextDocumentProxy {
 public:
  virtual ~TextDocumentProxy() = default;

  // The text before the selection, cut to its last characters (the host
  // decides how many); absent at the start of the field.
  virtual std::optional<std::string> documentContextBeforeInput() const = 0;
  // The text after the selection, cut to its first characters; absent at
  // the end of the field.
  virtual std::optional<std::string> documentContextAfterInput() const = 0;
  // The selected text; absent when nothing is selected.
  virtual std::optional<std::string> selectedText() const = 0;
  // Whether the field holds any text.
  virtual bool hasText() const = 0;
  virtual std::optional<InputMode> documentInputMode() const = 0;

  // Traits; absent when the host does not answer.
  virtual std::optional<KeyboardType> keyboardType() const = 0;
  virtual std::optional<ReturnKeyType> returnKeyType() const = 0;
  virtual std::optional<AutocorrectionType> autocorrectionType() const = 0;
  virtual std::optional<SpellCheckingType> spellCheckingType() const = 0;
  virtual std::optional<AutocapitalizationType> autocapitalizationType() const = 0;
  virtual std::optional<bool> enablesReturnKeyAutomatically() const = 0;
  virtual std::optional<bool> isSecureTextEntry() const = 0;

  // Replaces the selection, or inserts at the cursor; the cursor ends after
  // the inserted text.
  virtual void insertText(std::string_view text) = 0;
  // Deletes the selection, or the one character before the cursor.
  virtual void deleteBackward() = 0;
  // Moves the cursor by `byCharacterOffset` UTF-16 code units (the name is
  // the platform's; the unit is not a character).
  virtual void adjustTextPosition(int64_t byCharacterOffset) = 0;
};

// What the host tells the keyboard about changes it did not announce
// itself. The host delivers each call on a later main-loop turn than the
// change.
class TextInputDelegate {
 public:
  virtual ~TextInputDelegate() = default;
  virtual void textWillChange(TextDocumentProxy* proxy) { (void)proxy; }
  virtual void textDidChange(TextDocumentProxy* proxy) { (void)proxy; }
  virtual void selectionWillChange(TextDocumentProxy* proxy) { (void)proxy; }
  virtual void selectionDidChange(TextDocumentProxy* proxy) { (void)proxy; }
};

}  // namespace platform::host
