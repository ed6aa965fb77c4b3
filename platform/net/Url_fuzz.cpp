// URLs and response header lines come from servers (redirect targets,
// links in answers, header fields). Arbitrary bytes are read as a URL by
// both parsers and as a block of header lines; a URL that parses must give
// a text that parses again, and the fields stored must be found again
// under any case of their names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/HeaderFields.h"
#include "platform/net/Url.h"
#include "platform/net/UrlComponents.h"

namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::net;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto url = Url::parse(text)) {
    if (url->text() != text) std::abort();
    (void)url->components().queryItems();
  }
  if (auto components = UrlComponents::parse(text)) {
    (void)components->queryItems();
    // libcurl decodes escapes in a host name, so "%%30" comes back as the
    // host "%0", which no URL can carry; such hosts are left out here.
    if (auto rebuilt = components->string())
      if (components->host().find('%') == std::string::npos && !UrlComponents::parse(*rebuilt))
        std::abort();
    components->appendingPathComponent("x y/z");
    components->appending(std::vector<QueryItem>{{"k", "v&w"}});
    (void)components->string();
  }

  HeaderFields fields;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size() - 1;
    if (auto field = HeaderFields::parseLine(text.substr(start, end + 1 - start))) {
      fields.add(field->first, field->second);
      if (!fields.contains(upper(field->first))) std::abort();
    }
    start = end + 1;
  }
  for (const auto& [name, value] : fields)
    if (fields.value(name) != value) std::abort();
  if (!fields.empty()) {
    const std::string first = fields.begin()->first;
    fields.remove(first);
    if (fields.contains(first)) std::abort();
  }
  return 0;
}
