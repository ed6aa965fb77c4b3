// What a change of the host's text sets going: the local suggestion
// pipeline on the predictions queue, the correction of a selection, the live
// check of the whole text and the per-sentence server check, each behind
// its own timer; and the smaller duties of a change (return key, layout
// traits, debug readout).
#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FoundationKit/Configuration/Configuration.h"
#include "KeyboardKit/KeyLayouts/CharKeyLayout.h"
#include "KeyboardKit/Text/TextPositions.h"
#include "SharedAppKit/Environment/Environment.h"
#include "StiloraKeyboard/Controller/KeyboardExtensionViewController.h"
#include "StiloraKeyboard/Controller/PredictionScheduling.h"
#include "StiloraKeyboard/Localization/L10n.h"
#include "StiloraKeyboard/Panels/LoadingState.h"
#include "StiloraKeyboard/TextEngine/EditDistance.h"
#include "StiloraKeyboard/TextEngine/EditType.h"
#include "StiloraKeyboard/TextEngine/HostTextWords.h"
#include "StiloraKeyboard/TextEngine/KeyboardLanguage.h"
#include "StiloraKeyboard/TextEngine/ModelInference.h"
#include "StiloraKeyboard/TextEngine/PredictionInput.h"
#include "StiloraKeyboard/TextEngine/SuggestionResources.h"
#include "StiloraKeyboard/TextEngine/TextCheckerSources.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/NotificationCenter.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/UrlError.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"

#include <unicode/uchar.h>

namespace stilora {

using platform::dispatch::RunLoop;
using platform::dispatch::Timer;

namespace {

// Turns each change of the host's text into predictions, corrections and toolbar states.
// `textDidChange` arms timers on the main loop, and the timers start the work. Model work first
// copies the host's state into a snapshot, then runs on the serial predictions queue, where the
// text accessors answer from that copy. Results go to `textReplacementManager_`, whose reports
// come back here and update the toolbar. Text goes to the server only after `mayCheckOnline`
// agrees, and that is asked again when a timer fires. `setUpPredictions` must come first, since
// the prediction timers are not armed until `predictionsReady` is set.
PredictionScheduling& scheduling() { return PredictionScheduling::shared(); }

// A number (general category N), a symbol (S) or punctuation (P).
bool isNumberSymbolOrPunctuation(std::string_view character) {
  // Only the first scalar is classed, so a character made of several scalars counts by its base.
  // "5", "+" and "," give true, "a" gives false, and so does an empty string.
  const auto scalar = platform::text::firstScalar(character);
  if (!scalar) return false;
  return (U_GET_GC_MASK(UChar32(*scalar)) & (U_GC_N_MASK | U_GC_S_MASK | U_GC_P_MASK)) != 0;
}

}  // namespace

// MARK: Queue and snapshot

std::shared_ptr<const KeyboardExtensionViewController> KeyboardExtensionViewController::self()
    const {
  // Locking the weak pointer gives null when no shared pointer owns the controller any more, where
  // `shared_from_this` would throw.
  return std::static_pointer_cast<const KeyboardExtensionViewController>(weak_from_this().lock());
}

// Compares the queue that is running this call with the one shared predictions queue. The
// accessors below use it to choose between the snapshot and the live proxy.
bool KeyboardExtensionViewController::onPredictionsQueue() const {
  return platform::dispatch::SerialQueue::current() == &scheduling().queue();
}

// Must be called on the predictions queue. The pointer refers to the caller's snapshot and is
// valid only while `job` runs; a single field is enough because a serial queue runs one job at a
// time.
void KeyboardExtensionViewController::runOnQueue(const PipelineSnapshot& snapshot,
                                                 const std::function<void()>& job) {
  jobSnapshot_ = &snapshot;
  job();
  jobSnapshot_ = nullptr;
}

// Taken before a job is queued, so the job works on one consistent copy of the text even if the
// user types on meanwhile.
PipelineSnapshot KeyboardExtensionViewController::takeSnapshot() const {
  PipelineSnapshot s;
  const auto& text = scanningTextProxy_->textProxy();
  const auto& proxy = text.proxy();
  s.before = text.beforeInput();
  s.selected = text.selectedInput();
  s.after = text.afterInput();
  s.hasText = proxy.hasText();
  s.cursorInKnownText = scanningTextProxy_->cursorInKnownText();
  s.autocorrectionType = proxy.autocorrectionType();
  s.spellCheckingType = proxy.spellCheckingType();
  s.isSecureTextEntry = proxy.isSecureTextEntry();
  s.lexicon = lexicon_;
  // Without a key layout controller the layout fields keep their defaults.
  if (keyLayoutViewController_) {
    const auto layout = keyLayoutViewController_->keyLayout();
    // The cast tells a letter layout from the other kinds, and the job then needs no access to the
    // layout object itself.
    s.characterLayout = std::dynamic_pointer_cast<keyboardkit::CharKeyLayout>(layout) != nullptr;
    if (layout) s.keyIdentifiers = layout->requiredKeyIdentifiers();
    s.shiftCondition = keyLayoutViewController_->shiftCondition();
  }
  s.languageCode = currentLanguageCode();
  return s;
}

// On the predictions queue with a job running, the text comes from that job's snapshot; elsewhere
// it comes from the live proxy. The accessors that follow use the same rule, so code shared by
// both sides can call them without knowing where it runs.
std::optional<std::string> KeyboardExtensionViewController::currentText() const {
  if (onPredictionsQueue() && jobSnapshot_) return jobSnapshot_->currentText();
  return scanningTextProxy_->currentText();
}

std::string KeyboardExtensionViewController::beforeInput() const {
  if (onPredictionsQueue() && jobSnapshot_) return jobSnapshot_->before;
  return scanningTextProxy_->beforeInput();
}

std::string KeyboardExtensionViewController::selectedInput() const {
  if (onPredictionsQueue() && jobSnapshot_) return jobSnapshot_->selected;
  return scanningTextProxy_->selectedInput();
}

std::string KeyboardExtensionViewController::afterInput() const {
  if (onPredictionsQueue() && jobSnapshot_) return jobSnapshot_->after;
  return scanningTextProxy_->afterInput();
}

std::optional<CurrentWord> KeyboardExtensionViewController::currentWord(
    std::string_view allowedCharacters) const {
  if (onPredictionsQueue() && jobSnapshot_)
    return SnapshotText(*jobSnapshot_).currentWord(allowedCharacters);
  return scanningTextProxy_->currentWord(allowedCharacters);
}

std::optional<keyboardkit::CursorPosition> KeyboardExtensionViewController::cursorInKnownText()
    const {
  if (onPredictionsQueue() && jobSnapshot_) return jobSnapshot_->cursorInKnownText;
  return scanningTextProxy_->cursorInKnownText();
}

std::string KeyboardExtensionViewController::predictionAllowedCharacters() const {
  return models_->predictionAllowedCharacters();
}

std::string KeyboardExtensionViewController::applyShiftState(std::string_view text,
                                                             bool trimmingWhitespace) const {
  std::optional<keyboardkit::ShiftCondition> condition;
  // Differs from the text accessors: on the queue the layout controller is not consulted even when
  // no snapshot is set, and the text is then treated as having no shift condition.
  if (onPredictionsQueue()) {
    if (jobSnapshot_) condition = jobSnapshot_->shiftCondition;
  } else if (keyLayoutViewController_) {
    condition = keyLayoutViewController_->shiftCondition();
  }
  return applyShiftCondition(text, condition, trimmingWhitespace);
}

// Reads and clears the flag in one step, so one language change is reported to one caller, even if
// two threads ask at once.
bool KeyboardExtensionViewController::takeKeyboardLanguageDidChange() {
  return keyboardLanguageDidChange_.exchange(false);
}

std::string KeyboardExtensionViewController::currentLanguageCode() const {
  if (onPredictionsQueue() && jobSnapshot_) return jobSnapshot_->languageCode;
  return KeyboardLanguageManager::shared().currentLanguageCode();
}

std::vector<std::string> KeyboardExtensionViewController::profanityList() const {
  return *textReplacementManager_->profanityList();
}

platform::files::Bundle KeyboardExtensionViewController::bundle() const {
  return platform::files::Bundle::main();
}

platform::dispatch::SerialQueue& KeyboardExtensionViewController::predictionsQueue() {
  return scheduling().queue();
}

// MARK: Text change

void KeyboardExtensionViewController::textDidChange(platform::host::TextDocumentProxy* proxy) {
  InputViewController::textDidChange(proxy);
  // While the toolbar's translation input is on, the change ends here after the base class has
  // seen it: no timer is armed and neither keys nor shift are updated.
  if (stiloraToolbar_ && stiloraToolbar_->hasTranslateController() &&
      stiloraToolbar_->isTranslationInputEnabled())
    return;
  // Reset before the input mode is read, so that a host reporting no language does not inherit the
  // answer for the previous one.
  autocompletionDisabledFromLanguage_ = false;
  if (const auto mode = scanningTextProxy_->textProxy().proxy().documentInputMode()) {
    if (mode->primaryLanguage) {
      const std::string& language = *mode->primaryLanguage;
      // Keeps the part before the first hyphen: "en-GB" gives "en" and leaves completion on,
      // "de-DE" gives "de" and turns it off. A tag without a hyphen is taken whole.
      const std::string first = language.substr(0, language.find('-'));
      autocompletionDisabledFromLanguage_ = !first.empty() && first != "en";
    }
  }
  // The proxy's own cursor moves while it steps cause text changes too;
  // they re-arm nothing.
  if (scanningTextProxy_->isIdle()) {
    // The idle test comes before the proxy is told of the change further down, so it judges the
    // state in which the change arrived. Changes skipped here are made up for in
    // `scanningTextProxyDidChangeActivity`.
    schedulePredictionUpdate(true);
    if (!(stiloraToolbar_ && stiloraToolbar_->toolbarExpanded())) scheduleServerCheck(false);
  }
  scanningTextProxy_->textDidChange();
  scheduleCorrectionsOrderTimer();
  updateDebugLabel();
  updateKeyLayouts(false);
  updateReturnKeyAndLayoutTraits();
  updateAutoCapitalization(false);
  updateTapAreaAdjustments();
}

// MARK: Local pipeline

void KeyboardExtensionViewController::setUpPredictions() {
  // Kept when it already exists, so a second setup does not throw away loaded models.
  if (!models_) models_ = std::make_unique<OnDeviceModels>(*this);
  auto& queue = scheduling().queue();
  const auto strong = self();
  // Carries nothing but the language, so that a loading job asking for the current language gets
  // the one in force at setup. Its text fields are defaults.
  PipelineSnapshot language;
  language.languageCode = currentLanguageCode();
  // The three jobs are due after 0.5, 0.75 and 1 second on one serial queue, so `predictionsReady`
  // is not set while a model is in the middle of loading. Each job holds the controller, which
  // therefore outlives them.
  queue.asyncAfter(0.5, [strong, language] {
    strong->runOnQueue(language, [&] { strong->models_->loadPredictionModel(); });
  });
  queue.asyncAfter(0.75, [strong, language] {
    strong->runOnQueue(language, [&] { strong->models_->loadCorrectionModel(); });
  });
  queue.asyncAfter(1.0, [strong] {
    scheduling().predictionsReady = true;
    // Back to the main loop, because `runPredictions` reads the host's proxy and the key layout
    // for its snapshot.
    RunLoop::main().async([strong] { strong->runPredictions(); });
  });
}

void KeyboardExtensionViewController::schedulePredictionUpdate(bool force) {
  // Changes before this point are not lost: the setup runs the predictions once itself when it
  // sets the flag, with the text as it stands then.
  if (!scheduling().predictionsReady) return;
  std::weak_ptr<KeyboardExtensionViewController> weak = self();
  // The short delay lets the current change finish before the text is read. The weak pointer keeps
  // a waiting timer from holding a controller that has been dismissed.
  scheduling().predictionTimer = Timer::scheduled(RunLoop::main(), 0.01, false, weak, [weak] {
    if (auto controller = weak.lock()) controller->runPredictions();
  });
  scheduleSelectedTextCorrection();
  scheduleLiveCheck(force);
}

// Binds each kind of suggestion to its source, so that `collectSuggestions` needs no knowledge of
// the controller. The functions hold a bare `this`, so they must not outlive the controller;
// `runPredictions` uses them inside a job that owns a strong reference.
SuggestionSources KeyboardExtensionViewController::suggestionSources() {
  SuggestionSources s;
  s.correctionAllowedCharacters = models_->correctionAllowedCharacters();
  s.predictionAllowedCharacters = models_->predictionAllowedCharacters();
  s.initialPredictions = [this] { return initialPredictions(*this); };
  s.userDictionaryCorrection = [this](const auto& word, const auto& range) {
    return userDictionaryCorrection(*this, word, range);
  };
  s.systemLexiconReplacement = [](const LexiconShortcutInput& input) {
    return systemLexiconReplacement(input);
  };
  s.correctionsList = [this](const std::string& word, SuggestionSources::WordRange range) {
    // The list is requested before every lookup, so the lookup does not depend on an earlier step
    // having loaded it.
    loadCorrections(*this);
    return SuggestionResources::shared().commonCorrection(*this, word, range);
  };
  s.modelCorrections = [this](const auto& sentence, const auto& word, const auto& range,
                              TextReplacementAnchor anchor, bool startsSentence) {
    return models_->modelCorrections(sentence, word, range, anchor, startsSentence);
  };
  s.modelPredictions = [this](const auto& input, const auto& word, const auto& range,
                              SuggestionSources::WordRange insertion, bool startsSentence) {
    return models_->modelPredictions(input, word, range, insertion, startsSentence);
  };
  s.textCheckerCompletions = [this](const auto& text, const auto& word,
                                    SuggestionSources::WordRange range, bool suppressed,
                                    bool atSentenceStart) {
    return textCheckerCompletions(*this, sharedTextChecker(), text, word, range, suppressed,
                                  atSentenceStart);
  };
  s.textCheckerGuesses = [this](const auto& word, SuggestionSources::WordRange range,
                                bool suppressed, TextReplacementAnchor anchor,
                                std::string_view language) {
    return textCheckerGuesses(*this, sharedTextChecker(), word, range, suppressed, anchor,
                              language);
  };
  s.predictionPlaceholders = [this](const auto& previous, SuggestionSources::WordRange range,
                                    bool suppressed) {
    return predictionPlaceholders(*this, previous, range, suppressed);
  };
  return s;
}

void KeyboardExtensionViewController::runPredictions() {
  // A direct call makes a waiting timer pointless; without this the same text would be worked
  // through twice.
  scheduling().predictionTimer.invalidate();
  const auto strong = self();
  // The snapshot is made in the capture list, so it is read on the calling side before the job is
  // queued and not when the job starts.
  scheduling().queue().async([strong, snapshot = takeSnapshot()] {
    strong->runOnQueue(snapshot, [&] {
      auto suggestions = collectSuggestions(snapshot, strong->suggestionSources());
      strong->textReplacementManager_->updatePredictions(std::move(suggestions));
      // Still inside the same job, so the emoji predictions see the same snapshot as the words.
      strong->textReplacementManager_->setEmojiPredictions(strong->emojiPredictions());
    });
  });
}

// MARK: Selected text

void KeyboardExtensionViewController::scheduleSelectedTextCorrection() {
  // The shown suggestion is removed before the access check and before the timer, because it
  // belonged to the previous selection.
  if (stiloraToolbar_ && stiloraToolbar_->hasPredictionsBar())
    stiloraToolbar_->setSuggestedCorrectionForSelectedText(std::nullopt);
  if (!hasFullAccess()) return;
  std::weak_ptr<KeyboardExtensionViewController> weak = self();
  scheduling().selectedTextCorrectionTimer =
      Timer::scheduled(RunLoop::main(), 0.01, false, weak, [weak] {
        if (auto controller = weak.lock()) controller->suggestCorrectionForSelection();
      });
}

void KeyboardExtensionViewController::suggestCorrectionForSelection() {
  if (hostForbidsChecking()) return;
  const std::string selected = scanningTextProxy_->selectedInput();
  if (selected.empty()) return;
  // Cleared once more in the manager, so a selection that is turned down below leaves no older
  // suggestion behind.
  textReplacementManager_->setSuggestedCorrectionForSelectedText(std::nullopt);
  const std::string allowed = models_->correctionAllowedCharacters();
  if (!scanningTextProxy_->cursorIsOutsideWord(selected, allowed)) return;
  // The model runs on the predictions queue, where a language change may
  // be reloading it; its answer counts only for the selection it was
  // asked about.
  PipelineSnapshot snapshot = takeSnapshot();
  const SnapshotText host(snapshot);
  std::optional<std::string> sentence;
  // `sentence` stays empty when the text is unknown or no sentence range is found; the model is
  // asked all the same, with whatever could be determined.
  if (const auto text = host.currentText()) {
    if (const auto range = sentenceBeforeCursorRange(host))
      sentence = keyboardkit::substringAt(*text, *range);
  }
  std::optional<std::string> word = scanningTextProxy_->wordEndingAtCursor(allowed);
  std::optional<keyboardkit::Range<keyboardkit::CharacterPosition>> range;
  if (const auto r = scanningTextProxy_->wordEndingAtCursorRange(allowed))
    range = keyboardkit::Range<keyboardkit::CharacterPosition>(r->lowerBound(), r->upperBound());
  // Derived from the snapshot's text, so it agrees with what the queue job will see.
  const bool startsSentence = lastWordStartsSentence(snapshot.before);
  const auto strong = self();
  scheduling().queue().async([strong, snapshot, sentence, word, range, startsSentence] {
    std::optional<TextReplacement> first;
    strong->runOnQueue(snapshot, [&] {
      auto out = strong->models_->modelCorrections(
          sentence, word, range, TextReplacementAnchor::replaceSelection, startsSentence);
      // Just the first answer is kept, since there is room for one suggestion per selection. An
      // empty list leaves `first` unset, which clears the suggestion.
      if (!out.empty()) first = std::move(out.front());
    });
    RunLoop::main().async([strong, snapshot, first] {
      const auto& text = strong->scanningTextProxy_->textProxy();
      // The answer is dropped if the selection or the text before it has changed. Comparing both
      // matters: the same word selected at another place has equal selected text but usually
      // different text before it.
      if (text.selectedInput() != snapshot.selected || text.beforeInput() != snapshot.before)
        return;
      strong->textReplacementManager_->setSuggestedCorrectionForSelectedText(first);
    });
  });
}

// MARK: Live check

void KeyboardExtensionViewController::scheduleLiveCheck(bool force) {
  // With a collapsed toolbar the old correction is removed at every change; with an expanded one
  // only when `force` is set, as it is after typing or an applied replacement.
  if (stiloraToolbar_ && stiloraToolbar_->hasPredictionsBar() &&
      (!stiloraToolbar_->toolbarExpanded() || force))
    stiloraToolbar_->setPredictionsCorrection(std::nullopt);
  if (!hasFullAccess()) return;
  // Cancelled before the mail host test, so a check armed earlier does not fire in a host where
  // none is wanted.
  scheduling().liveCheckTimer.invalidate();
  if (isSpecialMailHost()) return;
  std::weak_ptr<KeyboardExtensionViewController> weak = self();
  // Each change starts the two seconds afresh: changes at 0 and 1.5 seconds lead to one check at
  // 3.5 seconds, not to two.
  scheduling().liveCheckTimer = Timer::scheduled(RunLoop::main(), 2.0, false, weak, [weak] {
    if (auto controller = weak.lock()) controller->runLiveCheck();
  });
}

void KeyboardExtensionViewController::runLiveCheck() {
  scheduling().liveCheckTimer.invalidate();
  // Asked when the timer fires, because access, field or configuration may have changed during the
  // wait. The user's setting and the toolbar state are read this late for the same reason.
  if (!mayCheckOnline()) return;
  if (!sharedappkit::Environment::current()->settings().shared().stiloraLiveTextCheck()) return;
  const auto text = scanningTextProxy_->currentText();
  if (!text) return;
  if (stiloraToolbar_ && stiloraToolbar_->toolbarExpanded()) return;
  std::weak_ptr<KeyboardExtensionViewController> weak = self();
  // The answer may arrive after the keyboard has gone; the weak pointer then drops it.
  autocorrectionCache_->requestAutocorrections(*text, environmentDialect(), text,
                                               TextReplacementAnchor::relativeToLocalContext,
                                               [weak](std::vector<TextReplacement> corrections) {
                                                 if (auto controller = weak.lock())
                                                   controller->handleLiveCheckResult(corrections);
                                               });
}

void KeyboardExtensionViewController::handleLiveCheckResult(
    const std::vector<TextReplacement>& corrections) {
  using Type = EditType::Type;
  // The kinds of edit that may appear as the single live correction. A replacement of another kind
  // is passed over even when it comes first.
  static constexpr std::array shown{
      Type::adjective, Type::adjectiveForm, Type::adverb,  Type::noun,     Type::nounInflection,
      Type::particle,  Type::preposition,   Type::pronoun, Type::spelling, Type::verb};
  std::optional<TextReplacement> first;
  // The list's order decides. Given an edit that is not a replacement, then a spelling and then a
  // verb replacement, the spelling one is shown. Corrections that carry no server value are
  // skipped.
  for (const auto& c : corrections) {
    const auto* server = c.type ? c.type->serverCorrectionValue() : nullptr;
    if (!server) continue;
    const EditType type = editType(server->editType.value_or(""));
    if (type.group != EditType::Group::replacement) continue;
    if (std::find(shown.begin(), shown.end(), type.type) == shown.end()) continue;
    first = c;
    break;
  }
  // When nothing matched, the unset value removes the correction shown before.
  textReplacementManager_->updatePredictionsCorrection(first);
}

// MARK: Server check

bool KeyboardExtensionViewController::hostForbidsChecking() const {
  return !scanningTextProxy_->textProxy().autocorrectionEnabled();
}

bool KeyboardExtensionViewController::mayCheckOnline() const {
  // The local tests come first, so a field that forbids checking is refused without looking at the
  // configuration.
  if (!hasFullAccess() || hostForbidsChecking()) return false;
  try {
    // A configuration without an endpoint and one whose value is rejected with an exception both
    // count as "may not check", so callers need no error handling of their own.
    if (!AutocorrectionAPIClient::endpointUrl(*foundationkit::Configuration::current()))
      return false;
  } catch (const std::invalid_argument&) {
    return false;
  }
  return !isContainerAppOrInputActive();
}

void KeyboardExtensionViewController::clearCorrections() {
  textReplacementManager_->updateCorrections(std::nullopt, false);
}

void KeyboardExtensionViewController::scheduleServerCheck(bool clear) {
  if (!isViewLoaded()) return;
  // Before launch, in the container app or with an active input, the corrections are cleared
  // rather than left standing. The job holds the controller until the clearing has run.
  if (!extensionLaunched_ || isContainerAppOrInputActive()) {
    const auto strong = self();
    RunLoop::main().onMainQueue([strong] { strong->clearCorrections(); });
    return;
  }
  if (!mayCheckOnline()) return;
  if (!scanningTextProxy_->currentText()) return;
  // Corrections of the known text come from the cache directly.
  if (scanningTextProxy_->knownFullText()) return;
  // A change that an applied replacement caused.
  if (const auto& at = textReplacementManager_->lastAppliedReplacementAt()) {
    const auto since = platform::dispatch::Clock::current().wallNow() - *at;
    // With a replacement applied at 10.0 seconds, a change at 10.3 arms nothing, while one at 10.6
    // does.
    if (since < std::chrono::milliseconds(500)) return;
  }
  // An empty list with the pending flag differs from `clearCorrections`: the flag says a check is
  // still to come, which keeps an empty result from being shown as all clear.
  if (clear) textReplacementManager_->updateCorrections(std::vector<TextReplacement>{}, true);
  std::weak_ptr<KeyboardExtensionViewController> weak = self();
  scheduling().serverCheckTimer =
      Timer::scheduled(RunLoop::main(), correctionServerDelay_, false, weak, [weak] {
        auto controller = weak.lock();
        if (!controller) return;
        controller->fetchAllRequiredAutocorrections();
        // The refresh follows whatever the fetch did, so the toolbar reflects what is known now
        // and not just what the requests will bring.
        controller->refreshCorrections();
      });
}

void KeyboardExtensionViewController::fetchAllRequiredAutocorrections() {
  if (!extensionLaunched_ || isContainerAppOrInputActive()) {
    const auto strong = self();
    RunLoop::main().onMainQueue([strong] { strong->clearCorrections(); });
    return;
  }
  // The fetch can be called without waiting for the timer, and a timer still running would then
  // repeat it.
  scheduling().serverCheckTimer.invalidate();
  const auto text = scanningTextProxy_->currentText();
  if (!text) {
    clearCorrections();
    return;
  }
  // The field or the access may have changed since the timer was armed.
  if (!mayCheckOnline()) return;
  // The call returns how many requests it started. With none there is no answer to wait for, so
  // the corrections are refreshed at once.
  if (autocorrectionCache_->fetchAutocorrections(*text, true) == 0) refreshCorrections();
}

void KeyboardExtensionViewController::refreshCorrections() {
  const bool characterLayout =
      keyLayoutViewController_ && std::dynamic_pointer_cast<keyboardkit::CharKeyLayout>(
                                      keyLayoutViewController_->keyLayout()) != nullptr;
  const auto& known = scanningTextProxy_->knownFullText();
  // Corrections are positions within the full text, so they need a known text to refer to, as well
  // as a letter layout and a field that permits checking. If one of the three is missing, the
  // corrections are cleared.
  if (characterLayout && !hostForbidsChecking() && known) {
    textReplacementManager_->updateCorrections(
        autocorrectionCache_->textReplacements(*known, TextReplacementAnchor::relativeToKnownText),
        false);
  } else {
    textReplacementManager_->updateCorrections(std::nullopt, false);
  }
}

void KeyboardExtensionViewController::postLoadingStateNotification(bool loading) {
  // Posted from the main loop, so observers run there and after the current call has returned,
  // wherever the report came from.
  RunLoop::main().async([loading] {
    platform::dispatch::NotificationCenter::defaultCenter()->post(
        loading ? activateLoadingStateNotification() : deactivateLoadingStateNotification());
  });
}

void KeyboardExtensionViewController::autocorrectionsCacheDidChangeLoading(bool loading) {
  postLoadingStateNotification(loading);
  const bool button = stiloraToolbar_ && stiloraToolbar_->hasMainButton();
  if (button) {
    // Reset both when loading starts and when it ends, so a failure badge remains only if the
    // failure is reported after that change.
    stiloraToolbar_->setBottomBadgeState(BottomBadgeState::none);
    stiloraToolbar_->updateBottomBadge();
  }
  if (loading) {
    if (button) stiloraToolbar_->startLoadingAnimation();
    return;
  }
  // Reached only when loading has ended: the new corrections are in place before the animation
  // stops.
  refreshCorrections();
  if (button) stiloraToolbar_->stopLoadingAnimation(true);
}

void KeyboardExtensionViewController::autocorrectionsCacheDidUpdateCorrections() {
  refreshCorrections();
}

void KeyboardExtensionViewController::autocorrectionsCacheDidFail(const platform::Error& error) {
  if (!stiloraToolbar_ || !stiloraToolbar_->hasMainButton()) return;
  // Both domain and code are compared, since an error code has a meaning only within its domain.
  // Any other failure gets the general error badge.
  const bool offline =
      error.domain() == platform::net::UrlError::errorDomain &&
      error.code() == int64_t(platform::net::UrlError::Code::notConnectedToInternet);
  stiloraToolbar_->setBottomBadgeState(offline ? BottomBadgeState::connectionIssue
                                               : BottomBadgeState::error);
  stiloraToolbar_->updateBottomBadge();
}

// MARK: Scanning proxy and manager reports

void KeyboardExtensionViewController::scanningTextProxyDidChangeActivity(bool isActive) {
  // Only the end of activity matters. While the proxy stepped its cursor, text changes armed no
  // timers, so the prediction and server checks are armed now for the final text.
  if (isActive) return;
  schedulePredictionUpdate(false);
  scheduleServerCheck(false);
}

void KeyboardExtensionViewController::scanningTextProxyDidApply(
    const TextReplacement& replacement) {
  // The manager learns of the replacement first, so the highlight and the new predictions that
  // follow start from its updated state.
  textReplacementManager_->apply(replacement);
  updateSpacePredictionHighlight();
  schedulePredictionUpdate(true);
  updateTapAreaAdjustments();
  // An open synonyms panel shows the text as it now stands.
  const auto& known = scanningTextProxy_->knownFullText();
  // Without an open detail container or a known text there is nothing to show in a panel.
  if (!detailContainer_ || !known) return;
  const auto panel = detailContainer_->embeddedViewController();
  if (auto* synonyms = dynamic_cast<SynonymsDetailPanel*>(panel.get())) {
    // The text has to be set before the sentences are reloaded, or the pages would be rebuilt from
    // the old wording.
    synonyms->setText(*known);
    synonyms->reloadSentences();
  }
}

void KeyboardExtensionViewController::scanningTextProxyDidFail(ScanningTextProxyError error) {
  // Failures reach the user only over an expanded toolbar, in the message
  // panel of the detail container; the proxy has already dropped its steps.
  if (!stiloraToolbar_ || !stiloraToolbar_->toolbarExpanded()) return;
  // The toolbar is collapsed before the message opens. The button's action holds the controller
  // weakly and checks the container again, as either may be gone by the time it is tapped.
  stiloraToolbar_->setToolbarExpanded(false);
  std::weak_ptr<KeyboardExtensionViewController> weak = self();
  showMessage(
      L10n::text("Error"), std::string(description(error)), L10n::text("OK"), std::nullopt, true,
      [weak] {
        auto controller = weak.lock();
        if (controller && controller->detailContainer_)
          controller->detailContainer_->dismissEmbeddedViewController();
      },
      nullptr);
}

void KeyboardExtensionViewController::scanningTextProxyDidScanFullText() {
  const auto& known = scanningTextProxy_->knownFullText();
  if (!known) return;
  if (!extensionLaunched_ || isContainerAppOrInputActive()) {
    const auto strong = self();
    RunLoop::main().onMainQueue([strong] { strong->clearCorrections(); });
    return;
  }
  // The whole text goes to the service only where any text may go;
  // elsewhere the corrections are cleared, as in the container app.
  if (mayCheckOnline()) {
    const auto started = autocorrectionCache_->fetchAutocorrections(*known, false);
    // When nothing had to be requested, an expanded toolbar is filled from the cache right away;
    // otherwise the refresh comes with the end of loading.
    if (started == 0 && stiloraToolbar_ && stiloraToolbar_->toolbarExpanded()) refreshCorrections();
  } else {
    const auto strong = self();
    RunLoop::main().onMainQueue([strong] { strong->clearCorrections(); });
  }
  updateDebugLabel();
}

void KeyboardExtensionViewController::scanningTextProxyDidForgetKnownText() {
  // An expanded toolbar shows corrections placed in the known text, and that text is no longer
  // valid.
  if (stiloraToolbar_ && stiloraToolbar_->toolbarExpanded())
    stiloraToolbar_->setToolbarExpanded(false);
  // Passing `true` also empties the list while the new check waits, so corrections for the
  // forgotten text do not linger.
  scheduleServerCheck(true);
}

void KeyboardExtensionViewController::scanningTextProxyDidUpdateKnownText(const std::string& text) {
  // An open mood panel rates the text as it now stands, where the text may
  // leave the keyboard.
  if (!detailContainer_) return;
  const auto panel = detailContainer_->embeddedViewController();
  auto* mood = dynamic_cast<MoodDetailPanel*>(panel.get());
  if (!mood) return;
  // The refusal must come before the load, which would otherwise begin with requests still
  // allowed. The panel is loaded in both cases.
  if (!mayCheckOnline()) mood->refuseOnlineRequests();
  mood->loadMoodResults(text);
}

void KeyboardExtensionViewController::textReplacementManagerDidUpdateEmojiPredictions(
    TextReplacementManager& manager) {
  if (stiloraToolbar_ && stiloraToolbar_->hasPredictionsBar())
    stiloraToolbar_->showEmojiPredictions(manager.emojiPredictions());
}

void KeyboardExtensionViewController::textReplacementManagerDidUpdatePredictions(
    TextReplacementManager& manager, std::optional<double> contentUpdateDelay) {
  if (stiloraToolbar_ && stiloraToolbar_->hasPredictionsBar())
    stiloraToolbar_->showPredictions(manager.predictions(), contentUpdateDelay);
  // What the space key would insert depends on the predictions, so the highlight is worked out
  // again with each new set.
  updateSpacePredictionHighlight();
}

void KeyboardExtensionViewController::updateSpacePredictionHighlight() {
  if (!stiloraToolbar_ || !stiloraToolbar_->hasPredictionsBar()) return;
  // Automatic completion is off for the moment after a backspace, after a
  // reload, in debug mode and in the special mail host.
  const bool paused = autocompletionDisabledFromBackspace_ ||
                      autocompletionDisabledBecauseOfReload() || keyboardDebugMode_ ||
                      isSpecialMailHost();
  // `spacePrediction` is not evaluated while completion is paused.
  const bool highlighted = !paused && spacePrediction().has_value();
  std::weak_ptr<KeyboardToolbar> toolbar = stiloraToolbar_;
  // Predictions reach the manager from the predictions queue, so the highlight is decided here but
  // handed to the toolbar on the main queue, and dropped if the toolbar is gone by then.
  RunLoop::main().onMainQueue([toolbar, highlighted] {
    if (auto t = toolbar.lock()) t->showSpacePredictionHighlight(highlighted);
  });
}

void KeyboardExtensionViewController::textReplacementManagerDidUpdateCorrections(
    TextReplacementManager&, bool pendingCheck) {
  updateToolbarBadges(pendingCheck, false);
}

void KeyboardExtensionViewController::textReplacementManagerDidUpdatePredictionsCorrection(
    TextReplacementManager& manager) {
  if (stiloraToolbar_ && stiloraToolbar_->hasPredictionsBar())
    stiloraToolbar_->setPredictionsCorrection(manager.predictionsCorrection());
}

void KeyboardExtensionViewController::textReplacementManagerDidUpdateSuggestedCorrection(
    TextReplacementManager& manager) {
  if (stiloraToolbar_ && stiloraToolbar_->hasPredictionsBar())
    stiloraToolbar_->setSuggestedCorrectionForSelectedText(
        manager.suggestedCorrectionForSelectedText());
}

void KeyboardExtensionViewController::updateToolbarBadges(bool checkPending, bool animated) {
  if (!hasFullAccess()) return;
  const auto errors = textReplacementManager_->nonPunctuationCorrections(true, true);
  const auto warnings = textReplacementManager_->punctuationCorrections(true, true);
  if (!stiloraToolbar_) return;
  // The corrections bar gets both lists regardless of the badge rules below, which concern the
  // main button alone.
  if (stiloraToolbar_->hasCorrectionsBar())
    stiloraToolbar_->showCorrections(errors, warnings, animated);
  if (!stiloraToolbar_->hasMainButton()) return;
  using Kind = TopBadgeState::Kind;
  const Kind shown = stiloraToolbar_->topBadgeState().kind;
  // The order of the cases is the order of importance. A running request, or an empty result with
  // a check pending, shows no badge; then errors win over warnings, so two errors and three
  // warnings show as two mistakes.
  if (autocorrectionCache_->numberOfActiveRequets() >= 1 ||
      (errors.empty() && warnings.empty() && checkPending)) {
    stiloraToolbar_->setTopBadgeState({Kind::none});
  } else if (!errors.empty()) {
    stiloraToolbar_->setTopBadgeState(
        {Kind::mistakes, int64_t(errors.size()), shown != Kind::mistakes});
  } else if (!warnings.empty()) {
    stiloraToolbar_->setTopBadgeState(
        {Kind::warnings, int64_t(warnings.size()), shown != Kind::warnings});
  } else {
    // Returns before the update at the end, so a badge that is already all clear is not drawn
    // again with each change.
    if (shown == Kind::allClear) return;
    stiloraToolbar_->setTopBadgeState({Kind::allClear});
  }
  stiloraToolbar_->updateTopBadge();
}

// MARK: Smaller duties of a change

void KeyboardExtensionViewController::scheduleCorrectionsOrderTimer() {
  std::weak_ptr<KeyboardExtensionViewController> weak = self();
  // Held back for a second and armed anew with each change, so that the corrections do not change
  // places while the user is typing.
  correctionsOrderTimer_ = Timer::scheduled(RunLoop::main(), 1.0, false, weak, [weak] {
    auto controller = weak.lock();
    if (controller && controller->stiloraToolbar_ &&
        controller->stiloraToolbar_->hasCorrectionsBar())
      controller->stiloraToolbar_->reorderCorrections();
  });
}

void KeyboardExtensionViewController::updateReturnKeyAndLayoutTraits() {
  if (!keyLayoutViewController_) return;
  auto& keys = *keyLayoutViewController_;
  const auto& proxy = scanningTextProxy_->textProxy().proxy();
  // When the host asks for automatic enabling, the key works only while the field has text;
  // without that request it stays enabled.
  keys.setReturnKeyTypeEnabled(
      proxy.enablesReturnKeyAutomatically().value_or(false) ? proxy.hasText() : true);
  if (const auto layout = std::dynamic_pointer_cast<keyboardkit::CharKeyLayout>(keys.keyLayout())) {
    // Collects both possible changes, so the view is laid out once at most, and not at all when
    // the traits are the same as before.
    bool changed = false;
    const auto returnKey =
        proxy.returnKeyType().value_or(platform::host::ReturnKeyType::defaultType);
    if (layout->returnKeyType() != returnKey) {
      layout->setReturnKeyType(returnKey);
      changed = true;
    }
    const auto type = proxy.keyboardType().value_or(platform::host::KeyboardType::defaultType);
    if (layout->keyboardType() != type) {
      layout->setKeyboardType(type);
      changed = true;
    }
    if (changed) keys.relayoutView(true);
  }
  // Back to the letters once a space follows a number or a symbol.
  const std::string before = scanningTextProxy_->beforeInput();
  // Boundaries run backwards from the end. For "a1 " they are 3, 2 and 1: the last character is
  // the space between 2 and 3, the one before it is "1". Fewer than two boundaries mean there is
  // no character at all.
  const auto bounds = platform::text::trailingCharacterBoundaries(before, 2);
  if (bounds.size() < 2) return;
  const std::string last = before.substr(bounds[1], bounds[0] - bounds[1]);
  if (!platform::text::isWhitespaceCharacter(last)) return;
  const auto condition = keys.shiftCondition();
  if (condition != keyboardkit::ShiftCondition::numbers &&
      condition != keyboardkit::ShiftCondition::symbols)
    return;
  // Two boundaries mean the space is the only character before the cursor. There is then no
  // previous character, and the keys go back to the letters as well.
  const std::optional<std::string> previous =
      bounds.size() == 3 ? std::optional(before.substr(bounds[2], bounds[1] - bounds[2]))
                         : std::nullopt;
  // "a1 " brings the letters back, while "ab " leaves the number keys up, since the user chose
  // them after a word and has not used them yet.
  if (!previous || isNumberSymbolOrPunctuation(*previous))
    keys.setShiftCondition(keyboardkit::ShiftCondition::regular);
}

void KeyboardExtensionViewController::updateDebugLabel() {
  if (!keyboardDebugMode_ || !debugLabel_) return;
  using platform::ui::Color;
  platform::ui::AttributedString text;
  // Appends a piece at the end and colours just that piece: the start is noted before the
  // insertion, and the length is measured after it.
  const auto add = [&](const std::string& part, const Color& color) {
    const size_t start = text.length();
    text.replaceCharacters({start, 0}, part);
    platform::ui::TextAttributes attributes;
    attributes.foregroundColor = color;
    text.addAttributes(attributes, {start, text.length() - start});
  };
  // Writes a line break as a visible backslash and n, so the text around the cursor stays on one
  // line of the readout.
  const auto shown = [](std::string s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
  };
  const auto& proxyText = scanningTextProxy_->textProxy();
  const auto& proxy = proxyText.proxy();
  if (const auto mode = proxy.documentInputMode(); mode && mode->primaryLanguage)
    add("[" + *mode->primaryLanguage + "]", Color::lightGray());
  const auto& known = scanningTextProxy_->knownFullText();
  const auto cursor = scanningTextProxy_->knownCursorPosition();
  // With a known text and cursor the text is split there: "ab cd" with the cursor at 2 reads "ab",
  // a red bar, " cd". Otherwise the host's own three pieces are shown with two bars, and "<nil>"
  // marks a piece the host did not give, as distinct from an empty one.
  if (known && cursor) {
    const auto position = keyboardkit::CharacterPosition(cursor->rawValue);
    // The end is counted in characters, the unit of the cursor position; a byte length would point
    // past the end of a text with accents or emoji.
    const auto count = int64_t(platform::text::characterCount(*known));
    add(shown(keyboardkit::substringAt(*known, {0, position}).value_or("")), Color::black());
    add("|", Color::rgba(1, 0, 0, 1));
    add(shown(keyboardkit::substringAt(*known, {position, count}).value_or("")), Color::black());
  } else {
    const auto orNil = [&](const std::optional<std::string>& s) {
      return s ? shown(*s) : std::string("<nil>");
    };
    add(orNil(proxy.documentContextBeforeInput()), Color::black());
    add("|", Color::rgba(1, 0, 0, 1));
    add(orNil(proxy.selectedText()), Color::black());
    add("|", Color::rgba(1, 0, 0, 1));
    add(orNil(proxy.documentContextAfterInput()), Color::black());
  }
  if (known) add("\n" + shown(*known), Color::lightGray());
  debugLabel_->setAttributedText(text);
  // Raised at every update, because views added since the last one would otherwise cover the
  // label.
  if (auto parent = debugLabel_->superview()) parent->bringSubviewToFront(debugLabel_.get());
}

}  // namespace stilora
