#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/Executor.h"
#include "platform/ui/Value.h"

namespace platform::ui {

class Layer;

// Animation options with the platform's raw values; the curve sits in bits
// 16-19.
namespace AnimationOptions {
inline constexpr uint64_t none = 0;
inline constexpr uint64_t layoutSubviews = 1 << 0;
inline constexpr uint64_t allowUserInteraction = 1 << 1;
inline constexpr uint64_t beginFromCurrentState = 1 << 2;
inline constexpr uint64_t repeat = 1 << 3;
inline constexpr uint64_t autoreverse = 1 << 4;
inline constexpr uint64_t allowAnimatedContent = 1 << 7;
inline constexpr uint64_t curveEaseInOut = 0 << 16;
inline constexpr uint64_t curveEaseIn = 1 << 16;
inline constexpr uint64_t curveEaseOut = 2 << 16;
inline constexpr uint64_t curveLinear = 3 << 16;
inline constexpr uint64_t transitionCrossDissolve = 5 << 20;
}  // namespace AnimationOptions

enum class AnimationCurve { easeInOut = 0, easeIn = 1, easeOut = 2, linear = 3 };
inline AnimationCurve curveOf(uint64_t options) {
  return static_cast<AnimationCurve>((options >> 16) & 0xf);
}

enum class AnimationKind {
  plain,
  spring,
  keyframes,
  transition,
  basic,
  group,
  propertyAnimator,
  alongsideTransition
};
std::string toString(AnimationKind kind);

// One property write made inside an animation block.
struct PropertyChange {
  const void* object = nullptr;
  std::string property;
  Value oldValue;
  Value newValue;
  friend bool operator==(const PropertyChange&, const PropertyChange&) = default;
};

struct KeyframeRecord {
  double relativeStartTime = 0;
  double relativeDuration = 0;
  std::vector<PropertyChange> changes;
};

// Everything one animation call was given, and what its block changed.
struct AnimationRecord {
  AnimationKind kind = AnimationKind::plain;
  double startTime = 0;  // the loop's clock when the call was made
  double duration = 0;
  double delay = 0;
  uint64_t options = 0;
  std::optional<double> dampingRatio;
  std::optional<double> initialVelocity;
  std::string keyPath;
  Value fromValue;
  Value toValue;
  double repeatCount = 0;
  bool autoreverses = false;
  bool cumulative = false;
  std::string fillMode;
  bool removedOnCompletion = true;
  std::string timingFunction;
  double beginTime = 0;
  std::string key;
  std::vector<KeyframeRecord> keyframes;
  std::string transitionType;
  std::string transitionSubtype;
  const void* target = nullptr;           // the layer (or view) the animation was added to
  std::vector<AnimationRecord> children;  // the parts of a group
  std::vector<PropertyChange> changes;

  // The change of `property` on `object` made inside the block, if any.
  const PropertyChange* change(const void* object, const std::string& property) const;
};

class AnimationLog {
 public:
  const std::vector<AnimationRecord>& records() const { return records_; }
  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  const AnimationRecord& back() const { return records_.back(); }
  const AnimationRecord& operator[](size_t i) const { return records_[i]; }
  std::vector<AnimationRecord> ofKind(AnimationKind kind) const;
  void clear() { records_.clear(); }

  size_t append(AnimationRecord record) {
    records_.push_back(std::move(record));
    return records_.size() - 1;
  }
  AnimationRecord& at(size_t index) { return records_[index]; }

 private:
  std::vector<AnimationRecord> records_;
};

class Animation;

// Told when a layer animation starts and stops; held weakly.
class AnimationDelegate {
 public:
  virtual ~AnimationDelegate() = default;
  virtual void animationDidStart(const Animation&) {}
  virtual void animationDidStop(const Animation&, bool finished) { (void)finished; }
};

namespace FillMode {
inline const std::string removed = "removed";
inline const std::string forwards = "forwards";
inline const std::string backwards = "backwards";
inline const std::string both = "both";
}  // namespace FillMode

namespace TimingFunctionName {
inline const std::string linear = "linear";
inline const std::string easeIn = "easeIn";
inline const std::string easeOut = "easeOut";
inline const std::string easeInEaseOut = "easeInEaseOut";
inline const std::string defaultTiming = "default";
}  // namespace TimingFunctionName

namespace TransitionType {
inline const std::string fade = "fade";
inline const std::string moveIn = "moveIn";
inline const std::string push = "push";
inline const std::string reveal = "reveal";
}  // namespace TransitionType

namespace TransitionSubtype {
inline const std::string fromRight = "fromRight";
inline const std::string fromLeft = "fromLeft";
inline const std::string fromTop = "fromTop";
inline const std::string fromBottom = "fromBottom";
}  // namespace TransitionSubtype

// The key under which a transition is added, as the platform names it.
inline const std::string kTransitionKey = "transition";

// A layer animation. It only records: a layer reports start and stop on
// the loop's clock and never interpolates.
class Animation {
 public:
  virtual ~Animation() = default;
  virtual AnimationKind kind() const = 0;
  virtual std::shared_ptr<Animation> clone() const = 0;

  double duration = 0.25;
  double beginTime = 0;  // media time; 0 starts now
  std::string timingFunction;
  std::string fillMode = FillMode::removed;
  bool isRemovedOnCompletion = true;
  // Repeat count FLT_MAX (or infinity) repeats for ever.
  double repeatCount = 0;
  bool autoreverses = false;
  std::weak_ptr<AnimationDelegate> delegate;

  // Seconds from begin to end; infinite for an animation that repeats for ever.
  double activeDuration() const;
  virtual AnimationRecord record() const;
};

class BasicAnimation : public Animation {
 public:
  BasicAnimation() = default;
  explicit BasicAnimation(std::string keyPath) : keyPath(std::move(keyPath)) {}
  AnimationKind kind() const override { return AnimationKind::basic; }
  std::shared_ptr<Animation> clone() const override {
    return std::make_shared<BasicAnimation>(*this);
  }
  AnimationRecord record() const override;

  std::string keyPath;
  Value fromValue;
  Value toValue;
  bool isCumulative = false;
};

class AnimationGroup : public Animation {
 public:
  AnimationKind kind() const override { return AnimationKind::group; }
  std::shared_ptr<Animation> clone() const override;
  AnimationRecord record() const override;

  std::vector<std::shared_ptr<Animation>> animations;
};

class Transition : public Animation {
 public:
  AnimationKind kind() const override { return AnimationKind::transition; }
  std::shared_ptr<Animation> clone() const override { return std::make_shared<Transition>(*this); }
  AnimationRecord record() const override;

  std::string type = TransitionType::fade;
  std::string subtype;
};

// The media time: the loop's clock.
double currentMediaTime();

}  // namespace platform::ui
