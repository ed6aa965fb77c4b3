#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/detail/CompiledPredicate.h"
#include "platform/objectstore/detail/Store.h"

// The in-memory side of a context: faults, relationships with their inverses,
// delete rules, and predicates judged on current values. Everything here runs
// on the owning context's queue.
namespace platform::objectstore::detail {

class ObjectGraph {
 public:
  static std::shared_ptr<ManagedObject> instantiate(Context& context, int entity);
  // The context's object for a stored row, made as a fault when new.
  static ManagedObject* registerRow(Context& context, int entity, int64_t row);
  static void applyRow(ManagedObject& object, const Store::Row& row);
  // Reads the object's row when it is a fault.
  static void fulfil(ManagedObject& object);
  static void markUpdated(ManagedObject& object);
  static void track(ManagedObject& object);

  static ManagedObject* toOne(ManagedObject& object, int slot);
  static std::vector<ManagedObject*>& toMany(ManagedObject& object, int slot);
  static void setToOne(ManagedObject& object, int slot, ManagedObject* target);
  static void addToMany(ManagedObject& object, int slot, ManagedObject* target);
  static void removeFromToMany(ManagedObject& object, int slot, ManagedObject* target);
  static void deleteObject(ManagedObject& object);

  // Leaves the context: no context, no links to other objects. Values stay
  // readable.
  static void detach(ManagedObject& object);

  struct PathValue {
    Value value;
    ManagedObject* object = nullptr;
  };
  static PathValue read(ManagedObject& object, const CompiledPath& path);
  static bool matches(ManagedObject& object, const CompiledPredicate& predicate,
                      std::string_view storeIdentifier);
  static Result<bool> evaluate(const std::shared_ptr<ManagedObject>& object,
                               const Predicate& predicate);
  // Negative, zero or positive as `a` sorts before, with or after `b`.
  static int compare(ManagedObject& a, ManagedObject& b, const std::vector<CompiledSort>& sort);

 private:
  static void setToOneRaw(ManagedObject& object, int slot, ManagedObject* target);
  static void addRaw(ManagedObject& object, int slot, ManagedObject* target);
  static void removeRaw(ManagedObject& object, int slot, ManagedObject* target);
  // Takes `object` out of `other`'s side `inverseSlot`.
  static void unlinkInverse(ManagedObject& other, int inverseSlot, ManagedObject* object);
};

}  // namespace platform::objectstore::detail
