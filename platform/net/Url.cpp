/*
 * Couples the text as given with its parsed parts, accepting exactly what UrlComponents::parse
 * accepts.
 */
#include "platform/net/Url.h"

namespace platform::net {

std::optional<Url> Url::parse(std::string_view text) {
  auto components = UrlComponents::parse(text);
  if (!components) return std::nullopt;
  return Url(std::string(text), std::move(*components));
}

}  // namespace platform::net
