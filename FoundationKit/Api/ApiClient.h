#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "FoundationKit/Api/HttpRequester.h"
#include "FoundationKit/Http/HttpCaller.h"
#include "FoundationKit/Http/HttpSession.h"
#include "FoundationKit/Json/Json.h"

namespace foundationkit {

// An HTTP caller that hands its work to another one.
class HttpApiClient : public HttpCaller {
 public:
  virtual std::shared_ptr<HttpCaller> caller() const = 0;

  std::shared_ptr<platform::net::UrlSessionTask> send(const platform::net::Request& request,
                                                      HttpCompletion completion) override;
  std::shared_ptr<platform::net::UrlSessionTask> upload(const platform::net::Request& request,
                                                        HttpUploadSource source,
                                                        HttpCompletion completion) override;
  void cancelAll() override;
  std::shared_ptr<platform::dispatch::Executor> delegateQueue() const override;
};

using JsonCompletion = std::function<void(platform::Result<Json>)>;

// A client whose answers are JSON: 200 and 201 are success, an API error
// body is `HttpResponse::Error`, any other status the status error in the
// domain "com.quorvex.JsonHttpApiClient".
class JsonHttpApiClient : public HttpApiClient {
 public:
  static constexpr std::string_view errorDomain = "com.quorvex.JsonHttpApiClient";

  using HttpApiClient::send;
  virtual std::shared_ptr<platform::net::UrlSessionTask> send(const platform::net::Request& request,
                                                              JsonCompletion completion);
  virtual platform::Result<Json> deserialize(const platform::net::Bytes& data) const;
  // Only an object or an array can be sent (else `JSONError` invalidType);
  // written as compact JSON text.
  virtual platform::Result<platform::net::Bytes> serialize(const nlohmann::json& value) const;
};

// A base URL with the session that does its work.
class ApiClient : public HttpRequester, public JsonHttpApiClient {
 public:
  ApiClient(std::optional<platform::net::Url> baseUrl, std::shared_ptr<HttpSession> session);

  const std::optional<platform::net::Url>& baseUrl() const override { return baseUrl_; }
  std::shared_ptr<HttpCaller> caller() const override { return caller_; }

 private:
  std::optional<platform::net::Url> baseUrl_;
  std::shared_ptr<HttpCaller> caller_;
};

}  // namespace foundationkit
