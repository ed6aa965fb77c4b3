/*
 * Gives host tests printable selections, a delegate that records what a field showed at each
 * change, text pieces for random input, and a way to let main-loop turns pass so that deferred
 * calls arrive.
 */
#include "platform/host/testing/FieldTesting.h"

#include <ostream>

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/VirtualTime.h"

namespace platform::host {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextSelection; 2 to 5 prints as "[2, 5)".
void PrintTo(const TextSelection& selection, std::ostream* out) {
  *out << "[" << selection.start << ", " << selection.end << ")";
}

}  // namespace platform::host

namespace platform::host::testing {

void RecordingInputDelegate::textDidChange(TextDocumentProxy* proxy) {
  // Recorded before onChange runs, so edits made there cannot alter this record.
  seen.push_back({proxy->documentContextBeforeInput(), proxy->documentContextAfterInput(),
                  proxy->selectedText()});
  if (onChange) onChange(*proxy);
}

const std::vector<std::string>& randomTextPool() {
  static const std::vector<std::string> pool = {
      // ASCII
      "a",
      "b",
      "Z",
      " ",
      ".",
      "7",
      // accented letters, precomposed and with combining marks
      "\u00E9",
      "\u00FC",
      "e\u0301",
      "n\u0303",
      // astral emoji, one with a skin tone
      "\U0001F600",
      "\U0001F44D",
      "\U0001F44D\U0001F3FD",
      // ZWJ sequences
      "\U0001F468\u200D\U0001F469\u200D\U0001F467",
      "\U0001F469\u200D\U0001F4BB",
      // flags
      "\U0001F1E9\U0001F1EA",
      "\U0001F1EB\U0001F1F7",
      // lone combining marks and a joiner
      "\u0301",
      "\u0308",
      "\u200D",
      // line breaks
      "\r\n",
      "\n",
      "\r",
      // right-to-left words
      "\u05E9\u05DC\u05D5\u05DD",
      "\u0645\u0631\u062D\u0628\u0627",
  };
  return pool;
}

void runTurns(int turns) {
  auto& loop = dispatch::RunLoop::main();
  int ended = 0;
  const auto token = loop.addTurnObserver([&] { ++ended; });
  dispatch::DeterministicExecutor::installed()->runUntil([&] { return ended >= turns; }, 0);
  // The observer refers to the local count, so it must be gone before this function returns.
  loop.removeTurnObserver(token);
}

}  // namespace platform::host::testing
