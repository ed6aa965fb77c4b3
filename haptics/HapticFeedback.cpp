/*
 * Plays haptic feedback: a stored description is turned into platform events, made into a pattern
 * and handed to an engine that each object owns. The success, error and warning objects are
 * shared, made on first use and replaceable, each guarded by its own mutex. Impacts and custom
 * patterns are new objects on each call. prepare() starts the engine, and provide() builds and
 * plays the pattern.
 */
#include "haptics/HapticFeedback.h"

#include <mutex>

#include "haptics/HapticEvents.h"

namespace haptics {
namespace {

using platform::haptics::Event;
using platform::haptics::HapticsHardware;
using platform::haptics::Pattern;

constexpr double kTapDuration = 0.1;

// A lazily made, replaceable shared object. The mutex makes the first use a
// once-only step however many threads race to it.
struct Preset {
  std::mutex mutex;
  // Null means not made yet, so storing null makes the next read build the default again.
  std::shared_ptr<HapticFeedback> feedback;
};

Preset& successPreset() {
  static Preset preset;
  return preset;
}
Preset& errorPreset() {
  static Preset preset;
  return preset;
}
Preset& warningPreset() {
  static Preset preset;
  return preset;
}

// The maker runs while the lock is held, so it must not read or write the same preset, or the
// thread would deadlock. The caller gets a shared pointer of its own, which stays valid if the
// preset is replaced later.
template <typename Make>
std::shared_ptr<HapticFeedback> read(Preset& preset, Make make) {
  std::lock_guard lock(preset.mutex);
  if (!preset.feedback) preset.feedback = make();
  return preset.feedback;
}

void write(Preset& preset, std::shared_ptr<HapticFeedback> feedback) {
  std::lock_guard lock(preset.mutex);
  preset.feedback = std::move(feedback);
}

}  // namespace

HapticFeedback::HapticFeedback(Feedback feedback)
    : feedback_(std::move(feedback)), hapticFeedbackWrapperiOS13_(HapticFeedbackEngine::make()) {}

std::shared_ptr<HapticFeedback> HapticFeedback::success() {
  return read(successPreset(),
              [] { return std::shared_ptr<HapticFeedback>(new HapticFeedback(Success{})); });
}

std::shared_ptr<HapticFeedback> HapticFeedback::error() {
  return read(errorPreset(),
              [] { return std::shared_ptr<HapticFeedback>(new HapticFeedback(Error{})); });
}

std::shared_ptr<HapticFeedback> HapticFeedback::warning() {
  return read(warningPreset(),
              [] { return std::shared_ptr<HapticFeedback>(new HapticFeedback(Warning{})); });
}

// Affects later calls to success() only; holders of the earlier object keep it.
void HapticFeedback::setSuccess(std::shared_ptr<HapticFeedback> feedback) {
  write(successPreset(), std::move(feedback));
}

void HapticFeedback::setError(std::shared_ptr<HapticFeedback> feedback) {
  write(errorPreset(), std::move(feedback));
}

void HapticFeedback::setWarning(std::shared_ptr<HapticFeedback> feedback) {
  write(warningPreset(), std::move(feedback));
}

std::shared_ptr<HapticFeedback> HapticFeedback::impact(ImpactType type) {
  return std::shared_ptr<HapticFeedback>(new HapticFeedback(Impact{type}));
}

std::shared_ptr<HapticFeedback> HapticFeedback::pattern(std::vector<ImpactEvent> events) {
  return std::shared_ptr<HapticFeedback>(new HapticFeedback(PatternFeedback{std::move(events)}));
}

// Starts the same engine that provide() plays on; provide() does not call start() itself.
void HapticFeedback::prepare() { hapticFeedbackWrapperiOS13_->start(); }

// Events are built anew on each call, so one object can be played repeatedly.
void HapticFeedback::provide() {
  std::vector<Event> events;
  if (const auto* patternFeedback = std::get_if<PatternFeedback>(&feedback_)) {
    events.reserve(patternFeedback->events.size());
    for (const ImpactEvent& event : patternFeedback->events) events.push_back(event.event());
  } else if (const auto* impact = std::get_if<Impact>(&feedback_)) {
    // Light is the soft tap; any other impact type gets the strong one, 0.9 for both intensity and
    // sharpness.
    events.push_back(impact->type == ImpactType::light ? tap(0.4f, 0.2f, 0, kTapDuration)
                                                       : tap(0.9f, 0.9f, 0, kTapDuration));
  } else if (std::holds_alternative<Success>(feedback_)) {
    events.push_back(tap(0.5f, 0.5f, 0, kTapDuration));
  } else {
    // `error` and `warning` play the same tap.
    events.push_back(tap(0.7f, 0.7f, 0, kTapDuration));
  }
  platform::Result<Pattern> pattern =
      HapticsHardware::current()->makePattern(std::move(events), {}, {});
  // If the pattern cannot be made, nothing is played and the caller is not told.
  if (pattern.isFailure()) return;
  hapticFeedbackWrapperiOS13_->play(pattern.successValue());
}

}  // namespace haptics
