#include "platform/text/NumberText.h"

#include <locale.h>
#include <stdlib.h>

#include <string>

namespace platform::text {

namespace {

// The C locale as an object, so that parsing never depends on setlocale().
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

std::optional<float> toFloat(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // strtof skips leading white space, which the strict form does not allow.
  if (std::string_view(" \t\n\v\f\r").find(text.front()) != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string copy(text);  // strtof needs a terminated string
  char* end = nullptr;
  float value = strtof_l(copy.c_str(), &end, cLocale());
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

}  // namespace platform::text
