/*
 * Takes URL text apart with libcurl's URL parser, edits the pieces as encoded strings and joins
 * them again. Parsing copies the parts out of a temporary curl handle, so a finished value holds
 * plain strings and needs no handle afterwards. The append methods encode their input and touch
 * only the query or the path, while queryItems() decodes copies and leaves the stored query alone.
 */
#include "platform/net/UrlComponents.h"

#include "platform/net/CurlLibrary.h"

#include <charconv>
#include <memory>

#include "platform/net/PercentEncoding.h"

namespace platform::net {
namespace {

struct CurlUrlDeleter {
  void operator()(CURLU* handle) const { curl().url_cleanup(handle); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// The flags of 0 ask for no decoding, so escapes stay as written. curl allocates the text, so it
// is copied and released with curl's own free. A part the URL lacks makes url_get fail and comes
// back absent.
std::optional<std::string> part(CURLU* handle, CURLUPart which) {
  char* text = nullptr;
  if (curl().url_get(handle, which, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl().free(text);
  return out;
}

// An absent value writes no "=", an empty one does: "flag" against "flag=".
std::string encodeItem(const QueryItem& item) {
  std::string out = percentEncode(item.name, CharacterSet::queryItemAllowed());
  if (item.value) {
    out.push_back('=');
    out += percentEncode(*item.value, CharacterSet::queryItemAllowed());
  }
  return out;
}

}  // namespace

std::optional<UrlComponents> UrlComponents::parse(std::string_view urlText) {
  CurlUrl handle(curl().url());
  if (!handle) return std::nullopt;
  // curl reads a C string: a NUL inside would silently cut the URL short.
  if (urlText.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string text(urlText);
  // Keep the path as written ("a/../b" stays) and accept any scheme: these
  // are components, judging the URL is the transport's job.
  if (curl().url_set(handle.get(), CURLUPART_URL, text.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) != CURLUE_OK) {
    return std::nullopt;
  }
  UrlComponents components;
  // For the parts read with value_or, absent and empty become the same; port, query and fragment
  // can stay absent.
  components.scheme_ = part(handle.get(), CURLUPART_SCHEME).value_or("");
  components.user_ = part(handle.get(), CURLUPART_USER).value_or("");
  components.password_ = part(handle.get(), CURLUPART_PASSWORD).value_or("");
  components.host_ = part(handle.get(), CURLUPART_HOST).value_or("");
  if (auto port = part(handle.get(), CURLUPART_PORT)) {
    unsigned value = 0;
    // The whole text must be digits, hence the check of the end pointer. Reading into an unsigned
    // first lets 65536 be refused; cast straight to 16 bits it would become 0.
    auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), value);
    if (error != std::errc() || end != port->data() + port->size() || value > 65535)
      return std::nullopt;
    components.port_ = static_cast<uint16_t>(value);
  }
  components.path_ = part(handle.get(), CURLUPART_PATH).value_or("");
  components.query_ = part(handle.get(), CURLUPART_QUERY);
  components.fragment_ = part(handle.get(), CURLUPART_FRAGMENT);
  if (components.scheme_.empty()) return std::nullopt;
  return components;
}

std::optional<std::vector<QueryItem>> UrlComponents::queryItems() const {
  if (!query_) return std::nullopt;
  std::vector<QueryItem> items;
  // Without this return the loop would turn an empty query into one item with an empty name.
  if (query_->empty()) return items;
  std::string_view rest = *query_;
  // Each round takes the text up to the next "&", or all of the rest when there is none. "x=1&y"
  // gives x with "1", then y without a value; "a&&b" gives an item with an empty name in the
  // middle.
  for (;;) {
    const size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    // Splitting comes before decoding, so an escaped "%26" or "%3D" cannot break an item apart.
    // Only the first "=" counts: "a=b=c" has the value "b=c".
    const size_t eq = piece.find('=');
    QueryItem item;
    const std::string_view name = piece.substr(0, eq);
    item.name = percentDecode(name).value_or(std::string(name));
    if (eq != std::string_view::npos) {
      const std::string_view value = piece.substr(eq + 1);
      item.value = percentDecode(value).value_or(std::string(value));
    }
    items.push_back(std::move(item));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return items;
}

void UrlComponents::appending(const QueryItem& query) {
  std::string encoded = encodeItem(query);
  // An empty query is replaced, not extended, so the result never starts with a stray "&".
  if (!query_ || query_->empty()) {
    query_ = std::move(encoded);
  } else {
    *query_ += '&';
    *query_ += encoded;
  }
}

void UrlComponents::appending(const std::vector<QueryItem>& queries) {
  for (const QueryItem& item : queries) appending(item);
}

void UrlComponents::appendingPathComponent(std::string_view component) {
  // A "/" in the component stays a separator, while "?" and "#" are escaped and cannot begin a
  // query or fragment.
  std::string encoded = percentEncode(component, CharacterSet::pathAllowed());
  const bool baseHasSlash = !path_.empty() && path_.back() == '/';
  const bool componentHasSlash = !encoded.empty() && encoded.front() == '/';
  // Both sides bring a slash, so one is dropped: "/api/" and "/v3" give "/api/v3". When just one
  // side has it, plain joining is enough; when neither has, one is put in. An empty component
  // therefore turns "/api" into "/api/".
  if (baseHasSlash && componentHasSlash) {
    path_ += std::string_view(encoded).substr(1);
  } else if (baseHasSlash || componentHasSlash) {
    path_ += encoded;
  } else {
    path_ += '/';
    path_ += encoded;
  }
}

std::optional<std::string> UrlComponents::string() const {
  if (scheme_.empty() || host_.empty()) return std::nullopt;
  std::string out = scheme_ + "://";
  if (!user_.empty()) {
    out += user_;
    if (!password_.empty()) out += ':' + password_;
    out += '@';
  }
  // IPv6 literals are kept with their brackets by the parser; one set by hand
  // gets them here.
  if (host_.find(':') != std::string::npos && host_.front() != '[') {
    out += '[' + host_ + ']';
  } else {
    out += host_;
  }
  if (port_) out += ':' + std::to_string(*port_);
  if (!path_.empty() && path_.front() != '/') out += '/';
  out += path_;
  if (query_) out += '?' + *query_;
  if (fragment_) out += '#' + *fragment_;
  return out;
}

}  // namespace platform::net
