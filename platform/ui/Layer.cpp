/*
 * Stores a layer's visual properties, its place in the layer tree and its running animations.
 * Property setters report the old and new value to the current Context before storing, which lets
 * a recording see both. Parents own sublayers and masks through shared pointers, while children
 * point back with raw pointers that must be cleared when the link ends. Adding an animation clones
 * and logs it, then ties the clone to a run filed under its key; the run calls back to the
 * delegate. Values are also readable by key path, with subclasses answering for their own names
 * first.
 */
#include "platform/ui/Layer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/AnimationRun.h"
#include "platform/ui/Context.h"

namespace platform::ui {

Layer::Layer() = default;

// Children may be held elsewhere and outlive this layer, so their raw back pointers are cleared
// here to keep them from dangling.
Layer::~Layer() {
  for (auto& sub : sublayers_) sub->superlayer_ = nullptr;
  if (mask_) mask_->superlayer_ = nullptr;
}

// Must be called before the field is assigned, because callers pass the field itself as the old
// value. Outside a recording it does nothing.
void Layer::noteChange(const std::string& property, Value oldValue, Value newValue,
                       const std::string& animationKey) {
  Context& context = Context::current();
  if (!context.isRecording()) return;
  // An empty animation key becomes an empty list, not a list holding one empty name.
  context.noteChange(
      this, this, property, std::move(oldValue), std::move(newValue),
      animationKey.empty() ? std::vector<std::string>{} : std::vector<std::string>{animationKey});
}

void Layer::setBounds(const Rect& bounds) {
  noteChange("bounds", bounds_, bounds, "bounds");
  bounds_ = bounds;
}

void Layer::setPosition(Point position) {
  noteChange("position", position_, position, "position");
  position_ = position;
}

void Layer::setAffineTransform(const AffineTransform& transform) {
  noteChange("transform", transform_, transform, "transform");
  transform_ = transform;
}

// The transform works about the centre of the layer, which sits at position; the origin of the
// bounds plays no part. With no transform, bounds of 100 by 50 at position (60, 40) give the frame
// (10, 15, 100, 50).
Rect Layer::frame() const {
  const Rect local{-bounds_.size.width / 2, -bounds_.size.height / 2, bounds_.size.width,
                   bounds_.size.height};
  return local.applying(transform_).offsetBy(position_.x, position_.y);
}

void Layer::setFrame(const Rect& frame) {
  // Standardising first turns negative sizes into positive ones, so the size stored in the bounds
  // is not negative.
  const Rect f = frame.standardized();
  setPosition({f.midX(), f.midY()});
  // With a transform in force the size is taken as given, as the platform
  // leaves it undefined.
  setBounds({bounds_.origin, f.size});
}

void Layer::setBackgroundColor(std::optional<Color> color) {
  // Converted before it is noted, so the recorded value and the stored one are the same. The
  // border and shadow colours follow the same order.
  if (color) color = color->cgColor();
  noteChange("backgroundColor", toValue(backgroundColor_), toValue(color), "backgroundColor");
  backgroundColor_ = std::move(color);
}

void Layer::setCornerRadius(double radius) {
  noteChange("cornerRadius", cornerRadius_, radius, "cornerRadius");
  cornerRadius_ = radius;
}

void Layer::setBorderWidth(double width) {
  noteChange("borderWidth", borderWidth_, width, "borderWidth");
  borderWidth_ = width;
}

void Layer::setBorderColor(std::optional<Color> color) {
  if (color) color = color->cgColor();
  noteChange("borderColor", toValue(borderColor_), toValue(color), "borderColor");
  borderColor_ = std::move(color);
}

void Layer::setShadowColor(std::optional<Color> color) {
  if (color) color = color->cgColor();
  noteChange("shadowColor", toValue(shadowColor_), toValue(color), "shadowColor");
  shadowColor_ = std::move(color);
}

void Layer::setShadowOpacity(double opacity) {
  noteChange("shadowOpacity", shadowOpacity_, opacity, "shadowOpacity");
  shadowOpacity_ = opacity;
}

void Layer::setShadowOffset(Size offset) {
  noteChange("shadowOffset", shadowOffset_, offset, "shadowOffset");
  shadowOffset_ = offset;
}

void Layer::setShadowRadius(double radius) {
  noteChange("shadowRadius", shadowRadius_, radius, "shadowRadius");
  shadowRadius_ = radius;
}

void Layer::setOpacity(double opacity) {
  noteChange("opacity", opacity_, opacity, "opacity");
  opacity_ = opacity;
}

void Layer::setHidden(bool hidden) {
  noteChange("hidden", hidden_, hidden, "");
  hidden_ = hidden;
}

void Layer::setContents(ImagePtr image) {
  // A null image is recorded as an empty Value, not as a Value holding a null pointer.
  noteChange("contents", contents_ ? Value(contents_) : Value(), image ? Value(image) : Value(),
             "contents");
  contents_ = std::move(image);
}

void Layer::setMask(std::shared_ptr<Layer> mask) {
  if (mask_) mask_->superlayer_ = nullptr;
  mask_ = std::move(mask);
  if (mask_) {
    mask_->removeFromSuperlayer();
    mask_->superlayer_ = this;
  }
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
  insertSublayer(std::move(layer), sublayers_.size());
}

// Takes the layer from its present parent first, so it is not listed twice. A null layer or the
// layer itself is ignored, and an index past the end means the top.
void Layer::insertSublayer(std::shared_ptr<Layer> layer, size_t index) {
  if (!layer || layer.get() == this) return;
  if (layer->superlayer_ == this) {
    auto it = std::find(sublayers_.begin(), sublayers_.end(), layer);
    const size_t old = static_cast<size_t>(it - sublayers_.begin());
    sublayers_.erase(it);
    // Erasing shifts later siblings down by one. Moving A to index 2 in A, B, C leaves B, C after
    // the erase, so index 1 gives B, A, C, with A still just before C.
    if (index > old) --index;
  } else {
    layer->removeFromSuperlayer();
  }
  index = std::min(index, sublayers_.size());
  layer->superlayer_ = this;
  sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
}

// If the sibling is not found, the layer goes to the very bottom; insertSublayerAbove puts it at
// the very top in that case.
void Layer::insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling) {
  for (size_t i = 0; i < sublayers_.size(); ++i)
    if (sublayers_[i].get() == sibling) return insertSublayer(std::move(layer), i);
  insertSublayer(std::move(layer), 0);
}

void Layer::insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling) {
  for (size_t i = 0; i < sublayers_.size(); ++i)
    if (sublayers_[i].get() == sibling) return insertSublayer(std::move(layer), i + 1);
  addSublayer(std::move(layer));
}

void Layer::removeFromSuperlayer() {
  Layer* parent = superlayer_;
  if (!parent) return;
  // Cleared before the parent lets go, since dropping the parent's reference can destroy this
  // layer.
  superlayer_ = nullptr;
  if (parent->mask_.get() == this) {
    parent->mask_.reset();
    return;
  }
  auto& subs = parent->sublayers_;
  auto it =
      std::find_if(subs.begin(), subs.end(), [this](const auto& l) { return l.get() == this; });
  if (it != subs.end()) {
    auto keep = *it;  // the erase must not free us mid-call
    subs.erase(it);
  }
}

void Layer::add(const Animation& animation, const std::string& key) {
  // The clone is what runs and what the delegate receives, so later edits to the caller's
  // animation have no effect on this one.
  auto copy = animation.clone();
  const double now = currentMediaTime();
  AnimationRecord record = copy->record();
  record.key = key;
  record.target = this;
  record.startTime = now;
  Context::current().animationLog().append(std::move(record));

  // The callbacks hold the delegate weakly, so an animation does not prolong its life; once it is
  // gone they do nothing. The clone is held strongly and stays valid for them.
  std::weak_ptr<AnimationDelegate> delegate = copy->delegate;
  std::shared_ptr<const Animation> self = copy;
  auto run = std::make_shared<detail::AnimationRun>([delegate, self](bool finished) {
    if (auto d = delegate.lock()) d->animationDidStop(*self, finished);
  });
  // A positive beginTime is taken as a point in media time, not as a delay: 12 with an active
  // duration of 0.5 runs from 12 to 12.5.
  const double begin = copy->beginTime > 0 ? copy->beginTime : now;
  // Attached before the start, so that the layer already lists the animation when the start
  // callback runs.
  attachRun(key, copy, run);
  run->start(begin, begin + copy->activeDuration(), [delegate, self] {
    if (auto d = delegate.lock()) d->animationDidStart(*self);
  });
}

// A new animation replaces the one under the same key, which is stopped if its run is not done.
// The run is passed in, so callers can attach one run to several layers.
void Layer::attachRun(const std::string& key, std::shared_ptr<Animation> animation,
                      std::shared_ptr<detail::AnimationRun> run) {
  for (size_t i = 0; i < animations_.size(); ++i) {
    if (animations_[i].key == key) {
      removeEntryAt(i, false);
      break;
    }
  }
  animations_.push_back(Entry{key, std::move(animation), run});
  // The run is told of this layer only if a shared pointer owns it; otherwise weak_from_this gives
  // nothing to lock.
  if (auto self = weak_from_this().lock()) run->addLayer(self);
}

// Entries are matched by run, not by key. A finished animation with isRemovedOnCompletion off
// stays listed, while one that was cut short goes regardless.
void Layer::detachRun(const detail::AnimationRun* run, bool finished) {
  std::erase_if(animations_, [&](const Entry& e) {
    return e.run.get() == run && (!finished || e.animation->isRemovedOnCompletion);
  });
}

void Layer::removeEntryAt(size_t index, bool finished) {
  // The entry leaves the list before its run is stopped, so code reached from stop does not find
  // it there. The local copy keeps the run alive during the call.
  Entry entry = std::move(animations_[index]);
  animations_.erase(animations_.begin() + static_cast<std::ptrdiff_t>(index));
  (void)finished;
  if (entry.run && !entry.run->isDone()) entry.run->stop();
}

void Layer::removeAnimation(const std::string& key) {
  for (size_t i = 0; i < animations_.size(); ++i) {
    if (animations_[i].key == key) {
      removeEntryAt(i, false);
      return;
    }
  }
}

// Checks the list afresh after each removal, as stopping a run may change it.
void Layer::removeAllAnimations() {
  while (!animations_.empty()) removeEntryAt(animations_.size() - 1, false);
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  for (const auto& e : animations_) keys.push_back(e.key);
  return keys;
}

std::shared_ptr<const Animation> Layer::animation(const std::string& key) const {
  for (const auto& e : animations_)
    if (e.key == key) return e.animation;
  return nullptr;
}

// Reads the stored values, not those of an animation in flight. An unknown key path gives an empty
// Value.
Value Layer::valueForKeyPath(const std::string& keyPath) const {
  if (keyPath == "opacity") return opacity_;
  if (keyPath == "cornerRadius") return cornerRadius_;
  if (keyPath == "borderWidth") return borderWidth_;
  if (keyPath == "borderColor") return toValue(borderColor_);
  if (keyPath == "backgroundColor") return toValue(backgroundColor_);
  if (keyPath == "shadowOpacity") return shadowOpacity_;
  if (keyPath == "shadowRadius") return shadowRadius_;
  if (keyPath == "shadowOffset") return shadowOffset_;
  if (keyPath == "shadowColor") return toValue(shadowColor_);
  if (keyPath == "bounds") return bounds_;
  if (keyPath == "position") return position_;
  if (keyPath == "transform") return transform_;
  if (keyPath == "hidden") return hidden_;
  if (keyPath == "contents") return contents_ ? Value(contents_) : Value();
  // The angle of the transformed x axis, in radians from -pi to pi. With a = 0 and b = 2 the
  // rotation is pi / 2 and the scale 2.
  if (keyPath == "transform.rotation" || keyPath == "transform.rotation.z")
    return std::atan2(transform_.b, transform_.a);
  // The scales are lengths of the transformed axes and so never negative; a mirrored x axis shows
  // up as a rotation of pi. The plain scale path reports x alone.
  if (keyPath == "transform.scale" || keyPath == "transform.scale.x")
    return std::hypot(transform_.a, transform_.b);
  if (keyPath == "transform.scale.y") return std::hypot(transform_.c, transform_.d);
  return Value();
}

// Own names are tried first and the rest falls through to Layer, so the shared paths work here as
// well.
Value GradientLayer::valueForKeyPath(const std::string& keyPath) const {
  if (keyPath == "startPoint") return startPoint;
  if (keyPath == "endPoint") return endPoint;
  if (keyPath == "colors") return colors;
  return Layer::valueForKeyPath(keyPath);
}

// The shape setters follow the base order of noting first and storing second, which here also
// means path is read before it is moved.
void ShapeLayer::setPath(std::optional<Path> path) {
  noteChange("path", toValue(path_), toValue(path), "path");
  path_ = std::move(path);
}

void ShapeLayer::setStrokeStart(double v) {
  noteChange("strokeStart", strokeStart_, v, "strokeStart");
  strokeStart_ = v;
}

void ShapeLayer::setStrokeEnd(double v) {
  noteChange("strokeEnd", strokeEnd_, v, "strokeEnd");
  strokeEnd_ = v;
}

Value ShapeLayer::valueForKeyPath(const std::string& keyPath) const {
  if (keyPath == "path") return toValue(path_);
  if (keyPath == "strokeEnd") return strokeEnd_;
  if (keyPath == "strokeStart") return strokeStart_;
  if (keyPath == "lineWidth") return lineWidth;
  if (keyPath == "fillColor") return toValue(fillColor);
  if (keyPath == "strokeColor") return toValue(strokeColor);
  return Layer::valueForKeyPath(keyPath);
}

}  // namespace platform::ui
