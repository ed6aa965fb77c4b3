#pragma once

#include <memory>
#include <variant>
#include <vector>

#include "haptics/HapticFeedbackEngine.h"
#include "haptics/ImpactEvent.h"

namespace haptics {

// The one object through which the keyboard plays a felt response. Each
// object owns its own engine wrapper, so two objects never share an engine.
class HapticFeedback {
 public:
  enum class ImpactType { light, heavy };

  // The shared presets, each made on first use, once per process, whatever
  // the number of threads asking. A setter replaces the object later readers
  // get; setting null makes the next reader build a fresh one.
  static std::shared_ptr<HapticFeedback> success();
  static std::shared_ptr<HapticFeedback> error();
  static std::shared_ptr<HapticFeedback> warning();
  static void setSuccess(std::shared_ptr<HapticFeedback> feedback);
  static void setError(std::shared_ptr<HapticFeedback> feedback);
  static void setWarning(std::shared_ptr<HapticFeedback> feedback);

  static std::shared_ptr<HapticFeedback> impact(ImpactType type);
  static std::shared_ptr<HapticFeedback> pattern(std::vector<ImpactEvent> events);

  // Starts the engine ahead of use.
  void prepare();
  // Plays the feedback; never fails, and does nothing without haptics.
  void provide();

 private:
  struct Impact {
    ImpactType type;
  };
  struct PatternFeedback {
    std::vector<ImpactEvent> events;
  };
  struct Success {};
  struct Error {};
  struct Warning {};
  using Feedback = std::variant<Impact, PatternFeedback, Success, Error, Warning>;

  explicit HapticFeedback(Feedback feedback);

  Feedback feedback_;
  std::shared_ptr<HapticFeedbackEngine> hapticFeedbackWrapperiOS13_;
};

}  // namespace haptics
