#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dispatch/Executor.h"

namespace platform::dispatch {

// The main thread's run loop: everything user-facing runs here. Tasks run in
// deadline order, first come first served among equal deadlines.
class RunLoop final : public Executor {
 public:
  static RunLoop& main();

  // True on the main thread, outside serial-queue tasks. Under virtual time
  // the test body and main-loop tasks count as main, serial-queue tasks do
  // not, although all of them run on the test's thread.
  static bool isMainThread();

  // Runs `fn` before returning when called on main; otherwise queues it to
  // main, in submission order, and returns at once.
  void onMainQueue(Task fn);

  // Pumps the loop on the main thread until `stop()` is called.
  void run();
  void stop();
  // Pumps the loop until `predicate` holds or `timeoutSeconds` passed;
  // tells whether the predicate held. Under virtual time it moves the
  // virtual clock from task to task instead of waiting.
  bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds);

  // Observers of the end of each loop turn: they run on main after every
  // task the loop runs (real or virtual time), in registration order, the way
  // a display cycle follows the work of a turn. One added while observers run
  // first runs on the next turn; one removed meanwhile does not run again.
  using TurnObserverToken = uint64_t;
  TurnObserverToken addTurnObserver(Task fn);
  void removeTurnObserver(TurnObserverToken token);
  // Runs the turn observers; the loop (and the deterministic executor) call
  // it after each main-loop task.
  void endTurn();
  // Turns begun so far, the one running now included: an observer that noted
  // the count at some moment tells the turns that began after it from the
  // one it was called in. The loop and the executor call `beginTurn` as a
  // main-loop task starts.
  uint64_t turnsBegun() const { return turnsBegun_.load(); }
  void beginTurn() { ++turnsBegun_; }

 protected:
  void syncVoid(const Task& fn) override;
  void taskQueued() override;

 private:
  RunLoop();
  // Serves only the synchronous hops aimed at main until `done` holds; the
  // main thread does this while it waits in `SerialQueue::sync`.
  void serveSyncHopsUntil(const std::function<bool()>& done);
  friend class SerialQueue;

  std::atomic<bool> stopRequested_{false};
  std::atomic<uint64_t> turnsBegun_{0};

  struct TurnObserver {
    TurnObserverToken token;
    std::shared_ptr<Task> fn;
  };
  std::mutex turnMutex_;
  TurnObserverToken nextTurnToken_ = 1;
  std::vector<TurnObserver> turnObservers_;
};

}  // namespace platform::dispatch
