#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/dispatch/Operation.h"

namespace platform::dispatch {

// Runs operations on serial queues of its own, at most
// `maxConcurrentOperationCount` at a time, starting ready ones in the order
// they were added. An asynchronous operation keeps its slot until it reports
// finished. A finished operation's completion block runs once, on one of the
// queue's threads, and the queue then lets go of the operation.
class OperationQueue {
 public:
  static constexpr int defaultMaxConcurrentOperationCount = -1;

  explicit OperationQueue(std::string label = "OperationQueue");
  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  // Takes effect for operations started after the change; -1 lets the queue
  // choose (four at a time).
  void setMaxConcurrentOperationCount(int count);
  int maxConcurrentOperationCount() const;

  void addOperation(std::shared_ptr<Operation> operation);
  // Cancels every operation the queue holds; each still runs its start (and
  // so ends) when its turn comes.
  void cancelAllOperations();
  // Operations added and not yet finished and dropped.
  size_t operationCount() const;

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace platform::dispatch
