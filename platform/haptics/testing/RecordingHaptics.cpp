/*
 * Fakes haptics hardware that keeps, per engine index, a running flag, a call list and two
 * handlers. Engine and Player objects reach that state through a shared pointer to the recorder
 * and the index. Starting, stopping and playing first settle the outcome under the mutex, release
 * it, then log through record, which locks again. The mutex is not recursive, so code holding it
 * must not call another method that locks. The fire methods play the system's part: they clear the
 * running flag, then call the handler with the mutex free.
 */
#include "platform/haptics/testing/RecordingHaptics.h"

#include <thread>

#include "platform/haptics/HapticsError.h"

namespace platform::haptics::testing {
namespace {

Error failure(HapticsError::Code code) { return Error::from(HapticsError{code, "(test)"}); }

}  // namespace

// Keeps its own pattern, so each start can log it again. It shares ownership of the recorder, not
// of the Engine object that made it.
class RecordingHaptics::Player final : public AdvancedPatternPlayer {
 public:
  Player(std::shared_ptr<RecordingHaptics> owner, size_t engine, Pattern pattern)
      : owner_(std::move(owner)), engine_(engine), pattern_(std::move(pattern)) {}

  Result<void> start(double atTime) override {
    Call call{Call::Kind::play, true, pattern_, atTime};
    // Begins as success and is replaced by the checks below. A forced refusal is tested first, so
    // playerFailed wins when the engine is also stopped.
    Result<void> result = Result<void>::success();
    {
      std::lock_guard lock(owner_->mutex_);
      if (owner_->refusePlayerStart_) {
        result = Result<void>::failure(failure(HapticsError::Code::playerFailed));
      } else if (!owner_->engines_[engine_].running) {
        // Like real hardware: a stopped engine plays nothing.
        result = Result<void>::failure(failure(HapticsError::Code::engineNotRunning));
      }
    }
    // Failed starts are logged too, with succeeded false; played leaves them out.
    call.succeeded = result.isSuccess();
    owner_->record(engine_, std::move(call));
    return result;
  }

 private:
  std::shared_ptr<RecordingHaptics> owner_;
  size_t engine_;
  Pattern pattern_;
};

// Finds its record by index, not by pointer, since engines_ may reallocate when makeEngine adds
// another.
class RecordingHaptics::Engine final : public HapticEngine {
 public:
  Engine(std::shared_ptr<RecordingHaptics> owner, size_t index)
      : owner_(std::move(owner)), index_(index) {}

  Result<void> start() override {
    bool refuse;
    {
      std::lock_guard lock(owner_->mutex_);
      refuse = owner_->refuseStart_;
      // A refused start leaves the flag alone, so an engine that was already running stays so.
      if (!refuse) owner_->engines_[index_].running = true;
    }
    owner_->record(index_, Call{Call::Kind::start, !refuse, std::nullopt, 0});
    if (refuse) return Result<void>::failure(failure(HapticsError::Code::startFailed));
    return Result<void>::success();
  }

  void stop() override {
    {
      std::lock_guard lock(owner_->mutex_);
      owner_->engines_[index_].running = false;
    }
    // A stop is logged as succeeded even if the engine was not running, and the stopped handler is
    // not called.
    owner_->record(index_, Call{Call::Kind::stop, true, std::nullopt, 0});
  }

  void setResetHandler(ResetHandler handler) override {
    std::lock_guard lock(owner_->mutex_);
    owner_->handlers_[index_].reset = std::move(handler);
  }

  void setStoppedHandler(StoppedHandler handler) override {
    std::lock_guard lock(owner_->mutex_);
    owner_->handlers_[index_].stopped = std::move(handler);
  }

  Result<std::shared_ptr<AdvancedPatternPlayer>> makeAdvancedPlayer(
      const Pattern& pattern) override {
    bool refuse;
    {
      std::lock_guard lock(owner_->mutex_);
      refuse = owner_->refusePlayer_;
    }
    if (refuse)
      return Result<std::shared_ptr<AdvancedPatternPlayer>>::failure(
          failure(HapticsError::Code::playerFailed));
    return Result<std::shared_ptr<AdvancedPatternPlayer>>::success(
        std::make_shared<Player>(owner_, index_, pattern));
  }

 private:
  std::shared_ptr<RecordingHaptics> owner_;
  size_t index_;
};

Result<std::shared_ptr<HapticEngine>> RecordingHaptics::makeEngine(
    std::shared_ptr<AudioSession> audioSession) {
  std::lock_guard lock(mutex_);
  if (refuseEngineCreation_)
    return Result<std::shared_ptr<HapticEngine>>::failure(
        failure(HapticsError::Code::engineCreationFailed));
  // Both lists grow under one lock, so an index fits engines_ and handlers_ alike.
  engines_.push_back(EngineRecord{std::move(audioSession), {}, false});
  handlers_.emplace_back();
  // shared_from_this needs the recorder itself to be owned by a shared_ptr. The first engine gets
  // index 1 - 1 = 0.
  return Result<std::shared_ptr<HapticEngine>>::success(
      std::make_shared<Engine>(shared_from_this(), engines_.size() - 1));
}

Result<Pattern> RecordingHaptics::makePattern(std::vector<Event> events,
                                              std::vector<DynamicParameter> dynamicParameters,
                                              std::vector<ParameterCurve> parameterCurves) {
  {
    std::lock_guard lock(mutex_);
    if (refusePatterns_)
      return Result<Pattern>::failure(failure(HapticsError::Code::patternRefused));
  }
  // The base class does the checking, outside the lock. Patterns that fail there are not counted
  // in patternsBuilt_.
  Result<Pattern> pattern = HapticsHardware::makePattern(
      std::move(events), std::move(dynamicParameters), std::move(parameterCurves));
  if (pattern.isSuccess()) {
    std::lock_guard lock(mutex_);
    ++patternsBuilt_;
  }
  return pattern;
}

void RecordingHaptics::refuseEngineCreation(bool refuse) {
  std::lock_guard lock(mutex_);
  refuseEngineCreation_ = refuse;
}

void RecordingHaptics::refuseStart(bool refuse) {
  std::lock_guard lock(mutex_);
  refuseStart_ = refuse;
}

void RecordingHaptics::refusePatterns(bool refuse) {
  std::lock_guard lock(mutex_);
  refusePatterns_ = refuse;
}

void RecordingHaptics::refusePlayer(bool refuse) {
  std::lock_guard lock(mutex_);
  refusePlayer_ = refuse;
}

void RecordingHaptics::refusePlayerStart(bool refuse) {
  std::lock_guard lock(mutex_);
  refusePlayerStart_ = refuse;
}

size_t RecordingHaptics::engineCount() const {
  std::lock_guard lock(mutex_);
  return engines_.size();
}

RecordingHaptics::EngineRecord RecordingHaptics::engine(size_t index) const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so a test can read it while other threads record. An
  // unknown index throws out_of_range.
  return engines_.at(index);
}

std::vector<RecordingHaptics::Call> RecordingHaptics::calls(size_t engine) const {
  return this->engine(engine).calls;
}

int RecordingHaptics::startCount(size_t engine) const {
  int count = 0;
  for (const Call& call : calls(engine)) count += call.kind == Call::Kind::start;
  return count;
}

int RecordingHaptics::stopCount(size_t engine) const {
  int count = 0;
  for (const Call& call : calls(engine)) count += call.kind == Call::Kind::stop;
  return count;
}

std::vector<Pattern> RecordingHaptics::played(size_t engine) const {
  std::vector<Pattern> patterns;
  for (const Call& call : calls(engine))
    if (call.kind == Call::Kind::play && call.succeeded) patterns.push_back(*call.pattern);
  return patterns;
}

// Goes engine by engine: if engine 0 plays A, engine 1 plays B and engine 0 then plays C, the
// result is A, C, B.
std::vector<Pattern> RecordingHaptics::allPlayed() const {
  std::vector<Pattern> patterns;
  for (size_t i = 0; i < engineCount(); ++i)
    for (Pattern& pattern : played(i)) patterns.push_back(std::move(pattern));
  return patterns;
}

int RecordingHaptics::patternsBuilt() const {
  std::lock_guard lock(mutex_);
  return patternsBuilt_;
}

void RecordingHaptics::record(size_t engine, Call call) {
  std::lock_guard lock(mutex_);
  engines_.at(engine).calls.push_back(std::move(call));
}

// Copies both handlers, so the caller can run one after the mutex is released.
RecordingHaptics::Handlers RecordingHaptics::handlers(size_t engine) const {
  std::lock_guard lock(mutex_);
  return handlers_.at(engine);
}

// The flag drops before the handler runs, so a handler that starts the engine again leaves it
// running.
void RecordingHaptics::fireStopped(size_t engine, StoppedReason reason) {
  {
    std::lock_guard lock(mutex_);
    engines_.at(engine).running = false;
  }
  if (auto handler = handlers(engine).stopped) handler(reason);
}

void RecordingHaptics::fireStoppedFromAnotherThread(size_t engine, StoppedReason reason) {
  // The join means the handler has finished on return; a handler that waits for the calling thread
  // would hang.
  std::thread([this, engine, reason] { fireStopped(engine, reason); }).join();
}

void RecordingHaptics::fireReset(size_t engine) {
  {
    std::lock_guard lock(mutex_);
    engines_.at(engine).running = false;
  }
  // With the mutex free, the handler may call start or set new handlers on the same engine.
  if (auto handler = handlers(engine).reset) handler();
}

void RecordingHaptics::fireResetFromAnotherThread(size_t engine) {
  std::thread([this, engine] { fireReset(engine); }).join();
}

}  // namespace platform::haptics::testing
