#pragma once

// What the clients of the text-checking API share: the endpoint made from
// the configuration, the device's identity on every request, snake_case
// coders, and answers that arrive exactly once.
//
// An endpoint is "<textChecking.base>/<path>?key=<textChecking.key>". A base
// without a host ("https://", as shipped) leaves the service unconfigured:
// every request then fails at once with the HTTP layer's "service not
// configured" and nothing is sent.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "FoundationKit/Api/CodableHttpApiClient.h"
#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "platform/core/Result.h"
#include "platform/net/SessionConfiguration.h"
#include "platform/net/Url.h"
#include "platform/net/UrlSession.h"

namespace stilora {

// The URL of the endpoint at `path` ("autocorrect/v1"), the key
// percent-encoded. Absent when the base names no host. Throws
// std::invalid_argument, with a message naming the entry (never the key),
// when the configured base cannot form the URL.
std::optional<platform::net::Url> textCheckingEndpointUrl(
    const foundationkit::Configuration& configuration, std::string_view path);

class TextCheckingAPIClient : public foundationkit::CodableHttpApiClient {
 public:
  // Every client talks to its own endpoint: no other URL.
  TextCheckingAPIClient(std::optional<platform::net::Url> baseUrl,
                        std::shared_ptr<foundationkit::HttpSession> session) = delete;
  virtual ~TextCheckingAPIClient() = default;

  const foundationkit::DeviceInfo& deviceInfo() const { return deviceInfo_; }

 protected:
  // The endpoint at `path` of the current configuration (throws as
  // `textCheckingEndpointUrl` does), over a session made with
  // `configuration` that carries the device's identity headers.
  TextCheckingAPIClient(std::string_view path, foundationkit::DeviceInfo deviceInfo,
                        platform::net::SessionConfiguration configuration);
  // For fakes that answer themselves: no session, no URL.
  TextCheckingAPIClient(foundationkit::DeviceInfo deviceInfo, std::nullptr_t);

  // A POST of `body` to the endpoint with the device's User-Agent, or the
  // error when the body cannot be encoded (text that is not UTF-8). The
  // body keeps its field names: a fresh encoder, not the snake_case one.
  template <typename Body>
  platform::Result<platform::net::Request> postRequest(const Body& body) const {
    platform::Result<platform::net::Bytes> bytes = foundationkit::JSONEncoder().encode(body);
    if (bytes.isFailure())
      return platform::Result<platform::net::Request>::failure(bytes.failureError());
    return platform::Result<platform::net::Request>::success(post(bytes.successValue()));
  }

  // `send`, with the session held until `completion` has run: the session
  // drops the answers of a released session, and every request must be
  // answered exactly once even when its client goes first.
  template <typename T>
  std::shared_ptr<platform::net::UrlSessionTask> sendAnsweringOnce(
      const platform::net::Request& request, std::function<void(platform::Result<T>)> completion) {
    return send<T>(request, std::function<void(platform::Result<T>)>(
                                [hold = caller(), completion = std::move(completion)](
                                    platform::Result<T> result) mutable {
                                  // Let go inside the call: nothing keeps the
                                  // session once it is over.
                                  const auto session = std::move(hold);
                                  completion(std::move(result));
                                }));
  }

 private:
  platform::net::Request post(const platform::net::Bytes& body) const;

  foundationkit::DeviceInfo deviceInfo_;
};

}  // namespace stilora
