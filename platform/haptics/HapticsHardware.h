#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Result.h"
#include "platform/haptics/Pattern.h"

namespace platform::haptics {

// The audio session an engine shares its sound output with. Haptics only
// hands it to the hardware; the audio layer gives it meaning.
class AudioSession {
 public:
  virtual ~AudioSession() = default;
};

enum class StoppedReason {
  audioSessionInterrupt,
  applicationSuspended,
  idleTimeout,
  notifyWhenFinished,
  engineDestroyed,
  gameControllerDisconnect,
  systemError,
};

// Plays one pattern on the engine that made it. The engine keeps a started
// player alive until it finishes, so callers need not hold it.
class AdvancedPatternPlayer {
 public:
  virtual ~AdvancedPatternPlayer() = default;
  // `atTime` is seconds on the engine's clock; 0 means at once.
  virtual Result<void> start(double atTime) = 0;
};

class HapticEngine {
 public:
  using ResetHandler = std::function<void()>;
  using StoppedHandler = std::function<void(StoppedReason)>;

  virtual ~HapticEngine() = default;

  // Synchronous: returns once the engine runs or could not be started.
  virtual Result<void> start() = 0;
  // Asks the engine to stop and returns at once; nothing reports the end.
  virtual void stop() = 0;

  // The engine calls both handlers on a thread of its own, never on the
  // caller's. After a reset the engine is stopped and must be started again.
  virtual void setResetHandler(ResetHandler handler) = 0;
  virtual void setStoppedHandler(StoppedHandler handler) = 0;

  virtual Result<std::shared_ptr<AdvancedPatternPlayer>> makeAdvancedPlayer(
      const Pattern& pattern) = 0;
};

// The device's haptics hardware. There is one per process, as on a phone;
// `current()` is the null hardware until something installs another.
class HapticsHardware {
 public:
  virtual ~HapticsHardware() = default;

  virtual bool supportsHaptics() const = 0;
  // `audioSession` may be null: the engine then plays no audio of its own.
  virtual Result<std::shared_ptr<HapticEngine>> makeEngine(
      std::shared_ptr<AudioSession> audioSession) = 0;
  // Builds a checked pattern; hardware may refuse patterns it cannot play.
  virtual Result<Pattern> makePattern(std::vector<Event> events,
                                      std::vector<DynamicParameter> dynamicParameters,
                                      std::vector<ParameterCurve> parameterCurves);

  static std::shared_ptr<HapticsHardware> current();
  // Null puts the null hardware back.
  static void install(std::shared_ptr<HapticsHardware> hardware);
};

// Hardware without haptics: nothing to create, nothing to play.
class NullHaptics final : public HapticsHardware {
 public:
  bool supportsHaptics() const override { return false; }
  Result<std::shared_ptr<HapticEngine>> makeEngine(
      std::shared_ptr<AudioSession> audioSession) override;
};

// Installs hardware for a scope (a test) and puts back what was there.
class ScopedHapticsHardware {
 public:
  explicit ScopedHapticsHardware(std::shared_ptr<HapticsHardware> hardware);
  ~ScopedHapticsHardware();
  ScopedHapticsHardware(const ScopedHapticsHardware&) = delete;
  ScopedHapticsHardware& operator=(const ScopedHapticsHardware&) = delete;

 private:
  std::shared_ptr<HapticsHardware> previous_;
};

}  // namespace platform::haptics
