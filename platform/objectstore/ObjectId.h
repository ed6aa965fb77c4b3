#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace platform::objectstore {

// Names one object: its entity, the store it lives in and its row. An object
// inserted into a context has a temporary id (no store, a process-wide
// number) until a save or `Context::obtainPermanentIDs` reserves its row.
struct ObjectId {
  std::string entityName;
  std::string storeIdentifier;  // empty while temporary
  int64_t row = 0;              // the temporary number while temporary
  bool temporary = true;

  bool isTemporaryID() const { return temporary; }
  // A readable form: "x-objectstore://<store>/<Entity>/p<row>" or ".../t<n>".
  std::string uriRepresentation() const;

  friend auto operator<=>(const ObjectId&, const ObjectId&) = default;
};

}  // namespace platform::objectstore

template <>
struct std::hash<platform::objectstore::ObjectId> {
  size_t operator()(const platform::objectstore::ObjectId& id) const noexcept {
    size_t h = std::hash<std::string>()(id.entityName);
    h ^= std::hash<std::string>()(id.storeIdentifier) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<int64_t>()(id.row) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h ^ (id.temporary ? 1 : 0);
  }
};
