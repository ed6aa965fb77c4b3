#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "FoundationKit/AppContext/TranslationApp.h"
#include "FoundationKit/Http/HttpCaller.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/net/SessionConfiguration.h"
#include "platform/net/UrlSession.h"

namespace foundationkit {

// Why `HttpSession` sent nothing.
struct HttpSessionError {
  enum class Code {
    // The request has no URL: its service has no host in the configuration.
    serviceNotConfigured = 1,
    // The request's URL cannot be taken apart and put together again.
    badUrl = 2,
  };
  static constexpr std::string_view errorDomain = "HttpSession";

  Code code = Code::serviceNotConfigured;
  int64_t errorCode() const { return static_cast<int64_t>(code); }
  std::string errorMessage() const {
    return code == Code::serviceNotConfigured ? "service not configured"
                                              : "The request's URL cannot be sent.";
  }
};

// The transport of the API clients over a URL session: it adds the device's
// identity headers to the session's headers and marks requests in
// test-server mode. Completions run on the session's delegate queue (its own
// serial queue unless one is given), never on main; they hold the session
// weakly, so once it is released, running requests end without a call.
class HttpSession final : public HttpCaller {
 public:
  // An ephemeral configuration, identity headers merged.
  HttpSession(TranslationApp application, DeviceInfo deviceInfo);
  HttpSession(platform::net::SessionConfiguration configuration, bool mergeDeviceInfoHeaders,
              TranslationApp application, DeviceInfo deviceInfo);
  // With merging on, each identity header is added unless the configuration
  // already has that name (its own value stays). `application` is not used.
  HttpSession(platform::net::SessionConfiguration configuration,
              platform::net::DelegateQueue delegateQueue, bool mergeDeviceInfoHeaders,
              TranslationApp application, DeviceInfo deviceInfo);
  // The same with a delegate of the URL session (held weakly), which hears
  // about its download tasks; `delegateQueue` may be the main run loop.
  HttpSession(platform::net::SessionConfiguration configuration,
              std::weak_ptr<platform::net::UrlSessionDelegate> delegate,
              platform::net::DelegateQueue delegateQueue, bool mergeDeviceInfoHeaders,
              TranslationApp application, DeviceInfo deviceInfo);
  ~HttpSession() override;

  platform::net::UrlSession& urlSession() { return *urlSession_; }
  bool mergeDeviceInfoHeaders() const { return mergeDeviceInfoHeaders_; }
  const DeviceInfo& deviceInfo() const { return deviceInfo_; }

  // Sends a copy of the request with the test-run query item appended in
  // test-server mode.
  std::shared_ptr<platform::net::UrlSessionTask> send(const platform::net::Request& request,
                                                      HttpCompletion completion) override;
  // Sends the request unchanged (no test-run item).
  std::shared_ptr<platform::net::UrlSessionTask> upload(const platform::net::Request& request,
                                                        HttpUploadSource source,
                                                        HttpCompletion completion) override;
  // Cancels the running data tasks, later, once the session has listed
  // them; uploads go on.
  void cancelAll() override;

  std::shared_ptr<platform::dispatch::Executor> delegateQueue() const override {
    return urlSession_->delegateQueue();
  }

 private:
  platform::net::TaskCompletion completionFor(platform::net::Request sent,
                                              HttpCompletion completion) const;
  void failLater(HttpSessionError::Code code, HttpCompletion completion);
  // The last URL that parsed and rebuilt to itself.
  bool isCheckedUrl(const std::string& url) const;
  void rememberCheckedUrl(const std::string& url);

  bool mergeDeviceInfoHeaders_;
  DeviceInfo deviceInfo_;
  // Completions hold this weakly: it dies first when the session goes.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::unique_ptr<platform::net::UrlSession> urlSession_;
  mutable std::mutex checkedUrlMutex_;
  std::string checkedUrl_;
};

}  // namespace foundationkit
