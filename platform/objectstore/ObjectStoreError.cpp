/*
 * Builds errors in the object store's domain and reads their codes back. The entity and key are
 * put into the user info when they are given.
 */
#include "platform/objectstore/ObjectStoreError.h"

namespace platform::objectstore {

Error ObjectStoreError::make(ObjectStoreErrorCode code, std::string message,
                             std::optional<std::string> entity, std::optional<std::string> key) {
  Error error(std::string(errorDomain), static_cast<int64_t>(code), std::move(message));
  if (entity) error.setUserInfo(std::string(entityKey), std::move(*entity));
  if (key) error.setUserInfo(std::string(keyKey), std::move(*key));
  return error;
}

Error ObjectStoreError::storeUnavailable() {
  return make(ObjectStoreErrorCode::storeUnavailable, "store unavailable");
}

std::optional<ObjectStoreErrorCode> ObjectStoreError::codeOf(const Error& error) {
  // Another domain may use the same numbers, so its codes are not cast.
  if (error.domain() != errorDomain) return std::nullopt;
  return static_cast<ObjectStoreErrorCode>(error.code());
}

}  // namespace platform::objectstore
