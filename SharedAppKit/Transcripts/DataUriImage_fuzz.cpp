// The PDF's image loader on arbitrary source texts.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "SharedAppKit/Transcripts/PDFPrintPageRenderer.h"

// A null image is a normal outcome. A picture wider or taller than 1024 pixels breaks the loader's
// limit and traps, which the fuzzer reports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view src(reinterpret_cast<const char*>(data), size);
  auto image = sharedappkit::dataUriImage(src);
  if (image && (image->pixelWidth() > 1024 || image->pixelHeight() > 1024)) __builtin_trap();
  return 0;
}
