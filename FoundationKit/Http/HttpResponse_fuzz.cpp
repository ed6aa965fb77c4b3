// jsonResult over arbitrary (status, body) pairs: the first two bytes make
// the status, the rest is the body. Whatever comes, the result is one of the
// documented outcomes and never throws.
#include <cstdint>
#include <cstdlib>

#include "FoundationKit/Http/HttpResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using foundationkit::HttpResponse;
  if (size < 2) return 0;
  const int64_t status = 100 + (data[0] << 8 | data[1]) % 500;
  std::optional<platform::net::Bytes> body;
  if (size > 2 || data[0] % 2 == 0) body.emplace(data + 2, data + size);
  const HttpResponse response(status, body, platform::net::Request("https://api.test/"));
  const int64_t listed[] = {200, 201};
  const auto result = response.jsonResult("fuzz", listed);
  if (result.isSuccess()) {
    if (status != 200 && status != 201) std::abort();
    return 0;
  }
  const platform::Error& error = result.failureError();
  const bool statusError = error.domain() == "fuzz" && error.code() == status;
  const bool apiError = error.as<HttpResponse::Error>() != nullptr;
  const bool parseError = error.domain() == foundationkit::Json::serializationErrorDomain;
  if (!statusError && !apiError && !parseError) std::abort();
  // Every failure built from a body carries it, except the API's own error.
  if (body && !apiError) {
    const auto* attached = error.userInfoBytes(foundationkit::kOriginalHttpResponseData);
    if (attached == nullptr || *attached != *body) std::abort();
  }
  (void)response.debugDescription();
  (void)response.dataResult("fuzz", listed);
  return 0;
}
