#pragma once

#include <vector>

#include "platform/objectstore/FetchRequest.h"

namespace foundationkit {

// Adopted by the stored record classes, which give their own default order
// by declaring a static `defaultSortDescriptors()` of the same shape.
struct ManagedObjectType {
  static std::vector<platform::objectstore::SortDescriptor> defaultSortDescriptors() { return {}; }
};

}  // namespace foundationkit
