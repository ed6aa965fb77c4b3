#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "FoundationKit/Http/HttpResponse.h"

namespace foundationkit {

// The API's error body: {"error": {"code": 6401, "message": "..."}}.
struct ApiErrorResponse {
  enum class ErrorCodes : int64_t {
    // The access token expired.
    tokenExpired = 6401,
  };

  HttpResponse::Error error;

  friend bool operator==(const ApiErrorResponse&, const ApiErrorResponse&) = default;
};

void from_json(const nlohmann::json& value, ApiErrorResponse& out);

}  // namespace foundationkit
