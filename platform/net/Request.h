#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/HeaderFields.h"

namespace platform::net {

using Bytes = std::vector<uint8_t>;

// One HTTP request as handed to a session: an absolute URL, a method, header
// fields, an optional body and an idle time-out. There is no cache policy:
// sessions keep no cache.
class Request {
 public:
  static constexpr double defaultTimeoutInterval = 60;

  Request() = default;
  explicit Request(std::string url) : url_(std::move(url)) {}

  // The URL text; empty when the request has none.
  const std::string& url() const { return url_; }
  void setUrl(std::string url) { url_ = std::move(url); }

  const std::string& httpMethod() const { return method_; }
  void setHttpMethod(std::string method) { method_ = std::move(method); }

  const HeaderFields& allHttpHeaderFields() const { return headers_; }
  std::optional<std::string> valueForHttpHeaderField(std::string_view name) const {
    return headers_.value(name);
  }
  // Replaces any value the request already has under that name (in any case).
  void setValue(std::string value, std::string_view name) { headers_.set(name, std::move(value)); }
  void removeHttpHeaderField(std::string_view name) { headers_.remove(name); }

  const std::optional<Bytes>& httpBody() const { return body_; }
  void setHttpBody(std::optional<Bytes> body) { body_ = std::move(body); }

  // How long the transfer may go without a byte moving either way before it
  // fails with a time-out; not a limit on the whole transfer.
  double timeoutInterval() const { return timeout_; }
  void setTimeoutInterval(double seconds) { timeout_ = seconds; }

  friend bool operator==(const Request&, const Request&) = default;

 private:
  std::string url_;
  std::string method_ = "GET";
  HeaderFields headers_;
  std::optional<Bytes> body_;
  double timeout_ = defaultTimeoutInterval;
};

}  // namespace platform::net
