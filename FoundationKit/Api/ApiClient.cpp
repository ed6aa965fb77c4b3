/*
 * Forwards HTTP work to the caller that a subclass supplies and turns raw answers into JSON
 * results. A JSON request goes out through caller(), and its response comes back through the
 * wrapped completion, where status and body are judged before the JSON completion runs. ApiClient
 * ends the chain by handing out its session as that caller.
 */
#include "FoundationKit/Api/ApiClient.h"

#include "FoundationKit/Json/JSONError.h"

namespace foundationkit {

std::shared_ptr<platform::net::UrlSessionTask> HttpApiClient::send(
    const platform::net::Request& request, HttpCompletion completion) {
  return caller()->send(request, std::move(completion));
}

std::shared_ptr<platform::net::UrlSessionTask> HttpApiClient::upload(
    const platform::net::Request& request, HttpUploadSource source, HttpCompletion completion) {
  return caller()->upload(request, std::move(source), std::move(completion));
}

void HttpApiClient::cancelAll() { caller()->cancelAll(); }

std::shared_ptr<platform::dispatch::Executor> HttpApiClient::delegateQueue() const {
  return caller()->delegateQueue();
}

std::shared_ptr<platform::net::UrlSessionTask> JsonHttpApiClient::send(
    const platform::net::Request& request, JsonCompletion completion) {
  // The completion moves into the callback because the answer may come after this call has
  // returned. flatMap passes a failed request on unchanged, so jsonResult sees only real
  // responses.
  return caller()->send(
      request, [completion = std::move(completion)](platform::Result<HttpResponse> result) {
        completion(result.flatMap([](const HttpResponse& response) {
          return response.jsonResult(errorDomain, {200, 201});
        }));
      });
}

platform::Result<Json> JsonHttpApiClient::deserialize(const platform::net::Bytes& data) const {
  return Json::withData(data);
}

platform::Result<platform::net::Bytes> JsonHttpApiClient::serialize(
    const nlohmann::json& value) const {
  return Json::withJson(value).flatMap([](const Json& json) { return json.data(); });
}

ApiClient::ApiClient(std::optional<platform::net::Url> baseUrl,
                     std::shared_ptr<HttpSession> session)
    : baseUrl_(std::move(baseUrl)), caller_(std::move(session)) {}

}  // namespace foundationkit
