#pragma once
// The keyboard extension's principal controller: every keystroke, every
// change of the host's text and every toolbar action passes through it. One
// class spread over several source files, one per concern (start-up and
// lifecycle, text changes, key input). Made only by the storyboard
// "MainInterface", and held by std::shared_ptr.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FoundationKit/Settings/UserSettingsObserver.h"
#include "KeyboardKit/Emoji/EmojiKeyboardViewController.h"
#include "KeyboardKit/Emoji/EmojiSource.h"
#include "StiloraKeyboard/Controller/DetailContainerSeam.h"
#include "StiloraKeyboard/Controller/FeaturePanelSeam.h"
#include "StiloraKeyboard/Controller/KeyLayoutSeam.h"
#include "StiloraKeyboard/Controller/ToolbarSeam.h"
#include "StiloraKeyboard/HostText/DirectTextEdits.h"
#include "StiloraKeyboard/HostText/ScanningTextProxy.h"
#include "StiloraKeyboard/HostText/ScanningTextProxyDelegate.h"
#include "StiloraKeyboard/LanguageSwitcher/KeyboardLanguageSwitcherViewController.h"
#include "StiloraKeyboard/Onboarding/FullAccessInterstitialViewController.h"
#include "StiloraKeyboard/Onboarding/KeyboardLanguageTooltipViewController.h"
#include "StiloraKeyboard/Onboarding/TutorialViewController.h"
#include "StiloraKeyboard/Onboarding/WhatsNewDetailViewController.h"
#include "StiloraKeyboard/Synonyms/SynonymProvider.h"
#include "StiloraKeyboard/Synonyms/SynonymsCache.h"
#include "StiloraKeyboard/Synonyms/SynonymsDetailViewControllerDelegate.h"
#include "StiloraKeyboard/TapAreas/TapAreaAdaptation.h"
#include "StiloraKeyboard/TextEngine/AutocorrectionsCache.h"
#include "StiloraKeyboard/TextEngine/OnDeviceModels.h"
#include "StiloraKeyboard/TextEngine/SuggestionPipeline.h"
#include "StiloraKeyboard/TextEngine/TextEngineContext.h"
#include "StiloraKeyboard/TextEngine/TextReplacementManager.h"
#include "haptics/HapticFeedback.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Timer.h"
#include "platform/host/InputViewController.h"
#include "platform/host/Lexicon.h"
#include "platform/host/TextInputTraits.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace stilora {

class KeyboardExtensionViewController : public platform::host::InputViewController,
                                        public foundationkit::UserSettingsObserver,
                                        public KeyLayoutEvents,
                                        public ScanningTextProxyDelegate,
                                        public TextReplacementManagerDelegate,
                                        public AutocorrectionsCacheDelegate,
                                        public TextEngineContext,
                                        public DirectEditContext,
                                        public DetailContainerEvents,
                                        public keyboardkit::EmojiKeyboardViewControllerDelegate,
                                        public KeyboardLanguageSwitcherViewDelegate,
                                        public TutorialViewControllerDelegate,
                                        public KeyboardLanguageTooltipDelegate,
                                        public WhatsNewDetailViewDelegate,
                                        public FullAccessInterstitialViewControllerDelegate,
                                        public SynonymsDetailViewControllerDelegate {
  struct Passkey {};

 public:
  // The storyboard the controller comes from.
  static constexpr const char* storyboardName = "MainInterface";
  // The storyboards of the two embedded controllers; their embed segues
  // run only once these are registered.
  static constexpr const char* toolbarStoryboardName = "StiloraToolbarViewController";
  static constexpr const char* detailContainerStoryboardName = "DetailContainerViewController";
  // The container app, in which the keyboard sends nothing to the server.
  static constexpr const char* containerAppBundleIdentifier = "com.quorvex.stilora.ios";
  static constexpr double toolbarHeight = 54;

  // Makes the text-checking client at start-up; replaceable (tests).
  using AutocorrectionClientFactory = std::function<std::shared_ptr<AutocorrectionAPIClient>(
      const foundationkit::DeviceInfo& deviceInfo)>;
  static AutocorrectionClientFactory& autocorrectionClientFactory();

  // Registers the storyboard (idempotent).
  static void registerStoryboard();

  explicit KeyboardExtensionViewController(Passkey);
  ~KeyboardExtensionViewController() override;
  std::string className() const override { return "KeyboardExtensionViewController"; }

  // --- Lifecycle --------------------------------------------------------
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void prepare(const platform::ui::StoryboardSegue& segue,
               platform::ui::Responder* sender) override;
  void userSettingDidChange(const foundationkit::UserSettingsKey& key) override;

  // --- Start-up and lifecycle operations -------------------------------
  // The numbers row is on and the keys show letters (or there are no keys).
  bool showsNumbersRow() const;
  void updateKeyboardHeights();
  void embedKeyLayoutIfNeeded();
  // Number pad or character layouts for the host's keyboard type.
  void updateKeyLayouts(bool force);
  void applyKeyBehaviourSettings();
  void setupKeyboardFeedbackSettings();
  void updateFullAccessState();
  void saveFullAccessState();
  void trackLaunchEvents();
  void setUpUsageReporting();
  void recordAppLaunch();
  // The host is the container app itself, or the container app says it is
  // typing with the keyboard.
  bool isContainerAppOrInputActive() const;
  // The one mail host that holds back the live check.
  bool isSpecialMailHost() const override;

  bool keyboardDebugMode() const override { return keyboardDebugMode_; }
  void setKeyboardDebugMode(bool on);
  void toggleKeyboardDebugMode() { setKeyboardDebugMode(!keyboardDebugMode_); }

  // --- Text changes and checks -----------------------------------------
  void textDidChange(platform::host::TextDocumentProxy* proxy) override;
  // Queues the model loads and, after them, the first pipeline run.
  void setUpPredictions();
  // Re-arms the pipeline, the selection's correction and the live check.
  void schedulePredictionUpdate(bool force);
  void runPredictions();
  // What the pipeline and the selection's correction read, taken on main.
  PipelineSnapshot takeSnapshot() const;
  // The sources of one pipeline run over this controller's models.
  SuggestionSources suggestionSources();
  void scheduleSelectedTextCorrection();
  void suggestCorrectionForSelection();
  void scheduleLiveCheck(bool force);
  void runLiveCheck();
  void handleLiveCheckResult(const std::vector<TextReplacement>& corrections);
  void scheduleServerCheck(bool clearCorrections);
  void fetchAllRequiredAutocorrections();
  void refreshCorrections();
  void clearCorrections();
  void postLoadingStateNotification(bool loading);
  void scheduleCorrectionsOrderTimer();
  void updateReturnKeyAndLayoutTraits();
  // Only while debug mode is on: the label carries the user's text.
  void updateDebugLabel();
  // Marks the prediction a space would apply, unless automatic completion
  // is off for the moment.
  void updateSpacePredictionHighlight();
  // The errors and warnings of the correction bar and the main button's
  // top badge.
  void updateToolbarBadges(bool checkPending, bool animated);
  // Whether the host's text may be sent to the text-checking service: full
  // access, a field that allows checking (never a secure entry), a
  // configured service, and not the container app.
  bool mayCheckOnline() const;
  // The field turns autocorrection or spell checking off, or is a secure
  // entry.
  bool hostForbidsChecking() const;
  const OnDeviceModels& models() const { return *models_; }

  // --- TextEngineContext: on the predictions queue these answer from the
  // snapshot of the running job.
  std::optional<std::string> currentText() const override;
  std::string beforeInput() const override;
  std::string selectedInput() const override;
  std::string afterInput() const override;
  std::optional<CurrentWord> currentWord(std::string_view allowedCharacters) const override;
  std::optional<keyboardkit::CursorPosition> cursorInKnownText() const override;
  std::string predictionAllowedCharacters() const override;
  std::string applyShiftState(std::string_view text, bool trimmingWhitespace) const override;
  bool takeKeyboardLanguageDidChange() override;
  std::vector<std::string> profanityList() const override;
  platform::files::Bundle bundle() const override;
  platform::dispatch::SerialQueue& predictionsQueue() override;

  // --- Key events (KeyLayoutEvents) -------------------------------------
  void shiftKeyTapped(bool doubleTap) override;
  void returnKeyTapped() override;
  void emojiKeyTapped() override;
  void symbolsKeyTapped() override;
  void switchKeyTapped() override;
  void spaceKeyTapped(bool doubleTap) override;
  void backspaceKeyTapped(bool accelerated) override;
  void spaceBarMovedCursor(int64_t offset) override;
  void insertKeyText(const std::string& text) override;
  void playKeyClick() override;

  // When the shift condition is shift, back to regular; then, unless told
  // to skip, auto-capitalisation.
  void releaseShift(bool skipAutoCapitalization);
  // The shift condition from the host's auto-capitalisation type and the
  // text before the cursor; `force` turns regular into shift.
  void updateAutoCapitalization(bool force);
  // The text before the cursor ends in a word and one space (and, for the
  // second, that word ends in sentence-ending punctuation).
  bool endsWithSpaceAfterWord() const;
  bool endsWithSpaceAfterSentenceEnd() const;
  // ... and that word ends in any punctuation (a comma, say), after which
  // a full stop would be wrong.
  bool endsWithSpaceAfterPunctuation() const;
  // The keys type into the translate bar's field instead of the host.
  bool translateInputActive() const;

  // --- What the key edits need (DirectEditContext) ----------------------
  bool spaceInsertedByPrediction() const override { return spaceInsertedByPrediction_; }
  void setSpaceInsertedByPrediction(bool value) override { spaceInsertedByPrediction_ = value; }
  bool autocompletionDisabledFromBackspace() const override {
    return autocompletionDisabledFromBackspace_;
  }
  void setLastKeyTypeDate(platform::dispatch::Clock::WallTime date) override;
  std::optional<TextReplacement> spacePrediction() override;
  void updateCorrections(std::optional<Records> corrections, bool pendingCheck) override;
  void updatePredictions(std::optional<Records> predictions) override;
  void setLastAppliedTextReplacement(std::optional<TextReplacement> replacement) override;
  void clearHighlightPredictionIndex() override;
  void updateLastSpaceTap() override;
  void trackSpacePredictionApplied() override;
  void refreshAfterEdit(std::optional<bool> deletedUppercase) override;
  void rearmServerCheck() override;

  // --- Scanning proxy (ScanningTextProxyDelegate) -----------------------
  void scanningTextProxyDidChangeActivity(bool isActive) override;
  void scanningTextProxyDidApply(const TextReplacement& replacement) override;
  void scanningTextProxyDidFail(ScanningTextProxyError error) override;
  void scanningTextProxyDidScanFullText() override;
  void scanningTextProxyDidForgetKnownText() override;
  void scanningTextProxyDidUpdateKnownText(const std::string& text) override;

  // --- Text-replacement manager (TextReplacementManagerDelegate) --------
  void textReplacementManagerDidUpdateEmojiPredictions(TextReplacementManager& manager) override;
  void textReplacementManagerDidUpdatePredictions(
      TextReplacementManager& manager, std::optional<double> contentUpdateDelay) override;
  void textReplacementManagerDidUpdateCorrections(TextReplacementManager& manager,
                                                  bool pendingCheck) override;
  void textReplacementManagerDidUpdatePredictionsCorrection(
      TextReplacementManager& manager) override;
  void textReplacementManagerDidUpdateSuggestedCorrection(TextReplacementManager& manager) override;

  // --- Server cache (AutocorrectionsCacheDelegate) ----------------------
  void autocorrectionsCacheDidChangeLoading(bool loading) override;
  void autocorrectionsCacheDidUpdateCorrections() override;
  void autocorrectionsCacheDidFail(const platform::Error& error) override;

  // --- Fields ------------------------------------------------------------
  const std::shared_ptr<ScanningTextProxy>& scanningTextProxy() const { return scanningTextProxy_; }
  const keyboardkit::EmojiSource& emojiSource() const { return emojiSource_; }
  const std::shared_ptr<TextReplacementManager>& textReplacementManager() const {
    return textReplacementManager_;
  }
  const std::shared_ptr<AutocorrectionsCache>& autocorrectionCache() const {
    return autocorrectionCache_;
  }
  // Never absent: a provider whose database did not open answers nothing.
  const std::shared_ptr<SynonymProvider>& synonymProvider() const { return synonymProvider_; }
  const std::shared_ptr<SynonymsCache>& synonymsCache() const { return synonymsCache_; }
  const std::shared_ptr<KeyboardToolbar>& stiloraToolbar() const { return stiloraToolbar_; }
  const std::shared_ptr<KeyLayoutControlling>& keyLayoutViewController() const {
    return keyLayoutViewController_;
  }
  const std::shared_ptr<const platform::host::Lexicon>& lexicon() const { return lexicon_; }
  const std::vector<platform::host::KeyboardType>& excludedScalingKeyboardTypes() const {
    return excludedScalingKeyboardTypes_;
  }
  bool extensionLaunched() const { return extensionLaunched_; }
  bool autocompletionDisabledFromLanguage() const { return autocompletionDisabledFromLanguage_; }
  // No operation sets it; kept for the automatic-completion rules.
  bool autocompletionDisabledBecauseOfReload() const { return false; }
  bool translationKeyboardWasDismissed() const { return translationKeyboardWasDismissed_; }
  void setTranslationKeyboardWasDismissed(bool value) { translationKeyboardWasDismissed_ = value; }
  bool languageSwitcherVisible() const { return languageSwitcherVisible_; }
  bool languageTooltipVisible() const { return languageTooltipVisible_; }
  double touchAreaStrength() const { return touchAreaStrength_; }
  void setTouchAreaStrength(double value) { touchAreaStrength_ = value; }
  double correctionServerDelay() const { return correctionServerDelay_; }
  void setCorrectionServerDelay(double seconds) { correctionServerDelay_ = seconds; }
  const std::optional<platform::dispatch::Clock::WallTime>& lastKeyTypeDate() const {
    return lastKeyTypeDate_;
  }
  const platform::dispatch::Timer& correctionsOrderTimer() const { return correctionsOrderTimer_; }

  // Outlets.
  const std::shared_ptr<platform::ui::LayoutConstraint>& toolbarHeightConstrait() const {
    return toolbarHeightConstrait_;
  }
  const std::shared_ptr<platform::ui::LayoutConstraint>& keyContainerHeightConstraint() const {
    return keyContainerHeightConstraint_;
  }
  const std::shared_ptr<platform::ui::LayoutConstraint>& toolbarBottomSpacing() const {
    return toolbarBottomSpacing_;
  }
  const std::shared_ptr<platform::ui::Label>& debugLabel() const { return debugLabel_; }
  const std::shared_ptr<platform::ui::View>& toolbarContainer() const { return toolbarContainer_; }
  const std::shared_ptr<platform::ui::View>& keyboardContainer() const {
    return keyboardContainer_;
  }
  const std::shared_ptr<platform::ui::View>& emojiContainer() const { return emojiContainer_; }
  const std::shared_ptr<platform::ui::View>& detailContainerView() const {
    return detailContainerView_;
  }

  // The user picked another keyboard language: word lists, synonyms,
  // models and key layouts of the new one.
  void didChangeKeyboardLanguage() override;

  // --- Detail container, onboarding, full access, review prompt --------
  static constexpr const char* whatsNewStoryboardName = "WhatsNewDetailViewController";
  void presentInDetailContainer(const std::shared_ptr<platform::ui::ViewController>& panel,
                                DetailContainerStyle style);
  void hideDetailContainer() override;
  bool detailContainerVisible() const;
  void detailContainerWillPresent(const platform::ui::ViewController& panel) override;
  void detailContainerDidDismiss() override;
  void showMessage(const std::string& title, const std::string& text,
                   const std::string& buttonTitle, std::optional<std::string> secondaryButtonTitle,
                   bool hasCloseButton, std::function<void()> primaryAction,
                   std::function<void()> secondaryAction);
  // After each appearance, with full access: the tutorial, else the
  // what's-new panel, else the language tooltip, each until its flag is set.
  void showOnboardingIfNeeded();
  void showTutorial();
  void showKeyboardLanguageTooltip();
  void showKeyboardLanguageSwitcher();
  void openKeyboardLanguageSettings() override;
  // The tutorial's two endings, the tooltip's tap outside and the
  // explainer's close.
  void tutorialDidFinish();
  void tooltipDidTapOutside() override { hideDetailContainer(); }
  void fullAccessInterstitialDidClose() { hideDetailContainer(); }
  void openWhatsNewInContainerApp();
  void dismissWhatsNew();
  // The panels' own reports, each answered as above.
  void tutorialViewControllerDidSkip(TutorialViewController&) override { tutorialDidFinish(); }
  void tutorialViewControllerDidFinish(TutorialViewController&) override { tutorialDidFinish(); }
  void whatsNewDetailViewDidTapLearnMore(WhatsNewDetailViewController&) override {
    openWhatsNewInContainerApp();
  }
  void whatsNewDetailViewDidTapClose(WhatsNewDetailViewController&) override { dismissWhatsNew(); }
  void fullAccessInterstitialViewControllerDidTapClose(
      FullAccessInterstitialViewController&) override {
    fullAccessInterstitialDidClose();
  }
  void showFullAccessInterstitial();
  void toolbarDidTapFullAccess();
  void toolbarDidTapFullAccessInfo();
  // A prediction applied by hand; more than 20 of them ask for a review, at
  // most once in 365 days.
  void recordPositiveEvent();
  void presentReviewPromptIfNeeded();
  void openStoreReview();
  const std::shared_ptr<DetailContainer>& detailContainer() const { return detailContainer_; }

  // The current keyboard language's code: "en", "de" or "es".
  std::string currentLanguageCode() const override;

  // --- Tap areas --------------------------------------------------------
  // The next-letter table of the keyboard language, once per view load.
  void loadCharProbabilityMatrix();
  // The keys' tap areas for the word before the cursor.
  void updateTapAreaAdjustments();
  TapAreaAdaptation::Adjustments tapAreaAdjustments(const TapAreaAdaptation::Table& table) const;
  const TapAreaAdaptation& tapAreaAdaptation() const { return tapAreas_; }

  // --- The emoji keyboard ------------------------------------------------
  static constexpr double emojiKeyboardHeight = 320;
  // The toolbar's room for the emoji search field above the letters.
  static constexpr double emojiSearchToolbarHeight = 82;
  void showEmojiKeyboard();
  void embedEmojiKeyboardIfNeeded();
  void loadEmojisIfNeeded();
  // The emoji suggestions for the text around the cursor; on the
  // predictions queue, from the running job's snapshot.
  std::vector<TextReplacement> emojiPredictions() const;
  // The emoji tapped among the suggestions gains one use.
  void recordEmojiUsage(const std::string& emoji);
  bool isShowingEmojiSearch() const { return isShowingEmojiSearch_; }
  const std::shared_ptr<keyboardkit::EmojiKeyboardViewController>& emojiViewController() const {
    return emojiViewController_;
  }
  void insertText(const std::string& text, keyboardkit::EmojiKeyboardViewController&) override;
  void deleteBackward(keyboardkit::EmojiKeyboardViewController&) override;
  void showLetters(keyboardkit::EmojiKeyboardViewController&) override;
  void dismissEmojiKeyboard(keyboardkit::EmojiKeyboardViewController&) override {}
  void didDoubleTapSpace(keyboardkit::EmojiKeyboardViewController&) override;
  void didChangeSearchVisibility(bool shown, keyboardkit::EmojiKeyboardViewController&) override;
  void playInputClick() override { playKeyClick(); }

  // --- Toolbar, bar and panel actions ------------------------------------
  // A suggestion tapped in the predictions bar: written with the spaces
  // around it that a typed word would have.
  void applyPrediction(const TextReplacement& replacement);
  // Puts back what the suggestion applied last replaced.
  void revertPrediction(const TextReplacement& replacement);
  // The typed word stays and goes into the user dictionary.
  void keepPredictedWord();
  void discardCorrection(const TextReplacement& replacement);
  // The flagged word goes into the user dictionary; the chip confirms, then
  // leaves, and only then the correction goes.
  void addCorrectionToDictionary(const TextReplacement& replacement, CorrectionChip& chip);
  void showSynonymsDetail();
  void showMoodDetail();
  // The synonyms panel's requests. Its words reach the service only where
  // any text may; elsewhere each request fails at once.
  void synonymsDetailViewControllerFetchContextualSynonyms(
      SynonymsDetailViewController& panel, const Word& word, const std::string& sentence,
      const keyboardkit::StringIndexRange& range, translationkit::LanguageKey language) override;
  SynonymsCache::WordSynonyms synonymsDetailViewControllerContextualSynonyms(
      SynonymsDetailViewController& panel, const std::string& sentence) override;
  void synonymsDetailViewControllerApply(SynonymsDetailViewController& panel,
                                         const TextReplacement& replacement) override;
  void synonymsDetailViewControllerDidDismiss(SynonymsDetailViewController& panel) override;
  void showTranslateDetail();
  void showTranslateLanguagePicker();
  // Writes the translation and closes the translate bar.
  void closeTranslatePanel(const std::string& translatedText);
  void dismissTranslationKeyboard();
  // The keys of `language`, else of the translate bar's language, else
  // Spanish "qwerty".
  void reloadKeyLayout(std::optional<TranslationKeyboard> language = std::nullopt);
  // The main button's tap.
  void toggleToolbar();
  void toolbarExpansionChanged(bool expanded);
  void closeFeaturePanel();
  void openContainingAppSettings();

 private:
  std::shared_ptr<KeyboardExtensionViewController> self();
  std::shared_ptr<const KeyboardExtensionViewController> self() const;
  // Runs `job` on the predictions queue with `snapshot` as what the
  // context's host-text part answers.
  void runOnQueue(const PipelineSnapshot& snapshot, const std::function<void()>& job);
  bool onPredictionsQueue() const;
  void collapseToolbar();
  // The fade of the keys when a panel comes or goes.
  void fadeKeys();
  // The corrections bar's 0.8 s closing keyframes, the settings button
  // out of reach until they end.
  void runCorrectionsClosingKeyframes();
  // The text a feature panel starts with.
  std::string featurePanelText() const;
  DirectTextEdits edits();
  // The parts of start-up that need the controller to be shared already.
  void finishInit();
  void buildView();
  void storeLexicon(const platform::host::Lexicon& lexicon);
  void makeSynonymProvider();
  // The host's keyboard type; the default when it does not answer.
  platform::host::KeyboardType hostKeyboardType() const;

  std::shared_ptr<ScanningTextProxy> scanningTextProxy_;
  keyboardkit::EmojiSource emojiSource_;
  std::shared_ptr<KeyboardToolbar> stiloraToolbar_;
  std::shared_ptr<platform::ui::ViewController> stiloraToolbarController_;
  std::shared_ptr<AutocorrectionsCache> autocorrectionCache_;
  std::shared_ptr<TextReplacementManager> textReplacementManager_;
  std::shared_ptr<SynonymProvider> synonymProvider_;
  std::shared_ptr<SynonymsCache> synonymsCache_;
  std::vector<platform::host::KeyboardType> excludedScalingKeyboardTypes_;
  std::shared_ptr<const platform::host::Lexicon> lexicon_;
  bool isShowingEmojiSearch_ = false;
  bool spaceInsertedByPrediction_ = false;
  bool autocompletionDisabledFromBackspace_ = false;
  bool autocompletionDisabledFromLanguage_ = false;
  bool extensionLaunched_ = false;
  bool translationKeyboardWasDismissed_ = false;
  std::atomic<bool> keyboardLanguageDidChange_{false};
  bool languageSwitcherVisible_ = false;
  bool languageTooltipVisible_ = false;
  double touchAreaStrength_ = 2.0;
  double correctionServerDelay_ = 1.0;
  platform::dispatch::Timer correctionsOrderTimer_;
  std::shared_ptr<platform::ui::Label> debugLabel_;
  std::shared_ptr<platform::ui::LayoutConstraint> toolbarHeightConstrait_;
  std::shared_ptr<platform::ui::LayoutConstraint> keyContainerHeightConstraint_;
  std::shared_ptr<platform::ui::LayoutConstraint> toolbarBottomSpacing_;
  std::shared_ptr<platform::ui::View> toolbarContainer_;
  std::shared_ptr<platform::ui::View> detailContainerView_;
  std::shared_ptr<platform::ui::View> keyboardContainer_;
  std::shared_ptr<platform::ui::View> emojiContainer_;
  std::shared_ptr<haptics::HapticFeedback> lightFeedback_;
  std::shared_ptr<KeyLayoutControlling> keyLayoutViewController_;
  std::shared_ptr<keyboardkit::EmojiKeyboardViewController> emojiViewController_;
  TapAreaAdaptation tapAreas_;
  std::shared_ptr<platform::ui::ViewController> detailContainerViewController_;
  std::shared_ptr<DetailContainer> detailContainer_;
  std::optional<platform::dispatch::Clock::WallTime> lastKeyTypeDate_;
  bool keyboardDebugMode_ = false;
  std::unique_ptr<OnDeviceModels> models_;
  // Set and read only on the predictions queue, while a job runs.
  const PipelineSnapshot* jobSnapshot_ = nullptr;
};

}  // namespace stilora
