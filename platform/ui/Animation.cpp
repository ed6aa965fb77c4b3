#include "platform/ui/Animation.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/AnimationRun.h"
#include "platform/ui/Layer.h"

namespace platform::ui {

std::string toString(AnimationKind kind) {
  switch (kind) {
    case AnimationKind::plain:
      return "plain";
    case AnimationKind::spring:
      return "spring";
    case AnimationKind::keyframes:
      return "keyframes";
    case AnimationKind::transition:
      return "transition";
    case AnimationKind::basic:
      return "basic";
    case AnimationKind::group:
      return "group";
    case AnimationKind::propertyAnimator:
      return "propertyAnimator";
    case AnimationKind::alongsideTransition:
      return "alongsideTransition";
  }
  return "plain";
}

const PropertyChange* AnimationRecord::change(const void* object,
                                              const std::string& property) const {
  for (auto it = changes.rbegin(); it != changes.rend(); ++it)
    if (it->object == object && it->property == property) return &*it;
  return nullptr;
}

std::vector<AnimationRecord> AnimationLog::ofKind(AnimationKind kind) const {
  std::vector<AnimationRecord> out;
  for (const auto& r : records_)
    if (r.kind == kind) out.push_back(r);
  return out;
}

double currentMediaTime() { return dispatch::Clock::current().now(); }

double Animation::activeDuration() const {
  if (repeatCount >= FLT_MAX || std::isinf(repeatCount))
    return std::numeric_limits<double>::infinity();
  const double repeats = repeatCount > 0 ? repeatCount : 1;
  return duration * repeats * (autoreverses ? 2 : 1);
}

AnimationRecord Animation::record() const {
  AnimationRecord r;
  r.kind = kind();
  r.duration = duration;
  r.beginTime = beginTime;
  r.timingFunction = timingFunction;
  r.fillMode = fillMode;
  r.removedOnCompletion = isRemovedOnCompletion;
  r.repeatCount = repeatCount;
  r.autoreverses = autoreverses;
  return r;
}

AnimationRecord BasicAnimation::record() const {
  AnimationRecord r = Animation::record();
  r.keyPath = keyPath;
  r.fromValue = fromValue;
  r.toValue = toValue;
  r.cumulative = isCumulative;
  return r;
}

std::shared_ptr<Animation> AnimationGroup::clone() const {
  auto copy = std::make_shared<AnimationGroup>(*this);
  for (auto& part : copy->animations)
    if (part) part = part->clone();
  return copy;
}

AnimationRecord AnimationGroup::record() const {
  AnimationRecord r = Animation::record();
  for (const auto& part : animations)
    if (part) r.children.push_back(part->record());
  return r;
}

AnimationRecord Transition::record() const {
  AnimationRecord r = Animation::record();
  r.transitionType = type;
  r.transitionSubtype = subtype;
  return r;
}

namespace detail {

AnimationRun::~AnimationRun() {
  auto& loop = dispatch::RunLoop::main();
  if (startTask_) loop.cancel(*startTask_);
  if (endTask_) loop.cancel(*endTask_);
}

void AnimationRun::start(double beginAt, double endAt, std::function<void()> onStart) {
  auto& loop = dispatch::RunLoop::main();
  std::weak_ptr<AnimationRun> weak = weak_from_this();
  if (onStart) {
    startTask_ = loop.postAt(beginAt, [weak, onStart] {
      if (auto self = weak.lock(); self && !self->done_) onStart();
    });
  }
  if (std::isfinite(endAt)) {
    // The task keeps the run alive until it ends: nothing else need own it.
    auto self = shared_from_this();
    endTask_ = loop.postAt(endAt, [self] {
      self->endTask_.reset();
      if (!self->done_) self->finish(true);
    });
  }
}

void AnimationRun::stop() {
  if (done_) return;
  done_ = true;
  auto& loop = dispatch::RunLoop::main();
  if (endTask_) {
    loop.cancel(*endTask_);
    endTask_.reset();
  }
  detachFromLayers(false);
  auto self = shared_from_this();
  loop.async([self] {
    if (self->onFinish_) self->onFinish_(false);
  });
}

void AnimationRun::finish(bool finished) {
  done_ = true;
  detachFromLayers(finished);
  if (onFinish_) onFinish_(finished);
}

void AnimationRun::addLayer(const std::shared_ptr<Layer>& layer) {
  for (const auto& weak : layers_)
    if (weak.lock() == layer) return;
  layers_.push_back(layer);
}

void AnimationRun::detachFromLayers(bool finished) {
  auto layers = std::move(layers_);
  layers_.clear();
  for (const auto& weak : layers)
    if (auto layer = weak.lock()) layer->detachRun(this, finished);
}

}  // namespace detail

}  // namespace platform::ui
