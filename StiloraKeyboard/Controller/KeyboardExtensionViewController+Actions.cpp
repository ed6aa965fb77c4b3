// What the toolbar, its bars, the main button and the feature panels ask of
// the controller when the user acts: suggestions applied, reverted or kept,
// corrections dropped or learnt, panels opened and closed, translation
// input, and the toolbar opened and closed.
#include <memory>
#include <string>

#include "KeyboardKit/KeyLayouts/CharKeyLayout.h"
#include "KeyboardKit/KeyLayouts/PhoneCharLayouter.h"
#include "KeyboardKit/Text/TextClassification.h"
#include "SharedAppKit/Environment/Environment.h"
#include "StiloraKeyboard/Controller/KeyboardExtensionViewController.h"
#include "StiloraKeyboard/Controller/URLSchemeAction.h"
#include "StiloraKeyboard/Synonyms/SynonymsDetailViewController.h"
#include "StiloraKeyboard/TextEngine/UserDictionaryStore.h"
#include "platform/text/Graphemes.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

namespace {

using States = ScanningTextProxyStates;
using Kind = TextReplacementType;

// Looks up the current environment on each call, so an event goes to the tracker in force at that
// moment.
void track(const char* name) {
  sharedappkit::Environment::current()->eventTracker().trackEvent(
      sharedappkit::userevent::RecordCustomEvent{name});
}

// The suggestion kinds that, after sentence-ending punctuation at the end
// of the text, get a space in front.
bool takesLeadingSpace(const TextReplacementType& type) {
  // Kinds not listed are applied exactly at their own range, even after a full stop.
  return type.is<Kind::LocalPrediction>() || type.is<Kind::PredictionPlaceholder>() ||
         type.is<Kind::SystemPrediction>() || type.is<Kind::EmojiSuggestion>() ||
         type.is<Kind::UserInteraction>() || type.is<Kind::Synonym>() ||
         type.is<Kind::UserDictionaryEntry>() || type.is<Kind::TextCheckerCompletion>();
}

// For "Hi!" the boundaries are 3 and 2, which gives "!". An empty text has no second boundary and
// gives an empty string.
std::string lastCharacter(const std::string& text) {
  const auto bounds = platform::text::trailingCharacterBoundaries(text, 1);
  if (bounds.size() < 2) return "";
  return text.substr(bounds[1], bounds[0] - bounds[1]);
}

// Null when there is no such storyboard, checked before it is named; the callers then show
// nothing.
std::shared_ptr<platform::ui::ViewController> initialOf(const std::string& storyboard) {
  if (!platform::ui::Storyboard::contains(storyboard)) return nullptr;
  return platform::ui::Storyboard::named(storyboard).instantiateInitialViewController();
}

// A panel that does not state a style of its own fills the container.
DetailContainerStyle styleOf(const platform::ui::ViewController& panel) {
  const auto* embeddable = dynamic_cast<const DetailContainerEmbeddable*>(&panel);
  return embeddable ? embeddable->containerStyle() : DetailContainerStyle::fullscreen;
}

constexpr double kConfirmationFadeIn = 0.3;
constexpr double kChipLeavesAfter = 0.5;
constexpr double kSettingsPop = 0.1;
constexpr double kSettingsPopScale = 1.1;
// Back from the pop: the inverse of 1.1, as the icon's animation has it.
constexpr double kSettingsSettleScale = 0.909090901;
constexpr const char* kSettingsSimpleIcon = "settings1SimpleIconSettingsSimple1Thin";

}  // namespace

// MARK: Suggestions

void KeyboardExtensionViewController::applyPrediction(const TextReplacement& replacement) {
  // A copy, because the range may have to move below.
  TextReplacement r = replacement;
  const std::string last = lastCharacter(scanningTextProxy_->beforeInput());
  if (!last.empty() && keyboardkit::isSentenceEndingPunctuation(last) &&
      scanningTextProxy_->afterInput().empty() && r.type && takesLeadingSpace(*r.type)) {
    // The word then stands after a space of its own.
    scanningTextProxy_->appendState(States::CleanSpaces{true, false});
    // The space takes one position before the word, so an insertion at 5..5 has to be made at
    // 6..6. This relies on the space state being appended before the replacement.
    r.previousRange = r.previousRange.rangeOffset(1);
  }
  scanningTextProxy_->appendStatesInOrder({States::ApplyReplacement{r, false, 0}});
  // Synonyms and the user's own interactions leave the spacing after the word alone. A replacement
  // without a type does not count as one of these and gets the clean-up.
  const bool keepsSpacing =
      r.type && (r.type->is<Kind::UserInteraction>() || r.type->is<Kind::Synonym>());
  if (!keepsSpacing) {
    scanningTextProxy_->appendState(States::CleanSpaces{true, false});
    spaceInsertedByPrediction_ = true;
  }
  scheduleServerCheck(false);
  schedulePredictionUpdate(true);
  releaseShift(false);
  updateAutoCapitalization(false);
  recordPositiveEvent();
  track("prediction_apply_manual");
  // The language switcher and its tooltip give way as soon as a suggestion is used; other panels
  // stay open.
  if (languageSwitcherVisible_ || languageTooltipVisible_) hideDetailContainer();
}

void KeyboardExtensionViewController::revertPrediction(const TextReplacement& replacement) {
  // The event is recorded and the highlight cleared even when the check below then leaves the text
  // as it is.
  track("prediction_revert");
  clearHighlightPredictionIndex();
  // If "teh" became "the", the inverse looks for "the" and puts back "teh". When it is anchored to
  // the cursor and the user has since typed on to "then", the text no longer ends in "the" and
  // nothing is changed.
  const TextReplacement inverse = replacement.inverted();
  // A cursor-anchored inverse carries no text to check against; the text
  // before the cursor must still be what the application left.
  if (inverse.replacementAnchor == TextReplacementAnchor::relativeToCursor &&
      !scanningTextProxy_->beforeInput().ends_with(inverse.previousString))
    return;
  scanningTextProxy_->appendStatesInOrder({States::ApplyReplacement{inverse, false, 0}});
  scanningTextProxy_->appendState(States::CleanSpaces{true, false});
}

void KeyboardExtensionViewController::keepPredictedWord() {
  track("prediction_keep_word");
  // The word is learnt before the space is typed, while it is still the one at the cursor. With no
  // word there, nothing is learnt but the space is still typed.
  if (const auto word = scanningTextProxy_->currentWord(models_->predictionAllowedCharacters()))
    userDictionaryStore(*sharedappkit::Environment::current())->addUserWord(word->word);
  edits().insertTypedText(" ", false);
}

void KeyboardExtensionViewController::discardCorrection(const TextReplacement& replacement) {
  textReplacementManager_->removeCorrection(replacement);
  // Badges are brought up to date only while the manager still has a delegate.
  if (textReplacementManager_->delegate().lock()) updateToolbarBadges(false, true);
}

// The word is learnt at once; only the removal of the correction waits for the animations. The
// chip is captured by reference, so the caller must keep it alive until the fade-in has completed
// and slideOutAfterAdding has been called.
void KeyboardExtensionViewController::addCorrectionToDictionary(const TextReplacement& replacement,
                                                                CorrectionChip& chip) {
  userDictionaryStore(*sharedappkit::Environment::current())
      ->addUserWord(replacement.previousString);
  const auto confirmation = chip.addedConfirmationContainer();
  if (confirmation) {
    // Made transparent before it is unhidden, so that it does not show at full strength before the
    // fade.
    confirmation->setAlpha(0);
    confirmation->setHidden(false);
  }
  // The chip and the correction stay until the pill has gone.
  const auto strong = self();
  // Runs even for a chip without a note: the first block then changes nothing, and the completion
  // is still what sends the chip away.
  platform::ui::View::animate(
      kConfirmationFadeIn, 0, platform::ui::AnimationOptions::none,
      [confirmation] {
        if (confirmation) confirmation->setAlpha(1);
      },
      [strong, replacement, &chip](bool) {
        chip.slideOutAfterAdding(kChipLeavesAfter, kConfirmationFadeIn,
                                 [strong, replacement] { strong->discardCorrection(replacement); });
      });
}

// MARK: Feature panels

std::string KeyboardExtensionViewController::featurePanelText() const {
  // The full text is preferred when it is known; otherwise the panel gets the text at hand, or an
  // empty one.
  if (const auto& known = scanningTextProxy_->knownFullText()) return *known;
  return scanningTextProxy_->currentText().value_or("");
}

void KeyboardExtensionViewController::showSynonymsDetail() {
  const auto made = initialOf(SynonymsDetailPanel::storyboardName);
  // The cast of a null pointer is null, so a missing storyboard and a panel of another kind both
  // end at the return below.
  auto* synonyms = dynamic_cast<SynonymsDetailPanel*>(made.get());
  if (!synonyms) return;
  synonyms->setDelegate(std::static_pointer_cast<SynonymsDetailViewControllerDelegate>(self()));
  // The panel asks through its delegate and hears the answers through the cache, so both are
  // connected before it gets its text and is shown.
  synonymsCache_->delegate = synonyms->cacheListener();
  synonyms->setText(featurePanelText());
  presentInDetailContainer(made, styleOf(*made));
}

void KeyboardExtensionViewController::synonymsDetailViewControllerFetchContextualSynonyms(
    SynonymsDetailViewController& panel, const Word& word, const std::string& sentence,
    const keyboardkit::StringIndexRange& range, translationkit::LanguageKey language) {
  // Where online checking is not allowed, the sentence does not reach the cache's fetch. The panel
  // is told of the failure within its own call, so it is not left waiting for an answer.
  if (!mayCheckOnline()) {
    panel.synonymsCacheDidFail(
        platform::Error("org.stilora.keyboard", 1, "Online checking is not allowed here"));
    return;
  }
  synonymsCache_->fetchContextualSynonyms(word, sentence, range, language);
}

SynonymsCache::WordSynonyms
KeyboardExtensionViewController::synonymsDetailViewControllerContextualSynonyms(
    SynonymsDetailViewController&, const std::string& sentence) {
  return synonymsCache_->contextualSynonyms(sentence);
}

void KeyboardExtensionViewController::synonymsDetailViewControllerApply(
    SynonymsDetailViewController&, const TextReplacement& replacement) {
  // Unlike applyPrediction, this appends no space clean-up, so the spacing around the replaced
  // word stays as it was.
  scanningTextProxy_->appendStatesInOrder({States::ApplyReplacement{replacement, false, 0}});
}

void KeyboardExtensionViewController::synonymsDetailViewControllerDidDismiss(
    SynonymsDetailViewController&) {
  if (detailContainer_) hideDetailContainer();
}

void KeyboardExtensionViewController::showMoodDetail() {
  const auto made = initialOf(MoodDetailPanel::storyboardName);
  auto* mood = dynamic_cast<MoodDetailPanel*>(made.get());
  if (!mood) return;
  // The mood is rated by the service: the text goes only where it may;
  // elsewhere the panel's requests end empty and it shows no result.
  if (!mayCheckOnline()) mood->refuseOnlineRequests();
  // Has to follow the refusal above, because loading is what makes the request.
  mood->loadMoodResults(featurePanelText());
  presentInDetailContainer(made, styleOf(*made));
}

void KeyboardExtensionViewController::showTranslateDetail() {
  // The panel shown is removed first, as translation input belongs to the toolbar and not to the
  // container. Without a translate controller the call ends with that removal.
  if (detailContainerVisible() && detailContainer_)
    detailContainer_->dismissEmbeddedViewController();
  if (stiloraToolbar_ && stiloraToolbar_->hasTranslateController())
    stiloraToolbar_->setTranslationInputEnabled(true);
}

void KeyboardExtensionViewController::showTranslateLanguagePicker() {
  if (const auto picker = initialOf("TranslateLanguagePickerViewController")) {
    // The toolbar takes the picker before it is presented; without a toolbar the picker is still
    // shown.
    if (stiloraToolbar_) stiloraToolbar_->adoptLanguagePicker(picker);
    presentInDetailContainer(picker, styleOf(*picker));
  }
}

void KeyboardExtensionViewController::runCorrectionsClosingKeyframes() {
  // Does nothing without a corrections bar, so callers need not check for one.
  if (!stiloraToolbar_ || !stiloraToolbar_->hasCorrectionsBar()) return;
  const auto settings = stiloraToolbar_->settingsButtonView();
  if (settings) settings->setUserInteractionEnabled(false);
  // Held weakly by both blocks: the toolbar may go away during the 0.8 s, and the remaining steps
  // are then skipped.
  std::weak_ptr<KeyboardToolbar> toolbar = stiloraToolbar_;
  platform::ui::View::animateKeyframes(
      0.8, 0, platform::ui::AnimationOptions::none,
      [toolbar] {
        if (auto t = toolbar.lock()) t->translateViewKeyframes();
      },
      [toolbar](bool finished) {
        if (auto t = toolbar.lock()) t->hideTranslateView(finished);
      });
}

void KeyboardExtensionViewController::closeTranslatePanel(const std::string& translatedText) {
  // The translation is typed before the closing animation starts, so the text does not depend on
  // the animation finishing or on there being a toolbar.
  edits().insertTypedText(translatedText, true);
  runCorrectionsClosingKeyframes();
  if (stiloraToolbar_) stiloraToolbar_->clearSelectedFeature();
}

void KeyboardExtensionViewController::dismissTranslationKeyboard() {
  // Noted even without a toolbar, and before the layouts are updated at the end.
  translationKeyboardWasDismissed_ = true;
  if (stiloraToolbar_) {
    stiloraToolbar_->setTranslationInputEnabled(false);
    stiloraToolbar_->clearSelectedFeature();
    if (const auto settings = stiloraToolbar_->settingsButtonView()) {
      std::weak_ptr<KeyboardToolbar> toolbar = stiloraToolbar_;
      platform::ui::View::animate(
          kSettingsPop, 0, platform::ui::AnimationOptions::none,
          [settings, toolbar] {
            settings->setTransform(
                platform::ui::AffineTransform::makeScale(kSettingsPopScale, kSettingsPopScale));
            if (auto t = toolbar.lock()) t->setSettingsButtonIcon(kSettingsSimpleIcon);
          },
          [settings](bool) {
            // Scales the enlarged transform instead of resetting it: 1.1 × 0.909090901 is 1 to
            // within about a hundred-millionth, and whatever else the transform held is kept.
            settings->setTransform(
                settings->transform().scaledBy(kSettingsSettleScale, kSettingsSettleScale));
          });
    }
  }
  hideDetailContainer();
  updateKeyLayouts(false);
}

void KeyboardExtensionViewController::reloadKeyLayout(std::optional<TranslationKeyboard> language) {
  // The fallback, used when the caller names no language and the toolbar has none selected. A
  // language given by the caller wins over the toolbar's selection.
  TranslationKeyboard chosen{"es", "qwerty"};
  if (language) {
    chosen = *language;
  } else if (stiloraToolbar_) {
    if (auto selected = stiloraToolbar_->selectedTranslationLanguage()) chosen = *selected;
  }
  if (!keyLayoutViewController_) return;
  const auto& local = sharedappkit::Environment::current()->settings().local();
  const bool numberRow = local.stiloraNumbersRow();
  const bool fullStopKey = local.stiloraAdditionalFullStopKey();
  // The settings were read once above, so all three layouts agree on the number row and the
  // full-stop key. Only the letters use the language's own layout name; numbers and symbols use
  // fixed names with the same language key.
  const auto load = [&](const std::string& layout) -> KeyLayoutControlling::Layout {
    return keyboardkit::CharKeyLayout::load<keyboardkit::PhoneCharLayouter>(
        chosen.key, layout, platform::host::KeyboardType::defaultType, false, numberRow,
        fullStopKey);
  };
  keyLayoutViewController_->setKeyLayout(load(chosen.keyboardLayout));
  keyLayoutViewController_->setNumbersLayout(load("numbers"));
  keyLayoutViewController_->setSymbolsLayout(load("symbols"));
}

// MARK: The toolbar

void KeyboardExtensionViewController::toggleToolbar() {
  // Full access is checked before anything else, so without it the toolbar can be neither opened
  // nor closed here.
  if (!hasFullAccess()) {
    showFullAccessInterstitial();
    return;
  }
  if (!stiloraToolbar_) return;
  if (!stiloraToolbar_->toolbarExpanded()) {
    // The language switcher or tooltip is cleared away before the toolbar expands.
    if (languageSwitcherVisible_ || languageTooltipVisible_) hideDetailContainer();
    stiloraToolbar_->setToolbarExpanded(true);
    stiloraToolbar_->reloadCorrectionButtons();
  } else {
    runCorrectionsClosingKeyframes();
    stiloraToolbar_->setToolbarExpanded(false);
  }
}

void KeyboardExtensionViewController::toolbarExpansionChanged(bool expanded) {
  if (expanded) {
    // Until this scan has made the full text known, featurePanelText makes do with the current
    // text.
    scanningTextProxy_->startFullTextScan();
    return;
  }
  runCorrectionsClosingKeyframes();
  if (detailContainer_) detailContainer_->dismissEmbeddedViewController();
}

void KeyboardExtensionViewController::closeFeaturePanel() {
  // While the text proxy is busy the request is dropped, not put off, so the panel stays open
  // until it is asked to close again.
  if (!stiloraToolbar_ || !stiloraToolbar_->toolbarExpanded() || !scanningTextProxy_->isIdle())
    return;
  hideDetailContainer();
  stiloraToolbar_->clearSelectedFeature();
}

void KeyboardExtensionViewController::openContainingAppSettings() {
  open(URLSchemeAction::of(URLSchemeAction::Kind::openSettings), *this);
}

}  // namespace stilora
