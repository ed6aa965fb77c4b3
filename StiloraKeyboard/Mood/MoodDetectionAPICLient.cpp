/*
 * Sends a text to the mood endpoint and hands back the decoded scores or a failure. detectMood
 * builds the request through the base class, sends it, and remembers the task so that a later call
 * can cancel it. The mutex guards only that task pointer and is never held while a request is sent
 * or cancelled. The JSON functions at the end define the body and the answer on the wire.
 */
#include "StiloraKeyboard/Mood/MoodDetectionAPICLient.h"

#include <nlohmann/json.hpp>

#include "FoundationKit/Api/Codable.h"
#include "FoundationKit/Logging/Redaction.h"
#include "platform/systemlog/SystemLog.h"

namespace stilora {
namespace {

using foundationkit::decodeValue;
using Client = MoodDetectionAPICLient;

constexpr std::string_view kPath = "detect_mood/v1";
constexpr std::string_view kDialect = "multi";

// The endpoint is named, its key masked like every configured secret.
void logFailure(const std::optional<platform::net::Url>& endpoint, const platform::Error& error) {
  // Redaction covers the finished line, so a key inside the error's own message is masked as well
  // as one in the endpoint.
  platform::systemlog::error(foundationkit::Redaction::redact(
      "Mood detection failed (" + (endpoint ? endpoint->text() : std::string("no endpoint")) +
      "): " + error.message()));
}

}  // namespace

std::optional<platform::net::Url> Client::endpointUrl(
    const foundationkit::Configuration& configuration) {
  return textCheckingEndpointUrl(configuration, kPath);
}

Client::MoodDetectionAPICLient(foundationkit::DeviceInfo deviceInfo)
    : MoodDetectionAPICLient(std::move(deviceInfo),
                             platform::net::SessionConfiguration::ephemeral()) {}

Client::MoodDetectionAPICLient(foundationkit::DeviceInfo deviceInfo,
                               platform::net::SessionConfiguration configuration)
    : TextCheckingAPIClient(kPath, std::move(deviceInfo), std::move(configuration)) {}

Client::MoodDetectionAPICLient(foundationkit::DeviceInfo deviceInfo, std::nullptr_t)
    : TextCheckingAPIClient(std::move(deviceInfo), nullptr) {}

void Client::detectMood(const std::string& text, translationkit::DialectKey, bool cancelCurrentTask,
                        ResponseCallback response) {
  // Must come before sending, because the new task then replaces the old one and the old one could
  // no longer be reached here.
  if (cancelCurrentTask) this->cancelCurrentTask();
  platform::Result<platform::net::Request> request =
      postRequest(RequestData{std::string(kDialect), text});
  // The callback has not been moved yet, so it can still be called here. The remembered task stays
  // the previous one.
  if (request.isFailure()) {
    logFailure(baseUrl(), request.failureError());
    response(platform::Result<Response>::failure(request.failureError()));
    return;
  }
  std::shared_ptr<platform::net::UrlSessionTask> task = sendAnsweringOnce<Response>(
      request.successValue(),
      [endpoint = baseUrl(), response = std::move(response)](platform::Result<Response> result) {
        if (result.isFailure()) logFailure(endpoint, result.failureError());
        response(std::move(result));
      });
  // The answer may already have run on the transport's queue by now, so the stored task can be a
  // finished one.
  std::lock_guard lock(taskMutex_);
  currentTask_ = std::move(task);
}

void Client::cancelCurrentTask() {
  // Works on a copy taken under the lock, so whatever cancelling sets off can call back into the
  // client without a deadlock.
  std::shared_ptr<platform::net::UrlSessionTask> task = currentTask();
  if (task) task->cancel();
}

std::shared_ptr<platform::net::UrlSessionTask> Client::currentTask() const {
  std::lock_guard lock(taskMutex_);
  return currentTask_;
}

void to_json(nlohmann::json& out, const Client::RequestData& value) {
  // The library reads a list of string-first pairs as an object, not as an array of arrays.
  out = {{"dialect", value.dialect}, {"text", value.text}};
}

void from_json(const nlohmann::json& in, Client::RequestData& value) {
  value.dialect = decodeValue<std::string>(in, "dialect");
  value.text = decodeValue<std::string>(in, "text");
}

void to_json(nlohmann::json& out, const Client::Result& value) {
  out = {{"emotion", value.emotion}, {"score", value.score}};
}

void from_json(const nlohmann::json& in, Client::Result& value) {
  value.emotion = decodeValue<std::string>(in, "emotion");
  value.score = decodeValue<float>(in, "score");
}

void to_json(nlohmann::json& out, const Client::Response& value) {
  out = {{"dialect", value.dialect}, {"result", value.result}};
}

void from_json(const nlohmann::json& in, Client::Response& value) {
  value.dialect = decodeValue<std::string>(in, "dialect");
  // Each entry goes through the decoding of Result above, so one malformed entry fails the whole
  // answer.
  value.result = decodeValue<std::vector<Client::Result>>(in, "result");
}

}  // namespace stilora
