// Reads arbitrary bytes as a character layout file and a titles file, both
// outside input of the keyboard resources, through the layout reader, and
// asks the layout everything the keyboard asks of it.
//
// Input: byte 0 picks the keyboard type, byte 1 the return-key type, byte 2
// bits: number row, switch key, extra full stop, then the shift condition;
// then the layout
// file's bytes, a NUL, and the titles file's bytes (no NUL: no titles file).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "KeyboardKit/KeyLayouts/CharKeyLayout.h"

namespace {

std::filesystem::path folder() {
  static const std::filesystem::path path = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "charkeylayout-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return path;
}

void write(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace keyboardkit;
  if (size < 3) return 0;
  const auto type = static_cast<CharKeyLayout::KeyboardType>(data[0] % 16);
  const auto returnType = static_cast<CharKeyLayout::ReturnKeyType>(data[1] % 16);
  const uint8_t bits = data[2];
  const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);

  // The decoders alone, on the whole rest.
  const std::span<const uint8_t> restBytes(data + 3, size - 3);
  (void)CharKeyLayoutConfiguration::decode(restBytes);
  (void)CharKeyLayoutTitles::decode(restBytes);

  const size_t split = rest.find('\0');
  const std::filesystem::path layoutFile = folder() / "layout.json";
  const std::filesystem::path titlesFile = folder() / "titles.json";
  write(layoutFile, rest.substr(0, split));
  std::optional<std::filesystem::path> titles;
  if (split != std::string_view::npos) {
    write(titlesFile, rest.substr(split + 1));
    titles = titlesFile;
  }
  auto layout = CharKeyLayout::loadFromFiles(layoutFile, titles, type, (bits & 2) != 0, "fuzz",
                                             "en", (bits & 1) != 0, (bits & 4) != 0);
  if (!layout) return 0;
  layout->setReturnKeyType(returnType);
  layout->setShiftCondition(static_cast<ShiftCondition>((bits >> 3) % 5));
  (void)layout->bottomRowKeys();
  (void)layout->returnKeyTitle();
  (void)layout->shouldShowAdditionalFullStopKey();
  for (const std::string& identifier : layout->requiredKeyIdentifiers()) {
    (void)layout->keyAppearance(identifier);
    (void)layout->options(identifier);
    (void)layout->showKeyHighlight(identifier);
  }
  return 0;
}
