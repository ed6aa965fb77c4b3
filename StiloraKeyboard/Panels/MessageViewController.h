/*
 * Declares an alert-style panel whose look comes from four optional strings and one flag. Each
 * setter stores its value and brings the outlets up to date, loading the view first if that has
 * not happened yet. Taps on the primary and secondary button run the presenter's closures, while a
 * tap on the close button is reported to the delegate. The closures and the delegate may all be
 * missing.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StiloraKeyboard/Panels/DetailContainerEmbeddable.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/ViewController.h"

namespace stilora {

class MessageViewController;

class MessageViewControllerDelegate {
 public:
  virtual ~MessageViewControllerDelegate() = default;
  // The panel passes itself, so a delegate that serves several panels can tell which one closed.
  virtual void messageViewControllerDidClose(MessageViewController& controller) = 0;
};

// The small alert-style panel of the detail container: a title, a text, a
// primary button, an optional secondary button and an optional close
// button. It only shows and reports; what a button does is the presenter's
// closure.
class MessageViewController : public platform::ui::ViewController,
                              public DetailContainerEmbeddable {
 public:
  static constexpr const char* storyboardName = "MessageViewController";

  std::string className() const override { return "MessageViewController"; }
  DetailContainerStyle containerStyle() const override { return DetailContainerStyle::alert; }
  double desiredContainerAlpha() const override { return 0.3; }

  // The outlets own nothing. lock() gives null while an outlet is unset and again once its view is
  // gone, so whoever reads one must have loaded the view first.
  std::weak_ptr<platform::ui::Label> titleLabel;
  std::weak_ptr<platform::ui::Label> textLabel;
  std::weak_ptr<platform::ui::Button> primaryButton;
  std::weak_ptr<platform::ui::Button> secondaryButton;
  std::weak_ptr<platform::ui::StackView> buttonStackView;
  std::weak_ptr<platform::ui::Button> closeButton;
  std::weak_ptr<platform::ui::View> containerView;
  std::weak_ptr<platform::ui::LayoutConstraint> primaryButtonHeightConstraint;
  std::weak_ptr<platform::ui::LayoutConstraint> titleLabelTopConstraint;

  // Each assignment redraws at once (loading the view first).
  const std::optional<std::string>& titleString() const { return titleString_; }
  void setTitleString(std::optional<std::string> text);
  const std::optional<std::string>& textString() const { return textString_; }
  void setTextString(std::optional<std::string> text);
  const std::optional<std::string>& buttonTitle() const { return buttonTitle_; }
  void setButtonTitle(std::optional<std::string> title);
  const std::optional<std::string>& secondaryButtonTitle() const { return secondaryButtonTitle_; }
  // Passing nullopt hides the button, but the hidden button keeps its last title.
  void setSecondaryButtonTitle(std::optional<std::string> title);
  bool hasCloseButton() const { return hasCloseButton_; }
  void setHasCloseButton(bool hasCloseButton);

  // An empty closure makes the tap do nothing. Running one does not report a close either, so a
  // closure that should end the panel must see to that itself.
  std::function<void()> primaryAction;
  std::function<void()> secondaryAction;
  // Weak, so the panel does not keep its delegate alive: the presenter has to hold it for as long
  // as it wants the close report.
  std::weak_ptr<MessageViewControllerDelegate> delegate;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillTransition(
      platform::ui::Size size,
      const std::shared_ptr<platform::ui::TransitionCoordinator>& coordinator) override;

  // A phone in landscape gets the tight metrics, 12 above the title and a button height of 28. A
  // phone in portrait and a pad in landscape get 30 and 38.
  virtual void updateLayoutForOrientation();
  virtual void closeMessage();
  virtual void updateContent();

  void tapPrimary();
  void tapSecondary();
  void tapClose();

 private:
  std::optional<std::string> titleString_;
  std::optional<std::string> textString_;
  std::optional<std::string> buttonTitle_;
  std::optional<std::string> secondaryButtonTitle_;
  bool hasCloseButton_ = true;
  // The storyboard's constraint records the two outlets point to.
  std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> storyboardConstraints_;
};

// Registers the storyboard "MessageViewController".
void registerMessageStoryboard();

}  // namespace stilora
