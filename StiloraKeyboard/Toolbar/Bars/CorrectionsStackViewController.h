#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SharedAppKit/SharedUI/GradientView.h"
#include "StiloraKeyboard/HostText/ScanningTextProxyInterface.h"
#include "StiloraKeyboard/TextEngine/TextReplacement.h"
#include "StiloraKeyboard/Toolbar/Bars/CorrectionToolbarButton.h"
#include "StiloraKeyboard/Toolbar/Bars/MoreFeaturesViewController.h"
#include "StiloraKeyboard/Toolbar/Bars/SettingsButtonViewController.h"
#include "StiloraKeyboard/Translate/TranslateViewController.h"
#include "StiloraKeyboard/Views/HorizontalStackView.h"
#include "platform/dispatch/NotificationCenter.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace stilora {

class StiloraToolbarViewController;

// What the corrections bar asks of the keyboard controller.
class CorrectionsStackViewControllerDelegate {
 public:
  virtual ~CorrectionsStackViewControllerDelegate() = default;
  // Removes the correction from the suggestions and refreshes the badges
  // and the bar.
  virtual void discardCorrection(const TextReplacement& replacement) = 0;
  // Adds the replaced word to the user dictionary; the chip shows that it
  // did.
  virtual void addCorrectionToDictionary(const TextReplacement& replacement,
                                         CorrectionToolbarButton& button) = 0;
  virtual void showSynonymsDetail() = 0;
  virtual void showTranslateDetail() = 0;
  virtual void showMoodDetail() = 0;
  // Closes an open feature panel and clears the feature selection.
  virtual void closeFeaturePanel() = 0;
  virtual void openContainingAppSettings() = 0;
  // Ends translation input.
  virtual void dismissTranslationKeyboard() = 0;
  // Rebuilds the key layout for the translate bar's language.
  virtual void reloadKeyLayout() = 0;
  // The translate bar's requests, which the bar passes on: open its
  // language picker, type in the language chosen there, and insert the
  // applied translation and close the bar.
  virtual void showTranslateLanguagePicker() {}
  virtual void translationLanguageChosen(const SupportedLanguageForTranslation& language) {
    (void)language;
  }
  virtual void closeTranslatePanel(const std::string& translation) { (void)translation; }
  // The keyboard's scanning proxy; present while the keyboard runs.
  virtual std::shared_ptr<ScanningTextProxyInterface> scanningTextProxy() const = 0;
};

// The bar of correction chips that fills the toolbar while it is expanded:
// a row paged into one, two or three chips per page by the bar's width,
// with the feature panel behind the last chip, the settings button at the
// trailing edge and the translate bar that can take the row's place. While
// the server check runs the row holds one placeholder chip.
class CorrectionsStackViewController : public platform::ui::ViewController,
                                       public platform::ui::ScrollViewDelegate,
                                       public CorrectionToolbarButtonDelegate,
                                       public MoreFeaturesViewControllerDelegate,
                                       public SettingsButtonViewControllerDelegate,
                                       public TranslateViewControllerDelegate {
 public:
  static constexpr const char* storyboardName = "CorrectionsStackViewController";
  // The settings button's width, in points.
  static constexpr double kSettingsButtonWidth = 54;
  static constexpr double kTranslateKeyframesDuration = 0.8;

  struct PageLayout {
    double lastPageWidth = 0;
    double chipWidth = 0;
  };

  // Makes the mask's views and loads the placeholder chip.
  CorrectionsStackViewController();
  ~CorrectionsStackViewController() override;
  std::string className() const override { return "CorrectionsStackViewController"; }

  std::weak_ptr<CorrectionsStackViewControllerDelegate> delegate;
  std::weak_ptr<StiloraToolbarViewController> toolbarView;
  // After the last chip; hosts the feature panel.
  std::shared_ptr<platform::ui::View> lastPageView;
  std::weak_ptr<platform::ui::ScrollView> scrollview;
  std::weak_ptr<platform::ui::LayoutConstraint> stackViewWidthConstraint;
  std::weak_ptr<HorizontalStackView> stackView;
  std::weak_ptr<platform::ui::View> settingsButtonContainer;
  std::weak_ptr<platform::ui::LayoutConstraint> stackViewTrailingConstraint;
  std::weak_ptr<platform::ui::Button> nextItemButton;
  std::weak_ptr<platform::ui::ImageView> containerBoundaryImageView;
  std::weak_ptr<platform::ui::View> translateViewContainer;
  std::shared_ptr<MoreFeaturesViewController> moreFeatureView;
  std::shared_ptr<SettingsButtonViewController> settingsButton;
  std::shared_ptr<TranslateViewController> translateViewController;
  std::shared_ptr<platform::ui::View> scrollViewMask;
  int64_t elementsPerPage = 1;
  bool containerBoundaryIsShown = false;
  std::shared_ptr<sharedappkit::GradientView> gradientLeft;
  std::shared_ptr<platform::ui::View> gradientMiddle;
  platform::ui::Point lastScrollviewOffset;
  // The page to restore after a rebuild (0-based; 0 means none), with the
  // row's size when it was remembered.
  int64_t lastShownPage = 0;
  int64_t lastCount = 0;
  int64_t lastElementsPerPage = 0;
  std::vector<TextReplacement> errors;
  std::vector<TextReplacement> warnings;
  std::shared_ptr<CorrectionToolbarButton> loadingStateButton;

  // Whether intelligent ordering is on: the errors nearest the cursor first.
  virtual void reorderCorrections();
  virtual void sortErrors();
  // Sets `elementsPerPage` for the bar's width.
  virtual PageLayout pageLayout(int64_t count);
  virtual void updatePaging(bool animated);
  virtual void activateLoadingState();
  virtual void reloadCorrectionButtons();
  virtual double restoredPageOffset();
  virtual void setContentWidth(double width);
  virtual void setupScrollMask();
  virtual void layoutScrollMask();
  virtual void didPressNextButton();
  virtual void updateMoreFeaturesReveal();
  void deactivateLoadingState();
  void updateTrailingSpace();
  void closeFeaturePanelIfChipVisible();
  void updateBoundaryImage();

  // The translate bar's 0.8 s opening and closing keyframes with their
  // completions.
  void openTranslateViewKeyframes();
  void finishOpeningTranslateView(bool finished);
  void translateViewKeyframes();
  void hideTranslateView(bool finished);

  void loadView() override;
  void viewDidLoad() override;

  // The translate bar's requests go on to this bar's delegate.
  void translateViewControllerDidTapLanguagePicker(TranslateViewController& bar) override;
  void translateViewControllerDidChooseLanguage(
      TranslateViewController& bar, const SupportedLanguageForTranslation& language) override;
  void translateViewControllerApply(TranslateViewController& bar,
                                    const std::string& translation) override;
  void viewDidLayoutSubviews() override;
  void viewWillTransition(
      platform::ui::Size size,
      const std::shared_ptr<platform::ui::TransitionCoordinator>& coordinator) override;
  void prepare(const platform::ui::StoryboardSegue& segue,
               platform::ui::Responder* sender) override;

  void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(platform::ui::ScrollView& scrollView, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;

  void didApplyCorrection(const TextReplacement& replacement) override;
  void didDiscardCorrection(const TextReplacement& replacement) override;
  void didAddCorrectionToDictionary(const TextReplacement& replacement,
                                    CorrectionToolbarButton& button) override;
  void moreFeaturesViewController(MoreFeaturesViewController& panel, MoreFeature feature) override;
  void settingsButtonTapped() override;
  std::shared_ptr<CorrectionsStackViewControllerDelegate> settingsButtonKeyboardController()
      const override {
    return delegate.lock();
  }

 private:
  std::shared_ptr<CorrectionsStackViewController> self();
  void animateBoundaryImage();
  void trackEvent(const std::string& name);

  // The scene's constraint records that the outlets above point to.
  std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> rowConstraints_;
  platform::dispatch::NotificationCenter::Token activateToken_ = 0;
  platform::dispatch::NotificationCenter::Token deactivateToken_ = 0;
};

// Registers the storyboard "CorrectionsStackViewController" (with the
// embedded feature panel, settings button and translate bar) and the nibs
// the bar loads.
void registerCorrectionsStackStoryboard();

}  // namespace stilora
