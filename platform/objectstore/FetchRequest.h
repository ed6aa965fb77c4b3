#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/objectstore/Predicate.h"

namespace platform::objectstore {

// Orders fetch results by a key path, which may pass through to-one
// relationships. Text sorts by its bytes (code point order); absent values
// come first in ascending order.
struct SortDescriptor {
  std::string key;
  bool ascending = true;
  friend bool operator==(const SortDescriptor&, const SortDescriptor&) = default;
};

struct FetchRequest {
  FetchRequest() = default;
  explicit FetchRequest(std::string entityName) : entityName(std::move(entityName)) {}

  // Objects of sub-entities are included.
  std::string entityName;
  std::optional<Predicate> predicate;
  std::vector<SortDescriptor> sortDescriptors;
  // 0 (or less) leaves the fetch unlimited.
  int64_t fetchLimit = 0;
  // A hint: without property values, fetched objects are faults that read
  // their row when first used.
  bool includesPropertyValues = true;
};

// Deletes the selected rows in the store in one transaction, following the
// relationships' delete rules there. The context's objects are not touched;
// callers reset the context afterwards.
struct BatchDeleteRequest {
  FetchRequest fetchRequest;
};

}  // namespace platform::objectstore
