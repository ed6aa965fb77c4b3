#pragma once

#include <string>
#include <thread>

#include "platform/dispatch/Executor.h"

namespace platform::dispatch {

// A queue that runs its tasks one at a time, off the main thread, on a worker
// thread of its own (started on first use). The destructor lets the tasks
// that are already due finish and drops the delayed ones.
class SerialQueue final : public Executor {
 public:
  explicit SerialQueue(std::string label);
  ~SerialQueue() override;

  // The queue whose task is running on this thread, or null.
  static SerialQueue* current();

 protected:
  void syncVoid(const Task& fn) override;
  void taskQueued() override;

 private:
  void workerLoop();
  void runTask(const Task& fn);
  static void runOutsideQueues(const Task& fn);
  friend class DeterministicExecutor;

  std::thread worker_;
  bool stopping_ = false;
};

}  // namespace platform::dispatch
