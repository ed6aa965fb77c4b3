#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "FoundationKit/Api/ApiEndpoint.h"
#include "SpeechKit/TextToSpeech/TTSConfiguration.h"
#include "platform/net/Request.h"
#include "platform/net/Url.h"

namespace speechkit {

// Thrown by the request builders of an online speech service.
struct OnlineTTSRequestProviderError : std::exception {
  enum class Code { invalidParameters };
  static constexpr std::string_view errorDomain = "com.quorvexapp.online_tts_request_provider";

  static OnlineTTSRequestProviderError invalidParameters() { return {}; }
  Code code = Code::invalidParameters;

  int64_t errorCode() const { return -1; }
  std::string_view errorMessage() const { return "Invalid parameters"; }
  const char* what() const noexcept override { return "Invalid parameters"; }
  friend bool operator==(const OnlineTTSRequestProviderError& a,
                         const OnlineTTSRequestProviderError& b) {
    return a.code == b.code;
  }
};

// Something made from one configuration value it keeps for life.
template <typename C>
class Configurable {
 public:
  using Configuraiton = C;
  virtual ~Configurable() = default;
  virtual const Configuraiton& configuration() const = 0;
};

// Builds the HTTP requests of an online speech service; the retrieval
// operation sends them and caches the answers.
class OnlineTTSRequestProvider {
 public:
  virtual ~OnlineTTSRequestProvider() = default;
  virtual bool allowOfflineCaching() const = 0;
  // Used in log lines and cache file names.
  virtual std::string name() const = 0;
  virtual platform::net::Request generateRequest(std::string_view text, std::string_view dialect,
                                                 std::string_view gender,
                                                 std::optional<double> speed) const = 0;
  virtual platform::net::Request generateWatchRequest(std::string_view text,
                                                      std::string_view dialect,
                                                      std::string_view gender,
                                                      std::optional<double> speed) const = 0;
};

// The online service's settings: its endpoint URL text, the checksum salt
// (kept, never read) and whether answers may be served from disk. The rate
// scale is fixed.
class QuorvexTTSConfiguration final : public TTSConfiguration {
 public:
  QuorvexTTSConfiguration(std::string url, std::string checksumSalt, bool allowOfflineCaching);

  const std::string& url() const { return url_; }
  const std::string& checksumSalt() const { return checksumSalt_; }
  bool allowOfflineCaching() const override { return allowOfflineCaching_; }
  double defaultSpeechRate() const override { return 0.5; }
  double minimumSpeechRate() const override { return 0.0; }
  double maximumSpeechRate() const override { return 1.0; }

 private:
  std::string url_;
  std::string checksumSalt_;
  bool allowOfflineCaching_;
};

// The client side of the maker's online speech service: builds the request
// whose answer is the spoken audio. It sends nothing itself.
class QuorvexTTS final : public Configurable<QuorvexTTSConfiguration>,
                         public OnlineTTSRequestProvider {
 public:
  using Configuration = QuorvexTTSConfiguration;
  struct QuorvexTTSEndpoint {
    // The secure API's speech path, made on first use.
    static const foundationkit::ApiEndpoint& secure();
  };

  explicit QuorvexTTS(const QuorvexTTSConfiguration& configuration);

  const QuorvexTTSConfiguration& configuration() const override;
  bool allowOfflineCaching() const override;
  std::string name() const override { return "quorvexTTS"; }

  // POST of a JSON body asking for MP3 audio; throws
  // OnlineTTSRequestProviderError when the URL does not parse or the text
  // cannot be written as JSON (bytes that are not UTF-8).
  platform::net::Request generateRequest(std::string_view text, std::string_view dialect,
                                         std::string_view gender,
                                         std::optional<double> speed) const override;
  // The same request asking for AAC audio.
  platform::net::Request generateWatchRequest(std::string_view text, std::string_view dialect,
                                              std::string_view gender,
                                              std::optional<double> speed) const override;
  platform::net::Request generateWatchRequest(std::string_view text, std::string_view dialect,
                                              std::string_view gender) const {
    return generateWatchRequest(text, dialect, gender, std::nullopt);
  }
  // A URL carrying every parameter in its path; the text is trimmed and
  // written as exactly one path segment, the digest is of the untrimmed text.
  platform::net::Url generateURLForWatch(std::string_view text, std::string_view dialect) const;

  // The utterance rate on the configuration's scale, truncated; an absent or
  // non-finite rate gives the default rate, and values beyond the integer
  // range saturate.
  int64_t normalizedSpeed(std::optional<double> rate) const;

 private:
  platform::net::Request makeRequest(std::string_view text, std::string_view dialect,
                                     std::string_view gender, std::optional<double> speed,
                                     std::string accept, std::string contentType) const;

  std::shared_ptr<const QuorvexTTSConfiguration> configuration_;
};

// The text segment of a watch URL: the text percent-encoded so that it can
// never be more or less than one path segment.
std::string watchPathSegment(std::string_view trimmedText);

}  // namespace speechkit
