/*
 * Keeps one checking state for the whole process in a function-local slot, from which `shared`
 * hands out the object. The slot holds a pointer so that a `Scope` can swap in a fresh object and
 * put the old one back.
 */
#include "StiloraKeyboard/Controller/PredictionScheduling.h"

#include <string>

#include "StiloraKeyboard/TextEngine/TextEngineContext.h"

namespace stilora {

namespace {

std::unique_ptr<PredictionScheduling>& sharedSlot() {
  static std::unique_ptr<PredictionScheduling> slot = std::make_unique<PredictionScheduling>();
  return slot;
}

}  // namespace

PredictionScheduling::PredictionScheduling() = default;

PredictionScheduling::~PredictionScheduling() {
  // The timers go before the queue whose jobs may still name them.
  predictionTimer.invalidate();
  selectedTextCorrectionTimer.invalidate();
  liveCheckTimer.invalidate();
  serverCheckTimer.invalidate();
}

PredictionScheduling& PredictionScheduling::shared() { return *sharedSlot(); }

platform::dispatch::SerialQueue& PredictionScheduling::queue() {
  if (!queue_)
    queue_ = std::make_shared<platform::dispatch::SerialQueue>(
        std::string(TextEngineContext::predictionsQueueLabel));
  return *queue_;
}

bool PredictionScheduling::anyTimerArmed(const platform::dispatch::Timer* extra) const {
  return predictionTimer.isValid() || selectedTextCorrectionTimer.isValid() ||
         liveCheckTimer.isValid() || serverCheckTimer.isValid() || (extra && extra->isValid());
}

PredictionScheduling::Scope::Scope()
    : previous_(std::exchange(sharedSlot(), std::make_unique<PredictionScheduling>())) {}

// Destroys the fresh object, so references to it from `shared` must not be kept beyond this point.
PredictionScheduling::Scope::~Scope() { sharedSlot() = std::move(previous_); }

}  // namespace stilora
