#include "platform/dispatch/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/VirtualTime.h"

namespace platform::dispatch {
namespace {

// Static initialisation runs on the process's main thread, before main().
const std::thread::id mainThreadId = std::this_thread::get_id();

// While waiting for other threads' state, the loop looks at its predicate at
// least this often even when no task arrives.
constexpr double kPollInterval = 0.005;

}  // namespace

RunLoop::RunLoop() : Executor("com.apple.main-thread", true) {}

RunLoop& RunLoop::main() {
  // Lives for the process; owned through a shared_ptr that is never released
  // so that it can be held like any other executor.
  static auto* loop = new std::shared_ptr<RunLoop>(new RunLoop());
  return **loop;
}

bool RunLoop::isMainThread() {
  return std::this_thread::get_id() == mainThreadId && SerialQueue::current() == nullptr;
}

void RunLoop::onMainQueue(Task fn) {
  if (isMainThread()) {
    fn();
  } else {
    async(std::move(fn));
  }
}

void RunLoop::taskQueued() {}

void RunLoop::syncVoid(const Task& fn) {
  if (isMainThread()) {
    fn();
    return;
  }
  if (DeterministicExecutor* executor = DeterministicExecutor::installed()) {
    executor->runInline(this, fn);
    return;
  }
  postAndWait(fn, /*syncHop=*/true);
}

void RunLoop::run() {
  stopRequested_ = false;
  runUntil([this] { return stopRequested_.load(); }, std::numeric_limits<double>::infinity());
  stopRequested_ = false;
}

void RunLoop::stop() {
  stopRequested_ = true;
  std::lock_guard lock(core_->mutex);
  core_->cv.notify_all();
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
  if (!isMainThread()) {
    std::fprintf(stderr, "RunLoop::runUntil must be called on the main thread\n");
    std::abort();
  }
  if (DeterministicExecutor* executor = DeterministicExecutor::installed())
    return executor->runUntil(predicate, timeoutSeconds);

  const RealClock& clock = RealClock::instance();
  const double giveUpAt = clock.now() + timeoutSeconds;
  for (;;) {
    if (predicate && predicate()) return true;
    std::unique_lock lock(core_->mutex);
    std::map<Key, Entry>& tasks = core_->tasks;
    const double now = clock.now();
    if (!tasks.empty() && tasks.begin()->first.first <= now) {
      Task fn = std::move(tasks.begin()->second.fn);
      tasks.erase(tasks.begin());
      lock.unlock();
      beginTurn();
      fn();
      endTurn();
      continue;  // the closure goes outside the lock
    }
    if (now >= giveUpAt) return predicate && predicate();
    double wakeAt = std::min(giveUpAt, now + kPollInterval);
    if (!tasks.empty()) wakeAt = std::min(wakeAt, tasks.begin()->first.first);
    core_->cv.wait_for(lock, std::chrono::duration<double>(std::max(0.0, wakeAt - now)));
  }
}

RunLoop::TurnObserverToken RunLoop::addTurnObserver(Task fn) {
  std::lock_guard lock(turnMutex_);
  const TurnObserverToken token = nextTurnToken_++;
  turnObservers_.push_back({token, std::make_shared<Task>(std::move(fn))});
  return token;
}

void RunLoop::removeTurnObserver(TurnObserverToken token) {
  std::lock_guard lock(turnMutex_);
  std::erase_if(turnObservers_, [&](const TurnObserver& o) { return o.token == token; });
}

void RunLoop::endTurn() {
  std::vector<TurnObserver> observers;
  {
    std::lock_guard lock(turnMutex_);
    observers = turnObservers_;
  }
  for (const TurnObserver& observer : observers) {
    bool stillThere = false;
    {
      std::lock_guard lock(turnMutex_);
      for (const TurnObserver& o : turnObservers_) stillThere |= o.token == observer.token;
    }
    // One removed by an earlier observer of this turn must not run.
    if (stillThere) (*observer.fn)();
  }
}

void RunLoop::serveSyncHopsUntil(const std::function<bool()>& done) {
  std::unique_lock lock(core_->mutex);
  std::map<Key, Entry>& tasks = core_->tasks;
  for (;;) {
    if (done()) return;
    auto hop = std::find_if(tasks.begin(), tasks.end(),
                            [](const auto& entry) { return entry.second.syncHop; });
    if (hop != tasks.end()) {
      {
        Task fn = std::move(hop->second.fn);
        tasks.erase(hop);
        lock.unlock();
        fn();
      }  // the closure goes before the lock is taken again
      lock.lock();
      continue;
    }
    core_->cv.wait(lock);
  }
}

}  // namespace platform::dispatch
