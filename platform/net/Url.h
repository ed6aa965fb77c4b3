#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/UrlComponents.h"

namespace platform::net {

// An absolute URL as a value: the text as given, and its parts. Any scheme
// is accepted in the hierarchical form "scheme://…" (file:///path
// included); a text without a scheme, with blanks or control characters, or
// with a port outside 0…65535 is no URL. The opaque form without "//"
// ("mailto:a@b") is not accepted either: the parser behind it is libcurl's.
class Url {
 public:
  static std::optional<Url> parse(std::string_view text);

  // The text as it was given, not normalised.
  const std::string& text() const { return text_; }
  // Lower case.
  const std::string& scheme() const { return components_.scheme(); }
  // As written; empty for "file:///x".
  const std::string& host() const { return components_.host(); }
  // Only when the text names one.
  std::optional<uint16_t> port() const { return components_.port(); }
  // Percent-escapes kept; "/" when the text has none after the host.
  const std::string& path() const { return components_.percentEncodedPath(); }
  // Without the "?", escapes kept; absent when the text has no query.
  const std::optional<std::string>& query() const { return components_.percentEncodedQuery(); }

  const UrlComponents& components() const { return components_; }

  friend bool operator==(const Url&, const Url&) = default;

 private:
  Url(std::string text, UrlComponents components)
      : text_(std::move(text)), components_(std::move(components)) {}

  std::string text_;
  UrlComponents components_;
};

}  // namespace platform::net
