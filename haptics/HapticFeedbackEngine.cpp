/*
 * Turns playback requests into calls on one platform engine, which setUp() asks for while the
 * wrapper is being made. The event overload of play() builds a pattern and hands it to the pattern
 * overload, which starts the engine, gets a player and starts that at time 0. The isStarted_ flag
 * ties start(), stop() and the stopped handler together: it decides whether a call reaches the
 * engine.
 */
#include "haptics/HapticFeedbackEngine.h"

namespace haptics {

using namespace platform::haptics;
using platform::Result;

std::shared_ptr<HapticFeedbackEngine> HapticFeedbackEngine::make(
    std::shared_ptr<AudioSession> audioSession) {
  std::shared_ptr<HapticFeedbackEngine> wrapper(new HapticFeedbackEngine);
  // Runs once the shared_ptr owns the wrapper. In the constructor weak_from_this() would be empty
  // and both handlers would do nothing.
  wrapper->setUp(std::move(audioSession));
  return wrapper;
}

void HapticFeedbackEngine::setUp(std::shared_ptr<AudioSession> audioSession) {
  hardware_ = HapticsHardware::current();
  if (!hardware_->supportsHaptics()) return;
  Result<std::shared_ptr<HapticEngine>> engine = hardware_->makeEngine(std::move(audioSession));
  if (engine.isFailure()) return;
  engine_ = engine.successValue();

  std::weak_ptr<HapticFeedbackEngine> weakSelf = weak_from_this();
  engine_->setResetHandler([weakSelf] {
    // The flag stays as it is: the engine runs again, as it did before.
    if (auto self = weakSelf.lock()) (void)self->engine_->start();
  });
  engine_->setStoppedHandler([weakSelf](StoppedReason) {
    if (auto self = weakSelf.lock()) self->isStarted_ = false;
  });
}

HapticFeedbackEngine::~HapticFeedbackEngine() { stop(); }

void HapticFeedbackEngine::start() {
  // The exchange returns the old value, so of two racing callers only one starts the engine.
  if (isStarted_.exchange(true)) return;
  if (engine_) (void)engine_->start();
}

void HapticFeedbackEngine::stop() {
  if (!isStarted_.exchange(false)) return;
  if (engine_) engine_->stop();
}

void HapticFeedbackEngine::play(const Pattern& pattern) {
  start();
  if (!engine_) return;
  Result<std::shared_ptr<AdvancedPatternPlayer>> player = engine_->makeAdvancedPlayer(pattern);
  if (player.isFailure()) return;
  (void)player.successValue()->start(0);
}

void HapticFeedbackEngine::play(const std::vector<Event>& events, const PatternType& type) {
  std::vector<DynamicParameter> dynamics;
  std::vector<ParameterCurve> curves;
  if (const auto* dynamic = std::get_if<PatternType::DynamicParameters>(&type.value)) {
    for (const PatternType::Dynamic& entry : dynamic->parameters)
      dynamics.push_back({entry.hapticParameterID(), entry.parameterValue(), entry.relativeTime()});
  } else if (const auto* withCurves = std::get_if<PatternType::Curves>(&type.value)) {
    for (const PatternType::Curve& curve : withCurves->curves) {
      ParameterCurve parameterCurve{curve.dynamic.hapticParameterID(), {}, curve.relativeTime};
      for (const auto& [time, value] : curve.controlPoints)
        parameterCurve.controlPoints.push_back({time, value});
      curves.push_back(std::move(parameterCurve));
    }
  }
  // The pattern is built before start(), so a refused pattern leaves an idle engine idle. The
  // default type arrives here with both lists empty.
  Result<Pattern> pattern = hardware_->makePattern(events, std::move(dynamics), std::move(curves));
  if (pattern.isFailure()) return;
  play(pattern.successValue());
}

}  // namespace haptics
