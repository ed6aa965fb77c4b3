/*
 * Gives the queue's steps a readable form and builds the ones that users hand in. describe visits
 * the variant and prints the case name with its payload, telling absent values from empty ones;
 * the proxy tests compare these strings, so a change of wording reaches them. The builders set the
 * progress fields to their starting values, so that a new step begins as a first attempt.
 */
#include "StiloraKeyboard/HostText/ScanningTextProxyState.h"

#include <sstream>

namespace stilora {
namespace {

using States = ScanningTextProxyStates;

// Quotes keep an empty text, shown as "", apart from an absent one, shown as nil. The value goes
// in unescaped, so line breaks in it also break the printed line.
std::string text(const std::optional<std::string>& value) {
  return value ? "\"" + *value + "\"" : std::string("nil");
}

// nil and 0 differ here: nil means that no move has been made yet.
std::string number(const std::optional<int64_t>& value) {
  return value ? std::to_string(*value) : std::string("nil");
}

// Three outcomes, because an absent allowedWhenLagging means yes and must not read like false.
std::string flag(std::optional<bool> value) { return value ? (*value ? "true" : "false") : "nil"; }

// No snapshot prints nil, while a snapshot of an absent context prints SavedContext(context: nil).
std::string saved(const std::optional<SavedContext>& value) {
  return value ? "SavedContext(context: " + text(value->context) + ")" : std::string("nil");
}

// Has one overload for each alternative of the variant; std::visit does not compile when a new
// step has none.
struct Describe {
  std::string operator()(const States::DetectLaggingHost& s) const {
    return "detectLaggingHost(moved: " + number(s.moved) +
           ", expectedBefore: " + text(s.expectedBefore) +
           ", expectedAfter: " + text(s.expectedAfter) +
           ", contextBefore: " + text(s.contextBefore) + ", contextAfter: " + text(s.contextAfter) +
           ")";
  }
  std::string operator()(const States::ApplyReplacement& s) const {
    return "applyReplacement(textReplacement: " + s.textReplacement.debugDescription() +
           ", didPerformMovement: " + (s.didPerformMovement ? "true" : "false") +
           ", count: " + std::to_string(s.count) + ")";
  }
  std::string operator()(const States::MoveCursor& s) const {
    // Indexed by the enum's number, so the names must stand in the order of the enum's
    // declaration, and a new anchor needs its entry here.
    static constexpr const char* anchors[] = {"relativeToLocalContext", "relativeToKnownText",
                                              "relativeToCursor", "replaceSelection"};
    return "moveCursor(position: " + std::to_string(s.position.rawValue) +
           ", anchor: " + anchors[static_cast<int>(s.anchor)] +
           ", scanAllowed: " + (s.scanAllowed ? "true" : "false") + ")";
  }
  std::string operator()(const States::MoveCursorBy& s) const {
    return "moveCursorBy(offset: " + std::to_string(s.offset) +
           ", isUTF8CharCount: " + (s.isUTF8CharCount ? "true" : "false") + ")";
  }
  // Leaves out the walk's own bookkeeping, such as steps, stalls and the text stepped over, so two
  // walks that differ only there print alike.
  std::string operator()(const States::MoveToEndOfText& s) const {
    return "moveToEndOfText(moved: " + number(s.moved) +
           ", previousBeforeContext: " + saved(s.previousBeforeContext) +
           ", allowedWhenLagging: " + flag(s.allowedWhenLagging) +
           ", extraTries: " + std::to_string(s.extraTries) + ")";
  }
  std::string operator()(const States::MoveToStartOfText& s) const {
    return "moveToStartOfText(moved: " + number(s.moved) +
           ", extraTries: " + std::to_string(s.extraTries) + ")";
  }
  std::string operator()(const States::ScanBackward& s) const {
    std::string scanned;
    // Chunks are read backwards with the latest last, so joining from the end restores reading
    // order: "lo" then "hel" gives "hello".
    for (auto chunk = s.scanned.rbegin(); chunk != s.scanned.rend(); ++chunk) scanned += *chunk;
    return "scanBackward(last: " + text(s.last) + ", scanned: \"" + scanned +
           "\", expected: " + text(s.expected) + ", movement: " + std::to_string(s.movement) +
           ", extraTries: " + std::to_string(s.extraTries) + ")";
  }
  std::string operator()(const States::CleanSpaces& s) const {
    // The explicit std::string is needed, as two character pointers cannot be added. The word
    // tidied appears only once that phase is over.
    return std::string("cleanSpaces(insertSpace: ") + (s.insertSpace ? "true" : "false") +
           (s.tidied ? ", tidied" : "") + ")";
  }
  std::string operator()(const States::DeleteBackward& s) const {
    return "deleteBackward(characters: " + std::to_string(s.characters) + ")";
  }
  std::string operator()(const States::Finished&) const { return "finished"; }
};

}  // namespace

std::string describe(const ScanningTextProxyState& state) { return std::visit(Describe{}, state); }

ScanningTextProxyState applyReplacementStep(TextReplacement replacement) {
  return States::ApplyReplacement{std::move(replacement), false, 0};
}

ScanningTextProxyState deleteBackwardStep(int64_t characters) {
  return States::DeleteBackward{characters};
}

// tidied starts false, so doubled spaces are dealt with before the space after.
ScanningTextProxyState cleanSpacesStep(bool insertSpace) {
  return States::CleanSpaces{insertSpace, false};
}

// With isUTF8CharCount true the offset counts UTF-16 units, so stepping over one U+1F600 takes 2;
// with false it takes 1.
ScanningTextProxyState moveCursorByStep(int64_t offset, bool isUTF8CharCount) {
  return States::MoveCursorBy{offset, isUTF8CharCount};
}

ScanningTextProxyState moveCursorStep(keyboardkit::CursorPosition position,
                                      TextReplacementAnchor anchor, bool scanAllowed) {
  return States::MoveCursor{position, anchor, scanAllowed};
}

}  // namespace stilora
