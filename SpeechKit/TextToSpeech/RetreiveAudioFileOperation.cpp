#include "SpeechKit/TextToSpeech/RetreiveAudioFileOperation.h"

#include <array>
#include <charconv>

#include "FoundationKit/Utilities/Digests.h"

namespace speechkit {

std::string formattedRate(std::optional<double> rate) {
  std::array<char, 64> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), rate.value_or(0.0));
  std::string text(buffer.data(), result.ptr);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";  // "n": nan, inf
  return text;
}

std::string ttsCacheKey(std::string_view text, std::string_view dialect, std::string_view gender,
                        std::optional<double> rate) {
  std::string key = "_";
  key.append(text);
  key += " + ";
  key.append(dialect);
  key += " + ";
  key.append(gender);
  key += " + ";
  key += formattedRate(rate);
  return key;
}

std::optional<std::string> ttsCacheFileName(std::string_view providerName, std::string_view text,
                                            std::string_view dialect, std::string_view gender,
                                            std::optional<double> rate) {
  const auto digest = foundationkit::md5(ttsCacheKey(text, dialect, gender, rate));
  if (!digest) return std::nullopt;
  return std::string(providerName) + "_" + *digest + ".mp3";
}

bool looksLikeAudio(std::span<const uint8_t> bytes) {
  auto startsWith = [&](std::string_view prefix, size_t at = 0) {
    if (bytes.size() < at + prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      if (bytes[at + i] != static_cast<uint8_t>(prefix[i])) return false;
    }
    return true;
  };
  if (startsWith("ID3")) return true;
  if (startsWith("RIFF") && startsWith("WAVE", 8)) return true;
  // An MPEG audio frame header: eleven set sync bits, a version other than
  // the reserved one, a layer, and a bit-rate index other than "bad".
  if (bytes.size() >= 4 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0) {
    const int version = (bytes[1] >> 3) & 0x3;
    const int layer = (bytes[1] >> 1) & 0x3;
    const int bitrate = bytes[2] >> 4;
    const int sampleRate = (bytes[2] >> 2) & 0x3;
    return version != 1 && layer != 0 && bitrate != 0xF && sampleRate != 3;
  }
  return false;
}

std::string requestNotGeneratedLogLine(std::string_view providerName, std::string_view text,
                                       std::string_view dialect, std::optional<double> rate) {
  return "Request for provider '" + std::string(providerName) +
         "' could not be generated with text of " + std::to_string(text.size()) +
         " bytes, 'voice '" + std::string(dialect) + "' and rate '" + formattedRate(rate) + "'";
}

}  // namespace speechkit
