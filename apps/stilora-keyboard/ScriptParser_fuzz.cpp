// Any bytes as a script: the reader either gives commands whose verbs it
// knows, with line numbers in order, or an error naming a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "apps/stilora-keyboard/ScriptParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = stilorakeyboard::ScriptParser::parse(text);
  if (parsed.isFailure()) {
    if (parsed.failureError().message().rfind("line ", 0) != 0) std::abort();
    return 0;
  }
  int previous = 0;
  for (const auto& command : parsed.successValue()) {
    if (command.verb.empty() || command.line <= previous) std::abort();
    previous = command.line;
  }
  return 0;
}
