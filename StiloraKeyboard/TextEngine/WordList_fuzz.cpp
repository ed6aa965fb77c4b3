// Arbitrary bytes through the word-list parser and the corrections decoder:
// no crash, no empty entry, and a list written back in the word-list format
// (line feeds inside entries as backslash-"n") reads as the same entries;
// decoded corrections encode and decode to the same table.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "StiloraKeyboard/TextEngine/WordList.h"

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "WordList_fuzz: %s\n", what);
    std::abort();
  }
}

std::string written(const std::vector<std::string>& entries) {
  std::string out;
  for (const auto& entry : entries) {
    for (char c : entry) {
      if (c == '\n') {
        out += "\\n";
      } else {
        out += c;
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> entries = stilora::parseWordList(bytes);
  for (const auto& entry : entries) check(!entry.empty(), "an empty entry");
  check(stilora::parseWordList(written(entries)) == entries, "written list reads differently");

  if (auto corrections = stilora::decodeCorrections(bytes)) {
    // What decodes encodes again to the same table.
    check(stilora::decodeCorrections(nlohmann::json(*corrections).dump()) == corrections,
          "corrections do not survive a round trip");
  }
  return 0;
}
