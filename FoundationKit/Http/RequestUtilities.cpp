/*
 * Sets header fields on a request and percent-encodes text, leaving the character work to the
 * platform library.
 */
#include "FoundationKit/Http/RequestUtilities.h"

#include "platform/net/PercentEncoding.h"
#include "platform/text/Utf8.h"

namespace foundationkit {

void appendHTTPHeaderFields(platform::net::Request& request,
                            const std::map<std::string, std::string>& fields) {
  for (const auto& [name, value] : fields) request.setValue(value, name);
}

std::optional<std::string> urlEncodedString(std::string_view text) {
  // Checked before trimming, so the search for Unicode blanks never meets a broken sequence.
  if (!platform::text::isValidUtf8(text)) return std::nullopt;
  return platform::net::percentEncode(platform::text::trimmingWhitespaceAndNewlines(text),
                                      platform::net::CharacterSet::unreserved());
}

}  // namespace foundationkit
