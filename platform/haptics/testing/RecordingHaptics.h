#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/haptics/HapticsHardware.h"

namespace platform::haptics::testing {

// Haptics hardware for tests: it supports haptics and records what every
// engine it made was asked to do, in order. Switches make each step fail the
// way real hardware can. Engines are numbered in order of creation.
class RecordingHaptics final : public HapticsHardware,
                               public std::enable_shared_from_this<RecordingHaptics> {
 public:
  struct Call {
    enum class Kind { start, stop, play };
    Kind kind = Kind::start;
    bool succeeded = true;
    // For `play`: the pattern and the time the player was started at.
    std::optional<Pattern> pattern;
    double atTime = 0;
  };

  struct EngineRecord {
    std::shared_ptr<AudioSession> audioSession;
    std::vector<Call> calls;
    bool running = false;
  };

  bool supportsHaptics() const override { return true; }
  Result<std::shared_ptr<HapticEngine>> makeEngine(
      std::shared_ptr<AudioSession> audioSession) override;
  Result<Pattern> makePattern(std::vector<Event> events,
                              std::vector<DynamicParameter> dynamicParameters,
                              std::vector<ParameterCurve> parameterCurves) override;

  void refuseEngineCreation(bool refuse);
  void refuseStart(bool refuse);
  void refusePatterns(bool refuse);
  void refusePlayer(bool refuse);       // making the player fails
  void refusePlayerStart(bool refuse);  // the player is made but does not start

  size_t engineCount() const;
  EngineRecord engine(size_t index) const;
  std::vector<Call> calls(size_t engine) const;
  int startCount(size_t engine) const;  // successful or not
  int stopCount(size_t engine) const;
  std::vector<Pattern> played(size_t engine) const;
  // Every pattern played by any engine, in order.
  std::vector<Pattern> allPlayed() const;
  int patternsBuilt() const;

  // What the system does to a running engine. The handlers run on the
  // calling thread, or on a thread of their own that is joined before return.
  void fireStopped(size_t engine, StoppedReason reason);
  void fireStoppedFromAnotherThread(size_t engine, StoppedReason reason);
  void fireReset(size_t engine);
  void fireResetFromAnotherThread(size_t engine);

 private:
  class Engine;
  class Player;
  struct Handlers {
    HapticEngine::ResetHandler reset;
    HapticEngine::StoppedHandler stopped;
  };

  void record(size_t engine, Call call);
  Handlers handlers(size_t engine) const;

  mutable std::mutex mutex_;
  std::vector<EngineRecord> engines_;
  std::vector<Handlers> handlers_;
  int patternsBuilt_ = 0;
  bool refuseEngineCreation_ = false;
  bool refuseStart_ = false;
  bool refusePatterns_ = false;
  bool refusePlayer_ = false;
  bool refusePlayerStart_ = false;
};

}  // namespace platform::haptics::testing
