// The detail container that shows every panel above the keys, the
// onboarding that picks a panel once the keyboard is on screen, the
// keyboard-language panels, the full-access explainer and the review
// prompt.
#include <chrono>
#include <memory>
#include <string>

#include "SharedAppKit/Environment/Environment.h"
#include "SharedAppKit/Environment/Global.h"
#include "SharedAppKit/Extensions/ViewExtensions.h"
#include "StiloraKeyboard/Controller/KeyboardExtensionViewController.h"
#include "StiloraKeyboard/Controller/URLSchemeAction.h"
#include "StiloraKeyboard/Panels/DetailContainerEmbeddable.h"
#include "StiloraKeyboard/Panels/MessageViewController.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::dispatch::RunLoop;

namespace {

foundationkit::SharedSettings& shared() {
  return sharedappkit::Environment::current()->settings().shared();
}
foundationkit::LocalSettings& local() {
  return sharedappkit::Environment::current()->settings().local();
}

// The initial controller of `storyboard` when it is registered and of the
// class the panel's name says.
std::shared_ptr<platform::ui::ViewController> panel(const std::string& storyboard,
                                                    const std::string& className) {
  if (!platform::ui::Storyboard::contains(storyboard)) return nullptr;
  auto made = platform::ui::Storyboard::named(storyboard).instantiateInitialViewController();
  if (!made || made->className() != className) return nullptr;
  return made;
}

// Makes the controller the delegate of a panel of class `Panel`; panels of
// other classes (stand-ins) are left as they are.
template <typename Panel, typename Delegate>
void delegateTo(const std::shared_ptr<platform::ui::ViewController>& made,
                const std::shared_ptr<KeyboardExtensionViewController>& controller) {
  if (auto panel = std::dynamic_pointer_cast<Panel>(made))
    panel->delegate = std::static_pointer_cast<Delegate>(controller);
}

// A panel that implements DetailContainerEmbeddable decides its own style; the fallback serves
// those that do not.
DetailContainerStyle styleOf(const platform::ui::ViewController& panel,
                             DetailContainerStyle fallback) {
  const auto* embeddable = dynamic_cast<const DetailContainerEmbeddable*>(&panel);
  return embeddable ? embeddable->containerStyle() : fallback;
}

// The keys dim or come back under a panel with a short cross-fade.
constexpr double kKeysFadeDuration = 0.25;

// The double duration keeps fractions of a second, which a cast to whole seconds would cut off.
double secondsSince1970(platform::dispatch::Clock::WallTime time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

}  // namespace

// MARK: Detail container

void KeyboardExtensionViewController::fadeKeys() {
  // Adds only the transition. The callers set the container's alpha themselves, just before they
  // call this.
  sharedappkit::animateTransition(keyboardContainer_, platform::ui::TransitionType::fade,
                                  std::nullopt, kKeysFadeDuration,
                                  platform::ui::TimingFunctionName::linear);
}

bool KeyboardExtensionViewController::detailContainerVisible() const {
  return detailContainerView_ && !detailContainerView_->isHidden();
}

void KeyboardExtensionViewController::presentInDetailContainer(
    const std::shared_ptr<platform::ui::ViewController>& panel, DetailContainerStyle style) {
  // Without a container the panel is silently dropped, so callers need no check of their own.
  if (detailContainer_) detailContainer_->embed(panel, style);
}

// Dismisses only what is visible, but restores the stacking in any case. Each call puts its view
// on top of the ones before, so the debug label ends up highest and the keys lie above the
// toolbar.
void KeyboardExtensionViewController::hideDetailContainer() {
  if (detailContainerVisible() && detailContainer_)
    detailContainer_->dismissEmbeddedViewController();
  const auto root = view();
  root->bringSubviewToFront(toolbarContainer_.get());
  root->bringSubviewToFront(keyboardContainer_.get());
  root->bringSubviewToFront(debugLabel_.get());
}

void KeyboardExtensionViewController::detailContainerWillPresent(
    const platform::ui::ViewController& panel) {
  detailContainerView_->setHidden(false);
  // Only an embeddable panel changes the alpha of the keys; under any other panel they keep the
  // value they have.
  if (const auto* embeddable = dynamic_cast<const DetailContainerEmbeddable*>(&panel))
    keyboardContainer_->setAlpha(embeddable->desiredContainerAlpha());
  fadeKeys();
  const auto root = view();
  // The last view in the list ends on top, so the panel covers the keys, the toolbar and the
  // emoji, and only the debug label lies above it. The cast gives the label the same pointer type
  // as the rest, which the braced list needs.
  for (const auto* v :
       {keyboardContainer_.get(), toolbarContainer_.get(), emojiContainer_.get(),
        detailContainerView_.get(), static_cast<platform::ui::View*>(debugLabel_.get())})
    root->bringSubviewToFront(v);
}

// Undoes detailContainerWillPresent. Both language flags are cleared because this does not know
// which panel was open, and the alpha returns to 1 whatever the panel had asked for.
void KeyboardExtensionViewController::detailContainerDidDismiss() {
  if (stiloraToolbar_) stiloraToolbar_->restoreAfterPanel();
  detailContainerView_->setHidden(true);
  languageSwitcherVisible_ = false;
  languageTooltipVisible_ = false;
  keyboardContainer_->setAlpha(1);
  fadeKeys();
  const auto root = view();
  // The panel's view comes first here, so it ends below the other four, the reverse of its place
  // while presenting.
  for (const auto* v :
       {detailContainerView_.get(), toolbarContainer_.get(), keyboardContainer_.get(),
        emojiContainer_.get(), static_cast<platform::ui::View*>(debugLabel_.get())})
    root->bringSubviewToFront(v);
}

void KeyboardExtensionViewController::showMessage(const std::string& title, const std::string& text,
                                                  const std::string& buttonTitle,
                                                  std::optional<std::string> secondaryButtonTitle,
                                                  bool hasCloseButton,
                                                  std::function<void()> primaryAction,
                                                  std::function<void()> secondaryAction) {
  auto made = panel(MessageViewController::storyboardName, "MessageViewController");
  auto message = std::dynamic_pointer_cast<MessageViewController>(made);
  if (!message) return;
  message->setButtonTitle(buttonTitle);
  message->primaryAction = std::move(primaryAction);
  message->setSecondaryButtonTitle(std::move(secondaryButtonTitle));
  message->secondaryAction = std::move(secondaryAction);
  message->setTitleString(title);
  message->setTextString(text);
  message->setHasCloseButton(hasCloseButton);
  // Presented last, once the texts, buttons and actions are all in place.
  presentInDetailContainer(message, message->containerStyle());
}

// MARK: Onboarding

void KeyboardExtensionViewController::showOnboardingIfNeeded() {
  // Without full access no onboarding starts and no flag is touched. Otherwise one call picks at
  // most one panel, in the order tutorial, what's new, language tooltip; each waits until the flag
  // of the one before is set.
  if (!hasFullAccess()) return;
  if (!shared().stiloraKeyboardTutorialFinished()) {
    // The weak pointer lets the controller go away during the half second; the block then does
    // nothing.
    std::weak_ptr<KeyboardExtensionViewController> weak = self();
    RunLoop::main().asyncAfter(0.5, [weak] {
      if (auto controller = weak.lock()) controller->showTutorial();
    });
  } else if (!shared().stiloraSpanishIntroducingShown()) {
    // The flag for this panel is not set here but in dismissWhatsNew and
    // openWhatsNewInContainerApp, so the panel is offered again until the user answers it.
    if (auto whatsNew = panel(whatsNewStoryboardName, "WhatsNewDetailViewController")) {
      delegateTo<WhatsNewDetailViewController, WhatsNewDetailViewDelegate>(whatsNew, self());
      if (stiloraToolbar_) stiloraToolbar_->updateExpandedState(true);
      presentInDetailContainer(whatsNew, styleOf(*whatsNew, DetailContainerStyle::fullscreen));
    }
  } else if (!shared().stiloraKeyboardLanguageTooltipShown()) {
    showKeyboardLanguageTooltip();
  }
}

void KeyboardExtensionViewController::showTutorial() {
  auto tutorial = panel("TutorialViewController", "TutorialViewController");
  // Returns before the flag is set, so a tutorial that could not be made is tried again at the
  // next onboarding.
  if (!tutorial) return;
  delegateTo<TutorialViewController, TutorialViewControllerDelegate>(tutorial, self());
  // Offered once, even when the user leaves it early.
  shared().setStiloraKeyboardTutorialFinished(true);
  presentInDetailContainer(tutorial, styleOf(*tutorial, DetailContainerStyle::tutorial));
  if (stiloraToolbar_) stiloraToolbar_->updateExpandedState(true);
}

void KeyboardExtensionViewController::showKeyboardLanguageTooltip() {
  // Works as a toggle: while any panel is visible, the call closes it and shows no tooltip. The
  // shown flag then stays as it was, so the tooltip can still come later.
  if (detailContainerVisible()) {
    hideDetailContainer();
    return;
  }
  auto tooltip = panel("KeyboardLangugageTooltip", "KeyboardLanguageTooltipViewController");
  if (!tooltip) return;
  delegateTo<KeyboardLanguageTooltipViewController, KeyboardLanguageTooltipDelegate>(tooltip,
                                                                                     self());
  // Holds until detailContainerDidDismiss clears it.
  languageTooltipVisible_ = true;
  presentInDetailContainer(tooltip, styleOf(*tooltip, DetailContainerStyle::tooltip));
  shared().setStiloraKeyboardLanguageTooltipShown(true);
  lightFeedback_->provide();
}

void KeyboardExtensionViewController::showKeyboardLanguageSwitcher() {
  // The same toggle as for the tooltip: a second tap closes the switcher, and so does a tap while
  // another panel is open.
  if (detailContainerVisible()) {
    hideDetailContainer();
    return;
  }
  auto switcher = panel(KeyboardLanguageSwitcherViewController::storyboardName,
                        "KeyboardLanguageSwitcherViewController");
  if (!switcher) return;
  if (auto real = std::dynamic_pointer_cast<KeyboardLanguageSwitcherViewController>(switcher))
    real->delegate = self();
  languageSwitcherVisible_ = true;
  presentInDetailContainer(switcher, styleOf(*switcher, DetailContainerStyle::keyboardLanguage));
  lightFeedback_->provide();
}

void KeyboardExtensionViewController::openKeyboardLanguageSettings() {
  open(URLSchemeAction::of(URLSchemeAction::Kind::openKeyboardLanguage), *this);
}

void KeyboardExtensionViewController::tutorialDidFinish() {
  shared().setStiloraKeyboardTutorialFinished(true);
  if (detailContainer_) detailContainer_->dismissEmbeddedViewController();
}

void KeyboardExtensionViewController::openWhatsNewInContainerApp() {
  open(URLSchemeAction::of(URLSchemeAction::Kind::whatsNewScreen), *this);
  // Counts as the answer to the panel, so the next onboarding moves on to the tooltip. Unlike
  // dismissWhatsNew, this does not schedule the tooltip itself.
  shared().setStiloraSpanishIntroducingShown(true);
  if (detailContainer_) detailContainer_->dismissEmbeddedViewController();
}

void KeyboardExtensionViewController::dismissWhatsNew() {
  shared().setStiloraSpanishIntroducingShown(true);
  if (detailContainer_) detailContainer_->dismissEmbeddedViewController();
  // The tooltip follows one second after the dismissal. It does not look at its own shown flag,
  // and if another panel has opened by then, the call closes that panel instead.
  std::weak_ptr<KeyboardExtensionViewController> weak = self();
  RunLoop::main().asyncAfter(1.0, [weak] {
    if (auto controller = weak.lock()) controller->showKeyboardLanguageTooltip();
  });
}

// MARK: Full access

void KeyboardExtensionViewController::showFullAccessInterstitial() {
  if (detailContainerVisible()) {
    hideDetailContainer();
    return;
  }
  auto explainer = panel("FullAccessInterstitial", "FullAccessInterstitialViewController");
  // Both the panel and the container are needed, so the toolbar is told of the missing access only
  // when there is a container to show the explainer in.
  if (!explainer || !detailContainer_) return;
  delegateTo<FullAccessInterstitialViewController, FullAccessInterstitialViewControllerDelegate>(
      explainer, self());
  presentInDetailContainer(explainer, styleOf(*explainer, DetailContainerStyle::fullscreen));
  if (stiloraToolbar_) stiloraToolbar_->setHasFullAccess(false);
}

void KeyboardExtensionViewController::toolbarDidTapFullAccess() {
  open(URLSchemeAction::of(URLSchemeAction::Kind::keyboardFullAccess), *this);
}

void KeyboardExtensionViewController::toolbarDidTapFullAccessInfo() {
  if (detailContainerVisible()) {
    hideDetailContainer();
    return;
  }
  showFullAccessInterstitial();
}

// MARK: Review prompt

void KeyboardExtensionViewController::recordPositiveEvent() {
  local().incrementKey(foundationkit::LocalSettingsKey::stiloraKeyboardRatingPositiveEvents, 1);
  // A strong pointer, unlike the other delayed calls here: the controller stays alive until the
  // prompt has been considered. The event itself is counted at once, before the delay.
  const auto strong = self();
  RunLoop::main().asyncAfter(0.5, [strong] { strong->presentReviewPromptIfNeeded(); });
}

void KeyboardExtensionViewController::presentReviewPromptIfNeeded() {
  using Key = foundationkit::LocalSettingsKey;
  // A missing date becomes one so far in the past that now - last exceeds 62 billion seconds. The
  // interval test then passes, and the count alone decides about the first prompt.
  const double last = local()
                          .dateForKey(Key::stiloraKeyboardRatingLastPresentedDate)
                          .value_or(platform::defaults::Date{-62135596800.0})
                          .secondsSince1970;
  const auto count = local().integerForKey(Key::stiloraKeyboardRatingPositiveEvents);
  const double now = secondsSince1970(platform::dispatch::Clock::current().wallNow());
  // Both limits are exclusive: 20 events are too few and 21 are enough, and the last prompt must
  // lie more than 365 days back (365 × 86,400 = 31,536,000 seconds). The count is not reset here,
  // so after the first prompt the date is what holds back the next.
  if (count <= 20 || now - last <= 31'536'000) return;
  // Saved before the message goes up, so the waiting time starts anew whichever button the user
  // taps.
  local().saveObject(platform::defaults::Date{now}, Key::stiloraKeyboardRatingLastPresentedDate);
  std::weak_ptr<KeyboardExtensionViewController> weak = self();
  // The panel stores both actions, so they hold the controller weakly; a strong pointer could keep
  // it alive as long as the panel. The false leaves out the close button, so the user answers with
  // one of the two buttons.
  showMessage(
      "Love Scribora?", "Would you mind taking a moment to review us on the App Store? Thanks!",
      "Share Feedback", std::string("Maybe Later"), false,
      [weak] {
        if (auto controller = weak.lock()) controller->openStoreReview();
      },
      [weak] {
        if (auto controller = weak.lock()) controller->hideDetailContainer();
      });
}

void KeyboardExtensionViewController::openStoreReview() {
  const std::string url = sharedappkit::Global::writeReviewURL();
  // Only the store's own secure page opens; a missing or other URL opens
  // nothing.
  if (url.rfind("https://", 0) == 0) {
    if (const auto application = sharedApplication(*this).value()) openApp(**application, url);
  }
  // Runs whether or not a page was opened, so the prompt closes after the tap in either case.
  hideDetailContainer();
}

}  // namespace stilora
