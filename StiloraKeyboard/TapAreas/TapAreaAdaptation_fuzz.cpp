// Arbitrary bytes as a matrix file, then the adjustments of every context
// of what was accepted and of the text itself typed before the cursor.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "StiloraKeyboard/TapAreas/TapAreaAdaptation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto matrix = stilora::TapAreaAdaptation::parse(text);
  if (!matrix) return 0;
  stilora::TapAreaAdaptation adaptation;
  adaptation.setMatrix(*matrix);
  const std::vector<std::string> keys{"q", "w", "e", "1", "shift", "\xC3\xA4"};
  for (const auto& [context, table] : adaptation.matrix()) {
    (void)stilora::TapAreaAdaptation::adjustments(table, keys, 2.0);
    (void)adaptation.adjustmentsFor(context, std::nullopt, keys, 2.0);
  }
  (void)adaptation.adjustmentsFor(text, std::nullopt, keys, 2.0);
  return 0;
}
