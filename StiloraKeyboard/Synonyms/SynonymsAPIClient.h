#pragma once

// The client of the text-checking API's contextual-synonyms endpoint: one
// sentence and the position of one of its words in, replacement words that
// fit the sentence out.
//
// The endpoint is "<base>/contextual_synonyms/v1?key=<key>"
// (TextCheckingAPIClient).

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "StiloraKeyboard/Synonyms/ContextualSynonym.h"
#include "StiloraKeyboard/TextEngine/TextCheckingAPIClient.h"
#include "TranslationKit/Dialects/LanguageKey.h"
#include "platform/core/Result.h"
#include "platform/net/SessionConfiguration.h"
#include "platform/net/Url.h"

namespace stilora {

class SynonymsAPIClient : public TextCheckingAPIClient {
 public:
  // The request body. `start` and `end` count characters (grapheme
  // clusters) of `text`: the word is the characters start ..< end.
  struct RequestData {
    std::string dialect;
    std::string text;
    int64_t start = 0;
    int64_t end = 0;
    bool operator==(const RequestData&) const = default;
  };

  // The answer. Only `result` is used; the other fields must be present.
  struct Response {
    std::string dialect;
    std::string text;
    float totalTime = 0;
    int64_t start = 0;
    int64_t end = 0;
    std::vector<ContextualSynonym> result;
    bool operator==(const Response&) const = default;
  };

  using ResponseCallback = std::function<void(platform::Result<Response>)>;

  // The endpoint of `configuration`, absent when no host is configured;
  // throws std::invalid_argument as `textCheckingEndpointUrl` does.
  static std::optional<platform::net::Url> endpointUrl(
      const foundationkit::Configuration& configuration);

  // Reads the endpoint from the current configuration; requests go through
  // an ephemeral session that carries the device's identity headers.
  explicit SynonymsAPIClient(foundationkit::DeviceInfo deviceInfo);
  // The same over a session made with `configuration` (its CA file, say).
  SynonymsAPIClient(foundationkit::DeviceInfo deviceInfo,
                    platform::net::SessionConfiguration configuration);
  // Asks for synonyms of the characters start ..< end of `text`. `response`
  // runs exactly once: on the transport's queue (never main), or at once on
  // the calling thread when the body cannot be made (text that is not
  // UTF-8). A status other than 2xx is a failure carrying the status and the
  // server's message. A running request keeps the session alive, so its
  // answer arrives even when the client is released meanwhile.
  virtual void synonyms(const std::string& text, int64_t start, int64_t end,
                        translationkit::LanguageKey language, ResponseCallback response);

 protected:
  // For fakes that answer `synonyms` themselves: no session, no URL.
  SynonymsAPIClient(foundationkit::DeviceInfo deviceInfo, std::nullptr_t);
};

// JSON with the field names as keys; the client's coders convert them to and
// from snake_case ("total_time"; "totalTime" reads too). Decoding enforces
// every key and its JSON type and ignores unknown keys.
void to_json(nlohmann::json& out, const SynonymsAPIClient::RequestData& value);
void from_json(const nlohmann::json& in, SynonymsAPIClient::RequestData& value);
void to_json(nlohmann::json& out, const SynonymsAPIClient::Response& value);
void from_json(const nlohmann::json& in, SynonymsAPIClient::Response& value);

}  // namespace stilora
