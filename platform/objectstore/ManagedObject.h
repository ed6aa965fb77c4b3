#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objectstore/Model.h"
#include "platform/objectstore/ObjectId.h"
#include "platform/objectstore/ObjectSet.h"
#include "platform/objectstore/Value.h"

namespace platform::objectstore {

class Context;
namespace detail {
struct Schema;
struct EntityInfo;
class ObjectGraph;
}  // namespace detail

// One stored record in one context. A context holds at most one object per
// row, so objects compare by identity. Objects are made by their context
// (`Context::insertNewObject`, fetches); subclasses registered with the
// `ClassRegistry` add typed accessors over `value` and `setValue`.
//
// An object belongs to its context's queue: use it only inside that
// context's `perform`/`performAndWait` (or on main for the view context).
//
// Setting one side of a relationship that has an inverse updates the other
// side at once. To-many relationships are unordered sets.
class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
 public:
  // The base class's own name; no model has an entity for it. Subclasses
  // declare theirs the same way.
  static constexpr std::string_view className = "ManagedObject";

  ManagedObject() = default;
  virtual ~ManagedObject();
  ManagedObject(const ManagedObject&) = delete;
  ManagedObject& operator=(const ManagedObject&) = delete;

  ObjectId objectID() const { return id_; }
  std::shared_ptr<const Entity> entity() const;
  std::string entityName() const;
  // Null once the object left its context (reset, a saved delete, a rolled
  // back insert) or the context is gone.
  std::shared_ptr<Context> managedObjectContext() const { return context_.lock(); }

  bool isInserted() const { return inserted_ && !deleted_; }
  bool isUpdated() const { return updated_ && !deleted_ && !inserted_; }
  bool isDeleted() const { return deleted_ && !inserted_; }
  bool isFault() const { return fault_; }
  bool hasChanges() const { return isInserted() || isUpdated() || isDeleted(); }

  // An attribute's value; absent for an unset value or an unknown key.
  Value value(std::string_view key) const;
  // False, and nothing changes, for an unknown key, a value that does not fit
  // the attribute's type or range, or an object outside a context.
  bool setValue(std::string_view key, Value value);

  std::optional<std::string> stringValue(std::string_view key) const {
    return value(key).asString();
  }
  std::optional<int64_t> integerValue(std::string_view key) const { return value(key).asInteger(); }
  std::optional<double> doubleValue(std::string_view key) const { return value(key).asDouble(); }
  std::optional<bool> boolValue(std::string_view key) const { return value(key).asBool(); }
  std::optional<Date> dateValue(std::string_view key) const { return value(key).asDate(); }
  std::optional<Bytes> dataValue(std::string_view key) const { return value(key).asData(); }

  // To-one relationships.
  std::shared_ptr<ManagedObject> object(std::string_view key) const;
  template <typename T>
  std::shared_ptr<T> objectAs(std::string_view key) const {
    return std::dynamic_pointer_cast<T>(object(key));
  }
  // False for an unknown key, a to-many key, or a destination of another
  // entity or context.
  bool setObject(std::string_view key, const std::shared_ptr<ManagedObject>& destination);

  // To-many relationships.
  ObjectSet objects(std::string_view key) const;
  bool setObjects(std::string_view key, const ObjectSet& destinations);
  bool addObject(std::string_view key, const std::shared_ptr<ManagedObject>& destination);
  bool removeObject(std::string_view key, const std::shared_ptr<ManagedObject>& destination);

 private:
  friend class Context;
  friend class detail::ObjectGraph;

  struct ToOne {
    ManagedObject* object = nullptr;
    std::optional<int64_t> row;  // the stored destination, while unresolved
    bool resolved = true;
  };

  std::weak_ptr<Context> context_;
  std::shared_ptr<const detail::Schema> schema_;
  const detail::EntityInfo* info_ = nullptr;
  ObjectId id_;
  bool fault_ = false;
  bool inserted_ = false;
  bool updated_ = false;
  bool deleted_ = false;
  bool tracked_ = false;  // listed among its context's changed objects
  std::vector<Value> values_;
  std::vector<Value> committedValues_;
  std::vector<ToOne> toOne_;
  std::vector<std::optional<int64_t>> committedToOne_;
  std::vector<std::optional<std::vector<ManagedObject*>>> toMany_;
  std::vector<bool> toManyDirty_;
};

}  // namespace platform::objectstore
