#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/Predicate.h"

namespace foundationkit {

// What a fetcher asks for: a filter (absent: every object), an order, a
// limit (absent: unlimited) and whether objects come with their values.
struct RequestConfig {
  std::optional<platform::objectstore::Predicate> predicate;
  std::vector<platform::objectstore::SortDescriptor> sortDescriptors;
  // Carried along; no request uses it.
  std::optional<std::string> sectionNameKeyPath;
  std::optional<int64_t> fetchLimit;
  bool includesPropertyValues = true;
};

}  // namespace foundationkit
