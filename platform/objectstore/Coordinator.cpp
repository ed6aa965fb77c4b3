/*
 * Turns a model into a fixed schema and opens at most one store against it for the contexts to
 * share. The constructor settles either the schema or the model error, and neither changes
 * afterwards, so both are read without the lock. The store and the observer can change later, so
 * each access to them holds the mutex.
 */
#include "platform/objectstore/Coordinator.h"

#include "platform/objectstore/ObjectStoreError.h"
#include "platform/objectstore/detail/Schema.h"
#include "platform/objectstore/detail/Store.h"

namespace platform::objectstore {

Coordinator::Coordinator(const std::shared_ptr<Model>& model) {
  if (!model) {
    modelError_ = ObjectStoreError::make(ObjectStoreErrorCode::invalidModel, "no model");
    return;
  }
  auto valid = model->validate();
  if (valid.isFailure()) {
    modelError_ = valid.failureError();
    return;
  }
  // The schema is built from a copy, so later edits to the caller's model cannot reach it.
  schema_ = detail::Schema::make(model->copy());
}

Coordinator::~Coordinator() = default;

std::shared_ptr<const Model> Coordinator::managedObjectModel() const {
  return schema_ ? schema_->model : nullptr;
}

Result<void> Coordinator::addPersistentStore(const StoreDescription& description) {
  if (modelError_) return Result<void>::failure(*modelError_);
  {
    std::lock_guard lock(mutex_);
    if (store_)
      return Result<void>::failure(ObjectStoreError::make(ObjectStoreErrorCode::storeOpenFailed,
                                                          "the coordinator holds a store already"));
  }
  auto opened = detail::Store::open(description, schema_);
  if (opened.isFailure()) return Result<void>::failure(opened.failureError());
  std::lock_guard lock(mutex_);
  store_ = opened.successValue();
  // Covers an observer set before the load; `setStatementObserver` handles the opposite order.
  if (observer_) store_->setStatementObserver(observer_);
  return Result<void>::success();
}

bool Coordinator::hasStore() const {
  std::lock_guard lock(mutex_);
  return store_ != nullptr;
}

std::string Coordinator::storeIdentifier() const {
  std::lock_guard lock(mutex_);
  return store_ ? store_->identifier() : std::string();
}

void Coordinator::setStatementObserver(std::function<void(std::string_view)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = observer;
  if (store_) store_->setStatementObserver(std::move(observer));
}

// The caller shares ownership, so the store outlives the lock released here.
std::shared_ptr<detail::Store> Coordinator::store() const {
  std::lock_guard lock(mutex_);
  return store_;
}

}  // namespace platform::objectstore
