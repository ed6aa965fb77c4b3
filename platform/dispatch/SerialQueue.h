#pragma once

#include <memory>
#include <string>
#include <thread>

#include "platform/dispatch/Executor.h"

namespace platform::dispatch {

// A queue that runs its tasks one at a time, off the main thread, on a worker
// thread of its own (started on first use). The destructor lets the tasks
// that are already due finish and drops the delayed ones. A queue released by
// one of its own tasks (in the body or with its captures) cannot wait for
// itself: its worker drops what is left once that task is over and ends.
class SerialQueue final : public Executor {
 public:
  explicit SerialQueue(std::string label);
  ~SerialQueue() override;

  // The queue whose task is running on this thread, or null.
  static SerialQueue* current();

  // Runs `fn` on the calling thread as this queue's task, when the queue has
  // no task running and none due: it then runs exactly where an `async` from
  // here would have, in order and alone, without waking the worker. Gives
  // false, running nothing, otherwise (and under a deterministic executor);
  // the caller then posts as usual.
  bool runHereIfIdle(const Task& fn);

 protected:
  void syncVoid(const Task& fn) override;
  void taskQueued() override;

 private:
  static void workerLoop(const std::shared_ptr<Core>& core, SerialQueue* queue);
  static void runTask(SerialQueue* queue, const Task& fn);
  static void runOutsideQueues(const Task& fn);
  friend class DeterministicExecutor;

  std::thread worker_;  // guarded by the core's mutex
  // A task runs, on the worker or on a borrowed thread; guarded by the
  // core's mutex.
  bool running_ = false;
};

}  // namespace platform::dispatch
