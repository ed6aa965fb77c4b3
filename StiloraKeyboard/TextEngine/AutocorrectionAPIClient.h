#pragma once

// The client of the text-checking API's autocorrect endpoint: one text (a
// sentence, or the text around the cursor) in, the corrected text with its
// edits out.
//
// The endpoint is "<base>/autocorrect/v1?key=<key>" (TextCheckingAPIClient).

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "KeyboardKit/Text/Range.h"
#include "StiloraKeyboard/TextEngine/EditType.h"
#include "StiloraKeyboard/TextEngine/TextCheckingAPIClient.h"
#include "TranslationKit/Dialects/DialectKey.h"
#include "platform/core/Result.h"
#include "platform/net/SessionConfiguration.h"
#include "platform/net/Url.h"

namespace stilora {

class AutocorrectionAPIClient : public TextCheckingAPIClient {
 public:
  // The request body: the language code of the dialect ("en" for "en-AU")
  // and the text as the user wrote it.
  struct RequestData {
    std::string dialect;
    std::string text;
    friend bool operator==(const RequestData&, const RequestData&) = default;
  };

  // One edit of the answer. Offsets count characters: o-offsets into the
  // sent text, c-offsets into the corrected text. Every field may be absent.
  struct Edit {
    std::optional<int64_t> cStart;
    std::optional<int64_t> cEnd;
    std::optional<std::string> cStr;
    std::optional<int64_t> oStart;
    std::optional<int64_t> oEnd;
    std::optional<std::string> oStr;
    // The edit type, such as "R:SPELL".
    std::optional<std::string> type;
    // Carried along, not used by the keyboard.
    std::optional<keyboardkit::Range<int64_t>> sentenceRange;

    friend bool operator==(const Edit&, const Edit&) = default;

    // (unknown, undefined) without a type.
    EditType editType() const;
    // "<Edit 'teh' (4-7) -> 'the' (4-7) >"; absent texts are written as
    // nothing, absent numbers as 0.
    std::string debugDescription() const;
  };

  struct Result {
    std::string correctedText;
    // A decimal number written as a JSON string.
    std::string score;
    std::vector<Edit> edits;
    friend bool operator==(const Result&, const Result&) = default;
  };

  struct Response {
    std::string dialect;
    float totalTime = 0;
    std::string text;
    // Only the first entry is used.
    std::vector<Result> result;
    friend bool operator==(const Response&, const Response&) = default;
  };

  using ResponseCallback = std::function<void(platform::Result<Response>)>;

  // The endpoint of `configuration`, absent when no host is configured.
  // Throws std::invalid_argument, with a message naming the entry (never the
  // key), when the configured base cannot form the endpoint URL.
  static std::optional<platform::net::Url> endpointUrl(
      const foundationkit::Configuration& configuration);

  // Reads the endpoint from the current configuration (and throws as
  // `endpointUrl` does); requests go through an ephemeral session that
  // carries the device's identity headers.
  explicit AutocorrectionAPIClient(foundationkit::DeviceInfo deviceInfo);
  // The same over a session made with `configuration` (its CA file, say).
  AutocorrectionAPIClient(foundationkit::DeviceInfo deviceInfo,
                          platform::net::SessionConfiguration configuration);
  // Sends `text` for checking in the language of `dialect`. `response` is
  // called exactly once: later on the transport's queue (never main), or at
  // once on the caller's thread when the body cannot be made. A status
  // other than 2xx is a failure carrying the status and the server's message.
  // A running request keeps the session alive until its answer has run.
  virtual void autocorrect(const std::string& text, translationkit::DialectKey dialect,
                           ResponseCallback response);

 protected:
  // For fakes that answer `autocorrect` themselves: no session, no URL.
  explicit AutocorrectionAPIClient(foundationkit::DeviceInfo deviceInfo, std::nullptr_t);
};

// JSON with the field names as keys; the client's coders convert them to
// and from snake_case. Decoding enforces required fields and JSON types;
// "sentenceRange" must be two integers, lower first.
void to_json(nlohmann::json& out, const AutocorrectionAPIClient::RequestData& value);
void from_json(const nlohmann::json& in, AutocorrectionAPIClient::RequestData& value);
void to_json(nlohmann::json& out, const AutocorrectionAPIClient::Edit& value);
void from_json(const nlohmann::json& in, AutocorrectionAPIClient::Edit& value);
void to_json(nlohmann::json& out, const AutocorrectionAPIClient::Result& value);
void from_json(const nlohmann::json& in, AutocorrectionAPIClient::Result& value);
void to_json(nlohmann::json& out, const AutocorrectionAPIClient::Response& value);
void from_json(const nlohmann::json& in, AutocorrectionAPIClient::Response& value);

}  // namespace stilora

template <>
struct std::hash<stilora::AutocorrectionAPIClient::Edit> {
  std::size_t operator()(const stilora::AutocorrectionAPIClient::Edit& edit) const noexcept;
};
