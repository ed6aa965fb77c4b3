#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Result.h"
#include "platform/objectstore/Model.h"
#include "platform/objectstore/StoreDescription.h"

namespace platform::objectstore {

namespace detail {
class Store;
struct Schema;
}  // namespace detail

// Joins one model to at most one loaded store; every context of a container
// shares its coordinator. Safe from any thread.
class Coordinator {
 public:
  // Takes a snapshot of `model`; a null or invalid model can load no store.
  explicit Coordinator(const std::shared_ptr<Model>& model);
  ~Coordinator();
  Coordinator(const Coordinator&) = delete;
  Coordinator& operator=(const Coordinator&) = delete;

  // The snapshot taken at creation; null without a model.
  std::shared_ptr<const Model> managedObjectModel() const;
  // Why the model cannot back a store, when it cannot.
  std::optional<Error> modelError() const { return modelError_; }

  // Opens the store. A coordinator holds one store: a second load fails.
  Result<void> addPersistentStore(const StoreDescription& description);
  bool hasStore() const;
  // Empty until a store is loaded.
  std::string storeIdentifier() const;

  // Sees the text of every SQL statement the store runs, placeholders
  // unfilled; for diagnostics and tests. Kept across a later load.
  void setStatementObserver(std::function<void(std::string_view)> observer);

  // For the layer's own use.
  std::shared_ptr<detail::Store> store() const;
  const std::shared_ptr<const detail::Schema>& schema() const { return schema_; }

 private:
  std::shared_ptr<const detail::Schema> schema_;
  std::optional<Error> modelError_;
  mutable std::mutex mutex_;
  std::shared_ptr<detail::Store> store_;
  std::function<void(std::string_view)> observer_;
};

}  // namespace platform::objectstore
