#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace foundationkit {

// How a request of the builder fails when no interceptor said otherwise.
struct DefaultError {
  enum class Code {
    // The answer's status (carried) is outside 200...299.
    statusCodeWasOtherThan200To299 = 0,
    // There was no body, or it decoded neither as the wanted type nor as the
    // API's error body.
    dataCouldNotBeParsed = 1,
  };
  static constexpr std::string_view errorDomain = "DefaultError";

  Code code = Code::dataCouldNotBeParsed;
  std::optional<int64_t> statusCode;

  static DefaultError statusCodeWasOtherThan200To299(int64_t status) {
    return {Code::statusCodeWasOtherThan200To299, status};
  }
  static DefaultError dataCouldNotBeParsed() { return {Code::dataCouldNotBeParsed, std::nullopt}; }

  int64_t errorCode() const { return static_cast<int64_t>(code); }
  std::string errorMessage() const {
    if (code == Code::dataCouldNotBeParsed) return "The answer could not be parsed.";
    return "The status code was " + std::to_string(statusCode.value_or(0)) +
           ", not one of 200 to 299.";
  }

  friend bool operator==(const DefaultError&, const DefaultError&) = default;
};

}  // namespace foundationkit
