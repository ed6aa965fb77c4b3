#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ui/LayoutConstraint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string format(reinterpret_cast<const char*>(data), size);
  platform::ui::VisualFormat parsed;
  std::string error;
  const bool ok =
      platform::ui::parseVisualFormat(format, {{"left", 4}, {"gap", 12}}, parsed, error);
  // Either a parse with a view in it, or a reason.
  if (!ok && error.empty()) __builtin_trap();
  if (ok && parsed.items.empty()) __builtin_trap();
  return 0;
}
