/*
 * Reads the API's error body from JSON: first the `error` object, then its code and message.
 */
#include "FoundationKit/HttpApiClientBuilder/ApiErrorResponse.h"

#include <string>

#include "FoundationKit/Api/Codable.h"

namespace foundationkit {

void from_json(const nlohmann::json& value, ApiErrorResponse& out) {
  const nlohmann::json error = decodeValue<nlohmann::json>(value, "error");
  try {
    out.error.code = decodeValue<int64_t>(error, "code");
    out.error.message = decodeValue<std::string>(error, "message");
  } catch (const platform::Error& failure) {
    // The inner decodes start at `error`, so their failures need that key added.
    throw DecodingError::prefixed(failure, "error");
  }
}

}  // namespace foundationkit
