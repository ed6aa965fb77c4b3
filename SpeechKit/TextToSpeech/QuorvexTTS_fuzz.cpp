// The request and watch-URL builders over arbitrary text: UTF-8 gives a
// request whose body reads back to the same text and a URL whose path keeps
// the trimmed text in exactly one segment; anything else is refused with
// invalidParameters.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "SpeechKit/TextToSpeech/QuorvexTTS.h"
#include "platform/net/PercentEncoding.h"
#include "platform/text/Utf8.h"

namespace {

std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  if (path.starts_with('/')) path.remove_prefix(1);
  for (size_t start = 0;;) {
    const size_t end = path.find('/', start);
    out.push_back(path.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

template <typename Build>
bool refused(Build build) {
  try {
    build();
  } catch (const speechkit::OnlineTTSRequestProviderError&) {
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const speechkit::QuorvexTTS tts(
      speechkit::QuorvexTTS::Configuration("https://speech.example.test/v3/speak", "salt", true));
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (!platform::text::isValidUtf8(text)) {
    if (!refused([&] { tts.generateRequest(text, "en-US", "female", 0.5); })) std::abort();
    if (!refused([&] { tts.generateURLForWatch(text, "en-US"); })) std::abort();
    return 0;
  }

  const auto request = tts.generateRequest(text, "en-US", "female", 0.5);
  const auto& body = request.httpBody();
  if (!body) std::abort();
  const auto json = nlohmann::json::parse(body->begin(), body->end());
  if (json.size() != 4 || json.at("text").get<std::string>() != text) std::abort();

  const auto url = tts.generateURLForWatch(text, "en-US");
  const auto parts = segments(url.path());
  // v3 / speak / watch / tts / <dialect> / <speed> / <text> / <digest>.mp3
  if (parts.size() != 8) std::abort();
  if (platform::net::percentDecode(parts[6]) !=
      std::string(platform::text::trimmingWhitespaceAndNewlines(text)))
    std::abort();
  return 0;
}
