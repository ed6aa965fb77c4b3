/*
 * Declares free functions that lay out and animate views held by shared pointer. For constraints,
 * a caller chooses between functions that return one uninstalled, functions that add one to
 * whatever is there, and setters that replace what is there. The format helpers take Bindings for
 * the views a format string names and Metrics for its named numbers. Completions are optional;
 * those of type Completion are told whether the animation finished.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "SharedAppKit/SharedUI/SeperatorView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace sharedappkit {

using Bindings = std::map<std::string, std::shared_ptr<platform::ui::View>>;
using Metrics = std::map<std::string, double>;
using ViewPtr = std::shared_ptr<platform::ui::View>;
using ConstraintPtr = std::shared_ptr<platform::ui::LayoutConstraint>;

// The standard options of the kit's spring animations: user interaction
// allowed, ease-out curve.
inline constexpr uint64_t kStandardAnimationOptions = 0x20002;

// Layout.
void animateTransition(const ViewPtr& self, const std::string& type,
                       const std::optional<std::string>& subtype, double duration,
                       const std::string& timingFunction);
// Makes the subview fill self through constraints, so it follows later size changes of self.
void addSubviewWithConstraints(const ViewPtr& self, const ViewPtr& subview);
void addFullHeightConstraintsForView(const ViewPtr& self, const ViewPtr& view);
void addFullWidthConstraintsForView(const ViewPtr& self, const ViewPtr& view);
// Returns the constraints without installing them. Each view name in the format must be a key in
// bindings, and each named number a key in metrics.
platform::ui::ConstraintList getConstrainsWithFormat(const ViewPtr& self, const std::string& format,
                                                     const Bindings& bindings,
                                                     const std::optional<Metrics>& metrics = {});
void addConstrainsWithFormat(const ViewPtr& self, const std::string& format,
                             const Bindings& bindings, const std::optional<Metrics>& metrics = {});
ConstraintPtr constantWidthConstraint(const ViewPtr& self, double constant);
ConstraintPtr constantHeightConstraint(const ViewPtr& self, double constant);
// Adds without replacing: calls with 10 and then 20 leave two competing width constraints. Use
// setWidth to change a width.
void addConstantWidthConstraint(const ViewPtr& self, double constant);
void addConstantHeightConstraint(const ViewPtr& self, double constant);
// Removes at most one constraint per call, so two added widths take two calls.
void removeConstantWidthConstraint(const ViewPtr& self);
void removeConstantHeightConstraint(const ViewPtr& self);
// Ties the width to the height and fixes neither, so one of them still has to come from another
// constraint.
void addConstraintsWithAspectRatio(const ViewPtr& self, platform::ui::Size size);
// Offsets are measured from the centre of self: positive x goes right, positive y goes down.
void addCenteredSubview(const ViewPtr& self, const ViewPtr& subview, double offsetX,
                        double offsetY);
ConstraintPtr addConstraintsForHorizontallyCenteredView(const ViewPtr& self, const ViewPtr& view,
                                                        double offsetX);
ConstraintPtr addConstraintsForVerticallyCenteredView(const ViewPtr& self, const ViewPtr& view,
                                                      double offsetY);
void roundSmoothCorners(const ViewPtr& self, bool continuous, std::optional<unsigned> corners,
                        double radius);
// Replaces every height constraint that the view itself holds, including minimum and maximum ones.
void setHeight(const ViewPtr& self, double constant);
void setWidth(const ViewPtr& self, double constant);
void removeConstraint(const ViewPtr& self, platform::ui::LayoutAttribute attribute);
ViewPtr spacerView(double height, SeperatorView::Position separatorPosition,
                   platform::ui::EdgeInsets insets, const platform::ui::Color& backgroundColor,
                   const platform::ui::Color& tintColor);

// Animations.
using Completion = std::function<void(bool finished)>;
void toggleSize(const ViewPtr& self, double duration);
void layoutIfNeeded(const ViewPtr& self, bool animated, double duration, uint64_t curve);
void rotate(const ViewPtr& self, double duration);
// Here duration is the time for one half turn, not for the whole spin.
void rotate(const ViewPtr& self, double duration, bool counterClockwise, double repeatCount);
// With animated false, the completion runs with true before the call returns. The same holds for
// show.
void hide(const ViewPtr& self, bool animated, Completion completion = nullptr);
void show(const ViewPtr& self, bool animated, double delay, Completion completion = nullptr);
void fadeIn(const ViewPtr& self, double duration, std::function<void()> completion = nullptr);
// Hides the view when the fade ends. If the view no longer exists by then, the completion is
// skipped.
void fadeOut(const ViewPtr& self, double duration, std::function<void()> completion = nullptr);
void blink(const ViewPtr& self, double duration, double delay, Completion completion = nullptr);
void animateWithEaseOut(double duration, double delay, std::optional<uint64_t> additionalOptions,
                        const std::function<void()>& animations, Completion completion = nullptr);
void animateWithOptions(double duration, double delay, uint64_t options,
                        const std::function<void()>& animations, Completion completion = nullptr);
// Passes its values straight through with no standard options added. Lower damping gives more
// bounce; 1 gives none.
void animateWithSprings(double duration, double delay, double springDamping, double initialVelocity,
                        uint64_t options, const std::function<void()>& animations,
                        Completion completion = nullptr);
// The new colour is the layer's own value as soon as the call returns, while the animation is
// still running.
void animateBorderColor(const ViewPtr& self, const platform::ui::Color& color, double duration);
void animateBorderWidth(const ViewPtr& self, double width, double duration);
void animateShadowOpacity(const ViewPtr& self, double opacity, double duration);
// A uniform scale transform; 1 gives the identity. Does not animate.
void applyScale(const ViewPtr& self, double factor);

// The transform `hide` ends at and `show` starts from: a scale by 0.9, then
// a move of 80 points down.
platform::ui::AffineTransform hiddenTransform();

}  // namespace sharedappkit
