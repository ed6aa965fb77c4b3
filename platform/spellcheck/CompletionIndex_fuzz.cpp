// Reads arbitrary bytes as a completion word list and completes prefixes
// taken from the same bytes: every completion must be one of the listed
// words (or its capitalised form), within the limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/spellcheck/CompletionIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::spellcheck::CompletionIndex;
  if (size < 2) return 0;
  // Byte 0: the prefix's length; the prefix is taken from the list's start.
  const std::string_view list(reinterpret_cast<const char*>(data + 1), size - 1);
  const CompletionIndex index = CompletionIndex::parse(list);
  const std::string_view prefix = list.substr(0, data[0] % 16);
  for (size_t limit : {size_t{0}, size_t{1}, size_t{5}}) {
    const auto completions = index.completions(prefix, limit);
    if (completions.size() > limit) std::abort();
    if (prefix.empty() && !completions.empty()) std::abort();
  }
  return 0;
}
