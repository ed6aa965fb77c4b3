#include "platform/dispatch/Operation.h"

#include <algorithm>

namespace platform::dispatch {

Operation::~Operation() = default;

void Operation::cancel() {
  if (cancelled_.load()) return;
  willChangeValue("isCancelled");
  willChangeValue("isReady");
  cancelled_.store(true);
  didChangeValue("isReady");
  didChangeValue("isCancelled");
}

void Operation::start() {
  if (finished_.load() || executing_.load()) return;
  if (!isCancelled()) {
    willChangeValue("isExecuting");
    executing_.store(true);
    didChangeValue("isExecuting");
    main();
  }
  willChangeValue("isExecuting");
  willChangeValue("isFinished");
  executing_.store(false);
  finished_.store(true);
  didChangeValue("isFinished");
  didChangeValue("isExecuting");
}

bool Operation::isReady() const {
  if (isCancelled()) return true;
  for (const auto& dependency : dependencies()) {
    if (!dependency->isFinished() && !dependency->isCancelled()) return false;
  }
  return true;
}

bool Operation::isExecuting() const { return executing_.load(); }

bool Operation::isFinished() const { return finished_.load(); }

void Operation::addDependency(const std::shared_ptr<Operation>& dependency) {
  if (!dependency || dependency.get() == this) return;
  {
    std::lock_guard lock(mutex_);
    if (std::find(dependencies_.begin(), dependencies_.end(), dependency) != dependencies_.end())
      return;
    dependencies_.push_back(dependency);
  }
  // Whatever the dependency announces may change this operation's readiness,
  // so it is passed on under "isReady" for the queue to re-read.
  std::weak_ptr<Operation> weakSelf = weak_from_this();
  // The dependency's own readiness is no concern of this one: passing it on
  // would run down a whole chain of dependents, one stack frame each.
  dependency->addObserver([weakSelf](Operation&, std::string_view key, bool did) {
    if (!did || key == "isReady") return;
    if (auto self = weakSelf.lock()) {
      self->willChangeValue("isReady");
      self->didChangeValue("isReady");
    }
  });
  willChangeValue("isReady");
  didChangeValue("isReady");
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const {
  std::lock_guard lock(mutex_);
  return dependencies_;
}

void Operation::setCompletionBlock(Task block) {
  std::lock_guard lock(mutex_);
  completionBlock_ = std::move(block);
}

bool Operation::hasCompletionBlock() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(completionBlock_);
}

Task Operation::takeCompletionBlock() {
  std::lock_guard lock(mutex_);
  Task block = std::move(completionBlock_);
  completionBlock_ = nullptr;
  return block;
}

Operation::ObserverToken Operation::addObserver(Observer observer) {
  std::lock_guard lock(mutex_);
  const ObserverToken token = nextToken_++;
  observers_.emplace_back(token, std::make_shared<Observer>(std::move(observer)));
  return token;
}

void Operation::removeObserver(ObserverToken token) {
  std::lock_guard lock(mutex_);
  std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void Operation::announce(std::string_view key, bool did) {
  std::vector<std::shared_ptr<Observer>> observers;
  {
    std::lock_guard lock(mutex_);
    observers.reserve(observers_.size());
    for (const auto& entry : observers_) observers.push_back(entry.second);
  }
  // No lock is held here: observers read the operation's status.
  for (const auto& observer : observers) (*observer)(*this, key, did);
}

}  // namespace platform::dispatch
