// What the keys do: text to the host (through the scanning proxy's key
// edits) or to the translate field, the double-space full stop, word
// deletion, cursor moves, clicks, and the shift state that follows the
// host's auto-capitalisation.
#include <string>

#include "SharedAppKit/Environment/Environment.h"
#include "StiloraKeyboard/Controller/KeyboardExtensionViewController.h"
#include "StiloraKeyboard/Controller/SentenceStart.h"
#include "StiloraKeyboard/HostText/DebugConsole.h"
#include "StiloraKeyboard/HostText/DirectTextEdits.h"
#include "platform/dispatch/Clock.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/ui/Context.h"

namespace stilora {

using keyboardkit::ShiftCondition;
using platform::host::AutocapitalizationType;

namespace {

foundationkit::SharedSettings& sharedSettings() {
  return sharedappkit::Environment::current()->settings().shared();
}

// The last `n` characters of `text`, last first.
std::vector<std::string> lastCharacters(const std::string& text, size_t n) {
  // The boundaries run from the end of the text backwards, so each neighbouring pair encloses one
  // character: "Hello " with n = 2 gives {" ", "o"}. A shorter text gives a shorter list, so
  // callers check the size before they index.
  const auto bounds = platform::text::trailingCharacterBoundaries(text, n);
  std::vector<std::string> out;
  for (size_t i = 1; i < bounds.size(); ++i)
    out.push_back(text.substr(bounds[i], bounds[i - 1] - bounds[i]));
  return out;
}

std::string_view typeName(AutocapitalizationType type) {
  switch (type) {
    case AutocapitalizationType::none:
      return "none";
    case AutocapitalizationType::words:
      return "words";
    case AutocapitalizationType::sentences:
      return "sentences";
    case AutocapitalizationType::allCharacters:
      return "allCharacters";
  }
  return "none";
}

}  // namespace

// A true result also proves that stiloraToolbar_ is set, which is why the key handlers use it
// without a null check after this test.
bool KeyboardExtensionViewController::translateInputActive() const {
  return stiloraToolbar_ && stiloraToolbar_->hasTranslateController() &&
         stiloraToolbar_->isTranslationInputEnabled();
}

void KeyboardExtensionViewController::collapseToolbar() {
  if (stiloraToolbar_) stiloraToolbar_->setToolbarExpanded(false);
}

// Each call builds a new DirectTextEdits with this controller as its context, served by the
// methods at the end of the file. scanningTextProxy_ must be set by then, because it is
// dereferenced here.
DirectTextEdits KeyboardExtensionViewController::edits() {
  return DirectTextEdits(*scanningTextProxy_, *this);
}

// MARK: Key events

void KeyboardExtensionViewController::shiftKeyTapped(bool) { schedulePredictionUpdate(true); }

void KeyboardExtensionViewController::returnKeyTapped() {
  // Stricter than space and letters: without a toolbar or a translate controller Return does
  // nothing, while those keys still reach the host.
  if (!stiloraToolbar_ || !stiloraToolbar_->hasTranslateController() || translateInputActive())
    return;
  collapseToolbar();
  edits().insertTypedText("\n", true);
}

void KeyboardExtensionViewController::emojiKeyTapped() {
  // Not while the keys type into the translate field.
  if (stiloraToolbar_ && stiloraToolbar_->hasTranslateController() && !translateInputActive())
    showEmojiKeyboard();
}

void KeyboardExtensionViewController::symbolsKeyTapped() {
  // The number row exists only on the letters.
  updateKeyboardHeights();
  updateAutoCapitalization(false);
}

void KeyboardExtensionViewController::switchKeyTapped() { advanceToNextInputMode(); }

// With doubleTap, "Hello " becomes "Hello. ", while "Hello! " and "Hello, " get a second space
// because punctuation already precedes the space. An empty text or a lone space has no word to end
// and also gets a plain space.
void KeyboardExtensionViewController::spaceKeyTapped(bool doubleTap) {
  if (translateInputActive()) {
    if (stiloraToolbar_->hasTranslateTextField()) stiloraToolbar_->insertIntoTranslateField(" ");
    return;
  }
  collapseToolbar();
  if (!doubleTap) {
    edits().insertTypedText(" ", true);
  } else if (endsWithSpaceAfterWord() && !endsWithSpaceAfterSentenceEnd() &&
             !endsWithSpaceAfterPunctuation()) {
    // The first space becomes the full stop.
    scanningTextProxy_->appendState(ScanningTextProxyStates::DeleteBackward{1});
    // The delete has to come before the insertion: it removes the first space, and ". " takes its
    // place. In the other order it would remove the new trailing space instead.
    scanningTextProxy_->performNextStep("Direct Delete backward");
    edits().insertTypedText(". ", true);
  } else {
    edits().insertTypedText(" ", false);
  }
  // Any space typed to the host clears the flag that a backspace may have set; the translate
  // branch returned earlier and leaves it alone.
  autocompletionDisabledFromBackspace_ = false;
}

void KeyboardExtensionViewController::backspaceKeyTapped(bool accelerated) {
  if (translateInputActive()) {
    if (!stiloraToolbar_->hasTranslateTextField()) return;
    stiloraToolbar_->deleteBackwardInTranslateField();
    if (stiloraToolbar_->translateFieldIsEmpty()) updateAutoCapitalization(false);
    return;
  }
  collapseToolbar();
  if (accelerated) {
    edits().deleteWordBackward();
  } else {
    edits().deleteCharacterBackward();
  }
  // beforeInput() already reflects the deletion here, so the flag describes the character left
  // before the cursor. From "world" the l remains and sets it; from "Hello x" the space remains
  // and clears it, as does an empty text.
  const auto last = lastCharacters(scanningTextProxy_->beforeInput(), 1);
  autocompletionDisabledFromBackspace_ =
      !last.empty() &&
      platform::text::isLetter(platform::text::firstScalar(last.front()).value_or(0));
}

void KeyboardExtensionViewController::spaceBarMovedCursor(int64_t offset) {
  if (translateInputActive()) {
    stiloraToolbar_->moveTranslateCursor(offset);
    return;
  }
  scanningTextProxy_->moveCursor(offset, true, true);
}

void KeyboardExtensionViewController::insertKeyText(const std::string& text) {
  if (translateInputActive()) {
    if (stiloraToolbar_->hasTranslateTextField()) stiloraToolbar_->insertIntoTranslateField(text);
    // The shift is released without auto-capitalisation, because that works from the host's text
    // and not from the translate field.
    releaseShift(true);
    return;
  }
  collapseToolbar();
  edits().insertTypedText(text, true);
}

void KeyboardExtensionViewController::playKeyClick() {
  if (!sharedSettings().stiloraClickSounds()) return;
  platform::ui::Device::current().playInputClick();
}

// MARK: Shift and auto-capitalisation

void KeyboardExtensionViewController::releaseShift(bool skipAutoCapitalization) {
  // Only the shift state falls back to regular; caps and numbers stay as they are.
  if (keyLayoutViewController_ &&
      keyLayoutViewController_->shiftCondition() == ShiftCondition::shift)
    keyLayoutViewController_->setShiftCondition(ShiftCondition::regular);
  if (!skipAutoCapitalization) updateAutoCapitalization(false);
}

bool KeyboardExtensionViewController::endsWithSpaceAfterWord() const {
  const auto last = lastCharacters(scanningTextProxy_->beforeInput(), 2);
  // The size test covers texts shorter than two characters. Anything but whitespace counts as a
  // word here, so "Hello! " passes too, and the two checks below tell such endings apart.
  return last.size() == 2 && last[0] == " " && !platform::text::isWhitespaceCharacter(last[1]);
}

bool KeyboardExtensionViewController::endsWithSpaceAfterSentenceEnd() const {
  if (!endsWithSpaceAfterWord()) return false;
  const std::string before = lastCharacters(scanningTextProxy_->beforeInput(), 2)[1];
  // The one-byte test ensures that before[0] is the whole character, so a longer UTF-8 character
  // cannot match. Index 1 exists above because endsWithSpaceAfterWord() demands two characters.
  return before.size() == 1 && std::string_view("!.?:;").find(before[0]) != std::string::npos;
}

bool KeyboardExtensionViewController::endsWithSpaceAfterPunctuation() const {
  if (!endsWithSpaceAfterWord()) return false;
  return platform::text::isPunctuationCharacter(
      lastCharacters(scanningTextProxy_->beforeInput(), 2)[1]);
}

void KeyboardExtensionViewController::updateAutoCapitalization(bool force) {
  if (!sharedSettings().stiloraAutoCapitalization()) return;
  if (!keyLayoutViewController_) return;
  auto& keys = *keyLayoutViewController_;
  const ShiftCondition condition = keys.shiftCondition();
  // condition is the state read on entry and is not refreshed, which works because each path calls
  // set at most once.
  const auto set = [&](ShiftCondition next) {
    if (next != condition) keys.setShiftCondition(next);
  };
  // force ignores the field's type and the text: regular goes straight to shift. refreshAfterEdit
  // asks for it after an uppercase deletion. In any other state the normal rules below apply.
  if (force && condition == ShiftCondition::regular) {
    set(ShiftCondition::shift);
    return;
  }
  const auto type = scanningTextProxy_->textProxy().proxy().autocapitalizationType().value_or(
      AutocapitalizationType::none);
  const std::string before = scanningTextProxy_->beforeInput();
  // The text the user types goes to the developer's console only.
  DebugConsole::printIfOn([&] {
    return "[AutoCapitalize]: <" + std::string(typeName(type)) + "> for <" + before + ">";
  });
  const auto last = lastCharacters(before, 1);
  const bool endsInWhitespace =
      !last.empty() && platform::text::isWhitespaceCharacter(last.front());
  switch (type) {
    case AutocapitalizationType::none:
      return;
    case AutocapitalizationType::words:
      // "one t" with shift on drops to regular; "one " or an empty text in regular goes to shift.
      // Caps and numbers match neither branch and stay.
      if (condition == ShiftCondition::shift && !before.empty() && !endsInWhitespace)
        set(ShiftCondition::regular);
      else if (condition == ShiftCondition::regular && (before.empty() || endsInWhitespace))
        set(ShiftCondition::shift);
      return;
    case AutocapitalizationType::sentences: {
      // The same scheme as for words, with a sentence start in place of whitespace: "One. " raises
      // the shift, "One, " does not.
      const bool start = isAtSentenceStart(before);
      if (condition == ShiftCondition::shift && !before.empty() && !start)
        set(ShiftCondition::regular);
      else if (condition == ShiftCondition::regular && (before.empty() || start))
        set(ShiftCondition::shift);
      return;
    }
    case AutocapitalizationType::allCharacters:
      set(condition == ShiftCondition::regular ? ShiftCondition::shift : ShiftCondition::regular);
      return;
  }
}

// MARK: What the key edits need (DirectEditContext)

std::optional<TextReplacement> KeyboardExtensionViewController::spacePrediction() {
  // Stays without a value until a prediction configuration is published, so the manager can tell
  // "no set known" from an empty set.
  std::optional<std::string> allowed;
  if (models_ && models_->publishedPredictionConfiguration())
    allowed = models_->predictionAllowedCharacters();
  return textReplacementManager_->spacePrediction(allowed, currentLanguageCode());
}

void KeyboardExtensionViewController::updateCorrections(std::optional<Records> corrections,
                                                        bool pendingCheck) {
  textReplacementManager_->updateCorrections(std::move(corrections), pendingCheck);
}

void KeyboardExtensionViewController::updatePredictions(std::optional<Records> predictions) {
  textReplacementManager_->updatePredictions(std::move(predictions));
}

void KeyboardExtensionViewController::setLastAppliedTextReplacement(
    std::optional<TextReplacement> replacement) {
  // Without a predictions bar the replacement is dropped, not kept for later.
  if (stiloraToolbar_ && stiloraToolbar_->hasPredictionsBar())
    stiloraToolbar_->setLastAppliedTextReplacement(std::move(replacement));
}

void KeyboardExtensionViewController::clearHighlightPredictionIndex() {
  if (stiloraToolbar_ && stiloraToolbar_->hasPredictionsBar())
    stiloraToolbar_->clearHighlightPredictionIndex();
}

void KeyboardExtensionViewController::updateLastSpaceTap() {
  if (keyLayoutViewController_) keyLayoutViewController_->updateLastSpaceTap();
}

void KeyboardExtensionViewController::trackSpacePredictionApplied() {
  sharedappkit::Environment::current()->eventTracker().trackEvent(
      sharedappkit::userevent::RecordCustomEvent{"space_prediction_apply"});
}

void KeyboardExtensionViewController::setLastKeyTypeDate(platform::dispatch::Clock::WallTime date) {
  lastKeyTypeDate_ = date;
}

void KeyboardExtensionViewController::refreshAfterEdit(std::optional<bool> deletedUppercase) {
  schedulePredictionUpdate(true);
  scheduleServerCheck(false);
  // The release has to come before the update: it brings shift back to regular, the only state
  // from which the forced path acts. It skips its own auto-capitalisation so that this runs once,
  // with the right force value. Deleting an uppercase letter thus ends in shift; no value counts
  // as not uppercase.
  releaseShift(true);
  updateAutoCapitalization(deletedUppercase.value_or(false));
  updateDebugLabel();
  updateReturnKeyAndLayoutTraits();
  updateTapAreaAdjustments();
}

void KeyboardExtensionViewController::rearmServerCheck() { scheduleServerCheck(false); }

}  // namespace stilora
