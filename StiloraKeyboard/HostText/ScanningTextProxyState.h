#pragma once
// The steps of the scanning proxy's queue. Users build them only to hand
// them to the queue (`appendStatesInOrder` and its siblings); what each step
// does is the proxy's business.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "KeyboardKit/Text/CharacterPosition.h"
#include "StiloraKeyboard/TextEngine/TextReplacement.h"

namespace stilora {

// A context read from the host before a cursor move: `context` absent when
// the host reported none on that side. No snapshot and a snapshot of an
// absent context are different things.
struct SavedContext {
  std::optional<std::string> context;
  friend bool operator==(const SavedContext&, const SavedContext&) = default;
};

struct ScanningTextProxyStates {
  // The probe that tells whether the host shows a cursor move at once.
  struct DetectLaggingHost {
    std::optional<int64_t> moved;  // the probe move in units; absent on the first pass
    std::optional<std::string> expectedBefore;
    std::optional<std::string> expectedAfter;
    std::optional<std::string> contextBefore;
    std::optional<std::string> contextAfter;
  };
  struct ApplyReplacement {
    TextReplacement textReplacement;
    bool didPerformMovement = false;
    int count = 0;  // attempts made so far
  };
  struct MoveCursor {
    keyboardkit::CursorPosition position;
    TextReplacementAnchor anchor = TextReplacementAnchor::relativeToCursor;
    bool scanAllowed = false;
  };
  struct MoveCursorBy {
    int64_t offset = 0;
    // The offset is in the host's UTF-16 units already; else characters.
    bool isUTF8CharCount = false;
  };
  struct MoveToEndOfText {
    std::optional<int64_t> moved;
    std::optional<SavedContext> previousBeforeContext;
    // Absent means yes.
    std::optional<bool> allowedWhenLagging;
    int extraTries = 0;
    // The characters stepped over so far, so that a scan can come back,
    // the units of the last move (read back at the next step), and whether
    // a move's characters could not be read back.
    std::string steppedOver;
    std::optional<int64_t> lastJump;
    bool steppedOverLost = false;
    // Steps taken, and the steps that saw the same contexts as the one
    // before them: a host that ignores the moves ends the walk.
    int steps = 0;
    int stalls = 0;
    std::optional<std::string> lastSeen;
  };
  struct MoveToStartOfText {
    std::optional<int64_t> moved;
    int extraTries = 0;
    int stalls = 0;
    std::optional<std::string> lastSeen;
  };
  struct ScanBackward {
    std::optional<std::string> last;
    // The text read after `last`, as the chunks were read (the latest
    // last): joined once at the start of the text, never prepended.
    std::vector<std::string> scanned;
    std::optional<std::string> expected;
    int64_t movement = 0;  // signed, in units
    int extraTries = 0;
    int stalls = 0;
    std::optional<std::string> lastSeen;
  };
  struct CleanSpaces {
    bool insertSpace = false;
    // Doubled spaces are dealt with; what is left is the space after.
    bool tidied = false;
  };
  struct DeleteBackward {
    int64_t characters = 1;
  };
  struct Finished {};
};

using ScanningTextProxyState =
    std::variant<ScanningTextProxyStates::DetectLaggingHost,
                 ScanningTextProxyStates::ApplyReplacement, ScanningTextProxyStates::MoveCursor,
                 ScanningTextProxyStates::MoveCursorBy, ScanningTextProxyStates::MoveToEndOfText,
                 ScanningTextProxyStates::MoveToStartOfText, ScanningTextProxyStates::ScanBackward,
                 ScanningTextProxyStates::CleanSpaces, ScanningTextProxyStates::DeleteBackward,
                 ScanningTextProxyStates::Finished>;

// The step as the step lines show it: its case name and payload.
std::string describe(const ScanningTextProxyState& state);

// The steps users hand to the queue, with their usual first values.
ScanningTextProxyState applyReplacementStep(TextReplacement replacement);
ScanningTextProxyState deleteBackwardStep(int64_t characters);
ScanningTextProxyState cleanSpacesStep(bool insertSpace);
ScanningTextProxyState moveCursorByStep(int64_t offset, bool isUTF8CharCount);
ScanningTextProxyState moveCursorStep(keyboardkit::CursorPosition position,
                                      TextReplacementAnchor anchor, bool scanAllowed);

}  // namespace stilora
