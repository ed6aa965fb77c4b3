#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StiloraKeyboard/Onboarding/KeyboardTutorialSlidesManager.h"
#include "StiloraKeyboard/Panels/DetailContainerEmbeddable.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace stilora {

class KeyboardTutorialSlide;
class KeyboardTutorialView;
class TutorialViewController;

class KeyboardTutorialSlideDelegate {
 public:
  virtual ~KeyboardTutorialSlideDelegate() = default;
  virtual void keyboardTutorialSlideDidTapFinish(KeyboardTutorialSlide& slide) = 0;
};

class KeyboardTutorialDelegate {
 public:
  virtual ~KeyboardTutorialDelegate() = default;
  virtual void keyboardTutorialDidSkip(KeyboardTutorialView& view) = 0;
  virtual void keyboardTutorialDidFinish(KeyboardTutorialView& view) = 0;
};

class TutorialViewControllerDelegate {
 public:
  virtual ~TutorialViewControllerDelegate() = default;
  virtual void tutorialViewControllerDidSkip(TutorialViewController& controller) = 0;
  virtual void tutorialViewControllerDidFinish(TutorialViewController& controller) = 0;
};

// Screens at most this wide get the smaller tutorial card.
inline constexpr double kTutorialNarrowScreen = 320;
// 288 / 343: the card's width on a narrow screen over its usual width.
inline constexpr double kTutorialSmallScreenProportion = 0.8396501457725948;

// One page of the tutorial: its description and, on the last page, the
// Finish Tutorial button. Loaded from the nib "KeyboardTutorialSlide".
class KeyboardTutorialSlide : public platform::ui::View {
 public:
  static constexpr const char* xibName = "KeyboardTutorialSlide";
  std::string className() const override { return "KeyboardTutorialSlide"; }

  std::weak_ptr<platform::ui::View> containerView;
  std::weak_ptr<platform::ui::LayoutConstraint> containerViewCenterYConstraint;
  std::weak_ptr<platform::ui::Label> descriptionLabel;
  std::weak_ptr<platform::ui::Button> finishTutorialButton;
  std::weak_ptr<platform::ui::View> finishTutorialContainerView;
  std::weak_ptr<KeyboardTutorialSlideDelegate> delegate;
  std::optional<TutorialSlideContent> slideContent;

  // None when the nib yields no slide.
  static std::shared_ptr<KeyboardTutorialSlide> instantiate(
      const TutorialSlideContent& content, std::weak_ptr<KeyboardTutorialSlideDelegate> delegate);
  void setupView();
  void finishTutorialAction();
};

// The paged tutorial: one picture shared by all pages, a page control and
// Skip, Back and Next. Loaded from the nib "KeyboaardTutorialView"; it
// builds its pages on a later turn of the main queue.
class KeyboardTutorialView : public platform::ui::View,
                             public platform::ui::ScrollViewDelegate,
                             public KeyboardTutorialSlideDelegate {
 public:
  static constexpr const char* xibName = "KeyboaardTutorialView";
  std::string className() const override { return "KeyboardTutorialView"; }

  std::weak_ptr<platform::ui::PageControl> pageControl;
  std::weak_ptr<platform::ui::Button> skipTutorialButton;
  std::weak_ptr<platform::ui::Button> backwardButton;
  std::weak_ptr<platform::ui::Button> forwardButton;
  std::weak_ptr<platform::ui::View> containerView;
  std::weak_ptr<platform::ui::ImageView> imageView;
  std::weak_ptr<platform::ui::ScrollView> scrollView;
  std::weak_ptr<KeyboardTutorialDelegate> delegate;
  std::vector<std::shared_ptr<KeyboardTutorialSlide>> slides;
  double smallScreenProportion = 1.0;
  bool skipButtonHidden = false;
  int currentSlideNumber = 0;

  // None when the nib yields no tutorial view.
  static std::shared_ptr<KeyboardTutorialView> instantiate(
      bool showSkipButton, std::weak_ptr<KeyboardTutorialDelegate> delegate);
  void setupAppearance(bool showSkipButton);
  void buildSlides();
  void layoutSlides(const std::vector<std::shared_ptr<KeyboardTutorialSlide>>& pages);
  void setupPageControl();
  void updateControls(int slide);

  void skipTutorialButtonAction();
  void backwardButtonAction();
  void forwardButtonAction();
  void changePage();

  void awakeFromNib() override;
  void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(platform::ui::ScrollView& scrollView, bool decelerate) override;
  void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;
  void keyboardTutorialSlideDidTapFinish(KeyboardTutorialSlide& slide) override;

 private:
  void scrollToPage(int page);
  void settlePage();
};

// The tutorial panel: it adds the tutorial view on its first layout pass
// and hands Skip and Finish to the keyboard controller.
class TutorialViewController : public platform::ui::ViewController,
                               public DetailContainerEmbeddable,
                               public KeyboardTutorialDelegate {
 public:
  static constexpr const char* storyboardName = "TutorialViewController";

  std::string className() const override { return "TutorialViewController"; }
  DetailContainerStyle containerStyle() const override { return DetailContainerStyle::tutorial; }
  double desiredContainerAlpha() const override { return 0.3; }

  std::weak_ptr<TutorialViewControllerDelegate> delegate;
  bool tutorialViewNeedsToBeSet = true;
  // The view added by `setupTutorialView`.
  std::weak_ptr<KeyboardTutorialView> tutorialView;

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void setupTutorialView();

  void keyboardTutorialDidSkip(KeyboardTutorialView& view) override;
  void keyboardTutorialDidFinish(KeyboardTutorialView& view) override;
};

// Registers the storyboard "TutorialViewController" and the nibs
// "KeyboaardTutorialView" and "KeyboardTutorialSlide".
void registerTutorialStoryboard();

}  // namespace stilora
