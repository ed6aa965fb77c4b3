#pragma once

#include <memory>
#include <optional>
#include <string>

#include "SharedAppKit/SharedUI/GradientView.h"
#include "StiloraKeyboard/Toolbar/Bars/CorrectionsStackViewController.h"
#include "StiloraKeyboard/Toolbar/Bars/PredictionsStackViewController.h"
#include "StiloraKeyboard/Toolbar/Bars/StiloraButtonViewController.h"
#include "platform/ui/Control.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace stilora {

// The keyboard controller as the toolbar sees it: the delegate of the three
// children, and three events of the toolbar's own.
class StiloraToolbarViewControllerDelegate : public CorrectionsStackViewControllerDelegate,
                                             public StiloraButtonViewControllerDelegate,
                                             public PredictionsStackViewControllerDelegate {
 public:
  using CorrectionsStackViewControllerDelegate::scanningTextProxy;
  // The "Allow Full Access" button was tapped.
  virtual void toolbarDidTapFullAccess() = 0;
  // The full-access note was tapped.
  virtual void toolbarDidTapFullAccessInfo() = 0;
  // A drag ended with a change of state, or a collapse was applied.
  virtual void toolbarExpansionChanged(bool expanded) = 0;
};

// The strip above the keys. It embeds the corrections bar, the predictions
// bar and the main check button; collapsed, the predictions fill the strip
// beside the main button, and expanding slides the button across them (the
// constant of its trailing constraint goes from 0 to the predictions'
// width), masking them, so that the corrections bar takes the strip.
// Without full access a button or a short note can stand in for the
// predictions.
class StiloraToolbarViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* storyboardName = "StiloraToolbarViewController";
  // The strip's height and the main button's width, in points.
  static constexpr double kToolbarHeight = 54;
  static constexpr double kMainButtonWidth = 54;
  static constexpr double kExpandDuration = 0.3;
  // Drag releases faster than this (points per second) decide by direction.
  static constexpr double kFastVelocity = 500;
  static constexpr double kMaskFadeWidth = 8;

  StiloraToolbarViewController();
  std::string className() const override { return "StiloraToolbarViewController"; }

  const std::weak_ptr<StiloraToolbarViewControllerDelegate>& delegate() const { return delegate_; }
  // Hands the delegate on to the embedded children.
  void setDelegate(std::weak_ptr<StiloraToolbarViewControllerDelegate> delegate);

  std::shared_ptr<platform::ui::View> predictionMaskView;
  std::shared_ptr<platform::ui::View> gradientMiddle;
  std::shared_ptr<sharedappkit::GradientView> gradientRight;
  std::shared_ptr<StiloraButtonViewController> stiloraButton;
  std::shared_ptr<CorrectionsStackViewController> corrections;
  std::shared_ptr<PredictionsStackViewController> predictions;

  std::weak_ptr<platform::ui::View> toolbarContainer;
  std::weak_ptr<platform::ui::View> correctionsContainerView;
  std::weak_ptr<platform::ui::View> stiloraButtonContainer;
  std::weak_ptr<platform::ui::View> predictionsContainerView;
  std::weak_ptr<platform::ui::View> fullAccessButtonContainer;
  std::weak_ptr<platform::ui::Button> fullAccessButton;
  std::weak_ptr<platform::ui::View> fullAccessInfoContainer;
  std::weak_ptr<platform::ui::Button> fullAccessInfoButton;
  std::weak_ptr<platform::ui::LayoutConstraint> stiloraButtonTrailingConstraint;

  // What a drag on the corrections bar has added to the expansion; absent
  // until the first drag ends, 0 between drags after that.
  std::optional<double> expandingAdjustment;
  bool hasFullAccess = false;
  bool toolbarExpanded = false;

  virtual void updateFullAccessState(bool showButton);
  virtual void showFullAccessInfo(bool show);
  virtual void updateExpandedState(bool hideContent);
  // A drag on the corrections bar past its start; positive moves the main
  // button back towards its collapsed place.
  virtual void adjustExpansion(double distance);
  // A drag on the predictions bar: the fraction 0…1 of the full expansion.
  virtual void updateExpansion(double progress);
  // A drag ended: its leftward translation and its horizontal velocity.
  virtual void finishExpansion(double translation, double velocity);
  virtual void cancelExpansion();
  // Applies `toolbarExpanded`; never changes it.
  virtual void setToolbarExpanded(bool animated, bool resetCorrectionsScroll);
  virtual void setupPredictionMask();
  virtual void layoutPredictionMask();

  void loadView() override;
  void viewDidLoad() override;
  void viewWillTransition(
      platform::ui::Size size,
      const std::shared_ptr<platform::ui::TransitionCoordinator>& coordinator) override;
  void prepare(const platform::ui::StoryboardSegue& segue,
               platform::ui::Responder* sender) override;

  void didTapFullAccess();
  void didTapFullAccessInfo();

 private:
  double predictionsWidth();
  void refreshChipsWithoutAnimation();
  void resetCorrectionsRow(bool animated);
  void setMainContentState(StiloraButtonViewController::MainContentState state);
  void animateMainButton(double duration);
  void layoutRootNow();

  std::weak_ptr<StiloraToolbarViewControllerDelegate> delegate_;
};

// Registers the toolbar's storyboard with its three embedded scenes, the
// corrections bar's scene with its panels, and the nibs they load.
void registerToolbarStoryboard();

}  // namespace stilora
