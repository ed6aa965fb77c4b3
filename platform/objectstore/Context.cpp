/*
 * Tracks a graph of managed objects in memory and moves it to and from the coordinator's store.
 * Objects without a permanent id sit in byTemporary_ under a number, the others in byRow_ under
 * table and row, and changed_ holds those with pending edits. Fetches, counts and lookups read the
 * store and register rows as objects, and a fetch lays the pending edits over the SQL answer.
 * Saving validates changed_, turns it into one change set, writes it and then settles the
 * in-memory state, while rollback and reset drop pending edits. The other methods take no lock and
 * change no thread, so callers go through perform or performAndWait.
 */
#include "platform/objectstore/Context.h"

#include <algorithm>
#include <any>
#include <atomic>
#include <map>
#include <unordered_set>

#include "platform/dispatch/NotificationCenter.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/objectstore/ObjectStoreError.h"
#include "platform/objectstore/detail/Coercion.h"
#include "platform/objectstore/detail/ObjectGraph.h"
#include "platform/objectstore/detail/Schema.h"
#include "platform/objectstore/detail/Store.h"

namespace platform::objectstore {

using detail::ObjectGraph;

namespace {

// Shared by all contexts in the process, so two contexts cannot hand out the same temporary
// number. The first one is 1.
std::atomic<int64_t> nextTemporaryNumber{1};

Error validationError(ObjectStoreErrorCode code, const std::string& message,
                      const std::string& entity, const std::string& key) {
  return ObjectStoreError::make(code, message, entity, key);
}

}  // namespace

// perform calls shared_from_this, which needs a context owned by a shared_ptr, so creation goes
// through here.
std::shared_ptr<Context> Context::make(ConcurrencyType type,
                                       std::shared_ptr<Coordinator> coordinator) {
  return std::shared_ptr<Context>(new Context(type, std::move(coordinator)));
}

Context::Context(ConcurrencyType type, std::shared_ptr<Coordinator> coordinator)
    : type_(type), coordinator_(std::move(coordinator)) {
  // queue_ stays null for other concurrency types, and perform and performAndWait take a null
  // queue_ as the sign to use the main run loop.
  if (type_ == ConcurrencyType::privateQueueConcurrencyType)
    queue_ = std::make_unique<dispatch::SerialQueue>("objectstore.context");
}

// Callers may still hold shared pointers to registered objects after the context is gone, so each
// one is detached before the maps let go of it.
Context::~Context() {
  for (auto& [key, object] : byRow_) ObjectGraph::detach(*object);
  for (auto& [number, object] : byTemporary_) ObjectGraph::detach(*object);
}

void Context::perform(std::function<void()> work) {
  // Capturing self keeps the context, and with it queue_, alive until the work has run, even if
  // the caller drops its last reference right after the call.
  auto task = [self = shared_from_this(), work = std::move(work)] { work(); };
  if (queue_) {
    queue_->async(std::move(task));
  } else {
    dispatch::RunLoop::main().async(std::move(task));
  }
}

// Runs the work where perform would, but returns only once it has finished. The caller waits, so
// the work can be passed by reference and the context need not be captured.
void Context::performAndWait(const std::function<void()>& work) {
  if (queue_) {
    // A synchronous hop onto the queue we are on would wait for itself.
    if (dispatch::SerialQueue::current() == queue_.get()) {
      work();
    } else {
      queue_->sync(work);
    }
  } else {
    dispatch::RunLoop::main().sync(work);
  }
}

// Builds an object that exists only in memory. It gets a temporary id with an empty store
// identifier, default attribute values and empty to-many lists, and no row is written until save.
// A missing model, an unknown entity and an abstract entity each return a failure before an object
// is made.
Result<std::shared_ptr<ManagedObject>> Context::insertNewObject(std::string_view entityName) {
  using R = Result<std::shared_ptr<ManagedObject>>;
  const auto& schema = coordinator_->schema();
  if (!schema)
    return R::failure(coordinator_->modelError().value_or(
        ObjectStoreError::make(ObjectStoreErrorCode::invalidModel, "no model")));
  const detail::EntityInfo* info = schema->entity(entityName);
  if (!info)
    return R::failure(ObjectStoreError::make(ObjectStoreErrorCode::invalidRequest, "unknown entity",
                                             std::string(entityName)));
  if (info->abstract)
    return R::failure(ObjectStoreError::make(ObjectStoreErrorCode::abstractEntity,
                                             "cannot insert an object of an abstract entity",
                                             info->name));
  auto object = ObjectGraph::instantiate(*this, info->index);
  object->id_ = {info->name, "", nextTemporaryNumber.fetch_add(1), true};
  object->inserted_ = true;
  for (size_t slot = 0; slot < info->attributes.size(); ++slot) {
    const auto& attribute = info->attributes[slot];
    // The default is converted to the attribute's type. If that yields nothing the slot holds a
    // null value, which save rejects for an attribute that is not optional.
    object->values_[slot] =
        detail::valueForAttribute(attribute.type, attribute.defaultValue).value_or(Value());
  }
  // A new object has nothing on the other side of its to-many relationships.
  for (size_t slot = 0; slot < info->relationships.size(); ++slot)
    if (info->relationships[slot].toMany) object->toMany_[slot].emplace();
  // The temporary number alone is the key here, since it is unique across tables. The table joins
  // the key once the object has a permanent row.
  byTemporary_.emplace(object->id_.row, object);
  ObjectGraph::track(*object);
  return R::success(std::move(object));
}

void Context::deleteObject(const std::shared_ptr<ManagedObject>& object) {
  // Null and objects that belong to another context, or to none any more, are ignored without an
  // error.
  if (!object || object->context_.lock().get() != this) return;
  ObjectGraph::deleteObject(*object);
}

// Being in changed_ is not enough to count as a change; the object itself is asked, so the answer
// can be false while changed_ is not empty.
bool Context::hasChanges() const {
  for (const auto& object : changed_)
    if (object->hasChanges()) return true;
  return false;
}

ObjectSet Context::insertedObjects() const {
  ObjectSet out;
  for (const auto& object : changed_)
    if (object->isInserted()) out.insert(object);
  return out;
}

ObjectSet Context::updatedObjects() const {
  ObjectSet out;
  for (const auto& object : changed_)
    if (object->isUpdated()) out.insert(object);
  return out;
}

ObjectSet Context::deletedObjects() const {
  ObjectSet out;
  for (const auto& object : changed_)
    if (object->isDeleted()) out.insert(object);
  return out;
}

// Joins both maps, so unsaved objects are included along with those that stand for stored rows.
ObjectSet Context::registeredObjects() const {
  ObjectSet out;
  for (const auto& [number, object] : byTemporary_) out.insert(object);
  for (const auto& [key, object] : byRow_) out.insert(object);
  return out;
}

// Works in a fixed order: sort the changed objects, validate them, build the change set, write it,
// then update ids, links and flags. A failure up to and including the write returns with changed_
// and the objects' pending flags as they were, so the caller can correct the data and save again.
Result<void> Context::save() {
  auto store = coordinator_->store();
  if (!store) return Result<void>::failure(ObjectStoreError::storeUnavailable());

  std::vector<std::shared_ptr<ManagedObject>> inserts, updates, deletes, dropped;
  for (const auto& object : changed_) {
    // An object inserted and deleted since the last save has no row to write or delete. It is left
    // out of validation and of the change set, and only has to leave the context afterwards.
    if (object->inserted_ && object->deleted_) {
      dropped.push_back(object);
    } else if (object->inserted_) {
      inserts.push_back(object);
    } else if (object->deleted_) {
      deletes.push_back(object);
    } else if (object->updated_) {
      updates.push_back(object);
    }
  }
  // A link to an object awaiting deletion counts as empty, both in validation and in what is
  // written, because that object's row is deleted by the same save.
  auto gone = [](const ManagedObject* object) { return object == nullptr || object->deleted_; };

  // Validation first: nothing is written unless every object is valid.
  for (const auto* list : {&inserts, &updates}) {
    for (const auto& object : *list) {
      const detail::EntityInfo& info = *object->info_;
      for (size_t slot = 0; slot < info.attributes.size(); ++slot) {
        const auto& attribute = info.attributes[slot];
        if (!attribute.optional && object->values_[slot].isNull())
          return Result<void>::failure(
              validationError(ObjectStoreErrorCode::missingMandatoryProperty,
                              attribute.name + " is a required value.", info.name, attribute.name));
      }
      for (size_t slot = 0; slot < info.relationships.size(); ++slot) {
        const auto& relationship = info.relationships[slot];
        if (!relationship.toMany) {
          if (!relationship.optional && gone(ObjectGraph::toOne(*object, static_cast<int>(slot))))
            return Result<void>::failure(validationError(
                ObjectStoreErrorCode::missingMandatoryProperty,
                relationship.name + " is a required value.", info.name, relationship.name));
          continue;
        }
        // For a to-many relationship a maxCount of 1 or less sets no upper limit here. With a
        // minCount of 0 as well there is nothing to check, and the members need not be looked up.
        if (relationship.maxCount <= 1 && relationship.minCount == 0) continue;
        const auto& members = ObjectGraph::toMany(*object, static_cast<int>(slot));
        const auto count = std::count_if(members.begin(), members.end(),
                                         [&](const ManagedObject* m) { return !gone(m); });
        if (relationship.maxCount > 1 && count > relationship.maxCount)
          return Result<void>::failure(validationError(
              ObjectStoreErrorCode::relationshipExceedsMaximumCount,
              relationship.name + " has too many objects.", info.name, relationship.name));
        // An optional relationship may be empty, but once it has a member it must reach the
        // minimum. With minCount 2, maxCount 5 and optional set, 0 members pass, 1 fails, 2 to 5
        // pass and 6 fails the check above. Without optional, 0 fails too.
        if (count < relationship.minCount && (count > 0 || !relationship.optional))
          return Result<void>::failure(validationError(
              ObjectStoreErrorCode::relationshipLacksMinimumCount,
              relationship.name + " has too few objects.", info.name, relationship.name));
      }
    }
  }
  // Only the deny rule is checked here. It blocks the delete while a related object would remain;
  // related objects that are being deleted in the same save do not count.
  for (const auto& object : deletes) {
    const detail::EntityInfo& info = *object->info_;
    for (size_t slot = 0; slot < info.relationships.size(); ++slot) {
      const auto& relationship = info.relationships[slot];
      if (relationship.deleteRule != DeleteRule::denyDeleteRule) continue;
      bool occupied = false;
      if (relationship.toMany) {
        for (const ManagedObject* m : ObjectGraph::toMany(*object, static_cast<int>(slot)))
          occupied = occupied || !gone(m);
      } else {
        occupied = !gone(ObjectGraph::toOne(*object, static_cast<int>(slot)));
      }
      if (occupied)
        return Result<void>::failure(validationError(ObjectStoreErrorCode::relationshipDeniedDelete,
                                                     relationship.name + " denies the delete.",
                                                     info.name, relationship.name));
    }
  }
  // This comes after validation and returns without a store write or a notification. Dropped
  // objects alone are enough to go on, since they still have to be removed from the context.
  if (inserts.empty() && updates.empty() && deletes.empty() && dropped.empty())
    return Result<void>::success();

  // The change set, with objects inserted in this save referred to by index.
  std::unordered_map<const ManagedObject*, int> insertIndex;
  // New objects may point at each other before any of them has a row, so each is known by its
  // position in inserts. With two inserts, a link to the second becomes {1, 0}, while a link to
  // stored row 42 becomes {-1, 42}.
  for (size_t i = 0; i < inserts.size(); ++i) insertIndex[inserts[i].get()] = static_cast<int>(i);
  auto refOf = [&](const ManagedObject* object) -> std::optional<detail::Store::RowRef> {
    if (gone(object)) return std::nullopt;
    auto found = insertIndex.find(object);
    if (found != insertIndex.end()) return detail::Store::RowRef{found->second, 0};
    if (object->inserted_ || object->id_.temporary) return std::nullopt;
    return detail::Store::RowRef{-1, object->id_.row};
  };
  detail::Store::ChangeSet changes;
  auto rowWrite = [&](ManagedObject& object) {
    detail::Store::RowWrite write;
    write.entity = object.info_->index;
    write.values = object.values_;
    // There is one entry per relationship so that slots line up with the schema. Entries stay
    // empty where the relationship is not stored as a foreign key or the target is gone.
    write.foreignKeys.assign(object.info_->relationships.size(), std::nullopt);
    for (size_t slot = 0; slot < object.info_->relationships.size(); ++slot)
      if (object.info_->relationships[slot].storage == detail::RelationshipStorage::foreignKey)
        write.foreignKeys[slot] = refOf(ObjectGraph::toOne(object, static_cast<int>(slot)));
    return write;
  };
  for (size_t i = 0; i < inserts.size(); ++i) {
    auto write = rowWrite(*inserts[i]);
    // A temporary number must not reach the store as a row, so 0 goes in its place. An object that
    // went through obtainPermanentIDs is still an insert but carries its reserved row. Either way
    // the final row is read back from changes.assigned.
    write.ref = {static_cast<int>(i), inserts[i]->id_.temporary ? 0 : inserts[i]->id_.row};
    changes.inserts.push_back(std::move(write));
  }
  for (const auto& object : updates) {
    auto write = rowWrite(*object);
    write.ref = {-1, object->id_.row};
    changes.updates.push_back(std::move(write));
  }
  for (const auto* list : {&inserts, &updates}) {
    for (const auto& object : *list) {
      const auto& relationships = object->info_->relationships;
      for (size_t slot = 0; slot < relationships.size(); ++slot) {
        const auto& relationship = relationships[slot];
        // A join table is written from its source side only, which keeps one relationship from
        // being written once from each end. Lists not marked dirty are skipped.
        if (relationship.storage != detail::RelationshipStorage::joinTable ||
            !relationship.joinIsSource || !object->toManyDirty_[slot])
          continue;
        detail::Store::JoinWrite join;
        join.joinTable = relationship.joinTable;
        // The reference cannot be empty here: neither list holds deleted objects, inserts are
        // found in insertIndex, and updated objects already have a row.
        join.source = *refOf(object.get());
        // The whole current membership is sent, not the difference from the stored one. Members
        // that are being deleted are left out.
        for (const ManagedObject* member : ObjectGraph::toMany(*object, static_cast<int>(slot)))
          if (auto ref = refOf(member)) join.targets.push_back(*ref);
        changes.joins.push_back(std::move(join));
      }
    }
  }
  for (const auto& object : deletes)
    changes.deletes.emplace_back(object->info_->index, object->id_.row);

  auto written = store->write(changes);
  if (written.isFailure()) return written;

  // Committed: the ids become permanent, the stored values are the current
  // ones, and deleted objects leave the context.
  const std::string storeIdentifier = store->identifier();
  for (size_t i = 0; i < inserts.size(); ++i) {
    auto& object = *inserts[i];
    // The map entry has to go while id_ still holds the temporary number, because the next
    // statement overwrites it. An object with a reserved row is already in byRow_ and is stored
    // again under the same key.
    if (object.id_.temporary) byTemporary_.erase(object.id_.row);
    object.id_ = {object.info_->name, storeIdentifier, changes.assigned[i], false};
    byRow_[{object.info_->table, object.id_.row}] = inserts[i];
  }
  // These raw pointers stay valid although the maps release the objects, because deletes and
  // dropped still own them.
  std::unordered_set<const ManagedObject*> removed;
  for (const auto* list : {&deletes, &dropped}) {
    for (const auto& object : *list) {
      removed.insert(object.get());
      if (object->id_.temporary) {
        byTemporary_.erase(object->id_.row);
      } else {
        byRow_.erase({object->info_->table, object->id_.row});
      }
    }
  }
  // Runs after all inserts have their final ids, since the committed link stores the target's row
  // and the target may be new as well. It also has to run before deleted_ is cleared further down,
  // or gone would no longer recognise deleted targets.
  for (const auto* list : {&inserts, &updates}) {
    for (const auto& object : *list) {
      object->committedValues_ = object->values_;
      for (size_t slot = 0; slot < object->toOne_.size(); ++slot) {
        if (object->info_->relationships[slot].storage != detail::RelationshipStorage::foreignKey)
          continue;
        ManagedObject* target = ObjectGraph::toOne(*object, static_cast<int>(slot));
        if (gone(target)) object->toOne_[slot] = {};
        object->committedToOne_[slot] =
            gone(target) ? std::nullopt : std::optional<int64_t>(target->id_.row);
      }
      object->inserted_ = false;
      object->updated_ = false;
      std::fill(object->toManyDirty_.begin(), object->toManyDirty_.end(), false);
    }
  }
  // Whatever still points at a deleted object lets go of it, as its stored
  // row does.
  if (!removed.empty()) {
    // Unchanged objects can point at a deleted one too, so every registered row is searched and
    // not just the saved ones. New objects are covered because they have already moved into
    // byRow_.
    for (auto& [key, object] : byRow_) {
      for (size_t slot = 0; slot < object->toOne_.size(); ++slot) {
        auto& link = object->toOne_[slot];
        if (link.resolved && removed.contains(link.object)) {
          link = {};
          object->committedToOne_[slot] = std::nullopt;
        }
      }
      for (auto& list : object->toMany_) {
        // An empty optional means the list is not loaded, so it holds no pointer to remove.
        if (!list) continue;
        std::erase_if(*list, [&](const ManagedObject* m) { return removed.contains(m); });
      }
    }
  }
  // The sets are filled from the lists because the flags that told the three groups apart are
  // being cleared. Dropped objects are in none of them, so a save that only dropped objects posts
  // nothing.
  ObjectSet insertedSet(inserts), updatedSet(updates), deletedSet(deletes);
  for (const auto* list : {&deletes, &dropped}) {
    for (const auto& object : *list) {
      ObjectGraph::detach(*object);
      object->deleted_ = false;
      object->inserted_ = false;
      object->updated_ = false;
    }
  }
  // tracked_ is lowered on each object as changed_ is emptied, so the flag does not claim a
  // membership that has ended.
  for (const auto& object : changed_) object->tracked_ = false;
  changed_.clear();

  if (!insertedSet.empty() || !updatedSet.empty() || !deletedSet.empty()) {
    std::map<std::string, std::any> userInfo;
    userInfo.emplace(std::string(insertedObjectsKey), insertedSet);
    userInfo.emplace(std::string(updatedObjectsKey), updatedSet);
    userInfo.emplace(std::string(deletedObjectsKey), deletedSet);
    // Posted last, when ids, links and flags are settled, so an observer that looks at the context
    // sees the state after the save.
    dispatch::NotificationCenter::defaultCenter()->post(std::string(didSaveNotification), this,
                                                        std::move(userInfo));
  }
  return Result<void>::success();
}

// Returns to the last saved state without reading the store: inserted objects leave the context,
// the others get their committed values back, and links are reset so that they resolve again
// later.
void Context::rollback() {
  const auto changed = std::move(changed_);
  // A moved-from container is only guaranteed to be in some valid state, so it is cleared
  // explicitly.
  changed_.clear();
  for (const auto& object : changed) {
    object->tracked_ = false;
    if (object->inserted_) {
      // An inserted object may already have a reserved row from obtainPermanentIDs, in which case
      // it is registered in byRow_ and not under its temporary number.
      if (object->id_.temporary) {
        byTemporary_.erase(object->id_.row);
      } else {
        byRow_.erase({object->info_->table, object->id_.row});
      }
      ObjectGraph::detach(*object);
      object->inserted_ = false;
      object->deleted_ = false;
      object->updated_ = false;
      continue;
    }
    object->deleted_ = false;
    object->updated_ = false;
    object->values_ = object->committedValues_;
  }
  // Every link is read again from what is stored.
  for (auto& [key, object] : byRow_) {
    if (!object->fault_) {
      for (size_t slot = 0; slot < object->toOne_.size(); ++slot) {
        const auto& stored = object->committedToOne_[slot];
        // A stored row of 7 gives {nullptr, 7, false}, a link still to be resolved. With nothing
        // stored the link is marked resolved at once, because null is already the answer.
        object->toOne_[slot] = {nullptr, stored, !stored.has_value()};
      }
    }
    // Lists are dropped on all registered rows, changed or not, because any loaded one may hold a
    // raw pointer to an insert that was just discarded.
    for (auto& list : object->toMany_) list.reset();
    std::fill(object->toManyDirty_.begin(), object->toManyDirty_.end(), false);
  }
}

// Forgets all registered objects and pending changes without writing. Objects are detached while
// the maps still own them, and callers that keep one are left with an object outside the context.
void Context::reset() {
  for (auto& [key, object] : byRow_) ObjectGraph::detach(*object);
  for (auto& [number, object] : byTemporary_) ObjectGraph::detach(*object);
  for (const auto& object : changed_) {
    object->inserted_ = false;
    object->updated_ = false;
    object->deleted_ = false;
  }
  byRow_.clear();
  byTemporary_.clear();
  changed_.clear();
}

// Returns the stored rows that match, corrected for unsaved changes. A bad predicate or sort key
// fails before the store is queried.
Result<std::vector<std::shared_ptr<ManagedObject>>> Context::fetch(const FetchRequest& request) {
  using R = Result<std::vector<std::shared_ptr<ManagedObject>>>;
  auto store = coordinator_->store();
  if (!store) return R::failure(ObjectStoreError::storeUnavailable());
  const detail::Schema& schema = store->schema();
  const detail::EntityInfo* entity = schema.entity(request.entityName);
  if (!entity)
    return R::failure(ObjectStoreError::make(ObjectStoreErrorCode::invalidRequest, "unknown entity",
                                             request.entityName));
  const std::string storeIdentifier = store->identifier();
  std::optional<detail::CompiledPredicate> predicate;
  if (request.predicate) {
    auto compiled =
        detail::compilePredicate(schema, entity->index, *request.predicate, storeIdentifier);
    if (compiled.isFailure()) return R::failure(compiled.failureError());
    predicate = std::move(compiled.successValue());
  }
  detail::Store::Query query;
  query.entity = entity->index;
  // The query points into the local optional, so predicate must outlive each use of query.
  query.predicate = predicate ? &*predicate : nullptr;
  query.values = request.includesPropertyValues;
  for (const auto& descriptor : request.sortDescriptors) {
    auto sort = detail::compileSort(schema, entity->index, descriptor.key, descriptor.ascending);
    if (sort.isFailure()) return R::failure(sort.failureError());
    query.sort.push_back(std::move(sort.successValue()));
  }

  // Changed objects of the entity are judged in memory; their stored rows are
  // left out of the SQL answer, which therefore asks for as many more rows.
  std::unordered_set<const ManagedObject*> hidden;
  std::vector<ManagedObject*> candidates;
  for (const auto& object : changed_) {
    if (!schema.isKindOf(object->info_->index, entity->index)) continue;
    // An inserted object has no stored row to hide. A deleted one is hidden but is no candidate,
    // and an updated one is both, so it is judged by its current values instead of its stored
    // ones.
    if (!object->inserted_) hidden.insert(object.get());
    if (!object->deleted_) candidates.push_back(object.get());
  }
  const int64_t limit = request.fetchLimit > 0 ? request.fetchLimit : 0;
  // With a limit of 10 and 3 hidden objects the store is asked for 13 rows; at most 3 are
  // discarded, so 10 remain if that many match. A limit of 0 or less means no limit.
  query.limit = limit > 0 ? limit + static_cast<int64_t>(hidden.size()) : 0;
  auto rows = store->fetch(query);
  if (rows.isFailure()) return R::failure(rows.failureError());

  std::vector<ManagedObject*> found;
  found.reserve(rows.successValue().size() + candidates.size());
  for (const auto& row : rows.successValue()) {
    ManagedObject* object = ObjectGraph::registerRow(*this, row.entity, row.id);
    if (hidden.contains(object)) continue;
    // Only faults are filled from the row. An object that already has its values keeps them, even
    // if the row now differs.
    if (object->fault_) ObjectGraph::applyRow(*object, row);
    found.push_back(object);
  }
  bool merged = false;
  for (ManagedObject* candidate : candidates) {
    if (predicate && !ObjectGraph::matches(*candidate, *predicate, storeIdentifier)) continue;
    found.push_back(candidate);
    merged = true;
  }
  // The SQL answer is already in order, so sorting again is needed only when candidates were
  // appended. Without sort descriptors they stay at the end, behind the stored rows.
  if (merged && !query.sort.empty()) {
    std::stable_sort(found.begin(), found.end(), [&](ManagedObject* a, ManagedObject* b) {
      return ObjectGraph::compare(*a, *b, query.sort) < 0;
    });
  }
  // Cutting comes after the sort, so a changed object that sorts early can push a stored row out
  // of the answer.
  if (limit > 0 && static_cast<int64_t>(found.size()) > limit) found.resize(limit);
  std::vector<std::shared_ptr<ManagedObject>> out;
  out.reserve(found.size());
  for (ManagedObject* object : found) out.push_back(object->shared_from_this());
  return R::success(std::move(out));
}

Result<int64_t> Context::count(const FetchRequest& request) {
  auto store = coordinator_->store();
  if (!store) return Result<int64_t>::failure(ObjectStoreError::storeUnavailable());
  const detail::EntityInfo* entity = store->schema().entity(request.entityName);
  bool pending = false;
  if (entity)
    for (const auto& object : changed_)
      pending = pending || store->schema().isKindOf(object->info_->index, entity->index);
  // The store's own count knows nothing of unsaved changes, so one changed object of the entity is
  // enough to take the slower route through fetch. An unknown entity goes the same way and gets
  // its error from there.
  if (pending || !entity) {
    FetchRequest idsOnly = request;
    idsOnly.includesPropertyValues = false;
    // Order cannot alter the size of an unlimited answer, so the sort is spared.
    if (request.fetchLimit <= 0) idsOnly.sortDescriptors.clear();
    auto fetched = fetch(idsOnly);
    if (fetched.isFailure()) return Result<int64_t>::failure(fetched.failureError());
    return Result<int64_t>::success(static_cast<int64_t>(fetched.successValue().size()));
  }
  std::optional<detail::CompiledPredicate> predicate;
  if (request.predicate) {
    auto compiled = detail::compilePredicate(store->schema(), entity->index, *request.predicate,
                                             store->identifier());
    if (compiled.isFailure()) return Result<int64_t>::failure(compiled.failureError());
    predicate = std::move(compiled.successValue());
  }
  detail::Store::Query query;
  query.entity = entity->index;
  query.predicate = predicate ? &*predicate : nullptr;
  auto counted = store->count(query);
  if (counted.isFailure()) return counted;
  int64_t total = counted.successValue();
  // The query carries no limit, so it is applied to the total: 40 matching rows with a fetchLimit
  // of 25 count as 25.
  if (request.fetchLimit > 0) total = std::min(total, request.fetchLimit);
  return Result<int64_t>::success(total);
}

// Goes straight to the store with the entity and predicate. This method does not look at
// registered objects or pending changes, nor does it check relationships' delete rules as save
// does.
Result<int64_t> Context::execute(const BatchDeleteRequest& request) {
  auto store = coordinator_->store();
  if (!store) return Result<int64_t>::failure(ObjectStoreError::storeUnavailable());
  const FetchRequest& fetch = request.fetchRequest;
  const detail::EntityInfo* entity = store->schema().entity(fetch.entityName);
  if (!entity)
    return Result<int64_t>::failure(ObjectStoreError::make(ObjectStoreErrorCode::invalidRequest,
                                                           "unknown entity", fetch.entityName));
  std::optional<detail::CompiledPredicate> predicate;
  if (fetch.predicate) {
    auto compiled = detail::compilePredicate(store->schema(), entity->index, *fetch.predicate,
                                             store->identifier());
    if (compiled.isFailure()) return Result<int64_t>::failure(compiled.failureError());
    predicate = std::move(compiled.successValue());
  }
  detail::Store::Query query;
  query.entity = entity->index;
  query.predicate = predicate ? &*predicate : nullptr;
  return store->batchDelete(query);
}

// Gives the object for an id without reading its row, so a result does not prove that the row
// exists; existingObject checks that. An id from another store, an unknown entity or a row of 0 or
// less gives null.
std::shared_ptr<ManagedObject> Context::object(const ObjectId& id) {
  if (id.temporary) {
    auto found = byTemporary_.find(id.row);
    return found == byTemporary_.end() ? nullptr : found->second;
  }
  auto store = coordinator_->store();
  if (!store || id.storeIdentifier != store->identifier()) return nullptr;
  const detail::EntityInfo* entity = store->schema().entity(id.entityName);
  if (!entity || id.row <= 0) return nullptr;
  return ObjectGraph::registerRow(*this, entity->index, id.row)->shared_from_this();
}

Result<std::shared_ptr<ManagedObject>> Context::existingObject(const ObjectId& id) {
  using R = Result<std::shared_ptr<ManagedObject>>;
  auto store = coordinator_->store();
  if (!store) return R::failure(ObjectStoreError::storeUnavailable());
  auto notFound = [&] {
    return R::failure(ObjectStoreError::make(ObjectStoreErrorCode::objectNotFound,
                                             "no object for the id", id.entityName));
  };
  if (id.temporary) {
    auto found = byTemporary_.find(id.row);
    if (found == byTemporary_.end()) return notFound();
    return R::success(found->second);
  }
  const detail::EntityInfo* entity = store->schema().entity(id.entityName);
  if (!entity || id.storeIdentifier != store->identifier()) return notFound();
  auto registered = byRow_.find({entity->table, id.row});
  // An object that already has its values is returned from memory. A fault is not proof of a
  // stored row, so it goes on to the read below.
  if (registered != byRow_.end() && !registered->second->fault_)
    return R::success(registered->second);
  auto row = store->row(entity->table, id.row);
  if (row.isFailure()) return R::failure(row.failureError());
  // A table can hold rows of more than one entity, so a row with the right number may still be of
  // the wrong kind and is then reported as not found.
  if (!row.successValue() || !store->schema().isKindOf(row.successValue()->entity, entity->index))
    return notFound();
  // Registered under the entity found in the row, which may be a more specific one than the id
  // names.
  ManagedObject* object = ObjectGraph::registerRow(*this, row.successValue()->entity, id.row);
  if (object->fault_) ObjectGraph::applyRow(*object, *row.successValue());
  return R::success(object->shared_from_this());
}

// Gives unsaved objects their final ids ahead of save. They remain inserts, so save still writes
// them and rollback still discards them. Null entries, objects with permanent ids and objects of
// other contexts are skipped.
Result<void> Context::obtainPermanentIDs(
    const std::vector<std::shared_ptr<ManagedObject>>& objects) {
  auto store = coordinator_->store();
  if (!store) return Result<void>::failure(ObjectStoreError::storeUnavailable());
  std::map<int, std::vector<std::shared_ptr<ManagedObject>>> byTable;
  for (const auto& object : objects)
    if (object && object->id_.temporary && object->context_.lock().get() == this)
      byTable[object->info_->table].push_back(object);
  // Rows are reserved once per table for its whole group. If a later table fails, objects of the
  // tables before it keep the permanent ids they have received.
  for (auto& [table, list] : byTable) {
    auto ids = store->reserve(table, list.size());
    if (ids.isFailure()) return Result<void>::failure(ids.failureError());
    for (size_t i = 0; i < list.size(); ++i) {
      auto& object = list[i];
      // The old entry is removed first, as its key is lost once id_ is replaced; the object then
      // moves to byRow_ so that lookups by the new id find it.
      byTemporary_.erase(object->id_.row);
      object->id_ = {object->info_->name, store->identifier(), ids.successValue()[i], false};
      byRow_[{table, object->id_.row}] = object;
    }
  }
  return Result<void>::success();
}

}  // namespace platform::objectstore
