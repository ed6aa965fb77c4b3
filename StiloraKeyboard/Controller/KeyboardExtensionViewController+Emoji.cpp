// The emoji keyboard in place of the keys and the toolbar: what its
// buttons do to the host's text, its sizes with and without the search,
// and the emoji suggestions beside the word predictions.
#include <memory>
#include <string>

#include "FoundationKit/AppContext/TranslationApp.h"
#include "KeyboardKit/Dimensions/KeyboardDimensions.h"
#include "SharedAppKit/Environment/Environment.h"
#include "SharedAppKit/Extensions/ViewExtensions.h"
#include "SharedAppKit/SharedUI/Embed.h"
#include "StiloraKeyboard/Controller/EmojiPredictions.h"
#include "StiloraKeyboard/Controller/KeyboardExtensionViewController.h"
#include "platform/dispatch/RunLoop.h"

namespace stilora {

namespace {

using States = ScanningTextProxyStates;
// Used in both directions, so leaving the emoji keyboard takes as long as opening it.
constexpr double kPushDuration = 0.175;
// The grid fills a moment after the keyboard shows, so that the switch
// itself stays quick.
constexpr double kLoadDelay = 0.01;

// Read from the settings on each call, so a layout changed since the last use is picked up the
// next time.
std::string storedLayout(const std::string& language) {
  return sharedappkit::Environment::current()->settings().shared().keyboardLayout(
      language, foundationkit::TranslationApp::stilora);
}

}  // namespace

// Can be called again and again. A keyboard whose view already sits in the container is kept. One
// that was never made, has no loaded view or sits elsewhere is replaced by a new one.
void KeyboardExtensionViewController::embedEmojiKeyboardIfNeeded() {
  if (!emojiContainer_) return;
  if (emojiViewController_) {
    const auto shown = emojiViewController_->viewIfLoaded();
    if (shown && shown->superview() == emojiContainer_) return;
  }
  auto made = keyboardkit::EmojiKeyboardViewController::create();
  // The old controller is overwritten only after the new one exists, so a failed creation leaves
  // the member as it was.
  if (!made) return;
  emojiViewController_ = std::move(made);
  const std::string language = currentLanguageCode();
  emojiViewController_->updateLayoutIfNeeded(language, storedLayout(language));
  // The buttons of the emoji keyboard come back through this, to insertText(), deleteBackward(),
  // showLetters() and the others below.
  emojiViewController_->delegate = self();
  sharedappkit::embed(*this, emojiViewController_, emojiContainer_);
}

void KeyboardExtensionViewController::showEmojiKeyboard() {
  embedEmojiKeyboardIfNeeded();
  if (emojiViewController_) {
    emojiViewController_->updateRecentEmojis();
    const std::string language = currentLanguageCode();
    // Repeated here because an embedded keyboard is reused, and the language or its stored layout
    // may have changed since it was made.
    emojiViewController_->updateLayoutIfNeeded(language, storedLayout(language));
  }
  keyboardContainer_->setHidden(true);
  toolbarContainer_->setHidden(true);
  emojiContainer_->setHidden(false);
  // The toolbar is hidden and its height set to 0 as well, since hiding a view alone does not take
  // away the height its constraint gives it.
  keyContainerHeightConstraint_->setConstant(emojiKeyboardHeight);
  toolbarHeightConstrait_->setConstant(0);
  // The timer may fire after the controller is gone, so it holds only a weak pointer and then does
  // nothing.
  std::weak_ptr<KeyboardExtensionViewController> weak = self();
  platform::dispatch::RunLoop::main().asyncAfter(kLoadDelay, [weak] {
    if (auto controller = weak.lock()) controller->loadEmojisIfNeeded();
  });
  sharedappkit::animateTransition(view(), platform::ui::TransitionType::push,
                                  platform::ui::TransitionSubtype::fromLeft, kPushDuration,
                                  platform::ui::TimingFunctionName::linear);
}

void KeyboardExtensionViewController::loadEmojisIfNeeded() {
  if (emojiViewController_) emojiViewController_->loadEmojisIfNeeded();
}

void KeyboardExtensionViewController::insertText(const std::string& text,
                                                 keyboardkit::EmojiKeyboardViewController&) {
  // An empty range at the cursor with no previous text is a pure insertion, and the user
  // interaction type adds no spaces around it. It goes through the proxy's queue like the other
  // edits, and performNextStep() sets the queue going.
  scanningTextProxy_->appendState(States::ApplyReplacement{
      TextReplacement(keyboardkit::Range<keyboardkit::CharacterPosition>(0, 0),
                      TextReplacementAnchor::relativeToCursor, "", text,
                      TextReplacementType::userInteraction(), std::nullopt),
      false, 0});
  scanningTextProxy_->performNextStep("Direct Insert Text");
}

void KeyboardExtensionViewController::deleteBackward(keyboardkit::EmojiKeyboardViewController&) {
  scanningTextProxy_->appendState(States::DeleteBackward{1});
  scanningTextProxy_->performNextStep("Direct Delete backward");
  // Shift is released first and the automatic capitalization worked out after it, so the latter
  // has the last word on the state of the keys.
  releaseShift(false);
  updateAutoCapitalization(false);
}

// Undoes showEmojiKeyboard() from any state, also with the search open, hence the reset of its
// flag. The emoji keyboard itself stays embedded for the next time.
void KeyboardExtensionViewController::showLetters(keyboardkit::EmojiKeyboardViewController&) {
  keyboardContainer_->setHidden(false);
  toolbarContainer_->setHidden(false);
  emojiContainer_->setHidden(true);
  isShowingEmojiSearch_ = false;
  keyContainerHeightConstraint_->setConstant(
      keyboardkit::KeyboardDimensions::charKeyboardHeight(showsNumbersRow(), viewWindow()));
  toolbarHeightConstrait_->setConstant(toolbarHeight);
  sharedappkit::animateTransition(view(), platform::ui::TransitionType::push,
                                  platform::ui::TransitionSubtype::fromRight, kPushDuration,
                                  platform::ui::TimingFunctionName::linear);
}

void KeyboardExtensionViewController::didDoubleTapSpace(keyboardkit::EmojiKeyboardViewController&) {
  // The first tap has already typed its space. "Hi " loses it and gets ". ", giving "Hi. ". After
  // "Hi. " a sentence has already ended, so a second plain space follows.
  if (endsWithSpaceAfterWord() && !endsWithSpaceAfterSentenceEnd()) {
    scanningTextProxy_->appendState(States::DeleteBackward{1});
    scanningTextProxy_->performNextStep("Direct Delete backward");
    edits().insertTypedText(". ", true);
  } else {
    edits().insertTypedText(" ", false);
  }
}

// Changes only the flag and the two heights. The search takes the height of the letter keys plus a
// taller toolbar, and closing it restores the sizes that showEmojiKeyboard() set.
void KeyboardExtensionViewController::didChangeSearchVisibility(
    bool shown, keyboardkit::EmojiKeyboardViewController&) {
  isShowingEmojiSearch_ = shown;
  if (shown) {
    keyContainerHeightConstraint_->setConstant(
        keyboardkit::KeyboardDimensions::charKeyboardHeight(showsNumbersRow(), viewWindow()));
    toolbarHeightConstrait_->setConstant(emojiSearchToolbarHeight);
  } else {
    keyContainerHeightConstraint_->setConstant(emojiKeyboardHeight);
    toolbarHeightConstrait_->setConstant(0);
  }
}

std::vector<TextReplacement> KeyboardExtensionViewController::emojiPredictions() const {
  // On the predictions queue the job's snapshot is used, so the emoji fit the same text as the
  // rest of that job and the live state is not read there. Without a snapshot there are no
  // suggestions. Elsewhere a fresh snapshot is taken.
  if (onPredictionsQueue()) {
    return jobSnapshot_ ? stilora::emojiPredictions(*jobSnapshot_, emojiSource_)
                        : std::vector<TextReplacement>{};
  }
  return stilora::emojiPredictions(takeSnapshot(), emojiSource_);
}

void KeyboardExtensionViewController::recordEmojiUsage(const std::string& emoji) {
  // The list of the keyboard language, which the controller loads at view
  // load and after a language change.
  const auto list = keyboardkit::EmojiModel::allEmojis();
  if (!list) return;
  for (const auto& model : *list) {
    if (model.emoji != emoji) continue;
    // The list is read-only here, so the use is recorded through a copy. The return after it
    // counts a tap once, and an emoji that is not in the list counts nothing.
    keyboardkit::EmojiModel counted = model;
    counted.recordUse();
    return;
  }
}

}  // namespace stilora
