/*
 * Builds each error case and wraps it with Error::from, so that callers return or throw a plain
 * platform::Error. The case can be read back with as<CoreDataError>() and then get. The text
 * passed in is moved into the case unchanged.
 */
#include "FoundationKit/CoreData/CoreDataError.h"

namespace foundationkit {

platform::Error CoreDataError::fileCreationFailed(std::string file) {
  return platform::Error::from(CoreDataError{FileCreationFailed{std::move(file)}});
}

platform::Error CoreDataError::entityNotFound(std::string entity) {
  return platform::Error::from(CoreDataError{EntityNotFound{std::move(entity)}});
}

platform::Error CoreDataError::entityDescriptionNotFound(std::string entity) {
  return platform::Error::from(CoreDataError{EntityDescriptionNotFound{std::move(entity)}});
}

platform::Error CoreDataError::incorrectType(std::string entity) {
  return platform::Error::from(CoreDataError{IncorrectType{std::move(entity)}});
}

platform::Error CoreDataError::persistenceStoreCreationFailed() {
  return platform::Error::from(CoreDataError{PersistenceStoreCreationFailed{}});
}

}  // namespace foundationkit
