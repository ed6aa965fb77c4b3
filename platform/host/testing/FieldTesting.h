#pragma once

// Helpers for tests of the host layer and of the keyboard code that runs
// against it.

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/HostTextField.h"
#include "platform/host/TextDocumentProxy.h"

namespace platform::host {

// Selections in test failures as "[start, end)".
void PrintTo(const TextSelection& selection, std::ostream* out);

}  // namespace platform::host

namespace platform::host::testing {

// Records every `textDidChange` with what the field showed at that moment.
class RecordingInputDelegate final : public TextInputDelegate {
 public:
  struct Seen {
    std::optional<std::string> before;
    std::optional<std::string> after;
    std::optional<std::string> selected;
  };

  void textDidChange(TextDocumentProxy* proxy) override;

  int calls() const { return static_cast<int>(seen.size()); }
  std::vector<Seen> seen;
  // Runs inside each callback, after the record was made.
  std::function<void(TextDocumentProxy&)> onChange;
};

// Pieces of text that exercise what a host field must get right: ASCII,
// accented letters (precomposed and with combining marks), astral emoji,
// ZWJ sequences, flags, lone combining marks, line breaks (CR LF among
// them) and right-to-left text. Every piece is well-formed UTF-8.
const std::vector<std::string>& randomTextPool();

// Runs the main loop until `turns` more turns have ended (or nothing is
// left to run), under virtual time.
void runTurns(int turns);

}  // namespace platform::host::testing
