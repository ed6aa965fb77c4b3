#pragma once

#include <filesystem>

namespace platform::objectstore {

// How a container opens its one store.
struct StoreDescription {
  enum class StoreType { sqlite, inMemory };

  StoreType type = StoreType::sqlite;
  // The SQLite file; an in-memory store keeps it only as its name.
  std::filesystem::path url;
  // With both on, a store of an older model is brought forward when the
  // change is additive (new entities, new optional or defaulted attributes,
  // new indexes); otherwise any difference from the stored model fails.
  bool shouldMigrateStoreAutomatically = true;
  bool shouldInferMappingModelAutomatically = true;
  bool shouldAddStoreAsynchronously = false;

  friend bool operator==(const StoreDescription&, const StoreDescription&) = default;
};

}  // namespace platform::objectstore
