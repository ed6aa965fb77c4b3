#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "FoundationKit/Api/ApiClient.h"
#include "FoundationKit/AppContext/TranslationApp.h"
#include "FoundationKit/Http/HttpSession.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "SpeechKit/TextToSpeech/ConcurrentTTSOperation.h"
#include "SpeechKit/TextToSpeech/QuorvexTTS.h"
#include "SpeechKit/TextToSpeech/Utterance.h"
#include "platform/net/Request.h"
#include "platform/net/UrlSession.h"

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

// Where the answer for these values is cached:
// <caches>/<bundle id>/tts/<file name>, folders made when missing. The bundle
// id is the main bundle's, else the configured fallback; absent when the
// name or a folder cannot be made.
std::optional<std::filesystem::path> ttsCacheFileURL(std::string_view providerName,
                                                     std::string_view text,
                                                     std::string_view dialect,
                                                     std::string_view gender,
                                                     std::optional<double> rate);

// The bytes of a cached answer; absent when the file cannot be read or does
// not look like audio (such a file is removed, so that the service is asked
// again and its answer replaces it).
std::optional<platform::net::Bytes> readCachedAudio(const std::filesystem::path& file);

// The transport of the audio retrieval: an ephemeral session that merges the
// device headers and bounds each transfer's whole duration.
class RetreiveAudioFileHTTPClient final : public foundationkit::HttpApiClient {
 public:
  static constexpr double resourceTimeout = 30;

  RetreiveAudioFileHTTPClient(foundationkit::TranslationApp application,
                              foundationkit::DeviceInfo deviceInfo);
  // With another bound on a transfer's duration, in seconds.
  RetreiveAudioFileHTTPClient(foundationkit::TranslationApp application,
                              foundationkit::DeviceInfo deviceInfo, double resourceTimeout);

  std::shared_ptr<foundationkit::HttpCaller> caller() const override { return caller_; }
  const platform::net::SessionConfiguration& sessionConfiguration() const {
    return caller_->urlSession().configuration();
  }

 private:
  std::shared_ptr<foundationkit::HttpSession> caller_;
};

// Fetches one utterance's audio from the online speech service, or takes it
// from the disk cache of earlier answers, and leaves it in `ttsData` for the
// playback that depends on this operation. Must be owned by a shared_ptr:
// the download's completion holds it weakly.
class RetreiveAudioFileOperation final : public ConcurrentTTSOperation {
 public:
  static constexpr std::string_view errorDomain = "com.quorvex.RetreiveAudioFileOperation";

  RetreiveAudioFileOperation(const Utterance& utterance,
                             std::shared_ptr<const OnlineTTSRequestProvider> requestProvider,
                             foundationkit::TranslationApp application,
                             foundationkit::DeviceInfo deviceInfo);
  // The same over a transport of the caller's.
  RetreiveAudioFileOperation(const Utterance& utterance,
                             std::shared_ptr<const OnlineTTSRequestProvider> requestProvider,
                             std::shared_ptr<foundationkit::HttpApiClient> httpClient);

  void main() override;
  // Cancels as the base does, then the running download.
  void cancel() override;

  const std::string text;
  const std::string dialect;
  const std::string gender;
  const std::optional<double> rate;
  const std::shared_ptr<const OnlineTTSRequestProvider> requestProvider;
  const std::shared_ptr<foundationkit::HttpApiClient> httpClient;

  std::shared_ptr<platform::net::UrlSessionTask> downloadTask() const;
  // Read by the playback once this operation ended.
  std::optional<platform::net::Bytes> ttsData() const;
  void setTTSData(std::optional<platform::net::Bytes> data);
  // Never set: nothing measures the audio's duration here.
  std::optional<float> playbackDuration() const;

  // Where this utterance's answer is cached; absent when no location can be
  // made.
  std::optional<std::filesystem::path> cacheFile() const;
  // Forgets the cached answer, so that the next request asks the service
  // (the playback does so when the bytes would not play).
  void removeCachedFile() const;

 private:
  void complete(platform::Result<foundationkit::HttpResponse> result);

  mutable std::mutex mutex_;
  std::shared_ptr<platform::net::UrlSessionTask> downloadTask_;
  std::optional<platform::net::Bytes> ttsData_;
  std::optional<float> playbackDuration_;
};

}  // namespace speechkit
