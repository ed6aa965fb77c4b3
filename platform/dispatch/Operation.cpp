#include "platform/dispatch/Operation.h"

#include <algorithm>
#include <array>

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
  // The dependencies' flags are atomics (or their own short locks, never
  // held while asking a dependent): reading them under this lock is safe.
  std::lock_guard lock(mutex_);
  for (const auto& dependency : dependencies_) {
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
  // A dependency that ended, under whatever key it announces it, may have
  // made this operation ready: that is passed on under "isReady" for the
  // queue to re-read. The dependency's own readiness is no concern of this
  // one: passing it on would run down a whole chain of dependents, one
  // stack frame each.
  std::weak_ptr<Operation> weakSelf = weak_from_this();
  dependency->addObserver(std::make_shared<const Observer>(
                              [weakSelf](Operation& dependency, std::string_view key, bool) {
                                if (key == "isReady") return;
                                if (!dependency.isFinished() && !dependency.isCancelled()) return;
                                if (auto self = weakSelf.lock()) {
                                  self->willChangeValue("isReady");
                                  self->didChangeValue("isReady");
                                }
                              }),
                          Hears::didOnly);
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
  return addObserver(std::make_shared<const Observer>(std::move(observer)));
}

Operation::ObserverToken Operation::addObserver(std::shared_ptr<const Observer> observer,
                                                Hears hears) {
  std::lock_guard lock(mutex_);
  const ObserverToken token = nextToken_++;
  // Most operations are heard by their queue and one dependent.
  if (observers_.empty()) observers_.reserve(2);
  observers_.push_back({token, hears, std::move(observer)});
  return token;
}

void Operation::removeObserver(ObserverToken token) {
  std::shared_ptr<const Observer> removed;  // released outside the lock
  std::lock_guard lock(mutex_);
  auto it = std::find_if(observers_.begin(), observers_.end(),
                         [token](const auto& entry) { return entry.token == token; });
  if (it == observers_.end()) return;
  removed = std::move(it->observer);
  observers_.erase(it);
}

void Operation::announce(std::string_view key, bool did) {
  std::array<std::shared_ptr<const Observer>, kInlineObservers> inlineCopies;
  std::vector<std::shared_ptr<const Observer>> moreCopies;
  size_t count = 0;
  {
    std::lock_guard lock(mutex_);
    for (const auto& entry : observers_) {
      if (!did && entry.hears == Hears::didOnly) continue;
      if (count < kInlineObservers) {
        inlineCopies[count] = entry.observer;
      } else {
        moreCopies.push_back(entry.observer);
      }
      ++count;
    }
  }
  // No lock is held here: observers read the operation's status. An
  // observer removed meanwhile may still hear this one announcement.
  for (size_t i = 0; i < count; ++i) {
    const auto& observer =
        i < kInlineObservers ? inlineCopies[i] : moreCopies[i - kInlineObservers];
    (*observer)(*this, key, did);
  }
}

}  // namespace platform::dispatch
