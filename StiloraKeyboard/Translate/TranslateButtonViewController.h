#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

namespace stilora {

enum class TranslateButtonState : uint8_t { disabled, enabled, loading, applyTranslation };

inline constexpr std::array<TranslateButtonState, 4> allTranslateButtonStates = {
    TranslateButtonState::disabled, TranslateButtonState::enabled, TranslateButtonState::loading,
    TranslateButtonState::applyTranslation};

class TranslateButtonViewModellable {
 public:
  virtual ~TranslateButtonViewModellable() = default;
  virtual double buttonCornerRadius() const = 0;
  virtual double animationDuration() const = 0;
  virtual bool animating() const = 0;
  virtual void setAnimating(bool animating) = 0;
};

class TranslateButtonViewModel : public TranslateButtonViewModellable {
 public:
  double buttonCornerRadius() const override { return 19; }
  // One quarter turn of the spinner.
  double animationDuration() const override { return 0.3; }
  bool animating() const override { return animating_; }
  void setAnimating(bool animating) override { animating_ = animating; }

 private:
  bool animating_ = false;
};

class TranslateButtonViewControllerDelegate {
 public:
  virtual ~TranslateButtonViewControllerDelegate() = default;
  virtual void translate() = 0;
  virtual void applyTranslation() = 0;
};

// The round button at the end of the translate bar: translates the typed
// text, spins while the translation runs, then applies it.
class TranslateButtonViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* storyboardName = "TranslateButtonViewController";
  // Not quite the inverse of 1.1: the button drifts a little with each bounce.
  static constexpr double kBounceScale = 1.1;
  static constexpr double kSettleScale = 0.909090901;

  std::string className() const override { return "TranslateButtonViewController"; }

  std::weak_ptr<platform::ui::ImageView> buttonImageView;
  std::weak_ptr<platform::ui::ImageView> loadingImageView;
  std::weak_ptr<platform::ui::View> outerView;
  std::weak_ptr<platform::ui::View> innerView;
  std::weak_ptr<TranslateButtonViewControllerDelegate> delegate;

  TranslateButtonViewModel& viewModel() { return viewModel_; }

  TranslateButtonState state() const { return state_; }
  // A state set before the view has loaded is kept and drawn once it loads
  // (which then turns the button `disabled`).
  void setState(TranslateButtonState state);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void traitCollectionDidChange(
      const std::optional<platform::ui::TraitCollection>& previous) override;

  // Bounces when the state differs, then stores it.
  void changeState(TranslateButtonState state);
  void handleTap();
  void animateBounce();
  void startLoadingAnimation();

 private:
  void setupView();
  void updateAppearance(std::optional<TranslateButtonState> from, TranslateButtonState to);
  void turnSpinner(uint64_t curve);

  TranslateButtonViewModel viewModel_;
  TranslateButtonState state_ = TranslateButtonState::enabled;
  std::shared_ptr<platform::ui::TapGestureRecognizer> tap_;
};

// The button's bounce on any view: up by 1.1 in 0.1 s, then at once down by
// 0.909090901, which leaves it a hair smaller each time.
void animateTranslateBounce(const std::shared_ptr<platform::ui::View>& view);

// Registers the storyboard "TranslateButtonViewController".
void registerTranslateButtonStoryboard();

}  // namespace stilora
