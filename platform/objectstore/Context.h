#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Result.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ObjectId.h"
#include "platform/objectstore/ObjectSet.h"

namespace platform::dispatch {
class SerialQueue;
}

namespace platform::objectstore {

namespace detail {
class ObjectGraph;
}

// A scratch pad of managed objects over a coordinator's store. A context is
// confined to its queue: the main run loop for the view context, a serial
// queue of its own for a private context. Run work on it through `perform`
// or `performAndWait` (the view context's work may also run directly on
// main). Contexts never merge each other's saves.
class Context : public std::enable_shared_from_this<Context> {
 public:
  enum class ConcurrencyType { mainQueueConcurrencyType, privateQueueConcurrencyType };

  // Posted through the default notification centre on the saving thread after
  // each successful save that wrote something. The sender is the context;
  // the user info holds `ObjectSet`s under the three keys.
  static constexpr std::string_view didSaveNotification = "ObjectStoreContextDidSave";
  static constexpr std::string_view insertedObjectsKey = "inserted";
  static constexpr std::string_view updatedObjectsKey = "updated";
  static constexpr std::string_view deletedObjectsKey = "deleted";

  static std::shared_ptr<Context> make(ConcurrencyType type,
                                       std::shared_ptr<Coordinator> coordinator);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  ConcurrencyType concurrencyType() const { return type_; }
  const std::shared_ptr<Coordinator>& persistentStoreCoordinator() const { return coordinator_; }

  // Runs `work` later on the context's queue.
  void perform(std::function<void()> work);
  // Runs `work` on the context's queue and waits; inline when already there.
  void performAndWait(const std::function<void()>& work);

  // A new object of the entity, inserted into this context, with the
  // attributes' default values. Fails for an unknown or abstract entity.
  Result<std::shared_ptr<ManagedObject>> insertNewObject(std::string_view entityName);
  template <typename T>
  Result<std::shared_ptr<T>> insertNewObject(std::string_view entityName) {
    auto made = insertNewObject(entityName);
    if (made.isFailure()) return Result<std::shared_ptr<T>>::failure(made.failureError());
    return Result<std::shared_ptr<T>>::success(std::dynamic_pointer_cast<T>(made.successValue()));
  }

  // Marks the object deleted and applies the delete rules of its
  // relationships in memory at once (nullify, cascade); deny is checked by
  // `save`. Deleting an unsaved insert simply drops it at the next save.
  void deleteObject(const std::shared_ptr<ManagedObject>& object);

  bool hasChanges() const;
  ObjectSet insertedObjects() const;
  ObjectSet updatedObjects() const;
  ObjectSet deletedObjects() const;
  ObjectSet registeredObjects() const;

  // Validates the changes, then writes them in one transaction. On failure
  // nothing is written and every pending change stays for a later save.
  Result<void> save();
  // Drops every pending change: inserts leave the context, updated objects
  // get their stored values back, deleted ones return.
  void rollback();
  // Forgets every object; objects held elsewhere leave the context.
  void reset();

  // Matching stored objects merged with this context's pending changes: its
  // unsaved inserts that match are added, its deletes are left out, and
  // changed objects are judged by their current values. Sort and limit apply
  // after the merge. An unknown entity or key path fails before any SQL.
  Result<std::vector<std::shared_ptr<ManagedObject>>> fetch(const FetchRequest& request);
  Result<int64_t> count(const FetchRequest& request);
  // Returns the number of rows deleted.
  Result<int64_t> execute(const BatchDeleteRequest& request);

  // The object for `id` in this context, without checking that its row
  // exists; null for an id of another store or an unknown entity.
  std::shared_ptr<ManagedObject> object(const ObjectId& id);
  // The object for `id`, failing when its row does not exist.
  Result<std::shared_ptr<ManagedObject>> existingObject(const ObjectId& id);
  // Gives inserted objects permanent ids by reserving their rows now.
  Result<void> obtainPermanentIDs(const std::vector<std::shared_ptr<ManagedObject>>& objects);

 private:
  friend class ManagedObject;
  friend class detail::ObjectGraph;

  Context(ConcurrencyType type, std::shared_ptr<Coordinator> coordinator);

  struct RowKey {
    int table;
    int64_t row;
    friend bool operator==(const RowKey&, const RowKey&) = default;
  };
  struct RowKeyHash {
    size_t operator()(const RowKey& key) const noexcept {
      return std::hash<int64_t>()(key.row) * 31 + static_cast<size_t>(key.table);
    }
  };

  ConcurrencyType type_;
  std::shared_ptr<Coordinator> coordinator_;
  std::unique_ptr<dispatch::SerialQueue> queue_;
  std::unordered_map<RowKey, std::shared_ptr<ManagedObject>, RowKeyHash> byRow_;
  std::unordered_map<int64_t, std::shared_ptr<ManagedObject>> byTemporary_;
  // Objects with pending changes, in the order they first changed.
  std::vector<std::shared_ptr<ManagedObject>> changed_;
};

}  // namespace platform::objectstore
