#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace foundationkit {

// Masks secrets in text that leaves the process in the clear: log lines, and
// whatever the HTTP layer writes about its requests. Two rules:
// - the value of a URL query item or a header whose name is a secret name
//   ("key=abc", "X-API-Key: abc", "\"token\": \"abc\"") becomes "REDACTED";
//   names compare without regard to ASCII case;
// - every occurrence of a secret value (keys, salts, IVs that the
//   configuration marks as secret) becomes "REDACTED", wherever it stands:
//   as it is, escaped inside a JSON string or percent-encoded in a URL.
// The first line masked makes the configuration current, so that its
// secrets are known before any line goes out.
class Redaction {
 public:
  static constexpr std::string_view mask = "REDACTED";

  Redaction() = delete;

  static std::string redact(std::string_view text);

  // The secret names; by default "key", "api_key", "apikey", "token" and
  // "X-API-Key".
  static std::vector<std::string> secretNames();
  static void setSecretNames(std::vector<std::string> names);
  static std::vector<std::string> defaultSecretNames();

  // Values masked verbatim; empty ones are ignored.
  static void setSecretValues(std::vector<std::string> values);

  // Add to the names and values in force (skipping those already there),
  // for settings read after start-up.
  static void addSecretNames(const std::vector<std::string>& names);
  static void addSecretValues(const std::vector<std::string>& values);
};

}  // namespace foundationkit
