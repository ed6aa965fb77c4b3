/*
 * Gives keyed access to one record's attributes and relationships. Each call resolves the key to a
 * slot through the entity's schema and checks its preconditions, answering an absent value, null,
 * an empty set or false when they fail. Loading, inverse upkeep and change tracking are left to
 * `ObjectGraph`, so values must be read or written only after `fulfil`.
 */
#include "platform/objectstore/ManagedObject.h"

#include "platform/objectstore/Context.h"
#include "platform/objectstore/detail/Coercion.h"
#include "platform/objectstore/detail/ObjectGraph.h"
#include "platform/objectstore/detail/Schema.h"

namespace platform::objectstore {

using detail::ObjectGraph;

namespace {

// The slot of a relationship of the wanted kind, or -1.
int relationshipSlot(const detail::EntityInfo* info, std::string_view key, bool toMany) {
  if (!info) return -1;
  auto found = info->relationshipByName.find(key);
  if (found == info->relationshipByName.end()) return -1;
  // A key of the wrong kind gives -1 like an unknown one, so `object` on a to-many key returns
  // null.
  return info->relationships[found->second].toMany == toMany ? found->second : -1;
}

}  // namespace

ManagedObject::~ManagedObject() = default;

std::shared_ptr<const Entity> ManagedObject::entity() const {
  return info_ ? info_->description : nullptr;
}

std::string ManagedObject::entityName() const { return info_ ? info_->name : id_.entityName; }

Value ManagedObject::value(std::string_view key) const {
  if (!info_) return Value();
  auto found = info_->attributeByName.find(key);
  if (found == info_->attributeByName.end()) return Value();
  // Reading a fault loads its row, which changes the object even though the call is const.
  auto* self = const_cast<ManagedObject*>(this);
  ObjectGraph::fulfil(*self);
  return values_[found->second];
}

bool ManagedObject::setValue(std::string_view key, Value value) {
  if (!info_ || context_.expired() || deleted_) return false;
  auto found = info_->attributeByName.find(key);
  if (found == info_->attributeByName.end()) return false;
  // The value is fitted to the attribute's type before anything is loaded or changed, so a
  // rejected value leaves the object as it was.
  auto fitted = detail::valueForAttribute(info_->attributes[found->second].type, value);
  if (!fitted) return false;
  ObjectGraph::fulfil(*this);
  Value& slot = values_[found->second];
  // Compares the fitted value, so storing an equal one succeeds without marking the object as
  // updated.
  if (slot == *fitted) return true;
  slot = std::move(*fitted);
  ObjectGraph::markUpdated(*this);
  return true;
}

std::shared_ptr<ManagedObject> ManagedObject::object(std::string_view key) const {
  const int slot = relationshipSlot(info_, key, false);
  if (slot < 0 || context_.expired()) return nullptr;
  ManagedObject* target = ObjectGraph::toOne(*const_cast<ManagedObject*>(this), slot);
  return target ? target->shared_from_this() : nullptr;
}

bool ManagedObject::setObject(std::string_view key,
                              const std::shared_ptr<ManagedObject>& destination) {
  const int slot = relationshipSlot(info_, key, false);
  auto context = context_.lock();
  if (slot < 0 || !context || deleted_) return false;
  if (destination) {
    if (destination->context_.lock() != context || destination->schema_ != schema_ ||
        !schema_->isKindOf(destination->info_->index, info_->relationships[slot].destination))
      return false;
  }
  // A null destination skips the checks above and clears the relationship.
  ObjectGraph::setToOne(*this, slot, destination.get());
  return true;
}

ObjectSet ManagedObject::objects(std::string_view key) const {
  ObjectSet out;
  const int slot = relationshipSlot(info_, key, true);
  if (slot < 0 || context_.expired()) return out;
  for (ManagedObject* member : ObjectGraph::toMany(*const_cast<ManagedObject*>(this), slot))
    out.insert(member->shared_from_this());
  return out;
}

bool ManagedObject::setObjects(std::string_view key, const ObjectSet& destinations) {
  const int slot = relationshipSlot(info_, key, true);
  auto context = context_.lock();
  if (slot < 0 || !context || deleted_) return false;
  // Checks every destination before the first change, so one unsuitable object leaves the whole
  // set untouched.
  for (const auto& destination : destinations) {
    if (destination->context_.lock() != context || destination->schema_ != schema_ ||
        !schema_->isKindOf(destination->info_->index, info_->relationships[slot].destination))
      return false;
  }
  // Works on a copy, because the removals alter the member list. With {a, b} current and {b, c}
  // wanted, a is removed, then b and c are passed to `addToMany`.
  const std::vector<ManagedObject*> current = ObjectGraph::toMany(*this, slot);
  for (ManagedObject* member : current)
    if (!destinations.contains(member)) ObjectGraph::removeFromToMany(*this, slot, member);
  for (const auto& destination : destinations)
    ObjectGraph::addToMany(*this, slot, destination.get());
  return true;
}

bool ManagedObject::addObject(std::string_view key,
                              const std::shared_ptr<ManagedObject>& destination) {
  if (!destination) return false;
  ObjectSet all = objects(key);
  if (all.contains(destination)) return relationshipSlot(info_, key, true) >= 0;
  all.insert(destination);
  // Goes through `setObjects` for its checks: an unknown key gives an empty set above and false
  // here.
  return setObjects(key, all);
}

bool ManagedObject::removeObject(std::string_view key,
                                 const std::shared_ptr<ManagedObject>& destination) {
  const int slot = relationshipSlot(info_, key, true);
  if (slot < 0 || context_.expired() || deleted_ || !destination) return false;
  // The result is true even if the destination was not a member.
  ObjectGraph::removeFromToMany(*this, slot, destination.get());
  return true;
}

}  // namespace platform::objectstore
