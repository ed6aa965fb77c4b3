#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "StiloraKeyboard/Toolbar/MainButtonAnimations.h"
#include "StiloraKeyboard/Toolbar/SimultaneousGestures.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ViewController.h"

namespace stilora {

// What the main check button asks of the keyboard controller.
class StiloraButtonViewControllerDelegate {
 public:
  virtual ~StiloraButtonViewControllerDelegate() = default;
  // A tap: opens or closes the expanded toolbar.
  virtual void toggleToolbar() = 0;
  // The long press on the language area.
  virtual void showKeyboardLanguageSwitcher() = 0;
  // The debug long press.
  virtual void toggleKeyboardDebugMode() = 0;
};

// A view whose background shows as the ellipse inscribed in its bounds.
class OvalView : public platform::ui::View {
 public:
  using View::View;
  std::string className() const override { return "OvalView"; }
  void layoutSubviews() override;
};

// The round main check button of the toolbar: the logo while the toolbar
// is collapsed, a chevron while it is open, a top badge with the number of
// mistakes or warnings (a plain dot while closed), a green check when all
// is clear or a lock without full access, a bottom badge for a lost
// connection, and a breathing pulse while a server check runs. It shows
// what it is told and reports gestures; every refresh runs on the next turn
// of the main queue.
class StiloraButtonViewController : public platform::ui::ViewController,
                                    public SimultaneousGestures {
 public:
  static constexpr const char* storyboardName = "StiloraButtonViewController";
  static constexpr double kTapGuard = 0.5;
  static constexpr double kAllClearLifetime = 2.0;

  enum class MainContentState { closed, opened };

  struct Mistakes {
    int64_t count = 0;
    bool animated = false;
  };
  struct Warnings {
    int64_t count = 0;
    bool animated = false;
  };
  struct None {};
  struct LockedToolbar {};
  struct AllClear {};
  // What the top badge shows. Two states are equal when they are the same
  // case: counts and the animated flag do not count.
  struct TopBadgeState : std::variant<Mistakes, Warnings, None, LockedToolbar, AllClear> {
    using variant::variant;
    friend bool operator==(const TopBadgeState& a, const TopBadgeState& b) {
      return a.index() == b.index();
    }
  };
  enum class BottomBadgeState { none, connectionIssue, error };

  StiloraButtonViewController();
  std::string className() const override { return "StiloraButtonViewController"; }

  std::weak_ptr<platform::ui::View> mainOuterContainerView;
  std::weak_ptr<platform::ui::View> mainInnerContainerView;
  std::weak_ptr<OvalView> mainPulseOvalView;
  std::weak_ptr<platform::ui::View> iconsContainerView;
  std::weak_ptr<platform::ui::View> topBadgeContainerView;
  std::weak_ptr<platform::ui::ImageView> topBadgeIconImageView;
  std::weak_ptr<platform::ui::Label> topBadgeCountLabel;
  std::weak_ptr<platform::ui::View> bottomBadgeContainerView;
  std::weak_ptr<platform::ui::ImageView> bottomBadgeIconImageView;
  std::weak_ptr<platform::ui::ImageView> mainIconImageView;
  std::weak_ptr<platform::ui::LayoutConstraint> mainIconImageViewCenterConstraint;
  std::weak_ptr<platform::ui::ImageView> expandIconImageView;
  std::weak_ptr<platform::ui::LayoutConstraint> expandIconImageViewCenterConstraint;
  std::shared_ptr<platform::ui::TapGestureRecognizer> tapGesture;
  std::shared_ptr<platform::ui::LongPressGestureRecognizer> highlightLongPress;
  std::shared_ptr<platform::ui::LongPressGestureRecognizer> languageSwitcherLongPress;
  std::shared_ptr<platform::ui::LongPressGestureRecognizer> debugLongPress;
  std::weak_ptr<platform::ui::LayoutConstraint> topBadgeSizeConstraint;
  std::weak_ptr<StiloraButtonViewControllerDelegate> delegate;

  bool isLoading() const { return parts_->isLoading; }
  MainContentState mainContentState() const { return mainContentState_; }
  // The icon change follows on the next turn of the main queue.
  virtual void setMainContentState(MainContentState state);
  const TopBadgeState& topBadgeState() const { return topBadgeState_; }
  void setTopBadgeState(TopBadgeState state);
  BottomBadgeState bottomBadgeState() const { return bottomBadgeState_; }
  void setBottomBadgeState(BottomBadgeState state) { bottomBadgeState_ = state; }
  // Each write of the top badge state bumps it.
  uint64_t topBadgeGeneration() const { return parts_->topBadgeGeneration; }

  // Schedule the refreshes on the next turn of the main queue.
  void updateTopBadge();
  void updateBottomBadge();
  void startLoadingAnimation();
  void stopLoadingAnimation(bool succeeded);

  void didTapButton();
  void didPressButton(platform::ui::GestureRecognizerState state);
  void didTapAndHoldButton(platform::ui::GestureRecognizerState state);
  void debugTapGesture(platform::ui::GestureRecognizerState state);

  void loadView() override;
  void viewDidLoad() override;

  // The refreshes themselves, run by the scheduled turns.
  void refreshTopBadge();
  void refreshBottomBadge();

 private:
  void changeIcon(MainContentState old);
  void showTopBadge(const platform::ui::Color& color, std::optional<int64_t> count,
                    const char* icon, bool autoHide, bool animated);
  void showBottomBadge(const platform::ui::Color& color);
  void popAndSettle(const std::shared_ptr<platform::ui::View>& badge, bool autoHide);
  void startPulse();
  void stopPulse(bool succeeded);
  void onNextTurn(std::function<void(StiloraButtonViewController&)> fn);

  MainButton parts_ = std::make_shared<MainButtonParts>();
  MainContentState mainContentState_ = MainContentState::closed;
  TopBadgeState topBadgeState_ = None{};
  BottomBadgeState bottomBadgeState_ = BottomBadgeState::none;
  std::optional<double> lastDebugSettingsTriggered_;
  std::optional<double> lastLanguageSwitcherTriggered_;
  // The generation the auto-hide of the all-clear badge cleared to.
  uint64_t hiddenGeneration_ = 0;
};

// Registers the storyboard "StiloraButtonViewController".
void registerStiloraButtonStoryboard();

}  // namespace stilora
