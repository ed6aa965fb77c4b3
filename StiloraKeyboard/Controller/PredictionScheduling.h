#pragma once
// The keyboard controller's checking state that outlives one controller:
// the one predictions queue, whether its first set-up has finished, and the
// four one-shot timers of the checks. One object per process; tests put a
// fresh one in place for their scope.
#include <atomic>
#include <memory>

#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Timer.h"

namespace stilora {

class PredictionScheduling {
 public:
  PredictionScheduling();
  ~PredictionScheduling();
  PredictionScheduling(const PredictionScheduling&) = delete;
  PredictionScheduling& operator=(const PredictionScheduling&) = delete;

  static PredictionScheduling& shared();

  // Labelled `TextEngineContext::predictionsQueueLabel`; made on first use.
  platform::dispatch::SerialQueue& queue();

  // Set on the queue by the last job of the first set-up, read on main.
  std::atomic<bool> predictionsReady{false};

  // Main-thread timers.
  platform::dispatch::Timer predictionTimer;
  platform::dispatch::Timer selectedTextCorrectionTimer;
  platform::dispatch::Timer liveCheckTimer;
  platform::dispatch::Timer serverCheckTimer;

  // Whether any of the four, or `extra` (the controller's corrections-order
  // timer), is armed.
  bool anyTimerArmed(const platform::dispatch::Timer* extra = nullptr) const;

  // Puts a fresh object in place of the shared one for its life.
  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::unique_ptr<PredictionScheduling> previous_;
  };

 private:
  std::shared_ptr<platform::dispatch::SerialQueue> queue_;
};

}  // namespace stilora
