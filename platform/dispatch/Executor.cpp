/*
 * Queues and cancels tasks, on real threads or under an installed DeterministicExecutor. Plain
 * posts, synchronous calls and posts through a WeakExecutor all meet in the static `post`, which
 * decides under the core's mutex whether the executor still accepts work and where the task goes.
 * The core is shared, so its lock and task map stay usable after the executor object is gone.
 */
#include "platform/dispatch/Executor.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/VirtualTime.h"

namespace platform::dispatch {

Executor::Executor(std::string label, bool isMain)
    : label_(std::move(label)), isMain_(isMain), core_(std::make_shared<Core>()) {
  core_->executor = this;
}

// Retiring comes before the purge so that no later `post` can hand this pointer to the virtual
// executor. Retiring a second time, after a derived destructor did, changes nothing.
Executor::~Executor() {
  retire();
  if (DeterministicExecutor* executor = DeterministicExecutor::installed()) executor->purge(this);
}

void Executor::retire() {
  std::lock_guard lock(core_->mutex);
  core_->executor = nullptr;
}

uint64_t Executor::nextSequence() {
  // One sequence across all executors keeps FIFO order among equal deadlines
  // across queues under virtual time.
  static std::atomic<uint64_t> sequence{0};
  // Numbers start at 1, so the sequence 0 of a default TaskHandle matches no task queued here.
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
  return post(core_, deadline, std::move(fn), false).value_or(TaskHandle{});
}

std::optional<TaskHandle> Executor::post(const std::shared_ptr<Core>& core, double deadline,
                                         Task fn, bool syncHop) {
  // Declared before the lock and so destroyed after it is released: the closure's captures may run
  // code that needs this same mutex.
  Task dropped;
  std::lock_guard lock(core->mutex);
  if (core->executor == nullptr) {
    dropped = std::move(fn);
    return std::nullopt;
  }
  if (DeterministicExecutor* executor = DeterministicExecutor::installed())
    return executor->post(core->executor, deadline, std::move(fn));
  TaskHandle handle{deadline, nextSequence()};
  // The map orders by deadline, then by sequence, so of two tasks due at 5.0 the one posted first
  // comes first.
  core->tasks.emplace(Key{deadline, handle.sequence}, Entry{std::move(fn), syncHop});
  core->executor->taskQueued();
  core->cv.notify_all();
  return handle;
}

// A dropped post would leave the synchronous caller waiting forever, so it ends the process
// instead.
TaskHandle Executor::enqueueReal(double deadline, Task fn, bool syncHop) {
  std::optional<TaskHandle> handle = post(core_, deadline, std::move(fn), syncHop);
  if (!handle) {
    std::fprintf(stderr, "a synchronous call onto \"%s\" while it is destroyed\n", label_.c_str());
    std::abort();
  }
  return *handle;
}

void Executor::cancel(const TaskHandle& handle) {
  if (DeterministicExecutor* executor = DeterministicExecutor::installed())
    executor->cancel(handle);
  cancel(*core_, handle);
}

void Executor::cancel(Core& core, const TaskHandle& handle) {
  // Outlives the lock for the same reason as `dropped` in `post`.
  Task removed;
  std::lock_guard lock(core.mutex);
  auto it = core.tasks.find(Key{handle.deadline, handle.sequence});
  if (it == core.tasks.end()) return;
  removed = std::move(it->second.fn);
  core.tasks.erase(it);
}

// The queued closure refers to locals of this frame, which is sound because the frame waits until
// `done` is set. `call` catches what `fn` throws, so `done` is set in that case too.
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
        // Notifying under the lock keeps the waiter from returning and destroying `doneCv` while
        // this call still uses it.
        doneCv.notify_all();
      },
      syncHop);
  std::unique_lock lock(doneMutex);
  doneCv.wait(lock, [&] { return done; });
  if (call.error) std::rethrow_exception(call.error);
}

std::optional<TaskHandle> WeakExecutor::postAt(double deadline, Task fn) const {
  std::shared_ptr<Executor::Core> core = core_.lock();
  if (!core) return std::nullopt;
  return Executor::post(core, deadline, std::move(fn), false);
}

void WeakExecutor::cancel(const TaskHandle& handle) const {
  std::shared_ptr<Executor::Core> core = core_.lock();
  if (!core) return;
  if (DeterministicExecutor* executor = DeterministicExecutor::installed())
    executor->cancel(handle);
  Executor::cancel(*core, handle);
}

// The core may be freed already, or still be held by a thread after the executor has retired; both
// count as expired.
bool WeakExecutor::expired() const {
  std::shared_ptr<Executor::Core> core = core_.lock();
  if (!core) return true;
  std::lock_guard lock(core->mutex);
  return core->executor == nullptr;
}

}  // namespace platform::dispatch
