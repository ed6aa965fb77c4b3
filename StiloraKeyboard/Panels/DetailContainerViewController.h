#pragma once

#include <memory>
#include <string>

#include "StiloraKeyboard/Panels/DetailContainerEmbeddable.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace stilora {

// Told, on the main thread, when a panel is about to show and after the
// shown one was removed. A panel replaced by another is not reported as
// dismissed.
class DetailContainerViewControllerDelegate {
 public:
  virtual ~DetailContainerViewControllerDelegate() = default;
  virtual void detailContainerWillPresent(const platform::ui::ViewController& panel) = 0;
  virtual void detailContainerDidDismiss() = 0;
};

// The one place above or beside the keys where a panel opens: it embeds at
// most one panel as a child in `containerView`, fits the box to the panel's
// style, and removes it again with a short fade.
class DetailContainerViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* storyboardName = "DetailContainerViewController";
  static constexpr double kFadeDuration = 0.25;
  // The tutorial card on screens wider than this.
  static constexpr double kNarrowScreenWidth = 320;
  static constexpr double kTutorialCardWidth = 343;
  static constexpr double kTutorialCardHeight = 230;
  static constexpr double kRaise = 30;

  std::string className() const override { return "DetailContainerViewController"; }

  std::weak_ptr<platform::ui::View> containerView;
  std::weak_ptr<DetailContainerViewControllerDelegate> delegate;
  std::shared_ptr<platform::ui::ViewController> embeddedViewController;
  std::weak_ptr<platform::ui::LayoutConstraint> containerTopConstraint;
  std::weak_ptr<platform::ui::LayoutConstraint> containerTrailingConstraint;
  std::weak_ptr<platform::ui::LayoutConstraint> contrainerLeadingConstraint;
  std::weak_ptr<platform::ui::LayoutConstraint> containerBottomConstraint;
  std::weak_ptr<platform::ui::LayoutConstraint> containerViewWidthConstraint;
  std::weak_ptr<platform::ui::LayoutConstraint> containerViewHeightConstraint;
  std::weak_ptr<platform::ui::LayoutConstraint> containerViewCenterXConstraint;

  // Tells the delegate, replaces the panel shown (without a dismissal
  // notice), embeds `panel` filling the box, fits the box to `style`, shows
  // it and fades it in.
  void embed(const std::shared_ptr<platform::ui::ViewController>& panel,
             DetailContainerStyle style);
  // Hides the box, removes the panel, fades and tells the delegate; nothing
  // at all while the box is hidden already.
  void dismissEmbeddedViewController();
  void applyStyle(DetailContainerStyle style);
  void resetStyle();

  void loadView() override;
  void viewDidLoad() override;

 private:
  void removeEmbedded();
  void fade();
};

// Registers the storyboard "DetailContainerViewController".
void registerDetailContainerStoryboard();

}  // namespace stilora
