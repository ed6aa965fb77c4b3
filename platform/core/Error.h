#pragma once

#include <any>
#include <concepts>
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

// A typed error kind opts into conversion to `Error` by declaring its domain.
// It may also give a code and a message; without them the code is 0 and the
// message names the domain.
template <typename E>
concept ErrorKind = requires {
  { E::errorDomain } -> std::convertible_to<std::string_view>;
};

// The error value carried by every failed `Result`. It keeps the three things
// a user-facing failure needs (domain, code, localized description), a small
// user-info map for extras such as an HTTP body, and optionally the typed
// error it was made from so that callers can switch on the original kind.
//
// Thrown, it is a standard exception: `what()` gives "<domain> <code>:
// <message>", so a generic handler (or the terminate message of one that
// escaped) tells what failed.
class Error : public std::exception {
 public:
  using Bytes = std::vector<uint8_t>;
  using UserInfoValue = std::variant<std::string, int64_t, Bytes>;
  using UserInfo = std::map<std::string, UserInfoValue>;

  // Key of the user-info entry that holds the message, as the platform names it.
  static constexpr std::string_view localizedDescriptionKey = "NSLocalizedDescription";
  static constexpr std::string_view textDomain = "Text";
  static constexpr std::string_view exceptionDomain = "Exception";

  Error(std::string domain, int64_t code, std::string message, UserInfo userInfo = {});

  // A plain text used as an error: the text is the message.
  static Error text(std::string message);

  // An error made from a typed error kind; `as<E>()` gives the kind back.
  template <ErrorKind E>
  static Error from(E kind) {
    Error error(std::string(E::errorDomain), codeOf(kind), messageOf(kind));
    error.payload_ = std::move(kind);
    return error;
  }

  const std::string& domain() const { return domain_; }
  int64_t code() const { return code_; }
  const std::string& message() const { return message_; }
  const std::string& localizedDescription() const { return message_; }
  const char* what() const noexcept override { return what_.c_str(); }

  const UserInfo& userInfo() const { return userInfo_; }
  void setUserInfo(std::string key, UserInfoValue value) {
    userInfo_.insert_or_assign(std::move(key), std::move(value));
  }
  const UserInfoValue* userInfoValue(std::string_view key) const;
  const std::string* userInfoText(std::string_view key) const;
  const int64_t* userInfoInteger(std::string_view key) const;
  const Bytes* userInfoBytes(std::string_view key) const;

  // The typed error this one was made from, or null when it was made from
  // something else.
  template <typename E>
  const E* as() const {
    return std::any_cast<E>(&payload_);
  }
  bool hasPayload() const { return payload_.has_value(); }

  // Two errors are equal when domain, code, message and user info agree; the
  // typed payload is not compared (it has no general equality).
  friend bool operator==(const Error& a, const Error& b) {
    return a.domain_ == b.domain_ && a.code_ == b.code_ && a.message_ == b.message_ &&
           a.userInfo_ == b.userInfo_;
  }

 private:
  template <typename E>
  static int64_t codeOf(const E& kind) {
    if constexpr (requires { kind.errorCode(); }) {
      return static_cast<int64_t>(kind.errorCode());
    } else {
      return 0;
    }
  }
  template <typename E>
  static std::string messageOf(const E& kind) {
    if constexpr (requires { kind.errorMessage(); }) {
      return std::string(kind.errorMessage());
    } else {
      return "The operation couldn't be completed. (" + std::string(E::errorDomain) + " error " +
             std::to_string(codeOf(kind)) + ".)";
    }
  }

  std::string domain_;
  int64_t code_ = 0;
  std::string message_;
  std::string what_;
  UserInfo userInfo_;
  std::any payload_;
};

}  // namespace platform
