/*
 * Declares the full access card's controller and the delegate through which it reports a tap on
 * close. The controller also tells its container how to present it, by style and alpha, while its
 * views are reached through weak outlets that loadView fills and viewDidLoad reads.
 */
#pragma once

#include <memory>
#include <string>

#include "SharedAppKit/SharedUI/GradientView.h"
#include "StiloraKeyboard/Panels/DetailContainerEmbeddable.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace stilora {

// Needed ahead of the delegate, whose callback takes a reference to the controller defined further
// down.
class FullAccessInterstitialViewController;

class FullAccessInterstitialViewControllerDelegate {
 public:
  virtual ~FullAccessInterstitialViewControllerDelegate() = default;
  // The controller passes itself, so a delegate serving several controllers can tell them apart.
  virtual void fullAccessInterstitialViewControllerDidTapClose(
      FullAccessInterstitialViewController& controller) = 0;
};

// What full access enables for this keyboard and how personal data is
// treated: a card over dimmed keys, closed by its close button.
class FullAccessInterstitialViewController : public platform::ui::ViewController,
                                             public DetailContainerEmbeddable {
 public:
  // The key under which the factory is registered; code that opens the card has to use the same
  // string.
  static constexpr const char* storyboardName = "FullAccessInterstitial";

  std::string className() const override { return "FullAccessInterstitialViewController"; }
  DetailContainerStyle containerStyle() const override { return DetailContainerStyle::alert; }
  double desiredContainerAlpha() const override { return 0.3; }

  // These outlets are empty until loadView has run. They are weak because the view tree owns the
  // views.
  std::weak_ptr<platform::ui::Button> closeButton;
  std::weak_ptr<platform::ui::View> containerView;
  std::weak_ptr<platform::ui::View> shadowView;
  std::weak_ptr<platform::ui::Label> titleLabel;
  std::weak_ptr<platform::ui::View> lockContainer;
  std::weak_ptr<platform::ui::Label> subtitleLabel1;
  std::weak_ptr<platform::ui::Label> dataLabel;
  std::weak_ptr<platform::ui::Label> featureLabel1;
  std::weak_ptr<platform::ui::Label> featureLabel2;
  std::weak_ptr<platform::ui::Label> featureLabel3;
  std::weak_ptr<sharedappkit::GradientView> rightHalfBackground;
  // Held weakly, so whoever sets the delegate must keep it alive for the tap to arrive.
  std::weak_ptr<FullAccessInterstitialViewControllerDelegate> delegate;

  void loadView() override;
  void viewDidLoad() override;
  void tapClose();
};

// Registers the storyboard "FullAccessInterstitial".
void registerFullAccessInterstitialStoryboard();

}  // namespace stilora
