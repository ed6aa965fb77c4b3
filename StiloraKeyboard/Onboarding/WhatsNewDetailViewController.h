#pragma once

#include <memory>
#include <string>

#include "StiloraKeyboard/Panels/DetailContainerEmbeddable.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace stilora {

class WhatsNewDetailViewController;

class WhatsNewDetailViewDelegate {
 public:
  virtual ~WhatsNewDetailViewDelegate() = default;
  virtual void whatsNewDetailViewDidTapLearnMore(WhatsNewDetailViewController& controller) = 0;
  virtual void whatsNewDetailViewDidTapClose(WhatsNewDetailViewController& controller) = 0;
};

// The card that announces Spanish support, with Learn More and Close.
class WhatsNewDetailViewController : public platform::ui::ViewController,
                                     public DetailContainerEmbeddable {
 public:
  static constexpr const char* storyboardName = "WhatsNewDetailViewController";
  static constexpr const char* identifier = "WhatsNewDetailViewController";

  std::string className() const override { return "WhatsNewDetailViewController"; }
  DetailContainerStyle containerStyle() const override { return DetailContainerStyle::tutorial; }
  double desiredContainerAlpha() const override { return 0.3; }

  std::weak_ptr<platform::ui::View> containerView;
  std::weak_ptr<platform::ui::Button> learnMoreButton;
  std::weak_ptr<platform::ui::Button> closeButton;
  std::weak_ptr<platform::ui::Label> descriptionLabel;
  std::weak_ptr<platform::ui::ImageView> rebrandingImage;
  std::weak_ptr<WhatsNewDetailViewDelegate> delegate;

  // The panel of the storyboard, by its identifier; none when the
  // storyboard lacks it or holds another class under it.
  static std::shared_ptr<WhatsNewDetailViewController> instantiate();

  void loadView() override;
  void viewDidLoad() override;
  void didTapLearnMoreButton();
  void didTapCloseButton();
};

// A button whose touch area reaches 20 points above and below it and 6
// points to each side.
class ExtendedTouchButton : public platform::ui::Button {
 public:
  explicit ExtendedTouchButton(const platform::ui::Rect& frame = {});
  std::string className() const override { return "ExtendedTouchButton"; }
  platform::ui::EdgeInsets touchInset{-20, -6, -20, -6};
  bool pointInside(platform::ui::Point point, const platform::ui::Event* event) const override;
};

// The one-page hints of the keyboard's storyboards: a title, a text and a
// button. Their colours come from the keyboard resources, with fallbacks.
class HintViewController : public platform::ui::ViewController {
 public:
  std::weak_ptr<platform::ui::Label> whatsNewLabel;
  std::weak_ptr<platform::ui::Label> descriptionLabel;

  void loadView() override;

 protected:
  // Colours the hint from the keyboard resources for its traits.
  void applyColors(platform::ui::Button& button);
  virtual std::shared_ptr<platform::ui::Button> makeButton() = 0;
};

class CopyHintViewController : public HintViewController {
 public:
  static constexpr const char* storyboardName = "CopyHintViewController";
  std::string className() const override { return "CopyHintViewController"; }
  std::weak_ptr<platform::ui::Button> gotItButton;
  void viewDidLoad() override;
  // Got it: closes the hint and marks the tutorial finished.
  void dissmisButtonPressed();

 protected:
  std::shared_ptr<platform::ui::Button> makeButton() override;
};

// The emoji and dictation hints; their Next buttons lead where the
// storyboard's transitions say.
class EmojiHintViewController : public HintViewController {
 public:
  static constexpr const char* storyboardName = "EmojiHintViewController";
  std::string className() const override { return "EmojiHintViewController"; }
  std::weak_ptr<platform::ui::Button> nextButton;
  void viewDidLoad() override;

 protected:
  std::shared_ptr<platform::ui::Button> makeButton() override;
};

class DictationHintViewController : public HintViewController {
 public:
  static constexpr const char* storyboardName = "DictationHintViewController";
  std::string className() const override { return "DictationHintViewController"; }
  std::weak_ptr<platform::ui::Button> nextButton;

 protected:
  std::shared_ptr<platform::ui::Button> makeButton() override;
};

// Registers the storyboard "WhatsNewDetailViewController" and the three
// hint scenes.
void registerWhatsNewStoryboard();
void registerHintStoryboards();

}  // namespace stilora
