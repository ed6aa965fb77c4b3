#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace speechkit {

// Endpoint and identity of the online recognition socket. Set once by the
// memberwise constructor; every field is read-only afterwards. `appID` and
// `appKey` are credentials: they travel only inside the request's command
// description and are never logged.
class SpeechSocketConfiguration {
 public:
  SpeechSocketConfiguration(int64_t port, std::string uri, std::string userAgent,
                            std::string appName, std::string appID, std::string appKey,
                            std::string userID, std::optional<std::string> defaultHost, bool useSSL)
      : port_(port),
        uri_(std::move(uri)),
        userAgent_(std::move(userAgent)),
        appName_(std::move(appName)),
        appID_(std::move(appID)),
        appKey_(std::move(appKey)),
        userID_(std::move(userID)),
        defaultHost_(std::move(defaultHost)),
        useSSL_(useSSL) {}

  int64_t port() const { return port_; }
  const std::string& uri() const { return uri_; }
  const std::string& userAgent() const { return userAgent_; }
  const std::string& appName() const { return appName_; }
  const std::string& appID() const { return appID_; }
  const std::string& appKey() const { return appKey_; }
  const std::string& userID() const { return userID_; }
  const std::optional<std::string>& defaultHost() const { return defaultHost_; }
  bool useSSL() const { return useSSL_; }

 private:
  int64_t port_;
  std::string uri_;
  std::string userAgent_;
  std::string appName_;
  std::string appID_;
  std::string appKey_;
  std::string userID_;
  std::optional<std::string> defaultHost_;
  bool useSSL_;
};

}  // namespace speechkit
