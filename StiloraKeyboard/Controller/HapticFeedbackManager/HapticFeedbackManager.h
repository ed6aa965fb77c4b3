#pragma once

#include <memory>

#include "haptics/HapticFeedback.h"

namespace stilora {

// The light and the heavy impact feedback that the toolbar's buttons, bars
// and panels play, shared so that they all use two engines between them.
class HapticFeedbackManager {
 public:
  // The one instance, made on first use from any thread.
  static std::shared_ptr<HapticFeedbackManager> shared();
  // Replaces the instance later readers get; null makes the next reader
  // build a fresh one (tests install their haptics hardware first).
  static void setShared(std::shared_ptr<HapticFeedbackManager> manager);

  HapticFeedbackManager();

  const std::shared_ptr<haptics::HapticFeedback>& lightFeedback() const { return lightFeedback_; }
  const std::shared_ptr<haptics::HapticFeedback>& heavyFeedback() const { return heavyFeedback_; }

 private:
  std::shared_ptr<haptics::HapticFeedback> lightFeedback_;
  std::shared_ptr<haptics::HapticFeedback> heavyFeedback_;
};

}  // namespace stilora
