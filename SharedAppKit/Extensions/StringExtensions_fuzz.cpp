/*
 * Feeds arbitrary bytes to the HTML reader with a primary colour, a placeholder key and a font, so
 * replacement, parsing and font merging can all run. It traps when the run lengths do not add up
 * to the text's length.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "SharedAppKit/Extensions/StringExtensions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string html(reinterpret_cast<const char*>(data), size);
  platform::ui::TextAttributes font;
  font.font = platform::ui::Font::systemFont(12);
  const auto result = sharedappkit::attributedStringFromHTML(
      html, platform::ui::Color::red(), {{"accent", platform::ui::Color::blue()}}, font,
      std::nullopt);
  // Every run must lie inside the text.
  size_t covered = 0;
  result.enumerateRuns(
      [&](const platform::ui::TextAttributes&, platform::ui::TextRange r) { covered += r.length; });
  if (covered != result.length()) __builtin_trap();
  return 0;
}
