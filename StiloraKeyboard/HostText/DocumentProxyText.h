#pragma once
// The keyboard's reading of the host's document proxy: the three context
// sides cached until the next edit, move or text change, counted in
// characters; the whole visible text; a character-based cursor; replacing
// a character range; and whether the field allows corrections.
//
// The cache cells belong to this object (one set per proxy). They are
// touched only on the main thread: a reader on another thread hops to the
// main queue synchronously for the read and the store, so it must not hold
// the main thread itself.
#include <optional>
#include <string>
#include <string_view>

#include "KeyboardKit/Text/CharacterPosition.h"
#include "KeyboardKit/Text/Range.h"
#include "platform/host/TextDocumentProxy.h"

namespace stilora {

class DocumentProxyText {
 public:
  // `proxy` must outlive this object.
  explicit DocumentProxyText(platform::host::TextDocumentProxy& proxy) : proxy_(proxy) {}

  platform::host::TextDocumentProxy& proxy() const { return proxy_; }

  // Each "" when the host reports nothing; read from the host at most once
  // between invalidations.
  std::string beforeInput() const;
  std::string afterInput() const;
  std::string selectedInput() const;
  void invalidateCachedContext();
  // The host's own answers, absent where it gave none, from the same cache
  // cells: one host read per side between invalidations either way.
  std::optional<std::string> rawBeforeInput() const;
  std::optional<std::string> rawAfterInput() const;
  std::optional<std::string> rawSelectedText() const;

  // Before, selection and after joined.
  std::string contents() const;
  // Deletes the visible text and writes `text` in its place.
  void setContents(std::string_view text);

  // Characters before the cursor.
  keyboardkit::CursorPosition cursorPosition() const;
  // Moves the cursor to that character position of `contents()`.
  void setCursorPosition(keyboardkit::CursorPosition target);

  // Replaces the characters of `contents()` in `range` by `text`, and puts
  // the cursor back where it stood relative to the unchanged text (after
  // the new text when it stood inside the range).
  void insertText(std::string_view text, keyboardkit::Range<keyboardkit::CharacterPosition> range);
  // The characters of `contents()` in `range`; absent without a range or
  // for a range outside the text.
  std::optional<std::string> contents(
      const std::optional<keyboardkit::Range<keyboardkit::CharacterPosition>>& range) const;

  // False when the field says no autocorrection, no spell checking, or is a
  // secure entry (the keyboard never checks or sends what is typed there).
  bool autocorrectionEnabled() const;

 private:
  enum class Side { before, after, selected };
  std::optional<std::string> cached(Side side) const;

  platform::host::TextDocumentProxy& proxy_;
  // Unset, or what the host answered.
  mutable std::optional<std::optional<std::string>> before_;
  mutable std::optional<std::optional<std::string>> after_;
  mutable std::optional<std::optional<std::string>> selected_;
};

}  // namespace stilora
