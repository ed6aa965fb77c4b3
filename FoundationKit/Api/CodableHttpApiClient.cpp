#include "FoundationKit/Api/CodableHttpApiClient.h"

namespace foundationkit {

std::optional<platform::Error> CodableHttpApiClient::statusFailure(const HttpResponse& response) {
  if (response.statusCode >= 200 && response.statusCode < 300) return std::nullopt;
  // With no listed status, jsonResult fails either with the API's error
  // object or with something else; only the former is kept.
  platform::Result<Json> judged = response.jsonResult(errorDomain, {});
  if (judged.isFailure() && judged.failureError().as<HttpResponse::Error>())
    return judged.failureError();
  return response.statusError(errorDomain);
}

}  // namespace foundationkit
