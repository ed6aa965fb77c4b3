#pragma once

#include <memory>
#include <string>

#include "StiloraKeyboard/Panels/DetailContainerEmbeddable.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Path.h"
#include "platform/ui/ViewController.h"

namespace stilora {

class KeyboardLanguageTooltipDelegate {
 public:
  virtual ~KeyboardLanguageTooltipDelegate() = default;
  virtual void tooltipDidTapOutside() = 0;
};

// The one-time hint on switching keyboard languages: a speech bubble whose
// arrow points up at the main button. A tap outside it closes it; the keys
// stay undimmed.
class KeyboardLanguageTooltipViewController : public platform::ui::ViewController,
                                              public DetailContainerEmbeddable {
 public:
  static constexpr const char* storyboardName = "KeyboardLangugageTooltip";

  std::string className() const override { return "KeyboardLanguageTooltipViewController"; }
  DetailContainerStyle containerStyle() const override {
    return DetailContainerStyle::keyboardLanguage;
  }
  double desiredContainerAlpha() const override { return 1.0; }

  std::weak_ptr<platform::ui::View> containerView;
  std::weak_ptr<platform::ui::View> maskView;
  std::weak_ptr<platform::ui::Label> descriptionLabel;
  std::weak_ptr<platform::ui::Button> dismissButton;
  std::weak_ptr<KeyboardLanguageTooltipDelegate> delegate;

  // The bubble over `bounds`: a body 7 points below the top with radius 7,
  // and an arrow whose tip touches the top 21 points in from the right.
  static platform::ui::Path bubblePath(const platform::ui::Rect& bounds);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void outsideDidTap();

 private:
  std::shared_ptr<platform::ui::ShapeLayer> bubbleLayer_;
};

// Registers the storyboard "KeyboardLangugageTooltip".
void registerKeyboardLanguageTooltipStoryboard();

}  // namespace stilora
