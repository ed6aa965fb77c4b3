#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/Executor.h"

namespace platform::dispatch {

// One unit of work for an `OperationQueue`, with dependencies, cancellation,
// a completion block and announced changes of its status.
//
// A synchronous operation (the default) ends when `main` returns. An
// asynchronous one overrides `start`, `isExecuting` and `isFinished`, and
// announces its own changes with `willChangeValue`/`didChangeValue` so that
// its queue and its dependents learn when it ends.
class Operation : public std::enable_shared_from_this<Operation> {
 public:
  // Told of every announcement: the operation, the key and whether the
  // change is done (did-change) or coming (will-change).
  using Observer = std::function<void(Operation& operation, std::string_view key, bool did)>;
  using ObserverToken = uint64_t;

  Operation() = default;
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;
  virtual ~Operation();

  bool isCancelled() const { return cancelled_.load(); }
  // Sets the cancelled flag, which also makes a waiting operation ready.
  virtual void cancel();

  // Runs `main` unless cancelled, announcing "isExecuting" and "isFinished".
  virtual void start();
  virtual void main() {}

  // Ready once every dependency finished or was cancelled, or at once when
  // this operation was cancelled.
  virtual bool isReady() const;
  virtual bool isExecuting() const;
  virtual bool isFinished() const;
  virtual bool isAsynchronous() const { return false; }

  // The dependency's changes reach this operation's observers as "isReady".
  void addDependency(const std::shared_ptr<Operation>& dependency);
  std::vector<std::shared_ptr<Operation>> dependencies() const;

  void setCompletionBlock(Task block);
  bool hasCompletionBlock() const;

  ObserverToken addObserver(Observer observer);
  // The same observer may be given to many operations (a queue hears all of
  // its operations through one). One that hears only did-changes costs
  // nothing to the will-change announcements.
  enum class Hears { willAndDid, didOnly };
  ObserverToken addObserver(std::shared_ptr<const Observer> observer,
                            Hears hears = Hears::willAndDid);
  void removeObserver(ObserverToken token);
  void willChangeValue(std::string_view key) { announce(key, false); }
  void didChangeValue(std::string_view key) { announce(key, true); }

 private:
  friend class OperationQueue;
  // Hands the completion block over once: later calls get an empty one.
  Task takeCompletionBlock();
  void announce(std::string_view key, bool did);

  std::atomic<bool> cancelled_{false};
  std::atomic<bool> executing_{false};
  std::atomic<bool> finished_{false};

  // Announcing (several times per operation) copies at most this many
  // observers to the stack, so that it allocates nothing in the usual case
  // (the queue and a dependent).
  static constexpr size_t kInlineObservers = 4;

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Operation>> dependencies_;
  Task completionBlock_;
  struct ObserverEntry {
    ObserverToken token;
    Hears hears;
    std::shared_ptr<const Observer> observer;
  };
  std::vector<ObserverEntry> observers_;
  ObserverToken nextToken_ = 1;
};

}  // namespace platform::dispatch
