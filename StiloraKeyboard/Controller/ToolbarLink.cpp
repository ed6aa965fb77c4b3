/*
 * Connects the keyboard controller to the storyboard's toolbar in both directions.
 * keyboardToolbarLookup wraps a StiloraToolbarViewController in a ToolbarLink and makes the link
 * the toolbar's delegate. Calls from the controller then pass through the link to the main button,
 * the predictions bar or the corrections bar, and are dropped or answered with a neutral value
 * where that part is null. Events run the other way through a weak controller pointer and are
 * dropped once the controller is gone. Badge states are translated between the seam's plain types
 * and the button's own on the way.
 */
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Controller/FeaturePanelSeam.h"
#include "StiloraKeyboard/Controller/KeyboardExtensionViewController.h"
#include "StiloraKeyboard/Controller/ToolbarSeam.h"
#include "StiloraKeyboard/Toolbar/Bars/CorrectionToolbarButton.h"
#include "StiloraKeyboard/Toolbar/Bars/StiloraToolbarViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextInput.h"

namespace stilora {

namespace {

using ButtonBadge = StiloraButtonViewController::TopBadgeState;

// Turns the button's variant into the seam's flat struct. Only mistakes and warnings carry a count
// and the animated flag, so Mistakes with count 3 and animated true becomes {mistakes, 3, true};
// the other kinds keep the defaults 0 and false. A new alternative in the button's variant would
// fall into the last branch and read as none, without a compile error.
TopBadgeState toSeam(const ButtonBadge& badge) {
  return std::visit(
      [](const auto& state) -> TopBadgeState {
        using T = std::decay_t<decltype(state)>;
        if constexpr (std::is_same_v<T, StiloraButtonViewController::Mistakes>)
          return {TopBadgeState::Kind::mistakes, state.count, state.animated};
        else if constexpr (std::is_same_v<T, StiloraButtonViewController::Warnings>)
          return {TopBadgeState::Kind::warnings, state.count, state.animated};
        else if constexpr (std::is_same_v<T, StiloraButtonViewController::LockedToolbar>)
          return {TopBadgeState::Kind::lockedToolbar};
        else if constexpr (std::is_same_v<T, StiloraButtonViewController::AllClear>)
          return {TopBadgeState::Kind::allClear};
        else
          return {TopBadgeState::Kind::none};
      },
      static_cast<const ButtonBadge::variant&>(badge));
}

// The inverse of toSeam for the top badge; the two must change together, because the controller
// reads back through toSeam what it wrote through here. The count and the animated flag are passed
// on for mistakes and warnings and ignored for the other kinds.
ButtonBadge toButton(const TopBadgeState& state) {
  switch (state.kind) {
    case TopBadgeState::Kind::mistakes:
      return StiloraButtonViewController::Mistakes{state.count, state.animated};
    case TopBadgeState::Kind::warnings:
      return StiloraButtonViewController::Warnings{state.count, state.animated};
    case TopBadgeState::Kind::lockedToolbar:
      return StiloraButtonViewController::LockedToolbar{};
    case TopBadgeState::Kind::allClear:
      return StiloraButtonViewController::AllClear{};
    case TopBadgeState::Kind::none:
      break;
  }
  // Reached for Kind::none, and also for a value outside the enumerators, so the function has a
  // result on every path. Leaving out a default label lets the compiler warn when a new kind is
  // not handled.
  return StiloraButtonViewController::None{};
}

// Maps by name instead of casting the number, so the two enums may order their values differently.
// Anything but the two listed problems ends as none.
StiloraButtonViewController::BottomBadgeState toButton(BottomBadgeState state) {
  switch (state) {
    case BottomBadgeState::connectionIssue:
      return StiloraButtonViewController::BottomBadgeState::connectionIssue;
    case BottomBadgeState::error:
      return StiloraButtonViewController::BottomBadgeState::error;
    case BottomBadgeState::none:
      break;
  }
  return StiloraButtonViewController::BottomBadgeState::none;
}

// A chip whose word went into the dictionary, as the controller sees it.
// It keeps the chip alive until the pill has left.
class ChipLink : public CorrectionChip {
 public:
  explicit ChipLink(std::shared_ptr<CorrectionToolbarButton> chip) : chip_(std::move(chip)) {}
  // The button refers to the container weakly, so this is null once the view is gone, even while
  // the chip itself lives on. Callers must check the result.
  std::shared_ptr<platform::ui::View> addedConfirmationContainer() const override {
    return chip_->addedConfirmationContainer.lock();
  }
  void slideOutAfterAdding(double delay, double fadeInDuration,
                           std::function<void()> completion) override {
    chip_->slideOutAfterAdding(delay, fadeInDuration, std::move(completion));
  }

 private:
  std::shared_ptr<CorrectionToolbarButton> chip_;
};

// The real toolbar behind the controller's seam: the controller's calls go
// to the toolbar and its bars, and the toolbar's taps and drags to the
// controller.
class ToolbarLink : public KeyboardToolbar,
                    public StiloraToolbarViewControllerDelegate,
                    public std::enable_shared_from_this<ToolbarLink> {
 public:
  // The toolbar must not be null: the methods below test its parts but dereference toolbar_ itself
  // unchecked. The controller may go away at any time.
  ToolbarLink(std::shared_ptr<StiloraToolbarViewController> toolbar,
              std::weak_ptr<KeyboardExtensionViewController> controller)
      : toolbar_(std::move(toolbar)), controller_(std::move(controller)) {}

  // --- The controller's calls.
  void setHasFullAccess(bool hasFullAccess) override { toolbar_->hasFullAccess = hasFullAccess; }
  bool toolbarExpanded() const override { return toolbar_->toolbarExpanded; }
  void setToolbarExpanded(bool expanded) override {
    // Asking for the state the toolbar already has does nothing, so a repeated call causes no
    // second layout. Otherwise the field is written first and the layout call follows, with the
    // inverse of the new state as its second argument: collapsing an open toolbar calls
    // setToolbarExpanded(true, true).
    if (toolbar_->toolbarExpanded == expanded) return;
    toolbar_->toolbarExpanded = expanded;
    toolbar_->setToolbarExpanded(true, !expanded);
  }

  // The guard for the badge and loading calls below. The button is looked up again on each call
  // and not cached, so the link follows the toolbar if the button appears later or is replaced.
  bool hasMainButton() const override { return toolbar_->stiloraButton != nullptr; }
  TopBadgeState topBadgeState() const override {
    // Without a button this is the default state: none, count 0, not animated. That equals a
    // button showing no badge, so callers who need the difference must ask hasMainButton.
    return hasMainButton() ? toSeam(toolbar_->stiloraButton->topBadgeState()) : TopBadgeState{};
  }
  void setTopBadgeState(TopBadgeState state) override {
    if (hasMainButton()) toolbar_->stiloraButton->setTopBadgeState(toButton(state));
  }
  void updateTopBadge() override {
    if (hasMainButton()) toolbar_->stiloraButton->updateTopBadge();
  }
  void setBottomBadgeState(BottomBadgeState state) override {
    if (hasMainButton()) toolbar_->stiloraButton->setBottomBadgeState(toButton(state));
  }
  void updateBottomBadge() override {
    if (hasMainButton()) toolbar_->stiloraButton->updateBottomBadge();
  }
  void startLoadingAnimation() override {
    if (hasMainButton()) toolbar_->stiloraButton->startLoadingAnimation();
  }
  void stopLoadingAnimation(bool succeeded) override {
    if (hasMainButton()) toolbar_->stiloraButton->stopLoadingAnimation(succeeded);
  }

  void updateExpandedState(bool hideContent) override {
    toolbar_->updateExpandedState(hideContent);
  }
  void restoreAfterPanel() override {
    toolbar_->updateFullAccessState(false);
    toolbar_->updateExpandedState(false);
    clearSelectedFeature();
  }

  bool hasPredictionsBar() const override { return toolbar_->predictions != nullptr; }
  void setPredictionsDebugMode(bool on) override {
    if (hasPredictionsBar()) toolbar_->predictions->keyboardDebugMode = on;
  }
  // Zero stands for a missing bar, not for an immediate update; scheduleContentUpdate with that
  // value then does nothing, as it finds no bar either.
  double defaultContentUpdateDelay() const override {
    return hasPredictionsBar() ? toolbar_->predictions->defaultContentUpdateDelay : 0;
  }
  void scheduleContentUpdate(double delay) override {
    if (hasPredictionsBar()) toolbar_->predictions->scheduleContentUpdate(delay);
  }
  void setPredictionsCorrection(std::optional<TextReplacement> correction) override {
    if (hasPredictionsBar()) toolbar_->predictions->setCorrection(std::move(correction));
  }
  void setSuggestedCorrectionForSelectedText(std::optional<TextReplacement> correction) override {
    if (hasPredictionsBar())
      toolbar_->predictions->setSuggestedCorrectionForSelectedText(std::move(correction));
  }
  void showPredictions(const std::vector<TextReplacement>& predictions,
                       std::optional<double> delay) override {
    if (hasPredictionsBar()) toolbar_->predictions->setPredictions(predictions, delay);
  }
  void showEmojiPredictions(const std::vector<TextReplacement>& predictions) override {
    if (hasPredictionsBar()) toolbar_->predictions->setEmojiPredictions(predictions);
  }
  void setLastAppliedTextReplacement(std::optional<TextReplacement> replacement) override {
    if (hasPredictionsBar())
      toolbar_->predictions->setLastAppliedTextReplacement(std::move(replacement));
  }
  void clearHighlightPredictionIndex() override {
    if (hasPredictionsBar()) toolbar_->predictions->setHighlightPredictionIndex(std::nullopt);
  }
  // Index 0 is the first prediction; false clears the mark. The button's visibility and the mark
  // are both set before the one scheduled update, so that the redraw finds them in agreement.
  void showSpacePredictionHighlight(bool highlighted) override {
    if (!hasPredictionsBar()) return;
    auto& bar = *toolbar_->predictions;
    bar.currentWordButtonVisible = highlighted;
    bar.setHighlightPredictionIndex(highlighted ? std::optional<int>(0) : std::nullopt);
    bar.scheduleContentUpdate(bar.defaultContentUpdateDelay);
  }

  bool hasCorrectionsBar() const override { return toolbar_->corrections != nullptr; }
  void reorderCorrections() override {
    if (hasCorrectionsBar()) toolbar_->corrections->reorderCorrections();
  }
  // Replaces both lists, and the order of the steps matters. The errors are sorted after they are
  // stored and before the chips are built, otherwise the chips would show the old lists or the
  // unsorted order. Paging comes last because it depends on the chips that now exist. Empty lists
  // are passed on like others, which clears the bar's earlier entries.
  void showCorrections(const std::vector<TextReplacement>& errors,
                       const std::vector<TextReplacement>& warnings, bool animated) override {
    if (!hasCorrectionsBar()) return;
    auto& bar = *toolbar_->corrections;
    bar.errors = errors;
    bar.warnings = warnings;
    bar.sortErrors();
    bar.reloadCorrectionButtons();
    bar.updatePaging(animated);
  }
  bool hasTranslateController() const override { return translate() != nullptr; }
  bool isTranslationInputEnabled() const override {
    const auto bar = translate();
    return bar && bar->isTranslationInputEnabled();
  }
  bool hasTranslateTextField() const override { return translateField() != nullptr; }
  // The local shared pointer keeps the text field alive during the call, since the text field's
  // controller refers to it weakly. Without a field the text is dropped, so callers who want to
  // type elsewhere instead must check first.
  void insertIntoTranslateField(const std::string& text) override {
    if (auto field = translateField()) field->insertText(text);
  }
  void deleteBackwardInTranslateField() override {
    if (auto field = translateField()) field->deleteBackward();
  }
  // A missing field counts as empty, so a caller that deletes only from a field with text needs no
  // separate test for its presence.
  bool translateFieldIsEmpty() const override {
    const auto field = translateField();
    return !field || field->text().empty();
  }
  // Goes through the text field's controller and not through translateField(), so it asks for that
  // controller only, not for the field.
  void moveTranslateCursor(int64_t offset) override {
    if (const auto bar = translate(); bar && bar->translateTextFieldViewController)
      bar->translateTextFieldViewController->moveCursor(offset);
  }

  void reloadCorrectionButtons() override {
    if (hasCorrectionsBar()) toolbar_->corrections->reloadCorrectionButtons();
  }
  // The feature view is optional even when the corrections bar exists, hence the second test.
  // restoreAfterPanel uses this as its last step.
  void clearSelectedFeature() override {
    if (hasCorrectionsBar() && toolbar_->corrections->moreFeatureView)
      toolbar_->corrections->moreFeatureView->setSelectedFeature(std::nullopt);
  }
  void setTranslationInputEnabled(bool enabled) override {
    if (auto bar = translate()) bar->setTranslationInputEnabled(enabled);
  }
  // Empty both without a translate bar and with a bar where no language is picked. The result
  // holds copies of the key and the layout name, so it stays valid when the selection changes
  // later.
  std::optional<TranslationKeyboard> selectedTranslationLanguage() const override {
    const auto bar = translate();
    if (!bar || !bar->selectedSupportedLanguage()) return std::nullopt;
    const auto& language = *bar->selectedSupportedLanguage();
    return TranslationKeyboard{language.key, language.keyboardLayout};
  }
  std::shared_ptr<platform::ui::View> settingsButtonView() const override {
    if (!hasCorrectionsBar() || !toolbar_->corrections->settingsButton) return nullptr;
    return toolbar_->corrections->settingsButton->view();
  }
  // Three things may be missing: the bar, its settings button and the image view, which is held
  // weakly. The image is resolved with the image view's own traits, so the asset variant fits
  // where it is shown.
  void setSettingsButtonIcon(const std::string& imageName) override {
    if (!hasCorrectionsBar() || !toolbar_->corrections->settingsButton) return;
    if (auto image = toolbar_->corrections->settingsButton->settingsImageView.lock())
      image->setImage(ImageAsset{imageName}.image(image->traitCollection()));
  }
  void translateViewKeyframes() override {
    if (hasCorrectionsBar()) toolbar_->corrections->translateViewKeyframes();
  }
  void hideTranslateView(bool finished) override {
    if (hasCorrectionsBar()) toolbar_->corrections->hideTranslateView(finished);
  }

  // --- The toolbar's events.
  void discardCorrection(const TextReplacement& replacement) override {
    if (auto c = controller_.lock()) c->discardCorrection(replacement);
  }
  void addCorrectionToDictionary(const TextReplacement& replacement,
                                 CorrectionToolbarButton& button) override {
    // Checked before the chip is wrapped, so nothing is stored in chips_ when there is no
    // controller to use it.
    auto c = controller_.lock();
    if (!c) return;
    // Shares ownership with the button's existing owner, so the button must already be managed by
    // a shared pointer. The cast brings the pointer back to the chip's own type.
    auto chip = std::make_shared<ChipLink>(
        std::static_pointer_cast<CorrectionToolbarButton>(button.shared_from_this()));
    // The controller holds the chip by reference until its pill has left.
    chips_.push_back(chip);
    c->addCorrectionToDictionary(replacement, *chip);
  }
  void showSynonymsDetail() override {
    if (auto c = controller_.lock()) c->showSynonymsDetail();
  }
  void showTranslateDetail() override {
    if (auto c = controller_.lock()) c->showTranslateDetail();
  }
  void showMoodDetail() override {
    if (auto c = controller_.lock()) c->showMoodDetail();
  }
  void closeFeaturePanel() override {
    if (auto c = controller_.lock()) c->closeFeaturePanel();
  }
  void openContainingAppSettings() override {
    if (auto c = controller_.lock()) c->openContainingAppSettings();
  }
  void dismissTranslationKeyboard() override {
    if (auto c = controller_.lock()) c->dismissTranslationKeyboard();
  }
  void showTranslateLanguagePicker() override {
    if (auto c = controller_.lock()) c->showTranslateLanguagePicker();
  }
  // The keys of the chosen language, and the picker goes.
  void translationLanguageChosen(const SupportedLanguageForTranslation& language) override {
    // One lock covers both calls, so the controller cannot vanish between loading the keys and
    // hiding the picker.
    if (auto c = controller_.lock()) {
      c->reloadKeyLayout(TranslationKeyboard{language.key, language.keyboardLayout});
      c->hideDetailContainer();
    }
  }
  void closeTranslatePanel(const std::string& translation) override {
    if (auto c = controller_.lock()) c->closeTranslatePanel(translation);
  }
  void adoptLanguagePicker(const std::shared_ptr<platform::ui::ViewController>& picker) override {
    // Other kinds of controller fail the cast and are left untouched. The delegate pointer shares
    // ownership with the translate bar, so the picker's weak reference lasts as long as the bar
    // does.
    if (auto languages = std::dynamic_pointer_cast<TranslateLanguagePickerViewController>(picker))
      if (auto bar = translate())
        languages->delegate = std::static_pointer_cast<TranslateLanguagePickerDelegate>(bar);
  }
  void reloadKeyLayout() override {
    if (auto c = controller_.lock()) c->reloadKeyLayout();
  }
  std::shared_ptr<ScanningTextProxyInterface> scanningTextProxy() const override {
    auto c = controller_.lock();
    // Null once the controller is gone, so users of the proxy must check it.
    return c ? c->scanningTextProxy() : nullptr;
  }
  void toggleToolbar() override {
    if (auto c = controller_.lock()) c->toggleToolbar();
  }
  void showKeyboardLanguageSwitcher() override {
    if (auto c = controller_.lock()) c->showKeyboardLanguageSwitcher();
  }
  void toggleKeyboardDebugMode() override {
    if (auto c = controller_.lock()) c->toggleKeyboardDebugMode();
  }
  void revertPrediction(const TextReplacement& replacement) override {
    if (auto c = controller_.lock()) c->revertPrediction(replacement);
  }
  void keepPredictedWord() override {
    if (auto c = controller_.lock()) c->keepPredictedWord();
  }
  void applyPrediction(const TextReplacement& replacement) override {
    if (auto c = controller_.lock()) c->applyPrediction(replacement);
  }
  void recordEmojiUsage(const std::string& emoji) override {
    if (auto c = controller_.lock()) c->recordEmojiUsage(emoji);
  }
  void toolbarDidTapFullAccess() override {
    if (auto c = controller_.lock()) c->toolbarDidTapFullAccess();
  }
  void toolbarDidTapFullAccessInfo() override {
    if (auto c = controller_.lock()) c->toolbarDidTapFullAccessInfo();
  }
  void toolbarExpansionChanged(bool expanded) override {
    if (auto c = controller_.lock()) c->toolbarExpansionChanged(expanded);
  }

 private:
  // The single way to the translate bar, which belongs to the corrections bar: null if either is
  // missing. The methods above therefore need only one null check.
  std::shared_ptr<TranslateViewController> translate() const {
    return hasCorrectionsBar() ? toolbar_->corrections->translateViewController : nullptr;
  }
  // Follows bar, text field controller and field in turn and gives null at the first gap. Do not
  // store the result, since it would keep a removed field alive.
  std::shared_ptr<platform::ui::TextField> translateField() const {
    const auto bar = translate();
    if (!bar || !bar->translateTextFieldViewController) return nullptr;
    return bar->translateTextFieldViewController->translateTextField.lock();
  }

  // Owned, whereas the controller is only observed; an owning pointer there could keep the
  // controller alive through its own toolbar.
  std::shared_ptr<StiloraToolbarViewController> toolbar_;
  std::weak_ptr<KeyboardExtensionViewController> controller_;
  // Holds pointers, so growth of the vector does not move the ChipLink objects and references
  // given to the controller stay valid.
  std::vector<std::shared_ptr<ChipLink>> chips_;
};

}  // namespace

// Built on first use and returned by reference, so assigning to the result replaces the lookup for
// the whole process. Controllers connected earlier keep the toolbar they were given.
KeyboardToolbarLookup& keyboardToolbarLookup() {
  static KeyboardToolbarLookup lookup =
      [](const std::shared_ptr<platform::ui::ViewController>& destination,
         std::weak_ptr<KeyboardExtensionViewController> controller)
      -> std::shared_ptr<KeyboardToolbar> {
    if (auto real = std::dynamic_pointer_cast<StiloraToolbarViewController>(destination)) {
      // Each call makes a new link and sets it as the delegate, replacing the one from an earlier
      // call for the same toolbar. The toolbar holds its delegate weakly, so the caller must keep
      // the returned pointer, or the taps stop arriving.
      auto link = std::make_shared<ToolbarLink>(real, std::move(controller));
      real->setDelegate(link);
      return link;
    }
    // A toolbar that speaks the controller's interface itself.
    return std::dynamic_pointer_cast<KeyboardToolbar>(destination);
  };
  return lookup;
}

}  // namespace stilora
