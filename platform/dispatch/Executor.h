#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace platform::dispatch {

using Task = std::function<void()>;

// Identifies one posted task so that it can be cancelled (timers use this to
// re-arm without ever firing twice).
struct TaskHandle {
  double deadline = 0;
  uint64_t sequence = 0;
  friend bool operator==(const TaskHandle&, const TaskHandle&) = default;
};

class WeakExecutor;

// A place that runs tasks one at a time in deadline order: the main run loop
// or a serial queue. Timers, delegates and download sessions take an
// `Executor&` (or hold a `std::shared_ptr<Executor>`) so that they work with
// either.
//
// A task may release its own executor, in its body or when its captures are
// destroyed: the queued tasks live in a core that outlives the executor
// object for as long as a thread still works on it, and a closure is always
// destroyed outside the executor's lock.
class Executor : public std::enable_shared_from_this<Executor> {
 public:
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;
  virtual ~Executor();

  const std::string& label() const { return label_; }
  bool isMainLoop() const { return isMain_; }

  void async(Task fn) { postAfter(0, std::move(fn)); }
  void asyncAfter(double seconds, Task fn) { postAfter(seconds, std::move(fn)); }

  // Runs `fn` on this executor and waits for it; gives back its value and
  // rethrows what it threw.
  template <typename F>
  auto sync(F&& fn) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
      syncVoid([&] { fn(); });
    } else {
      std::optional<R> out;
      syncVoid([&] { out.emplace(fn()); });
      return std::move(*out);
    }
  }

  // The executor that is running the calling code: the main run loop on the
  // main thread, the serial queue whose task is running, or null (any other
  // thread, or a serial queue that no shared_ptr owns and so cannot be held).
  static std::shared_ptr<Executor> current();

  // Once the executor is being destroyed, posts are dropped (the returned
  // handle then cancels nothing).
  TaskHandle postAfter(double seconds, Task fn);
  TaskHandle postAt(double deadline, Task fn);
  void cancel(const TaskHandle& handle);

 protected:
  Executor(std::string label, bool isMain);

  struct Entry {
    Task fn;
    bool syncHop = false;  // a synchronous hop to main, served while main waits
  };
  using Key = std::pair<double, uint64_t>;

  // The tasks and their lock, shared with whatever may outlive the executor
  // object: a serial queue's worker thread, which may be running the task
  // that releases the queue, and weak references.
  struct Core {
    std::mutex mutex;
    std::condition_variable cv;
    std::map<Key, Entry> tasks;
    // Null once the executor is on its way out: nothing more is queued and
    // nothing runs as it any more. Guarded by `mutex`.
    Executor* executor = nullptr;
    bool stopping = false;  // a serial queue's worker ends when idle
  };

  virtual void syncVoid(const Task& fn) = 0;
  // Called with the core's mutex held after a task was queued for real
  // threads.
  virtual void taskQueued() {}

  // Queues `fn` unless the executor is retired; the closure of a dropped
  // post is destroyed after the lock is let go.
  static std::optional<TaskHandle> post(const std::shared_ptr<Core>& core, double deadline, Task fn,
                                        bool syncHop);
  static void cancel(Core& core, const TaskHandle& handle);
  TaskHandle enqueueReal(double deadline, Task fn, bool syncHop);
  // Runs `fn` here, waiting on the calling thread; used by both kinds of
  // executor when the caller is on another thread.
  void postAndWait(const Task& fn, bool syncHop);
  // Refuses further posts; the most derived destructor calls it first so
  // that no other thread reaches the executor's virtual functions while it
  // is torn down.
  void retire();

  static uint64_t nextSequence();

  std::string label_;
  bool isMain_;
  const std::shared_ptr<Core> core_;

  friend class DeterministicExecutor;
  friend class SerialQueue;
  friend class RunLoop;
  friend class WeakExecutor;
};

// Refers to an executor without keeping it, however it is owned (a
// shared_ptr, a unique_ptr, a member): once the executor is destroyed, posts
// through the reference are refused and cancels do nothing.
class WeakExecutor {
 public:
  WeakExecutor() = default;
  explicit WeakExecutor(Executor& executor) : core_(executor.core_) {}

  // The handle of the queued task; absent (and `fn` dropped) when the
  // executor is gone.
  std::optional<TaskHandle> postAt(double deadline, Task fn) const;
  void cancel(const TaskHandle& handle) const;
  bool expired() const;

 private:
  std::weak_ptr<Executor::Core> core_;
};

namespace detail {
// Wraps `fn` so that an exception thrown on another thread reaches the
// waiting caller.
struct SyncCall {
  const Task& fn;
  std::exception_ptr error;
  void operator()() {
    try {
      fn();
    } catch (...) {
      error = std::current_exception();
    }
  }
};
}  // namespace detail

}  // namespace platform::dispatch
