/*
 * Turns text and voice parameters into HTTP requests and watch URLs, without sending anything.
 * Both kinds of request go through makeRequest and differ only in their Accept and Content-Type
 * headers, while the watch URL carries its parameters in the path. Input that cannot be expressed
 * is reported as OnlineTTSRequestProviderError. The configuration is copied once into a shared
 * constant object, so copies of the provider share it and it does not change under them.
 */
#include "SpeechKit/TextToSpeech/QuorvexTTS.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "FoundationKit/Utilities/Digests.h"
#include "platform/net/PercentEncoding.h"
#include "platform/text/Utf8.h"

namespace speechkit {
namespace {

using platform::net::Request;
using platform::net::Url;

constexpr double kRequestTimeout = 30;

}  // namespace

std::string watchPathSegment(std::string_view trimmedText) {
  // With the slash taken out of the allowed set, "a/b" becomes "a%2Fb" and cannot split into two
  // segments. The set is built once, on the first call.
  static const platform::net::CharacterSet allowed =
      platform::net::CharacterSet::pathAllowed().removing("/");
  if (trimmedText == "." || trimmedText == "..") {
    // A dot segment would be resolved away by the peer: the dots are
    // encoded so that the text stays a segment of its own.
    return trimmedText == "." ? "%2E" : "%2E%2E";
  }
  return platform::net::percentEncode(trimmedText, allowed);
}

QuorvexTTSConfiguration::QuorvexTTSConfiguration(std::string url, std::string checksumSalt,
                                                 bool allowOfflineCaching)
    : url_(std::move(url)),
      checksumSalt_(std::move(checksumSalt)),
      allowOfflineCaching_(allowOfflineCaching) {}

const foundationkit::ApiEndpoint& QuorvexTTS::QuorvexTTSEndpoint::secure() {
  // Static, so the returned reference stays valid after the call.
  static const foundationkit::ApiEndpointImplementation endpoint =
      foundationkit::secureApiEndpoint("/v3/speak");
  return endpoint;
}

QuorvexTTS::QuorvexTTS(const QuorvexTTSConfiguration& configuration)
    : configuration_(std::make_shared<const QuorvexTTSConfiguration>(configuration)) {}

const QuorvexTTSConfiguration& QuorvexTTS::configuration() const { return *configuration_; }

bool QuorvexTTS::allowOfflineCaching() const { return configuration_->allowOfflineCaching(); }

Request QuorvexTTS::makeRequest(std::string_view text, std::string_view dialect,
                                std::string_view gender, std::optional<double> speed,
                                std::string accept, std::string contentType) const {
  // The constructor accepts any string as the URL, so a bad one first shows up here, on each
  // request.
  const auto url = Url::parse(configuration_->url());
  if (!url) throw OnlineTTSRequestProviderError::invalidParameters();
  Request request(url->text());
  request.setTimeoutInterval(kRequestTimeout);
  request.setHttpMethod("POST");
  request.setValue(std::move(accept), "Accept");
  request.setValue(std::move(contentType), "Content-Type");
  // The speed goes out as the caller gave it, without normalizedSpeed(); an absent one becomes
  // 0.5.
  const nlohmann::json body = {
      {"text", std::string(text)},
      {"dialect", std::string(dialect)},
      {"gender", std::string(gender)},
      {"speed", speed.value_or(configuration_->defaultSpeechRate())},
  };
  std::string serialized;
  // dump() throws on strings that are not valid UTF-8, dialect and gender included. The exception
  // is translated so that callers have one type to catch.
  try {
    serialized = body.dump();
  } catch (const nlohmann::json::exception&) {
    throw OnlineTTSRequestProviderError::invalidParameters();
  }
  request.setHttpBody(platform::net::Bytes(serialized.begin(), serialized.end()));
  return request;
}

Request QuorvexTTS::generateRequest(std::string_view text, std::string_view dialect,
                                    std::string_view gender, std::optional<double> speed) const {
  return makeRequest(text, dialect, gender, speed, "audio/mpeg", "application/json");
}

Request QuorvexTTS::generateWatchRequest(std::string_view text, std::string_view dialect,
                                         std::string_view gender,
                                         std::optional<double> speed) const {
  return makeRequest(text, dialect, gender, speed, "audio/aac", "application/json; charset=utf-8");
}

Url QuorvexTTS::generateURLForWatch(std::string_view text, std::string_view dialect) const {
  // A base that is no URL gives none, even where the joined text happens to
  // parse ("https://" + "/watch/...").
  if (!Url::parse(configuration_->url())) throw OnlineTTSRequestProviderError::invalidParameters();
  const auto digest = foundationkit::md5(text);
  if (!digest) throw OnlineTTSRequestProviderError::invalidParameters();
  // For " hi " the segment is "hi" while the digest still covers the spaces, so texts differing
  // only in outer whitespace get different URLs.
  const std::string segment = watchPathSegment(platform::text::trimmingWhitespaceAndNewlines(text));
  // For the text "hi" in "en-US" the path added to the base is /watch/tts/en-US/0/hi/ followed by
  // the digest and ".mp3". The 0 is the rate 0.5 after truncation.
  const std::string joined = configuration_->url() + "/watch/tts/" + std::string(dialect) + "/" +
                             std::to_string(normalizedSpeed(0.5)) + "/" + segment + "/" + *digest +
                             ".mp3";
  auto url = Url::parse(joined);
  if (!url) throw OnlineTTSRequestProviderError::invalidParameters();
  return *url;
}

// Maps a rate of 0 to 1 linearly onto the minimum-to-maximum scale, without clamping. With the
// scale 0.0 to 1.0, a rate of 1.0 gives 1, 2.7 gives 2, and the default 0.5 gives 0.
int64_t QuorvexTTS::normalizedSpeed(std::optional<double> rate) const {
  const auto& c = *configuration_;
  double value = c.defaultSpeechRate();
  if (rate && std::isfinite(*rate)) {
    value = c.minimumSpeechRate() +
            (c.maximumSpeechRate() - c.minimumSpeechRate()) * ((*rate - 0.0) / 1.0);
  }
  if (!std::isfinite(value)) value = c.defaultSpeechRate();
  // 2^63 is exact as a double; anything at or beyond it saturates.
  constexpr double limit = 9223372036854775808.0;
  // Both range checks must come before the cast, because converting a double outside the int64_t
  // range is undefined behaviour. The lower limit, -2^63, is itself the smallest int64_t.
  if (value >= limit) return std::numeric_limits<int64_t>::max();
  if (value <= -limit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

}  // namespace speechkit
