/*
 * Turns the save notifications of one object-store context into typed lists of objects. The
 * factory builds a predicate on the entity name, joins the caller's own to it, and registers with
 * the notification centre through a weak reference. Each post then passes a check of its sender
 * and coordinator, its three object sets are filtered by that predicate, and the callback gets
 * them in a single call. The mutex guards the enabled flag, the centre and the token, and is not
 * held while the callback runs.
 */
#pragma once

#include <any>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FoundationKit/CoreData/ManagedObjectExtensions.h"
#include "FoundationKit/CoreData/PredicateBuilders.h"
#include "platform/dispatch/NotificationCenter.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/ObjectSet.h"
#include "platform/objectstore/Predicate.h"

namespace foundationkit {

// Reports which objects of class T a context's save inserted, updated and
// deleted. `didChange` runs on the saving thread after every save of the
// observed context, also when no object of T was touched (three absent
// lists). Releasing the observer disables it.
template <typename T>
class ContextObserver : public std::enable_shared_from_this<ContextObserver<T>> {
 public:
  using Context = platform::objectstore::Context;
  using Coordinator = platform::objectstore::Coordinator;
  using Predicate = platform::objectstore::Predicate;
  using Objects = std::optional<std::vector<std::shared_ptr<T>>>;
  using DidChange =
      std::function<void(const Objects& inserted, const Objects& updated, const Objects& deleted)>;

  // Null when T's entity is not in the context's model. `predicate`, when
  // given, narrows the objects further.
  static std::shared_ptr<ContextObserver> make(std::shared_ptr<Context> context,
                                               std::optional<Predicate> predicate, bool autoEnable,
                                               DidChange onChange) {
    auto entity = context ? entityDescription<T>(*context) : nullptr;
    const std::string name = entity ? entity->name : std::string();
    auto coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    Predicate entityPredicate = foundationkit::predicate(
        "entity.name", platform::objectstore::Value(name), PredicateOperator::equal);
    Predicate master =
        predicate ? Predicate::andPredicate({entityPredicate, *predicate}) : entityPredicate;
    // A null context ends here too: the steps above tolerate it with an empty name and a null
    // coordinator.
    if (!entity) return nullptr;
    std::shared_ptr<ContextObserver> observer(new ContextObserver(
        std::move(context), std::move(coordinator), std::move(master), std::move(onChange)));
    // This must wait until a shared_ptr owns the object; in the constructor weak_from_this would
    // be empty and the handler could never lock it.
    if (autoEnable) observer->enable();
    return observer;
  }

  ~ContextObserver() { disable(); }
  ContextObserver(const ContextObserver&) = delete;
  ContextObserver& operator=(const ContextObserver&) = delete;

  const std::shared_ptr<Context>& context() const { return context_; }
  const std::shared_ptr<Coordinator>& persistentStoreCoordinator() const { return coordinator_; }
  const Predicate& masterPredicate() const { return masterPredicate_; }

  void enable() {
    std::lock_guard lock(mutex_);
    // A second registration would overwrite token_, so the first could no longer be removed and
    // each save would be reported twice.
    if (enabled_) return;
    // The centre is taken once, so that `disable` leaves the one joined.
    if (!center_) center_ = platform::dispatch::NotificationCenter::defaultCenter();
    std::weak_ptr<ContextObserver> weakSelf = this->weak_from_this();
    // The handler holds only a weak reference. A strong one would let the centre keep the observer
    // alive, and releasing it would no longer end the reports.
    token_ =
        center_->addObserver(std::string(Context::didSaveNotification), context_.get(), weakSelf,
                             [weakSelf](const platform::dispatch::Notification& notification) {
                               // The lock keeps the observer alive until the callback returns,
                               // even if its owner lets go meanwhile.
                               if (auto self = weakSelf.lock()) self->contextDidSave(notification);
                             });
    enabled_ = true;
  }

  void disable() {
    std::lock_guard lock(mutex_);
    if (!enabled_) return;
    center_->removeObserver(token_);
    enabled_ = false;
  }

  bool isEnabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
  }

  void contextDidSave(const platform::dispatch::Notification& notification) {
    // Only a context's own post carries its coordinator; anything else is
    // not a context's save.
    if (notification.sender == nullptr || notification.sender != context_.get() ||
        notification.userInfo.empty())
      return;
    // The coordinator was recorded when the observer was made; if the context has since moved to
    // another, its saves are ignored.
    if (context_->persistentStoreCoordinator() != coordinator_) return;
    // Read in this order, reported as inserted, updated, deleted.
    const std::array<std::string_view, 3> keys = {
        Context::insertedObjectsKey, Context::deletedObjectsKey, Context::updatedObjectsKey};
    std::array<Objects, 3> lists;
    for (size_t k = 0; k < keys.size(); ++k) {
      auto entry = notification.userInfo.find(std::string(keys[k]));
      if (entry == notification.userInfo.end()) continue;
      // The pointer form of any_cast gives null for another type instead of throwing, so such an
      // entry leaves its list absent.
      const auto* set = std::any_cast<platform::objectstore::ObjectSet>(&entry->second);
      if (!set) continue;
      std::vector<std::shared_ptr<T>> kept;
      bool allOfT = true;
      for (const auto& object : *set) {
        auto accepted = masterPredicate_.evaluate(object);
        // An object the predicate cannot be evaluated on counts as no match.
        if (!accepted.isSuccess() || !accepted.successValue()) continue;
        auto typed = std::dynamic_pointer_cast<T>(object);
        // One accepted object that is not a T drops its whole list: two T and one other give an
        // absent list, not a list of two. The null pushed below therefore never reaches the
        // callback.
        if (!typed) allOfT = false;
        kept.push_back(std::move(typed));
      }
      // An empty result stays absent, so a list that is present has at least one object.
      if (allOfT && !kept.empty()) lists[k] = std::move(kept);
    }
    // Slot 1 holds the deleted objects and slot 2 the updated ones, hence the swapped indices.
    if (didChange_) didChange_(lists[0], lists[2], lists[1]);
  }

 private:
  ContextObserver(std::shared_ptr<Context> context, std::shared_ptr<Coordinator> coordinator,
                  Predicate masterPredicate, DidChange didChange)
      : context_(std::move(context)),
        coordinator_(std::move(coordinator)),
        masterPredicate_(std::move(masterPredicate)),
        didChange_(std::move(didChange)) {}

  std::shared_ptr<Context> context_;
  std::shared_ptr<Coordinator> coordinator_;
  Predicate masterPredicate_;
  DidChange didChange_;
  mutable std::mutex mutex_;
  bool enabled_ = false;
  std::shared_ptr<platform::dispatch::NotificationCenter> center_;
  platform::dispatch::NotificationCenter::Token token_ = 0;
};

}  // namespace foundationkit
