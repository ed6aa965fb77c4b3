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
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    cv_.notify_all();
  }
  if (worker_.joinable()) {
    if (worker_.get_id() == std::this_thread::get_id()) {
      // Destroyed by its own task: the thread cannot wait for itself.
      worker_.detach();
    } else {
      worker_.join();
    }
  }
}

SerialQueue* SerialQueue::current() { return currentQueue; }

void SerialQueue::runTask(const Task& fn) {
  CurrentQueueScope scope(this);
  fn();
}

void SerialQueue::runOutsideQueues(const Task& fn) {
  CurrentQueueScope scope(nullptr);
  fn();
}

void SerialQueue::taskQueued() {
  if (!worker_.joinable() && !stopping_) worker_ = std::thread([this] { workerLoop(); });
}

void SerialQueue::workerLoop() {
  const RealClock& clock = RealClock::instance();
  std::unique_lock lock(mutex_);
  for (;;) {
    const double now = clock.now();
    const bool due = !tasks_.empty() && tasks_.begin()->first.first <= now;
    if (due) {
      Task fn = std::move(tasks_.begin()->second.fn);
      tasks_.erase(tasks_.begin());
      lock.unlock();
      runTask(fn);
      lock.lock();
      continue;
    }
    if (stopping_) return;
    if (tasks_.empty()) {
      cv_.wait(lock);
    } else {
      cv_.wait_for(lock, std::chrono::duration<double>(tasks_.begin()->first.first - now));
    }
  }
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
        std::lock_guard lock(main.mutex_);
        done = true;
        main.cv_.notify_all();
      },
      false);
  main.serveSyncHopsUntil([&] { return done; });
  if (call.error) std::rethrow_exception(call.error);
}

}  // namespace platform::dispatch
