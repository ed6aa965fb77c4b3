/*
 * Sends one sentence with the position of a word to the contextual-synonyms endpoint and hands the
 * decoded answer to a callback. The constructors fix the path and leave URL and session to
 * TextCheckingAPIClient. A call to `synonyms` first builds the request, whose body is written by
 * the JSON functions below, and then passes it on together with the callback. The same functions
 * turn the reply into a Response.
 */
#include "StiloraKeyboard/Synonyms/SynonymsAPIClient.h"

#include <nlohmann/json.hpp>

#include "FoundationKit/Api/Codable.h"

namespace stilora {
namespace {

using foundationkit::decodeValue;
using Client = SynonymsAPIClient;

// Shared by endpointUrl and the constructors that open a session, so the reported endpoint and the
// one used have the same path.
constexpr std::string_view kPath = "contextual_synonyms/v1";

}  // namespace

std::optional<platform::net::Url> Client::endpointUrl(
    const foundationkit::Configuration& configuration) {
  return textCheckingEndpointUrl(configuration, kPath);
}

Client::SynonymsAPIClient(foundationkit::DeviceInfo deviceInfo)
    : SynonymsAPIClient(std::move(deviceInfo), platform::net::SessionConfiguration::ephemeral()) {}

Client::SynonymsAPIClient(foundationkit::DeviceInfo deviceInfo,
                          platform::net::SessionConfiguration configuration)
    : TextCheckingAPIClient(kPath, std::move(deviceInfo), std::move(configuration)) {}

Client::SynonymsAPIClient(foundationkit::DeviceInfo deviceInfo, std::nullptr_t)
    : TextCheckingAPIClient(std::move(deviceInfo), nullptr) {}

void Client::synonyms(const std::string& text, int64_t start, int64_t end,
                      translationkit::LanguageKey language, ResponseCallback response) {
  platform::Result<platform::net::Request> request =
      postRequest(RequestData{std::string(translationkit::rawValue(language)), text, start, end});
  // No request was made, so the callback runs here, before `synonyms` returns. The return keeps it
  // from being used a second time below.
  if (request.isFailure()) {
    response(platform::Result<Response>::failure(request.failureError()));
    return;
  }
  sendAnsweringOnce<Response>(request.successValue(), std::move(response));
}

void to_json(nlohmann::json& out, const Client::RequestData& value) {
  out = {
      {"dialect", value.dialect}, {"text", value.text}, {"start", value.start}, {"end", value.end}};
}

void from_json(const nlohmann::json& in, Client::RequestData& value) {
  value.dialect = decodeValue<std::string>(in, "dialect");
  value.text = decodeValue<std::string>(in, "text");
  value.start = decodeValue<int64_t>(in, "start");
  value.end = decodeValue<int64_t>(in, "end");
}

void to_json(nlohmann::json& out, const Client::Response& value) {
  out = {{"dialect", value.dialect}, {"text", value.text}, {"totalTime", value.totalTime},
         {"start", value.start},     {"end", value.end},   {"result", value.result}};
}

// Every field is decoded, including those callers ignore, so an answer that lacks one is rejected.
void from_json(const nlohmann::json& in, Client::Response& value) {
  value.dialect = decodeValue<std::string>(in, "dialect");
  value.text = decodeValue<std::string>(in, "text");
  value.totalTime = decodeValue<float>(in, "totalTime");
  value.start = decodeValue<int64_t>(in, "start");
  value.end = decodeValue<int64_t>(in, "end");
  value.result = decodeValue<std::vector<ContextualSynonym>>(in, "result");
}

}  // namespace stilora
