#pragma once

// The client of the text-checking API's mood endpoint: a text in, scores of
// the emotions it carries out.
//
// The endpoint is "<base>/detect_mood/v1?key=<key>" (TextCheckingAPIClient).

#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "StiloraKeyboard/TextEngine/TextCheckingAPIClient.h"
#include "TranslationKit/Dialects/DialectKey.h"
#include "platform/core/Result.h"
#include "platform/net/SessionConfiguration.h"
#include "platform/net/Url.h"
#include "platform/net/UrlSession.h"

namespace stilora {

class MoodDetectionAPICLient : public TextCheckingAPIClient {
 public:
  // The request body; the dialect is always "multi".
  struct RequestData {
    std::string dialect;
    std::string text;
    bool operator==(const RequestData&) const = default;
  };
  // One emotion of the answer with its score.
  struct Result {
    std::string emotion;
    float score = 0;
    bool operator==(const Result&) const = default;
  };
  struct Response {
    std::string dialect;
    std::vector<Result> result;
    bool operator==(const Response&) const = default;
  };

  using ResponseCallback = std::function<void(platform::Result<Response>)>;

  // The endpoint of `configuration`, absent when no host is configured;
  // throws std::invalid_argument as `textCheckingEndpointUrl` does.
  static std::optional<platform::net::Url> endpointUrl(
      const foundationkit::Configuration& configuration);

  // Reads the endpoint from the current configuration; requests go through
  // an ephemeral session that carries the device's identity headers.
  explicit MoodDetectionAPICLient(foundationkit::DeviceInfo deviceInfo);
  // The same over a session made with `configuration` (its CA file, say).
  MoodDetectionAPICLient(foundationkit::DeviceInfo deviceInfo,
                         platform::net::SessionConfiguration configuration);
  // Asks for the moods of `text` (the dialect does not reach the request),
  // first cancelling the last request when `cancelCurrentTask` holds.
  // `response` runs exactly once: on the transport's queue (never main), or
  // at once on the calling thread when the body cannot be made. Failures,
  // cancellation included, are written to the system log with secrets
  // masked. A status other than 2xx is a failure. A running request keeps
  // the session alive until its answer has run.
  virtual void detectMood(const std::string& text, translationkit::DialectKey dialect,
                          bool cancelCurrentTask, ResponseCallback response);
  // Cancels the last request sent; nothing when none was.
  void cancelCurrentTask();
  // The task of the last request sent, finished or not.
  std::shared_ptr<platform::net::UrlSessionTask> currentTask() const;

 protected:
  // For fakes that answer `detectMood` themselves: no session, no URL.
  MoodDetectionAPICLient(foundationkit::DeviceInfo deviceInfo, std::nullptr_t);

 private:
  mutable std::mutex taskMutex_;
  std::shared_ptr<platform::net::UrlSessionTask> currentTask_;
};

// JSON with the field names as keys. Decoding enforces every key and its
// JSON type (a score is a number) and ignores unknown keys.
void to_json(nlohmann::json& out, const MoodDetectionAPICLient::RequestData& value);
void from_json(const nlohmann::json& in, MoodDetectionAPICLient::RequestData& value);
void to_json(nlohmann::json& out, const MoodDetectionAPICLient::Result& value);
void from_json(const nlohmann::json& in, MoodDetectionAPICLient::Result& value);
void to_json(nlohmann::json& out, const MoodDetectionAPICLient::Response& value);
void from_json(const nlohmann::json& in, MoodDetectionAPICLient::Response& value);

}  // namespace stilora
