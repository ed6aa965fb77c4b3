/*
 * Adds constraints to views and animates them. The layout helpers build constraints with
 * LayoutConstraint::make or from visual-format strings and then install or return them. The
 * animation helpers either change view properties inside a View::animate block or add an animation
 * object to the view's layer. hide and show share hiddenTransform, so one ends where the other
 * starts, and both clear the layer's running animations first. No state is kept here between
 * calls: toggles such as toggleSize read the view's current transform to choose a direction.
 */
#include "SharedAppKit/Extensions/ViewExtensions.h"

#include <algorithm>

#include "SharedAppKit/Extensions/LayerExtensions.h"
#include "platform/ui/Layer.h"

namespace sharedappkit {

using namespace platform::ui;

namespace {
constexpr double kPi = 3.14159265358979323846;
const char* const kFullHeightFormat = "V:|[view]|";
const char* const kFullWidthFormat = "H:|[view]|";
}  // namespace

// Every transition goes in under kTransitionKey, so a caller can reach it on the layer by that one
// key. A missing subtype is passed on as an empty string.
void animateTransition(const ViewPtr& self, const std::string& type,
                       const std::optional<std::string>& subtype, double duration,
                       const std::string& timingFunction) {
  Transition t;
  t.type = type;
  t.subtype = subtype.value_or("");
  t.duration = duration;
  t.timingFunction = timingFunction;
  t.fillMode = FillMode::both;
  self->layer()->add(t, kTransitionKey);
}

// The subview is added first, so that both views are in one hierarchy when constraints linking
// them are installed. Autoresizing translation is turned off, as the old frame would otherwise
// yield constraints that compete with the four pinned edges.
void addSubviewWithConstraints(const ViewPtr& self, const ViewPtr& subview) {
  self->addSubview(subview);
  subview->translatesAutoresizingMaskIntoConstraints = false;
  addFullHeightConstraintsForView(self, subview);
  addFullWidthConstraintsForView(self, subview);
}

// Pins the top and bottom edges with no gap. The key "view" must match the name inside the format
// string. This neither adds the view to self nor turns off autoresizing translation, so the caller
// does both beforehand, as addSubviewWithConstraints does.
void addFullHeightConstraintsForView(const ViewPtr& self, const ViewPtr& view) {
  addConstrainsWithFormat(self, kFullHeightFormat, {{"view", view}});
}

void addFullWidthConstraintsForView(const ViewPtr& self, const ViewPtr& view) {
  addConstrainsWithFormat(self, kFullWidthFormat, {{"view", view}});
}

// The result depends on the format, bindings and metrics alone, not on the view passed in. Without
// metrics an empty map is used, so a format that names a metric needs them supplied.
ConstraintList getConstrainsWithFormat(const ViewPtr&, const std::string& format,
                                       const Bindings& bindings,
                                       const std::optional<Metrics>& metrics) {
  return constraintsWithVisualFormat(format, metrics.value_or(Metrics{}), bindings);
}

void addConstrainsWithFormat(const ViewPtr& self, const std::string& format,
                             const Bindings& bindings, const std::optional<Metrics>& metrics) {
  self->addConstraints(getConstrainsWithFormat(self, format, bindings, metrics));
}

// With a null second item and notAnAttribute the equation shrinks to width == constant. The
// constraint is only returned; addConstantWidthConstraint installs it.
ConstraintPtr constantWidthConstraint(const ViewPtr& self, double constant) {
  return LayoutConstraint::make(self, LayoutAttribute::width, LayoutRelation::equal, nullptr,
                                LayoutAttribute::notAnAttribute, 1, constant);
}

ConstraintPtr constantHeightConstraint(const ViewPtr& self, double constant) {
  return LayoutConstraint::make(self, LayoutAttribute::height, LayoutRelation::equal, nullptr,
                                LayoutAttribute::notAnAttribute, 1, constant);
}

void addConstantWidthConstraint(const ViewPtr& self, double constant) {
  self->addConstraint(constantWidthConstraint(self, constant));
}

void addConstantHeightConstraint(const ViewPtr& self, double constant) {
  self->addConstraint(constantHeightConstraint(self, constant));
}

namespace {
// Matches on first attribute and relation alone and takes the first hit in list order. If nothing
// matches, the view is left as it was.
void removeFirstEqual(const ViewPtr& self, LayoutAttribute attribute) {
  for (const auto& c : self->constraints()) {
    if (c->firstAttribute == attribute && c->relation == LayoutRelation::equal) {
      // The loop variable may refer to an element of the very list being edited, so the pointer is
      // copied before the call, and the return keeps the loop from stepping through a changed
      // list.
      self->removeConstraint(ConstraintPtr(c));
      return;
    }
  }
}
}  // namespace

void removeConstantWidthConstraint(const ViewPtr& self) {
  removeFirstEqual(self, LayoutAttribute::width);
}

void removeConstantHeightConstraint(const ViewPtr& self) {
  removeFirstEqual(self, LayoutAttribute::height);
}

void addConstraintsWithAspectRatio(const ViewPtr& self, Size size) {
  // Width is tied to height times this factor: 16 by 9 gives about 1.78. A zero height gives 0
  // instead of a division by zero, which asks for a width of 0.
  const double multiplier = size.height == 0 ? 0 : size.width / size.height;
  self->addConstraint(LayoutConstraint::make(self, LayoutAttribute::width, LayoutRelation::equal,
                                             self, LayoutAttribute::height, multiplier, 0));
}

// The subview's size is read from its current frame, so the frame must be set before the call;
// later frame changes don't update the constants. The size constraints sit on the subview itself,
// while the two centering ones sit on self.
void addCenteredSubview(const ViewPtr& self, const ViewPtr& subview, double offsetX,
                        double offsetY) {
  self->addSubview(subview);
  subview->translatesAutoresizingMaskIntoConstraints = false;
  subview->addConstraint(constantWidthConstraint(subview, subview->frame().width()));
  subview->addConstraint(constantHeightConstraint(subview, subview->frame().height()));
  addConstraintsForHorizontallyCenteredView(self, subview, offsetX);
  addConstraintsForVerticallyCenteredView(self, subview, offsetY);
}

// The offset is the constraint's constant, so a positive value moves the view right of the centre.
// The installed constraint is returned, which lets the caller keep a handle to it.
ConstraintPtr addConstraintsForHorizontallyCenteredView(const ViewPtr& self, const ViewPtr& view,
                                                        double offsetX) {
  auto c = LayoutConstraint::make(view, LayoutAttribute::centerX, LayoutRelation::equal, self,
                                  LayoutAttribute::centerX, 1, offsetX);
  self->addConstraint(c);
  return c;
}

ConstraintPtr addConstraintsForVerticallyCenteredView(const ViewPtr& self, const ViewPtr& view,
                                                      double offsetY) {
  auto c = LayoutConstraint::make(view, LayoutAttribute::centerY, LayoutRelation::equal, self,
                                  LayoutAttribute::centerY, 1, offsetY);
  self->addConstraint(c);
  return c;
}

void roundSmoothCorners(const ViewPtr& self, bool continuous, std::optional<unsigned> corners,
                        double radius) {
  const auto& layer = self->layer();
  layer->setCornerRadius(radius);
  // Without a corner mask the layer keeps the one it already has.
  if (corners) layer->maskedCorners = *corners;
  layer->cornerCurve = continuous ? CornerCurve::continuous : CornerCurve::circular;
}

namespace {
// Leaves exactly one constraint on self with this first attribute. Removal has to come first, or
// it would take the new constraint away as well.
void replaceAll(const ViewPtr& self, LayoutAttribute attribute, double constant) {
  removeConstraint(self, attribute);
  self->addConstraint(LayoutConstraint::make(self, attribute, LayoutRelation::equal, nullptr,
                                             LayoutAttribute::notAnAttribute, 1, constant));
}
}  // namespace

void setHeight(const ViewPtr& self, double constant) {
  replaceAll(self, LayoutAttribute::height, constant);
}

void setWidth(const ViewPtr& self, double constant) {
  replaceAll(self, LayoutAttribute::width, constant);
}

// Looks only at constraints held by self, not at ones an ancestor holds. Relation and second item
// don't matter, so an aspect-ratio constraint, whose first attribute is width, is dropped too, by
// setWidth as well.
void removeConstraint(const ViewPtr& self, LayoutAttribute attribute) {
  // Matches are gathered before anything is removed, so the list isn't changed while the loop
  // walks it.
  ConstraintList doomed;
  for (const auto& c : self->constraints())
    if (c->firstAttribute == attribute) doomed.push_back(c);
  self->removeConstraints(doomed);
}

ViewPtr spacerView(double height, SeperatorView::Position position, EdgeInsets insets,
                   const Color& backgroundColor, const Color& tintColor) {
  auto spacer = std::make_shared<View>();
  spacer->translatesAutoresizingMaskIntoConstraints = false;
  spacer->setBackgroundColor(backgroundColor);
  auto separator = std::make_shared<SeperatorView>();
  separator->setBackgroundColor(Color::clear());
  separator->translatesAutoresizingMaskIntoConstraints = false;
  separator->setTintColor(tintColor);
  separator->setPosition(static_cast<int64_t>(position));
  separator->setNeedsDisplay();
  spacer->addSubview(separator);
  const Bindings views{{"view", spacer}, {"separator", separator}};
  const Metrics metrics{{"left", insets.left},
                        {"top", insets.top},
                        {"right", insets.right},
                        {"bottom", insets.bottom}};
  spacer->addConstraint(constantHeightConstraint(spacer, height));
  addConstrainsWithFormat(spacer, "H:|-left-[separator]-right-|", views, metrics);
  // Only the top position pins to the top; every other one (left and right
  // too) sits at the bottom.
  if (position == SeperatorView::Position::top)
    addConstrainsWithFormat(spacer, "V:|-top-[separator(1)]", views, metrics);
  else
    addConstrainsWithFormat(spacer, "V:[separator(1)]-bottom-|", views, metrics);
  return spacer;
}

// Animations -------------------------------------------------------------------

AffineTransform hiddenTransform() {
  // The scale is applied before the move, so the 80 points stay 80; in the reverse order they
  // would shrink to 72.
  return AffineTransform::makeScale(0.9, 0.9).concatenating(
      AffineTransform::makeTranslation(0, 80));
}

// Any transform other than the identity counts as the small state, so a view scaled to 0.95 goes
// back to full size rather than to 0.1. The weak pointer makes the block do nothing once the view
// is gone.
void toggleSize(const ViewPtr& self, double duration) {
  std::weak_ptr<View> weak = self;
  View::animate(duration, 0, 0.7, 0.8, kStandardAnimationOptions, [weak] {
    auto view = weak.lock();
    if (!view) return;
    view->setTransform(view->transform().isIdentity() ? AffineTransform::makeScale(0.1, 0.1)
                                                      : AffineTransform::identity());
  });
}

// Without animation, duration and curve play no part. Otherwise the layout pass runs inside the
// animation block, so the frame changes it makes are animated, with curve passed as the options.
void layoutIfNeeded(const ViewPtr& self, bool animated, double duration, uint64_t curve) {
  if (!animated) {
    self->layoutIfNeeded();
    return;
  }
  std::weak_ptr<View> weak = self;
  View::animate(duration, 0, curve, [weak] {
    if (auto view = weak.lock()) view->layoutIfNeeded();
  });
}

// Turns the view by half a turn, or back to the identity if any transform is set. This changes the
// view's own transform, unlike the overload below.
void rotate(const ViewPtr& self, double duration) {
  std::weak_ptr<View> weak = self;
  View::animate(duration, 0, 1, 0, AnimationOptions::curveEaseOut, [weak] {
    auto view = weak.lock();
    if (!view) return;
    view->setTransform(view->transform().isIdentity() ? AffineTransform::makeRotation(kPi)
                                                      : AffineTransform::identity());
  });
}

// Spins the layer by half a turn per duration without setting the view's transform. Being
// cumulative, each repeat starts where the last ended: 3 repeats make one and a half turns instead
// of jumping back to 0 each time.
void rotate(const ViewPtr& self, double duration, bool counterClockwise, double repeatCount) {
  BasicAnimation rotation("transform.rotation");
  rotation.fromValue = 0.0;
  rotation.toValue = counterClockwise ? -kPi : kPi;
  rotation.duration = duration;
  rotation.isCumulative = true;
  rotation.repeatCount = repeatCount;
  self->layer()->add(rotation, "transform.rotation");
}

void hide(const ViewPtr& self, bool animated, Completion completion) {
  // Ends a show or hide still in progress. Its completion then gets false and skips its end state,
  // which would otherwise overwrite what is set below.
  self->layer()->removeAllAnimations();
  if (!animated) {
    self->setHidden(true);
    if (completion) completion(true);
    return;
  }
  // The fade needs a visible, opaque start, even if the view was already hidden.
  self->setAlpha(1);
  self->setHidden(false);
  std::weak_ptr<View> weak = self;
  View::animate(
      0.2, 0.1, 1, 0, kStandardAnimationOptions,
      [self] {
        self->setAlpha(0);
        self->setTransform(hiddenTransform());
      },
      [weak, completion](bool finished) {
        auto view = weak.lock();
        if (!view) return;
        // Once hidden, the view gets its normal transform and alpha back, so a plain
        // setHidden(false) later shows it in full. After an interruption these values are left to
        // whoever interrupted. If the view is gone, the caller's completion isn't called.
        if (finished) {
          view->setHidden(true);
          view->setTransform(AffineTransform::identity());
          view->setAlpha(1);
        }
        if (completion) completion(finished);
      });
}

// Without animation only the hidden flag is cleared; alpha and transform stay as they are.
void show(const ViewPtr& self, bool animated, double delay, Completion completion) {
  self->layer()->removeAllAnimations();
  if (!animated) {
    self->setHidden(false);
    if (completion) completion(true);
    return;
  }
  // The start state is set outside the animation block, so that the block animates from it to the
  // identity and full alpha.
  self->setTransform(hiddenTransform());
  self->setAlpha(0);
  self->setHidden(false);
  std::weak_ptr<View> weak = self;
  View::animate(
      0.3, delay, 1, 0, kStandardAnimationOptions,
      [self] {
        self->setTransform(AffineTransform::identity());
        self->setAlpha(1);
      },
      [weak, completion](bool finished) {
        auto view = weak.lock();
        if (!view) return;
        if (finished) {
          view->setHidden(false);
          view->setTransform(AffineTransform::identity());
          view->setAlpha(1);
        }
        if (completion) completion(finished);
      });
}

// The finished flag is dropped, so the completion can't tell a full fade from an interrupted one.
void fadeIn(const ViewPtr& self, double duration, std::function<void()> completion) {
  self->setHidden(false);
  self->setAlpha(0);
  View::animate(
      duration, 0, 1, 0, kStandardAnimationOptions, [self] { self->setAlpha(1); },
      [completion](bool) {
        if (completion) completion();
      });
}

// Unlike hide, this leaves alpha at 0 after hiding the view; fadeIn brings it back to 1.
void fadeOut(const ViewPtr& self, double duration, std::function<void()> completion) {
  std::weak_ptr<View> weak = self;
  View::animate(
      duration, 0, 1, 0, kStandardAnimationOptions, [self] { self->setAlpha(0); },
      [weak, completion](bool) {
        auto view = weak.lock();
        if (!view) return;
        view->setHidden(true);
        if (completion) completion();
      });
}

// Repeat with autoreverse swings alpha between its current value and 0 until the animation is
// removed. The alpha property itself reads 0 meanwhile.
void blink(const ViewPtr& self, double duration, double delay, Completion completion) {
  View::animate(
      duration, delay, AnimationOptions::repeat | AnimationOptions::autoreverse,
      [self] { self->setAlpha(0); }, std::move(completion));
}

// The extra options are OR-ed onto the standard ones, so they can add flags but not clear any;
// animateWithOptions gives full control. Damping 1 with velocity 0 means no bounce.
void animateWithEaseOut(double duration, double delay, std::optional<uint64_t> additionalOptions,
                        const std::function<void()>& animations, Completion completion) {
  View::animate(duration, delay, 1, 0, kStandardAnimationOptions | additionalOptions.value_or(0),
                animations, std::move(completion));
}

void animateWithOptions(double duration, double delay, uint64_t options,
                        const std::function<void()>& animations, Completion completion) {
  View::animate(duration, delay, 1, 0, options, animations, std::move(completion));
}

void animateWithSprings(double duration, double delay, double springDamping, double initialVelocity,
                        uint64_t options, const std::function<void()>& animations,
                        Completion completion) {
  View::animate(duration, delay, springDamping, initialVelocity, options, animations,
                std::move(completion));
}

void animateBorderColor(const ViewPtr& self, const Color& color, double duration) {
  const auto& layer = self->layer();
  // The old colour has to be read before the setter below runs, or the animation would go from the
  // new colour to itself. Setting the layer's value afterwards makes the new colour stay when the
  // animation ends. The width and opacity versions keep the same order.
  animateProperty(*layer, "borderColor", toValue(layer->borderColor()), color.cgColor(), duration);
  layer->setBorderColor(color);
}

void animateBorderWidth(const ViewPtr& self, double width, double duration) {
  const auto& layer = self->layer();
  animateProperty(*layer, "borderWidth", layer->borderWidth(), width, duration);
  layer->setBorderWidth(width);
}

void animateShadowOpacity(const ViewPtr& self, double opacity, double duration) {
  const auto& layer = self->layer();
  animateProperty(*layer, "shadowOpacity", layer->shadowOpacity(), opacity, duration);
  layer->setShadowOpacity(opacity);
}

void applyScale(const ViewPtr& self, double factor) {
  self->setTransform(AffineTransform::makeScale(factor, factor));
}

}  // namespace sharedappkit
