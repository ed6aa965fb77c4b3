/*
 * Holds the one process-wide hardware object behind a mutex, with NullHaptics in place before the
 * first install. Callers of current get their own shared_ptr, so hardware in use outlives a later
 * install. The scoped guard builds on the same two calls.
 */
#include "platform/haptics/HapticsHardware.h"

#include <mutex>

#include "platform/haptics/HapticsError.h"

namespace platform::haptics {
namespace {

struct Installed {
  std::mutex mutex;
  std::shared_ptr<HapticsHardware> hardware = std::make_shared<NullHaptics>();
};

// The function-local static is built on first use, so static initialisers elsewhere may already
// call current or install.
Installed& installed() {
  static Installed instance;
  return instance;
}

}  // namespace

Result<Pattern> HapticsHardware::makePattern(std::vector<Event> events,
                                             std::vector<DynamicParameter> dynamicParameters,
                                             std::vector<ParameterCurve> parameterCurves) {
  return Pattern::make(std::move(events), std::move(dynamicParameters), std::move(parameterCurves));
}

std::shared_ptr<HapticsHardware> HapticsHardware::current() {
  Installed& state = installed();
  std::lock_guard lock(state.mutex);
  return state.hardware;
}

void HapticsHardware::install(std::shared_ptr<HapticsHardware> hardware) {
  // Replacing null here keeps the stored pointer non-null for callers of current.
  if (!hardware) hardware = std::make_shared<NullHaptics>();
  Installed& state = installed();
  std::lock_guard lock(state.mutex);
  state.hardware = std::move(hardware);
}

Result<std::shared_ptr<HapticEngine>> NullHaptics::makeEngine(std::shared_ptr<AudioSession>) {
  return Result<std::shared_ptr<HapticEngine>>::failure(
      Error::from(HapticsError{HapticsError::Code::notSupported, {}}));
}

ScopedHapticsHardware::ScopedHapticsHardware(std::shared_ptr<HapticsHardware> hardware)
    : previous_(HapticsHardware::current()) {
  HapticsHardware::install(std::move(hardware));
}

ScopedHapticsHardware::~ScopedHapticsHardware() { HapticsHardware::install(std::move(previous_)); }

}  // namespace platform::haptics
