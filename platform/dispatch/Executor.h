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

// A place that runs tasks one at a time in deadline order: the main run loop
// or a serial queue. Timers, delegates and download sessions take an
// `Executor&` (or hold a `std::shared_ptr<Executor>`) so that they work with
// either.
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

  virtual void syncVoid(const Task& fn) = 0;
  // Called with mutex_ held after a task was queued for real threads.
  virtual void taskQueued() {}

  TaskHandle enqueueReal(double deadline, Task fn, bool syncHop);
  // Runs `fn` here, waiting on the calling thread; used by both kinds of
  // executor when the caller is on another thread.
  void postAndWait(const Task& fn, bool syncHop);

  static uint64_t nextSequence();

  std::string label_;
  bool isMain_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<Key, Entry> tasks_;

  friend class DeterministicExecutor;
  friend class SerialQueue;
  friend class RunLoop;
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
