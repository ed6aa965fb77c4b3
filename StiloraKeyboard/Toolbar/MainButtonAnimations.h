#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/PropertyAnimator.h"
#include "platform/ui/View.h"

namespace stilora {

// What the main check button's animation routines touch. The button keeps
// one and hands it to every routine; the loops read `isLoading` afresh at
// each phase.
struct MainButtonParts {
  std::weak_ptr<platform::ui::View> rootView;
  std::weak_ptr<platform::ui::View> mainOuterContainerView;
  std::weak_ptr<platform::ui::View> mainInnerContainerView;
  std::weak_ptr<platform::ui::View> mainPulseOvalView;
  std::weak_ptr<platform::ui::LayoutConstraint> mainIconImageViewCenterConstraint;
  std::weak_ptr<platform::ui::LayoutConstraint> expandIconImageViewCenterConstraint;
  bool isLoading = false;
  // Bumped on every write of the button's top badge state: a delayed hide
  // runs only while it is unchanged, so a newer badge is never wiped.
  uint64_t topBadgeGeneration = 0;
  // Sets the top badge state to none and redraws the top badge.
  std::function<void()> clearTopBadge;
};

using MainButton = std::shared_ptr<MainButtonParts>;

inline constexpr double kIconSlideOffset = 34.0;
// 0.3 × √3: the damping of the 0.63 s spring that brings an icon back.
inline constexpr double kIconSpringDamping = 0.5196152422706631;
inline constexpr double kIconSpringDuration = 0.63;
inline constexpr double kPulsePhaseDuration = 1.4;

enum class IconConstraint { main, expand };

void slideMainIcon(const MainButton& button);
void slideExpandIcon(const MainButton& button);
void resetIconOffset(const MainButton& button, IconConstraint which);
void pressDownTransforms(const MainButton& button);
void resetPressTransforms(const MainButton& button);
void startPressAnimator(const MainButton& button);
void startPulseAnimator(const MainButton& button);
void rotatePulseOval(const MainButton& button);
void startLoadingAnimator(const MainButton& button);
void stopRunningAnimators();
void applyHighlightTransforms(platform::ui::GestureRecognizerState state, const MainButton& button);
void popBadge(const std::shared_ptr<platform::ui::View>& view);
void settleBadge(const std::shared_ptr<platform::ui::View>& view, const MainButton& button,
                 bool autoHide, std::function<void()> completion);

// The process-wide list of the pulse, press and turn animators, used on the
// main thread only; tests may replace it.
std::vector<std::shared_ptr<platform::ui::ViewPropertyAnimator>>& runningAnimators();

// The thin vertical line between suggestion buttons.
class ToolbarSeparatorView : public platform::ui::View {
 public:
  static constexpr const char* xibName = "ToolbarSeparatorView";
  std::string className() const override { return "ToolbarSeparatorView"; }
  std::weak_ptr<platform::ui::View> lineView;
  void awakeFromNib() override;
};

// Registers the nib "ToolbarSeparatorView".
void registerToolbarSeparatorNib();

}  // namespace stilora
