#include "platform/host/testing/FieldTesting.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/VirtualTime.h"

namespace platform::host::testing {

void RecordingInputDelegate::textDidChange(TextDocumentProxy* proxy) {
  seen.push_back({proxy->documentContextBeforeInput(), proxy->documentContextAfterInput(),
                  proxy->selectedText()});
  if (onChange) onChange(*proxy);
}

void runTurns(int turns) {
  auto& loop = dispatch::RunLoop::main();
  int ended = 0;
  const auto token = loop.addTurnObserver([&] { ++ended; });
  dispatch::DeterministicExecutor::installed()->runUntil([&] { return ended >= turns; }, 0);
  loop.removeTurnObserver(token);
}

}  // namespace platform::host::testing
