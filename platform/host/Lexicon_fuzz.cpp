// Reads arbitrary bytes as a simulator lexicon file (text shortcuts): every
// entry kept has both sides, neither holding a line end or the tab that
// separated them from the other side.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/host/Lexicon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::host::Lexicon;
  const Lexicon lexicon =
      Lexicon::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& entry : lexicon.entries) {
    if (entry.userInput.empty() || entry.documentText.empty()) std::abort();
    if (entry.userInput.find_first_of("\t\n") != std::string::npos) std::abort();
    if (entry.documentText.find('\n') != std::string::npos) std::abort();
  }
  return 0;
}
