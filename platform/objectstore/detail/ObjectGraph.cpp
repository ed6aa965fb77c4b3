/*
 * Keeps a context's objects, their lazily loaded rows and the links between them consistent, and
 * evaluates predicates and sort keys on them. An object registered for a stored row starts as a
 * fault; fulfil loads its attributes, while toOne and toMany resolve links when asked. The public
 * link changes update both sides of a relationship through the Raw helpers, which change one side
 * and mark the object as updated. Objects hold their context weakly and their partners by raw
 * pointer, so the context must keep the partners alive.
 */
#include "platform/objectstore/detail/ObjectGraph.h"

#include <algorithm>

#include "platform/objectstore/ClassRegistry.h"
#include "platform/objectstore/ObjectStoreError.h"
#include "platform/objectstore/detail/Coercion.h"
#include "platform/text/CaseMap.h"

namespace platform::objectstore::detail {

// Sizes the per-slot vectors from the schema, which lets the other methods index them by slot
// without checks. The object is not entered in the context; that is left to the caller.
std::shared_ptr<ManagedObject> ObjectGraph::instantiate(Context& context, int entity) {
  const auto& schema = context.coordinator_->schema();
  const EntityInfo& info = schema->entities[entity];
  auto object = ClassRegistry::make(info.className);
  // A weak link avoids an ownership cycle with the context that holds the object, so users of it
  // must lock it and cope with null.
  object->context_ = context.weak_from_this();
  object->schema_ = schema;
  object->info_ = &info;
  object->values_.assign(info.attributes.size(), Value());
  object->committedValues_.assign(info.attributes.size(), Value());
  object->toOne_.assign(info.relationships.size(), {});
  object->committedToOne_.assign(info.relationships.size(), std::nullopt);
  object->toMany_.assign(info.relationships.size(), std::nullopt);
  object->toManyDirty_.assign(info.relationships.size(), false);
  return object;
}

// Gives one instance per stored row in a context. The key is the table and row, so when the row is
// already registered its existing object is returned and the entity argument has no influence. The
// context's map keeps ownership; the returned pointer is borrowed.
ManagedObject* ObjectGraph::registerRow(Context& context, int entity, int64_t row) {
  const auto& schema = context.coordinator_->schema();
  const Context::RowKey key{schema->entities[entity].table, row};
  auto found = context.byRow_.find(key);
  if (found != context.byRow_.end()) return found->second.get();
  auto object = instantiate(context, entity);
  object->id_ = {schema->entities[entity].name, context.coordinator_->storeIdentifier(), row,
                 false};
  object->fault_ = true;
  ManagedObject* raw = object.get();
  context.byRow_.emplace(key, std::move(object));
  return raw;
}

// Replaces current and committed state together, so unsaved changes would be lost if it ran on an
// edited object. A row without values or of another entity is ignored and leaves the fault flag as
// it was.
void ObjectGraph::applyRow(ManagedObject& object, const Store::Row& row) {
  if (!row.hasValues || row.entity != object.info_->index) return;
  object.values_ = row.values;
  object.committedValues_ = row.values;
  for (size_t slot = 0; slot < object.toOne_.size(); ++slot) {
    if (object.info_->relationships[slot].storage != RelationshipStorage::foreignKey) continue;
    const auto& stored = row.foreignKeys[slot];
    // An empty key is already a final answer, nil, and counts as resolved. A present key keeps its
    // row number until toOne looks up the object.
    object.toOne_[slot] = {nullptr, stored, !stored.has_value()};
    object.committedToOne_[slot] = stored;
  }
  object.fault_ = false;
}

void ObjectGraph::fulfil(ManagedObject& object) {
  if (!object.fault_) return;
  // Cleared before the store is asked, so a later call does not ask again when this one finds no
  // row.
  object.fault_ = false;
  auto context = object.context_.lock();
  if (!context || object.id_.temporary) return;
  auto store = context->coordinator_->store();
  if (!store) return;
  auto row = store->row(object.info_->table, object.id_.row);
  // A row that is gone leaves the object with absent values.
  if (row.isSuccess() && row.successValue()) applyRow(object, *row.successValue());
}

// The changed list holds a shared pointer, which keeps an edited object alive, and the flag keeps
// it from being entered twice. Objects without a context are not tracked.
void ObjectGraph::track(ManagedObject& object) {
  if (object.tracked_) return;
  auto context = object.context_.lock();
  if (!context) return;
  object.tracked_ = true;
  context->changed_.push_back(object.shared_from_this());
}

void ObjectGraph::markUpdated(ManagedObject& object) {
  // An inserted or deleted object keeps that state alone, but is still tracked.
  if (!object.inserted_ && !object.deleted_) object.updated_ = true;
  track(object);
}

// Resolves the link on first use and returns the remembered pointer afterwards. Null stands for an
// unset link as well as for a partner that could not be found.
ManagedObject* ObjectGraph::toOne(ManagedObject& object, int slot) {
  fulfil(object);
  ManagedObject::ToOne& link = object.toOne_[slot];
  if (link.resolved) return link.object;
  link.resolved = true;
  link.object = nullptr;
  auto context = object.context_.lock();
  if (!context || !link.row) return nullptr;
  const Schema& schema = *object.schema_;
  const int destination = object.info_->relationships[slot].destination;
  const EntityInfo& info = schema.entities[destination];
  int entity = destination;
  // With a single entity in the subtree the destination is taken as the row's entity, which saves
  // a query. Otherwise the object could be created with the wrong class.
  if (info.subtree.size() > 1) {
    // The row's own entity decides the object's class; ask only when it is
    // not registered already.
    auto found = context->byRow_.find({info.table, *link.row});
    if (found != context->byRow_.end()) {
      link.object = found->second.get();
      return link.object;
    }
    auto store = context->coordinator_->store();
    if (!store) return nullptr;
    auto stored = store->entityOfRow(info.table, *link.row);
    if (stored.isFailure() || !stored.successValue()) return nullptr;
    entity = *stored.successValue();
  }
  link.object = registerRow(*context, entity, *link.row);
  return link.object;
}

// Returns a reference to the object's own list, so changes made through it are real changes to the
// relationship. The list is loaded on first use.
std::vector<ManagedObject*>& ObjectGraph::toMany(ManagedObject& object, int slot) {
  auto& loaded = object.toMany_[slot];
  if (loaded) return *loaded;
  // Storing an empty list first gives the early returns below something to refer to, and marks the
  // relationship as loaded.
  loaded.emplace();
  auto context = object.context_.lock();
  // A new object has no row yet, so the store has no members for it.
  if (!context || object.id_.temporary || object.inserted_) return *loaded;
  auto store = context->coordinator_->store();
  if (!store) return *loaded;
  auto related = store->related(object.info_->index, slot, object.id_.row);
  if (related.isFailure()) return *loaded;
  std::vector<ManagedObject*> members;
  for (const auto& [entity, row] : related.successValue()) {
    ManagedObject* member = registerRow(*context, entity, row);
    // An object deleted in memory may still have its row in the store, so it has to be filtered
    // out here.
    if (!member->deleted_) members.push_back(member);
  }
  // Registering rows cannot touch this list, but keep the write last.
  object.toMany_[slot] = std::move(members);
  return *object.toMany_[slot];
}

void ObjectGraph::setToOneRaw(ManagedObject& object, int slot, ManagedObject* target) {
  // Must come before the assignment: loading a fault later would overwrite the new link with the
  // stored one.
  fulfil(object);
  // The stored row number is dropped and the link marked resolved, so toOne returns this pointer
  // and does not look up the old partner.
  object.toOne_[slot] = {target, std::nullopt, true};
  markUpdated(object);
}

// Changes this side only, and a target already in the list leaves the object unmarked. The caller
// must update the inverse.
void ObjectGraph::addRaw(ManagedObject& object, int slot, ManagedObject* target) {
  auto& list = toMany(object, slot);
  if (std::find(list.begin(), list.end(), target) != list.end()) return;
  list.push_back(target);
  object.toManyDirty_[slot] = true;
  markUpdated(object);
}

void ObjectGraph::removeRaw(ManagedObject& object, int slot, ManagedObject* target) {
  auto& list = toMany(object, slot);
  auto found = std::find(list.begin(), list.end(), target);
  if (found == list.end()) return;
  list.erase(found);
  object.toManyDirty_[slot] = true;
  markUpdated(object);
}

// A to-one inverse is cleared only if it still points to the given object, so a partner that has
// since been linked elsewhere keeps its new link.
void ObjectGraph::unlinkInverse(ManagedObject& other, int inverseSlot, ManagedObject* object) {
  if (other.info_->relationships[inverseSlot].toMany) {
    removeRaw(other, inverseSlot, object);
  } else if (toOne(other, inverseSlot) == object) {
    setToOneRaw(other, inverseSlot, nullptr);
  }
}

// Undoes the old pair, attaches the new partner's side, and sets this side last. In a one-to-one
// relationship with pairs a-b and c-d, setting a to d clears b's link, then c's link, points d to
// a and finally a to d.
void ObjectGraph::setToOne(ManagedObject& object, int slot, ManagedObject* target) {
  ManagedObject* old = toOne(object, slot);
  if (old == target) return;
  const RelationshipInfo& relationship = object.info_->relationships[slot];
  if (relationship.inverseSlot >= 0) {
    if (old) unlinkInverse(*old, relationship.inverseSlot, &object);
    if (target) {
      if (target->info_->relationships[relationship.inverseSlot].toMany) {
        addRaw(*target, relationship.inverseSlot, &object);
      } else {
        // One-to-one: the target's previous partner loses it.
        ManagedObject* previous = toOne(*target, relationship.inverseSlot);
        if (previous && previous != &object) setToOneRaw(*previous, slot, nullptr);
        setToOneRaw(*target, relationship.inverseSlot, &object);
      }
    }
  }
  setToOneRaw(object, slot, target);
}

// The target must not be null, as its inverse is looked up. If x is in p's list and is added to q,
// p's list loses x, x points to q, and then q's list gains x.
void ObjectGraph::addToMany(ManagedObject& object, int slot, ManagedObject* target) {
  {
    const auto& list = toMany(object, slot);
    if (std::find(list.begin(), list.end(), target) != list.end()) return;
  }
  const RelationshipInfo& relationship = object.info_->relationships[slot];
  if (relationship.inverseSlot >= 0) {
    if (target->info_->relationships[relationship.inverseSlot].toMany) {
      addRaw(*target, relationship.inverseSlot, &object);
    } else {
      // The target moves here from wherever it was.
      ManagedObject* previous = toOne(*target, relationship.inverseSlot);
      // When the target already points here, its side is right and just the list entry is still to
      // be added.
      if (previous != &object) {
        if (previous) removeRaw(*previous, slot, target);
        setToOneRaw(*target, relationship.inverseSlot, &object);
      }
    }
  }
  addRaw(object, slot, target);
}

// A target that is not a member returns early, before either side is touched or marked.
void ObjectGraph::removeFromToMany(ManagedObject& object, int slot, ManagedObject* target) {
  {
    const auto& list = toMany(object, slot);
    if (std::find(list.begin(), list.end(), target) == list.end()) return;
  }
  const RelationshipInfo& relationship = object.info_->relationships[slot];
  if (relationship.inverseSlot >= 0) unlinkInverse(*target, relationship.inverseSlot, &object);
  removeRaw(object, slot, target);
}

// Marks the object first and then walks its relationships, removing it from its partners and
// deleting them too under the cascade rule. Its own links are not cleared by this walk.
void ObjectGraph::deleteObject(ManagedObject& object) {
  if (object.deleted_) return;
  fulfil(object);
  // Set before the recursion, because it ends cascades that run in a circle: if a deletes b and b
  // leads back to a, the second call for a returns at once.
  object.deleted_ = true;
  track(object);
  const auto& relationships = object.info_->relationships;
  for (size_t slot = 0; slot < relationships.size(); ++slot) {
    const RelationshipInfo& relationship = relationships[slot];
    // Under other delete rules the partners are left untouched here.
    if (relationship.deleteRule != DeleteRule::nullifyDeleteRule &&
        relationship.deleteRule != DeleteRule::cascadeDeleteRule)
      continue;
    // A copy, so that unlinking and cascading cannot invalidate the loop by changing the live
    // list.
    std::vector<ManagedObject*> targets;
    if (relationship.toMany) {
      targets = toMany(object, static_cast<int>(slot));
    } else if (ManagedObject* target = toOne(object, static_cast<int>(slot))) {
      targets.push_back(target);
    }
    for (ManagedObject* target : targets) {
      if (relationship.inverseSlot >= 0) unlinkInverse(*target, relationship.inverseSlot, &object);
      if (relationship.deleteRule == DeleteRule::cascadeDeleteRule) deleteObject(*target);
    }
  }
}

// Drops the links because they are raw pointers to objects the context may release. Attribute
// values stay readable, and clearing the fault flag means they are no longer loaded from the
// store. The context's own map and changed list are not touched here.
void ObjectGraph::detach(ManagedObject& object) {
  object.context_.reset();
  for (auto& link : object.toOne_) link = {};
  for (auto& list : object.toMany_) list.reset();
  object.tracked_ = false;
  object.fault_ = false;
}

ObjectGraph::PathValue ObjectGraph::read(ManagedObject& object, const CompiledPath& path) {
  ManagedObject* current = &object;
  for (const Hop& hop : path.hops) {
    current = toOne(*current, hop.slot);
    // A nil on the way gives a nil result, so "boss.name" equals nil for an object without a boss.
    if (!current) return {};
  }
  switch (path.target) {
    case CompiledPath::Target::self:
      return {Value(), current};
    case CompiledPath::Target::toOne:
      return {Value(), toOne(*current, path.slot)};
    case CompiledPath::Target::entityName:
      return {Value(current->info_->name), nullptr};
    case CompiledPath::Target::attribute: {
      fulfil(*current);
      const Value& value = current->values_[path.slot];
      return {path.description ? describedValue(value, path.type) : value, nullptr};
    }
  }
  return {};
}

namespace {

// Nil needs its own rules, because compareValues sorts it before everything else and would make it
// less than any number. Ordering operators are false when either side is nil, while != is true
// when exactly one side is.
bool compareValuesFor(ComparisonOperator op, const Value& left, const Value& right) {
  switch (op) {
    case ComparisonOperator::equalTo:
      if (left.isNull() || right.isNull()) return left.isNull() && right.isNull();
      return compareValues(left, right) == 0;
    case ComparisonOperator::notEqualTo:
      return !compareValuesFor(ComparisonOperator::equalTo, left, right);
    case ComparisonOperator::lessThan:
      return !left.isNull() && !right.isNull() && compareValues(left, right) < 0;
    case ComparisonOperator::lessThanOrEqualTo:
      return !left.isNull() && !right.isNull() && compareValues(left, right) <= 0;
    case ComparisonOperator::greaterThan:
      return !left.isNull() && !right.isNull() && compareValues(left, right) > 0;
    case ComparisonOperator::greaterThanOrEqualTo:
      return !left.isNull() && !right.isNull() && compareValues(left, right) >= 0;
    case ComparisonOperator::contains: {
      const std::string* haystack = left.text();
      const std::string* needle = right.text();
      // An empty needle is found in every text, but not in nil.
      return haystack && needle && haystack->find(*needle) != std::string::npos;
    }
    case ComparisonOperator::in:
      break;
  }
  return false;
}

}  // namespace

// Evaluates a compiled tree and stops at the first child that settles the result. The predicate
// must have been compiled for an entity whose slots fit this object. Reading a path can load
// faults from the store.
bool ObjectGraph::matches(ManagedObject& object, const CompiledPredicate& predicate,
                          std::string_view storeIdentifier) {
  switch (predicate.kind) {
    case Predicate::Kind::constant:
      return predicate.constant;
    case Predicate::Kind::conjunction:
      for (const auto& child : predicate.children)
        if (!matches(object, child, storeIdentifier)) return false;
      return true;
    case Predicate::Kind::disjunction:
      for (const auto& child : predicate.children)
        if (matches(object, child, storeIdentifier)) return true;
      return false;
    case Predicate::Kind::comparison:
      break;
  }
  const CompiledComparison& c = *predicate.comparison;
  const PathValue found = read(object, c.path);
  // The same instance, or the object of the same stored row (a constant may
  // come from another context of the store).
  auto sameObject = [&](const ManagedObject* candidate, const ObjectConstant& constant,
                        std::string_view store) {
    if (!candidate) return false;
    if (candidate == constant.object) return true;
    // Row 0 means the constant has no row in this store, and an empty identifier means no store is
    // known; in both cases just the address comparison above can succeed.
    return constant.row != 0 && !candidate->id_.temporary && !store.empty() &&
           candidate->id_.row == constant.row && candidate->id_.storeIdentifier == store &&
           candidate->info_->table == constant.table;
  };
  if (c.path.isObject()) {
    const ManagedObject* target = found.object;
    switch (c.op) {
      case ComparisonOperator::equalTo:
      case ComparisonOperator::notEqualTo: {
        const bool equal =
            c.nullObject
                ? target == nullptr
                : !c.objects.empty() && sameObject(target, c.objects.front(), storeIdentifier);
        return c.op == ComparisonOperator::equalTo ? equal : !equal;
      }
      case ComparisonOperator::in:
        for (const auto& constant : c.objects)
          if (sameObject(target, constant, storeIdentifier)) return true;
        return false;
      default:
        return false;
    }
  }
  Value left = found.value;
  // The constants were folded at compile time. A Boolean on this side needs no conversion, since
  // compareValues treats true as equal to the integer 1.
  if (c.caseInsensitive && left.text()) left = Value(text::caseFolded(*left.text()));
  if (c.op == ComparisonOperator::in) {
    // Nil is in no list, even one that contains nil, which differs from == where nil equals nil.
    if (left.isNull()) return false;
    for (const auto& value : c.values)
      if (!value.isNull() && compareValues(left, value) == 0) return true;
    return false;
  }
  // front() relies on compileComparison having stored exactly one value for these operators.
  return compareValuesFor(c.op, left, c.values.front());
}

// Compiles the predicate against the object's own entity on each call, so an unknown key path or
// unsuitable constant is reported as a failure and not as false.
Result<bool> ObjectGraph::evaluate(const std::shared_ptr<ManagedObject>& object,
                                   const Predicate& predicate) {
  if (!object || !object->schema_ || !object->info_)
    return Result<bool>::failure(
        ObjectStoreError::make(ObjectStoreErrorCode::invalidRequest, "not an object of a model"));
  std::string storeIdentifier;
  // Without a context the identifier stays empty, and object constants can then match by instance
  // only.
  if (auto context = object->context_.lock())
    storeIdentifier = context->coordinator_->storeIdentifier();
  auto compiled =
      compilePredicate(*object->schema_, object->info_->index, predicate, storeIdentifier);
  if (compiled.isFailure()) return Result<bool>::failure(compiled.failureError());
  return Result<bool>::success(matches(*object, compiled.successValue(), storeIdentifier));
}

// The first key that differs decides. Nil comes first in ascending order and last in descending
// order, since the result is simply negated; 0 means a tie on all keys, with the order left to the
// caller.
int ObjectGraph::compare(ManagedObject& a, ManagedObject& b,
                         const std::vector<CompiledSort>& sort) {
  for (const auto& key : sort) {
    const int order = compareValues(read(a, key.path).value, read(b, key.path).value);
    if (order != 0) return key.ascending ? order : -order;
  }
  return 0;
}

}  // namespace platform::objectstore::detail
