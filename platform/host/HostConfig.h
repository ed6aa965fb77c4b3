#pragma once

// Everything that makes one simulated host differ from another: the size of
// its context windows, how it moves the cursor, how it reports changes, the
// quirks of real hosts it reproduces, and what it answers the keyboard.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"
#include "platform/host/Lexicon.h"
#include "platform/host/TextDocumentProxy.h"
#include "platform/host/TextInputTraits.h"
#include "platform/ui/Value.h"

namespace platform::host {

// Where a cursor move may stop.
enum class CursorSnap {
  characters,  // on character (grapheme cluster) boundaries
  codePoints,  // on code-point boundaries, never inside a surrogate pair
};

// Where `adjustTextPosition` counts from when text is selected.
enum class MoveOrigin { selectionStart, selectionEnd };

// How the host reports changes to the keyboard.
enum class CallbackMode {
  perChange,   // one callback per change
  coalesced,   // every change made before the delivery gives one callback
  none,        // no callbacks at all
  duplicated,  // two callbacks per change
};

std::string toString(CursorSnap value);
std::string toString(MoveOrigin value);
std::string toString(CallbackMode value);
std::optional<CursorSnap> cursorSnapFromString(std::string_view name);
std::optional<MoveOrigin> moveOriginFromString(std::string_view name);
std::optional<CallbackMode> callbackModeFromString(std::string_view name);

// A host whose context reads do not follow a cursor move at once. The lag
// ends when either bound that is set has passed since the latest move.
struct LagQuirk {
  std::optional<int> turns;       // main-loop turns that began after the move
  std::optional<double> seconds;  // on the run loop's clock

  friend bool operator==(const LagQuirk&, const LagQuirk&) = default;
};

struct HostQuirks {
  std::optional<LagQuirk> lag;
  // "" instead of an absent answer: the before-context at the start, the
  // after-context at the end, the selected text with nothing selected.
  bool emptyBeforeAtStart = false;
  bool emptyAfterAtEnd = false;
  bool emptySelection = false;
  // One U+FFFD shown in front of the field's first character.
  bool leadingReplacementCharacter = false;

  friend bool operator==(const HostQuirks&, const HostQuirks&) = default;
};

struct HostConfig {
  // Characters in each context window; absent for no limit.
  std::optional<std::size_t> beforeWindow = 64;
  std::optional<std::size_t> afterWindow = 64;
  // Windows also end at line breaks (the rule is in HostTextField.h).
  bool windowsEndAtLineBreaks = false;
  CursorSnap snap = CursorSnap::characters;
  MoveOrigin moveOrigin = MoveOrigin::selectionStart;
  CallbackMode callbackMode = CallbackMode::perChange;
  HostQuirks quirks;
  TextInputTraits traits;
  // The system's input modes; `documentInputMode` answers the current one
  // and nothing when the list is empty.
  std::vector<InputMode> inputModes{InputMode{"en-US"}};
  std::size_t currentInputMode = 0;
  bool hasFullAccess = false;
  bool needsInputModeSwitchKey = true;
  // What the keyboard's parent controller answers for "_hostBundleID":
  // nothing (monostate), the identifier, or, for tests, a value of another
  // type.
  ui::Value hostBundleID;
  // The supplementary lexicon: the entries when given, else the file at the
  // path, else none.
  std::optional<std::vector<LexiconEntry>> lexiconEntries;
  std::optional<std::string> lexiconPath;
  // The storyboard the keyboard controller is made from.
  std::string keyboardStoryboard = "MainInterface";

  // What is wrong with this configuration, if anything.
  std::optional<std::string> validationError() const;

  // Reads the JSON form. Keys are the member names above, except that the
  // lexicon comes only from "lexiconPath"; a window is a positive integer
  // or "unlimited"; an enumeration is its case name; a trait is its case
  // name, its raw integer or null (not answered); "lag" is null or an
  // object with "turns" and/or "seconds"; "inputModes" is a list of objects
  // with "primaryLanguage" (a string or null); "hostBundleID" is a string,
  // null, a number or a Boolean. Missing keys keep the defaults; unknown
  // keys and wrong types are errors.
  static Result<HostConfig> fromJson(std::string_view text);
  static Result<HostConfig> fromFile(const std::string& path);
};

}  // namespace platform::host
