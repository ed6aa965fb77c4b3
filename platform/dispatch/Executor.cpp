#include "platform/dispatch/Executor.h"

#include <atomic>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/VirtualTime.h"

namespace platform::dispatch {

Executor::Executor(std::string label, bool isMain) : label_(std::move(label)), isMain_(isMain) {}

Executor::~Executor() {
  if (DeterministicExecutor* executor = DeterministicExecutor::installed()) executor->purge(this);
}

uint64_t Executor::nextSequence() {
  // One sequence across all executors keeps FIFO order among equal deadlines
  // across queues under virtual time.
  static std::atomic<uint64_t> sequence{0};
  return ++sequence;
}

std::shared_ptr<Executor> Executor::current() {
  if (RunLoop::isMainThread()) return RunLoop::main().shared_from_this();
  if (SerialQueue* queue = SerialQueue::current()) return queue->weak_from_this().lock();
  return nullptr;
}

TaskHandle Executor::postAfter(double seconds, Task fn) {
  if (!(seconds > 0)) seconds = 0;  // also catches NaN
  return postAt(Clock::current().now() + seconds, std::move(fn));
}

TaskHandle Executor::postAt(double deadline, Task fn) {
  if (DeterministicExecutor* executor = DeterministicExecutor::installed())
    return executor->post(this, deadline, std::move(fn));
  return enqueueReal(deadline, std::move(fn), false);
}

TaskHandle Executor::enqueueReal(double deadline, Task fn, bool syncHop) {
  std::lock_guard lock(mutex_);
  TaskHandle handle{deadline, nextSequence()};
  tasks_.emplace(Key{deadline, handle.sequence}, Entry{std::move(fn), syncHop});
  taskQueued();
  cv_.notify_all();
  return handle;
}

void Executor::cancel(const TaskHandle& handle) {
  if (DeterministicExecutor* executor = DeterministicExecutor::installed())
    executor->cancel(handle);
  std::lock_guard lock(mutex_);
  tasks_.erase(Key{handle.deadline, handle.sequence});
}

void Executor::postAndWait(const Task& fn, bool syncHop) {
  std::mutex doneMutex;
  std::condition_variable doneCv;
  bool done = false;
  detail::SyncCall call{fn, nullptr};
  enqueueReal(
      RealClock::instance().now(),
      [&] {
        call();
        std::lock_guard lock(doneMutex);
        done = true;
        doneCv.notify_all();
      },
      syncHop);
  std::unique_lock lock(doneMutex);
  doneCv.wait(lock, [&] { return done; });
  if (call.error) std::rethrow_exception(call.error);
}

}  // namespace platform::dispatch
