#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "haptics/PatternType.h"
#include "platform/haptics/HapticsHardware.h"

namespace haptics {

// One haptic engine for one feedback object: created only on hardware with
// haptics, started lazily, restarted after a system reset. Nothing it does
// reports a failure; a failed step drops that one playback.
//
// Owned by a shared_ptr because the engine's handlers hold it weakly: they
// run on the engine's own thread and may outlive it. Releasing the wrapper
// stops a started engine.
class HapticFeedbackEngine : public std::enable_shared_from_this<HapticFeedbackEngine> {
 public:
  static std::shared_ptr<HapticFeedbackEngine> make(
      std::shared_ptr<platform::haptics::AudioSession> audioSession = nullptr);
  ~HapticFeedbackEngine();
  HapticFeedbackEngine(const HapticFeedbackEngine&) = delete;
  HapticFeedbackEngine& operator=(const HapticFeedbackEngine&) = delete;

  // Starts the engine once. A failed start still counts as started, so
  // playing does not retry it until the system reports a stop.
  void start();
  void stop();
  void play(const platform::haptics::Pattern& pattern);
  void play(const std::vector<platform::haptics::Event>& events, const PatternType& type);

  bool isStarted() const { return isStarted_.load(); }

 private:
  HapticFeedbackEngine() = default;
  void setUp(std::shared_ptr<platform::haptics::AudioSession> audioSession);

  std::shared_ptr<platform::haptics::HapticsHardware> hardware_;
  std::shared_ptr<platform::haptics::HapticEngine> engine_;
  // Written by the stopped handler on the engine's thread.
  std::atomic<bool> isStarted_{false};
};

}  // namespace haptics
