#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace speechkit {

// The pieces of the online audio retrieval that need no network: where an
// answer is cached, and what is safe to cache or log.

// A rate as the cache key and log lines write it: the shortest text that
// reads back to the same double, with ".0" when that has neither a point nor
// an exponent; an absent rate is "0.0".
std::string formattedRate(std::optional<double> rate);

// "_<text> + <dialect> + <gender> + <rate>".
std::string ttsCacheKey(std::string_view text, std::string_view dialect, std::string_view gender,
                        std::optional<double> rate);

// "<provider>_<md5 of the key>.mp3"; absent for text that is not UTF-8.
std::optional<std::string> ttsCacheFileName(std::string_view providerName, std::string_view text,
                                            std::string_view dialect, std::string_view gender,
                                            std::optional<double> rate);

// Whether the bytes start like an audio file: an ID3 tag, an MPEG audio frame
// sync, or RIFF/WAVE. A captive portal's HTML page answered with status 200
// must not be cached as speech and replayed for that text for good.
bool looksLikeAudio(std::span<const uint8_t> bytes);

// The error line for a request that could not be built. It gives the text's
// length, never the text: what the user asked to hear stays out of logs.
std::string requestNotGeneratedLogLine(std::string_view providerName, std::string_view text,
                                       std::string_view dialect, std::optional<double> rate);

}  // namespace speechkit
