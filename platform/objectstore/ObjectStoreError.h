#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Error.h"

namespace platform::objectstore {

// What went wrong, as the error's code. Validation codes keep the numbers
// that callers of such stores know.
enum class ObjectStoreErrorCode : int64_t {
  validationFailed = 1550,  // a value of the wrong type or range
  missingMandatoryProperty = 1570,
  relationshipLacksMinimumCount = 1580,
  relationshipExceedsMaximumCount = 1590,
  relationshipDeniedDelete = 1600,
  objectNotFound = 133000,
  invalidModel = 134000,
  storeOpenFailed = 134010,
  incompatibleModel = 134020,
  saveFailed = 134030,
  fetchFailed = 134040,
  storeUnavailable = 134050,
  invalidRequest = 134060,  // an unknown entity or key path, an unusable predicate
  abstractEntity = 134070,
};

struct ObjectStoreError {
  static constexpr std::string_view errorDomain = "platform.objectstore";
  // User-info keys of the entity and the property that an error is about.
  static constexpr std::string_view entityKey = "entity";
  static constexpr std::string_view keyKey = "key";
  // The SQLite result code, when SQLite reported the failure.
  static constexpr std::string_view sqliteCodeKey = "sqliteCode";

  static Error make(ObjectStoreErrorCode code, std::string message,
                    std::optional<std::string> entity = std::nullopt,
                    std::optional<std::string> key = std::nullopt);
  static Error storeUnavailable();

  static std::optional<ObjectStoreErrorCode> codeOf(const Error& error);
};

}  // namespace platform::objectstore
