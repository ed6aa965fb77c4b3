/*
 * Builds the invalidRequest error that the fetcher returns when a fetched or created object cannot
 * be cast to T.
 */
#include "FoundationKit/CoreData/CoreDataFetcher.h"

namespace foundationkit::detail {

platform::Error objectOfAnotherClass(std::string_view className) {
  return platform::objectstore::ObjectStoreError::make(
      platform::objectstore::ObjectStoreErrorCode::invalidRequest,
      "the entity's objects are not of class " + std::string(className));
}

}  // namespace foundationkit::detail
