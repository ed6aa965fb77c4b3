#include "platform/dispatch/SerialQueue.h"

#include <cstdio>
#include <cstdlib>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/VirtualTime.h"

namespace platform::dispatch {
namespace {
thread_local SerialQueue* currentQueue = nullptr;

struct CurrentQueueScope {
  SerialQueue* saved;
  explicit CurrentQueueScope(SerialQueue* queue) : saved(currentQueue) { currentQueue = queue; }
  ~CurrentQueueScope() { currentQueue = saved; }
};
}  // namespace

SerialQueue::SerialQueue(std::string label) : Executor(std::move(label), false) {}

SerialQueue::~SerialQueue() {
  // The rest of a task that released its queue runs as no queue's task.
  const bool releasedByOwnTask = currentQueue == this;
  if (releasedByOwnTask) currentQueue = nullptr;
  std::thread worker;
  {
    std::lock_guard lock(core_->mutex);
    core_->stopping = true;
    worker = std::move(worker_);
    // A task on a borrowed thread that releases the queue is its own task as
    // well: the worker, which waits for it to end, drops what is left
    // instead. Retired under the same lock as the wake-up, so that the
    // worker cannot miss it.
    if (releasedByOwnTask && worker.joinable() && worker.get_id() != std::this_thread::get_id())
      core_->executor = nullptr;
    core_->cv.notify_all();
  }
  if (worker.joinable()) {
    if (worker.get_id() == std::this_thread::get_id()) {
      // Released by its own task: the thread cannot wait for itself. It
      // holds the core, finds the queue retired once the task is over, and
      // ends.
      retire();
      worker.detach();
    } else {
      worker.join();
    }
  }
  retire();
}

SerialQueue* SerialQueue::current() { return currentQueue; }

void SerialQueue::runTask(SerialQueue* queue, const Task& fn) {
  CurrentQueueScope scope(queue);
  fn();
}

void SerialQueue::runOutsideQueues(const Task& fn) {
  CurrentQueueScope scope(nullptr);
  fn();
}

void SerialQueue::taskQueued() {
  if (!worker_.joinable() && !core_->stopping)
    worker_ = std::thread([core = core_, this] { workerLoop(core, this); });
}

void SerialQueue::workerLoop(const std::shared_ptr<Core>& core, SerialQueue* queue) {
  const RealClock& clock = RealClock::instance();
  std::unique_lock lock(core->mutex);
  for (;;) {
    if (core->executor == nullptr) {
      // The queue is gone: nothing may run as it any more. What is left is
      // destroyed outside the lock, since closures may own anything.
      std::map<Key, Entry> left = std::move(core->tasks);
      core->tasks.clear();
      lock.unlock();
      return;
    }
    if (queue->running_) {
      // A borrowed thread runs a task; it wakes the worker when it is done.
      core->cv.wait(lock);
      continue;
    }
    const double now = clock.now();
    if (!core->tasks.empty() && core->tasks.begin()->first.first <= now) {
      {
        Task fn = std::move(core->tasks.begin()->second.fn);
        core->tasks.erase(core->tasks.begin());
        queue->running_ = true;
        lock.unlock();
        runTask(queue, fn);
        // The closure goes before the lock is taken again: its captures may
        // hold the last owner of the queue.
      }
      lock.lock();
      // Still there: a queue released by this task was retired before its
      // memory went, and the check above comes first.
      if (core->executor != nullptr) queue->running_ = false;
      continue;
    }
    if (core->stopping) return;
    if (core->tasks.empty()) {
      core->cv.wait(lock);
    } else {
      core->cv.wait_for(lock,
                        std::chrono::duration<double>(core->tasks.begin()->first.first - now));
    }
  }
}

bool SerialQueue::runHereIfIdle(const Task& fn) {
  if (currentQueue == this || DeterministicExecutor::installed() != nullptr) return false;
  const std::shared_ptr<Core> core = core_;
  {
    std::lock_guard lock(core->mutex);
    if (core->executor == nullptr || core->stopping || running_) return false;
    if (!core->tasks.empty() && core->tasks.begin()->first.first <= RealClock::instance().now())
      return false;
    running_ = true;
  }
  struct Release {
    const std::shared_ptr<Core>& core;
    bool& running;
    ~Release() {
      std::lock_guard lock(core->mutex);
      // A queue released by the task is retired and may be gone.
      if (core->executor != nullptr) running = false;
      // The worker waits for the task to end: for what was posted meanwhile,
      // or to stop.
      core->cv.notify_all();
    }
  } release{core, running_};
  runTask(this, fn);
  return true;
}

void SerialQueue::syncVoid(const Task& fn) {
  if (currentQueue == this) {
    std::fprintf(stderr,
                 "SerialQueue::sync onto the queue \"%s\" from its own task would deadlock\n",
                 label_.c_str());
    std::abort();
  }
  if (DeterministicExecutor* executor = DeterministicExecutor::installed()) {
    executor->runInline(this, fn);
    return;
  }
  if (!RunLoop::isMainThread()) {
    postAndWait(fn, false);
    return;
  }
  // On main: wait, but keep serving the synchronous hops that the task may
  // aim back at main, or main -> queue.sync -> main.sync would deadlock.
  RunLoop& main = RunLoop::main();
  bool done = false;
  detail::SyncCall call{fn, nullptr};
  enqueueReal(
      RealClock::instance().now(),
      [&] {
        call();
        std::lock_guard lock(main.core_->mutex);
        done = true;
        main.core_->cv.notify_all();
      },
      false);
  main.serveSyncHopsUntil([&] { return done; });
  if (call.error) std::rethrow_exception(call.error);
}

}  // namespace platform::dispatch
