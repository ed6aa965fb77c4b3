// Start-up, the view's lifecycle, the key layouts and the settings that
// shape them.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "FoundationKit/AppContext/LinuxDevice.h"
#include "FoundationKit/AppContext/TranslationApp.h"
#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Identity/ApplicationInfo.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "FoundationKit/Settings/DefaultsStore.h"
#include "KeyboardKit/Dimensions/KeyboardDimensions.h"
#include "KeyboardKit/Emoji/EmojiModel.h"
#include "KeyboardKit/KeyLayouts/CharKeyLayoutDataSource.h"
#include "KeyboardKit/KeyLayouts/NumKeyLayout.h"
#include "KeyboardKit/KeyLayouts/PhoneCharLayouter.h"
#include "SharedAppKit/Environment/Environment.h"
#include "SharedAppKit/Environment/Logging.h"
#include "SharedAppKit/SharedUI/Embed.h"
#include "StiloraKeyboard/Controller/KeyboardExtensionViewController.h"
#include "StiloraKeyboard/Controller/KeyboardInputView.h"
#include "StiloraKeyboard/HostText/HostDetection.h"
#include "StiloraKeyboard/LanguageSwitcher/KeyboardLanguageSwitcherViewController.h"
#include "StiloraKeyboard/Mood/MoodDetailViewController.h"
#include "StiloraKeyboard/Panels/DetailContainerViewController.h"
#include "StiloraKeyboard/Synonyms/SynonymsDetailViewController.h"
#include "StiloraKeyboard/TextEngine/KeyboardLanguage.h"
#include "StiloraKeyboard/TextEngine/SuggestionResources.h"
#include "StiloraKeyboard/TextEngine/UserDictionaryStore.h"
#include "StiloraKeyboard/TextEngine/WordList.h"
#include "StiloraKeyboard/Usage/UsageReportingEventRecorder.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/Bundle.h"
#include "platform/ui/Context.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using foundationkit::TranslationApp;
using platform::host::KeyboardType;
using platform::ui::LayoutAttribute;
using platform::ui::LayoutConstraint;
using platform::ui::LayoutRelation;

KeyboardExtensionViewController::AutocorrectionClientFactory&
KeyboardExtensionViewController::autocorrectionClientFactory() {
  static AutocorrectionClientFactory factory = [](const foundationkit::DeviceInfo& deviceInfo) {
    return std::make_shared<AutocorrectionAPIClient>(deviceInfo);
  };
  return factory;
}

namespace {

sharedappkit::Environment& environment() { return *sharedappkit::Environment::current(); }
foundationkit::LocalSettings& localSettings() { return environment().settings().local(); }
foundationkit::SharedSettings& sharedSettings() { return environment().settings().shared(); }

std::shared_ptr<platform::ui::ViewController> embeddedController(const char* storyboard) {
  if (!platform::ui::Storyboard::contains(storyboard)) return nullptr;
  return platform::ui::Storyboard::named(storyboard).instantiateInitialViewController();
}

bool isNumberPad(KeyboardType type) {
  switch (type) {
    case KeyboardType::decimalPad:
    case KeyboardType::numberPad:
    case KeyboardType::phonePad:
    case KeyboardType::numbersAndPunctuation:
    case KeyboardType::asciiCapableNumberPad:
      return true;
    default:
      return false;
  }
}

foundationkit::DeviceInfo runningDeviceInfo() {
  auto device = std::make_shared<foundationkit::LinuxDevice>(
      foundationkit::Uuid::nameBased(foundationkit::Uuid{}, "com.quorvex"));
  return foundationkit::DeviceInfo(foundationkit::ApplicationInfo(platform::files::Bundle::main()),
                                   foundationkit::UserDefaults::standard(), device);
}

}  // namespace

void KeyboardExtensionViewController::registerStoryboard() {
  registerDetailContainerStoryboard();
  registerMoodDetailStoryboard();
  registerSynonymsDetailStoryboard();
  registerKeyboardLanguageSwitcherStoryboard();
  platform::ui::Storyboard::registerStoryboard(
      storyboardName, [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        auto controller = std::make_shared<KeyboardExtensionViewController>(Passkey{});
        controller->finishInit();
        std::weak_ptr<KeyboardExtensionViewController> weak = controller;
        controller->addEmbedSegue({"embedToolbar",
                                   [] { return embeddedController(toolbarStoryboardName); },
                                   [weak] {
                                     auto self = weak.lock();
                                     return self ? self->toolbarContainer_ : nullptr;
                                   }});
        controller->addEmbedSegue({"embedDetailContainer",
                                   [] { return embeddedController(detailContainerStoryboardName); },
                                   [weak] {
                                     auto self = weak.lock();
                                     return self ? self->detailContainerView_ : nullptr;
                                   }});
        return controller;
      });
}

KeyboardExtensionViewController::KeyboardExtensionViewController(Passkey)
    : excludedScalingKeyboardTypes_(TapAreaAdaptation::excludedKeyboardTypes()),
      lightFeedback_(haptics::HapticFeedback::impact(haptics::HapticFeedback::ImpactType::light)) {
  const foundationkit::DeviceInfo deviceInfo = runningDeviceInfo();
  sharedappkit::Environment::initCurrentEnvironment(deviceInfo);
  // The synonyms follow the keyboard language, which lives in the
  // environment's settings.
  makeSynonymProvider();
  autocorrectionCache_ = std::make_shared<AutocorrectionsCache>(
      autocorrectionClientFactory()(environment().deviceInfo()));
  // Contextual synonyms are kept for the keyboard's life, so answers
  // survive closing and reopening the synonyms panel.
  synonymsCache_ =
      SynonymsCache::make(std::make_shared<SynonymsAPIClient>(environment().deviceInfo()));
  platform::ui::Context::current().appearanceSemanticContentAttribute =
      platform::ui::SemanticContentAttribute::forceLeftToRight;
  WordList lists = getWordLists(currentLanguageCode());
  textReplacementManager_ = std::make_shared<TextReplacementManager>(
      std::move(lists.profanityList), std::move(lists.abbreviationsList),
      std::move(lists.knownWords));
  scanningTextProxy_ = std::make_shared<ScanningTextProxy>(*textDocumentProxy());
  textReplacementManager_->setScanningTextProxy(scanningTextProxy_);
}

KeyboardExtensionViewController::~KeyboardExtensionViewController() = default;

std::shared_ptr<KeyboardExtensionViewController> KeyboardExtensionViewController::self() {
  return std::static_pointer_cast<KeyboardExtensionViewController>(sharedController());
}

void KeyboardExtensionViewController::finishInit() {
  scanningTextProxy_->setDelegate(self());
  std::weak_ptr<KeyboardExtensionViewController> weak = self();
  requestSupplementaryLexicon([weak](const platform::host::Lexicon& lexicon) {
    if (auto controller = weak.lock()) controller->storeLexicon(lexicon);
  });
}

void KeyboardExtensionViewController::makeSynonymProvider() {
  synonymProvider_ = std::make_shared<SynonymProvider>(false, currentLanguageCode());
}

void KeyboardExtensionViewController::storeLexicon(const platform::host::Lexicon& lexicon) {
  lexicon_ = std::make_shared<const platform::host::Lexicon>(lexicon);
  textReplacementManager_->setLexicon(lexicon);
}

// MARK: View

void KeyboardExtensionViewController::loadView() {
  setInputView(std::make_shared<KeyboardInputView>());
  buildView();
}

void KeyboardExtensionViewController::buildView() {
  const auto root = view();
  const auto plain = [&] {
    auto v = std::make_shared<platform::ui::View>();
    v->translatesAutoresizingMaskIntoConstraints = false;
    root->addSubview(v);
    return v;
  };
  keyboardContainer_ = plain();
  toolbarContainer_ = plain();
  emojiContainer_ = plain();
  emojiContainer_->setHidden(true);
  detailContainerView_ = plain();
  detailContainerView_->setHidden(true);
  debugLabel_ = std::make_shared<platform::ui::Label>();
  debugLabel_->translatesAutoresizingMaskIntoConstraints = false;
  debugLabel_->setHidden(true);
  root->addSubview(debugLabel_);

  const auto pin = [](const std::shared_ptr<platform::ui::View>& a, LayoutAttribute attribute,
                      const std::shared_ptr<platform::ui::View>& b, LayoutAttribute other,
                      double constant = 0) {
    return LayoutConstraint::make(a, attribute, LayoutRelation::equal, b, other, 1, constant);
  };
  const auto fill = [&](const std::shared_ptr<platform::ui::View>& v) {
    return std::vector{pin(v, LayoutAttribute::leading, root, LayoutAttribute::leading),
                       pin(v, LayoutAttribute::trailing, root, LayoutAttribute::trailing)};
  };
  toolbarHeightConstrait_ =
      LayoutConstraint::make(toolbarContainer_, LayoutAttribute::height, LayoutRelation::equal,
                             nullptr, LayoutAttribute::notAnAttribute, 1, toolbarHeight);
  keyContainerHeightConstraint_ =
      LayoutConstraint::make(keyboardContainer_, LayoutAttribute::height, LayoutRelation::equal,
                             nullptr, LayoutAttribute::notAnAttribute, 1,
                             keyboardkit::KeyboardDimensions::charKeyboardHeight(false, nullptr));
  toolbarBottomSpacing_ =
      pin(keyboardContainer_, LayoutAttribute::top, toolbarContainer_, LayoutAttribute::bottom);
  std::vector<std::shared_ptr<LayoutConstraint>> constraints{
      pin(toolbarContainer_, LayoutAttribute::top, root, LayoutAttribute::top),
      toolbarHeightConstrait_,
      toolbarBottomSpacing_,
      keyContainerHeightConstraint_,
      pin(keyboardContainer_, LayoutAttribute::bottom, root, LayoutAttribute::bottom),
      // The emoji keyboard takes the keys' place; panels cover everything.
      pin(emojiContainer_, LayoutAttribute::top, keyboardContainer_, LayoutAttribute::top),
      pin(emojiContainer_, LayoutAttribute::bottom, root, LayoutAttribute::bottom),
      pin(detailContainerView_, LayoutAttribute::top, root, LayoutAttribute::top),
      pin(detailContainerView_, LayoutAttribute::bottom, root, LayoutAttribute::bottom),
      pin(debugLabel_, LayoutAttribute::top, root, LayoutAttribute::top),
  };
  for (const auto& v :
       {keyboardContainer_, toolbarContainer_, emojiContainer_, detailContainerView_,
        std::static_pointer_cast<platform::ui::View>(debugLabel_)})
    for (auto& c : fill(v)) constraints.push_back(std::move(c));
  LayoutConstraint::activate(constraints);
}

void KeyboardExtensionViewController::prepare(const platform::ui::StoryboardSegue& segue,
                                              platform::ui::Responder* sender) {
  InputViewController::prepare(segue, sender);
  if (auto toolbar = keyboardToolbarLookup()(segue.destination, self())) {
    stiloraToolbar_ = std::move(toolbar);
    stiloraToolbarController_ = segue.destination;
    view()->setNeedsLayout();
  } else if (auto container = detailContainerLookup()(
                 segue.destination, std::weak_ptr<DetailContainerEvents>(self()))) {
    detailContainer_ = std::move(container);
    detailContainerViewController_ = segue.destination;
    view()->setNeedsLayout();
  }
}

void KeyboardExtensionViewController::viewDidLoad() {
  InputViewController::viewDidLoad();
  keyboardkit::EmojiModel::loadEmojies(currentLanguageCode());
  environment().settings().addObserver(self());
  setUpPredictions();
  loadCharProbabilityMatrix();
  textReplacementManager_->setDelegate(self());
  autocorrectionCache_->delegate = self();
  std::shared_ptr<KeyboardExtensionViewController> strong = self();
  platform::dispatch::RunLoop::main().asyncAfter(0.05,
                                                 [strong] { strong->updateFullAccessState(); });
  platform::dispatch::RunLoop::main().asyncAfter(2.0, [strong] { strong->saveFullAccessState(); });
  toolbarHeightConstrait_->setConstant(toolbarHeight);
  toolbarBottomSpacing_->setConstant(keyboardkit::KeyboardDimensions::additionalSizeForDetection);
  if (!extensionLaunched_) setUpUsageReporting();
  extensionLaunched_ = true;
  recordAppLaunch();
  trackLaunchEvents();
  // Reading the whole field needs a field that allows checking: a password
  // is never read, and a field that opted out of checking is left alone.
  if (scanningTextProxy_->textProxy().autocorrectionEnabled())
    scanningTextProxy_->startFullTextScan();
}

void KeyboardExtensionViewController::viewWillAppear(bool animated) {
  InputViewController::viewWillAppear(animated);
  localSettings().setStiloraKeyboardHasFullAccess(hasFullAccess());
  updateKeyboardHeights();
  embedKeyLayoutIfNeeded();
  localSettings().setUserHasEnabledStiloraKeyboard(true);
  sharedSettings().synchronize();
  trackLaunchEvents();
}

void KeyboardExtensionViewController::viewDidAppear(bool animated) {
  InputViewController::viewDidAppear(animated);
  std::weak_ptr<KeyboardExtensionViewController> weak = self();
  requestSupplementaryLexicon([weak](const platform::host::Lexicon& lexicon) {
    auto controller = weak.lock();
    if (!controller) return;
    controller->storeLexicon(lexicon);
    std::vector<std::string> words;
    words.reserve(lexicon.entries.size());
    for (const auto& entry : lexicon.entries) words.push_back(entry.userInput);
    userDictionaryStore(environment())->setLexiconWords(std::move(words));
  });
  showOnboardingIfNeeded();
  updateKeyLayouts(false);
  if (!hasFullAccess() && stiloraToolbar_ && stiloraToolbar_->hasMainButton() &&
      stiloraToolbar_->topBadgeState().kind != TopBadgeState::Kind::lockedToolbar) {
    stiloraToolbar_->setTopBadgeState({TopBadgeState::Kind::lockedToolbar});
    stiloraToolbar_->updateTopBadge();
  }
}

void KeyboardExtensionViewController::viewDidLayoutSubviews() {
  InputViewController::viewDidLayoutSubviews();
  if (!isShowingEmojiSearch_) updateKeyboardHeights();
  embedKeyLayoutIfNeeded();
}

// MARK: Heights and layouts

bool KeyboardExtensionViewController::showsNumbersRow() const {
  if (!localSettings().stiloraNumbersRow()) return false;
  if (!keyLayoutViewController_) return true;
  const auto condition = keyLayoutViewController_->shiftCondition();
  return condition != keyboardkit::ShiftCondition::numbers &&
         condition != keyboardkit::ShiftCondition::symbols;
}

void KeyboardExtensionViewController::updateKeyboardHeights() {
  keyContainerHeightConstraint_->setConstant(
      keyboardkit::KeyboardDimensions::charKeyboardHeight(showsNumbersRow(), viewWindow()));
  toolbarHeightConstrait_->setConstant(toolbarHeight);
}

void KeyboardExtensionViewController::embedKeyLayoutIfNeeded() {
  if (!keyboardContainer_) return;
  if (keyLayoutViewController_) {
    const auto keysView = keyLayoutViewController_->viewController()->viewIfLoaded();
    if (keysView && keysView->superview() == keyboardContainer_) return;
  }
  auto keys = keyLayoutControllerFactory()(std::weak_ptr<KeyLayoutEvents>(self()));
  if (!keys) return;
  std::weak_ptr<KeyboardExtensionViewController> weak = self();
  keys->fakeSwitchButton().addTarget(
      weak,
      [weak](platform::ui::Control& sender, const platform::ui::Event* event) {
        if (auto controller = weak.lock()) controller->handleInputModeList(sender, event);
      },
      platform::ui::ControlEvents::allEvents);
  keys->fakeSwitchButton().addTarget(
      weak,
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto controller = weak.lock()) controller->advanceToNextInputMode();
      },
      platform::ui::ControlEvents::touchUpInside);
  keyLayoutViewController_ = keys;
  updateKeyLayouts(false);
  applyKeyBehaviourSettings();
  setupKeyboardFeedbackSettings();
  sharedappkit::embed(*this, keys->viewController(), keyboardContainer_);
}

platform::host::KeyboardType KeyboardExtensionViewController::hostKeyboardType() const {
  return scanningTextProxy_->textProxy().proxy().keyboardType().value_or(KeyboardType::defaultType);
}

void KeyboardExtensionViewController::updateKeyLayouts(bool force) {
  if (!keyLayoutViewController_) return;
  auto& keys = *keyLayoutViewController_;
  const bool rebuild = force || translationKeyboardWasDismissed_;
  translationKeyboardWasDismissed_ = false;
  if (isNumberPad(hostKeyboardType())) {
    if (!std::dynamic_pointer_cast<keyboardkit::NumKeyLayout>(keys.keyLayout())) {
      const auto pad = std::make_shared<keyboardkit::NumKeyLayout>();
      keys.setKeyLayout(pad);
      keys.setNumbersLayout(pad);
      keys.setSymbolsLayout(pad);
    }
    if (!rebuild) return;
  } else {
    const auto current = std::dynamic_pointer_cast<keyboardkit::CharKeyLayout>(keys.keyLayout());
    if (current && current->hasSwitchKey() == needsInputModeSwitchKey() && !rebuild) return;
  }
  const std::string language = currentLanguageCode();
  const bool fullStopKey = localSettings().stiloraAdditionalFullStopKey();
  const auto load = [&](const std::string& layout, bool numberRow) {
    return keyboardkit::CharKeyLayout::load<keyboardkit::PhoneCharLayouter>(
        language, layout, KeyboardType::defaultType, needsInputModeSwitchKey(), numberRow,
        fullStopKey);
  };
  // A stored name the language does not have (German's stored default,
  // say) means the language's first layout, as the layout catalogue has it.
  std::string layout = sharedSettings().keyboardLayout(language, TranslationApp::stilora);
  const auto& catalogue = keyboardkit::CharKeyLayoutDataSource::shared().availableLanguages();
  if (const auto known = catalogue.find(language);
      known == catalogue.end() ||
      std::find(known->second.begin(), known->second.end(), layout) == known->second.end())
    layout = keyboardkit::CharKeyLayoutDataSource::shared().getLayout(language);
  const auto letters = load(layout, localSettings().stiloraNumbersRow());
  const auto numbers = load("numbers", false);
  const auto symbols = load("symbols", false);
  keys.setKeyLayout(letters);
  keys.setNumbersLayout(numbers);
  keys.setSymbolsLayout(symbols);
}

void KeyboardExtensionViewController::applyKeyBehaviourSettings() {
  if (!keyLayoutViewController_) return;
  keyLayoutViewController_->setEnableCapsLock(sharedSettings().stiloraEnableCapsLock());
  keyLayoutViewController_->setFullStopShortcut(sharedSettings().stiloraFullStopShortcut());
}

void KeyboardExtensionViewController::setupKeyboardFeedbackSettings() {
  if (!keyLayoutViewController_) return;
  keyLayoutViewController_->setCharacterPreview(sharedSettings().stiloraCharacterPreview());
  keyLayoutViewController_->setHapticFeedback(sharedSettings().stiloraHapticFeedback());
}

// MARK: Full access, usage events, settings, debug mode

void KeyboardExtensionViewController::saveFullAccessState() {
  localSettings().setStiloraKeyboardHasFullAccess(hasFullAccess());
}

void KeyboardExtensionViewController::updateFullAccessState() {
  saveFullAccessState();
  if (stiloraToolbar_) stiloraToolbar_->setHasFullAccess(hasFullAccess());
}

void KeyboardExtensionViewController::trackLaunchEvents() {
  if (!extensionLaunched_) return;
  auto& tracker = environment().eventTracker();
  if (hasFullAccess())
    tracker.trackEvent(sharedappkit::userevent::RecordCustomEvent{"keyboard_installed"});
  if (!sharedSettings().stiloraInputActive())
    tracker.trackEvent(sharedappkit::userevent::RecordCustomEvent{"keyboard_used_in_third_party"});
}

void KeyboardExtensionViewController::setUpUsageReporting() {
  sharedappkit::setupConsoleAndFileLogging();
  auto& tracker = environment().eventTracker();
  tracker.registerRecorders(
      std::make_shared<UsageReportingEventRecorder>(environment().translationApp()));
  tracker.didAddAllEventRecorders();
}

void KeyboardExtensionViewController::recordAppLaunch() {
  localSettings().appLaunch();
  environment().eventTracker().trackEvent(sharedappkit::userevent::AppLaunch{});
}

bool KeyboardExtensionViewController::isContainerAppOrInputActive() const {
  if (hostBundleIdentifier(parent()) == containerAppBundleIdentifier) return true;
  return sharedSettings().stiloraInputActive();
}

bool KeyboardExtensionViewController::isSpecialMailHost() const {
  return stilora::isSpecialMailHost(parent(), *foundationkit::Configuration::current());
}

void KeyboardExtensionViewController::userSettingDidChange(
    const foundationkit::UserSettingsKey& key) {
  const auto* shared = std::get_if<foundationkit::UserSettingsKey::Shared>(&key.value);
  if (!shared || shared->key != foundationkit::SharedSettingsKey::stiloraKeyboardLanguage) return;
  SuggestionResources::shared().clearInitialPredictions();
}

void KeyboardExtensionViewController::setKeyboardDebugMode(bool on) {
  keyboardDebugMode_ = on;
  if (stiloraToolbar_ && stiloraToolbar_->hasPredictionsBar()) {
    stiloraToolbar_->setPredictionsDebugMode(on);
    std::weak_ptr<KeyboardToolbar> toolbar = stiloraToolbar_;
    platform::dispatch::RunLoop::main().async([toolbar] {
      if (auto bar = toolbar.lock()) bar->scheduleContentUpdate(bar->defaultContentUpdateDelay());
    });
  }
  if (keyLayoutViewController_) {
    keyLayoutViewController_->setDisplayTouches(on);
    keyLayoutViewController_->setVisualizeKeyAdjustments(on);
  }
  debugLabel_->setHidden(!on);
  if (on) updateDebugLabel();
}

}  // namespace stilora
