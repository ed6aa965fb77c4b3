/*
 * Runs the translate bar's input field and the label that shows the translation. A state set from
 * outside is stored and then drawn by applyState, which first restores the base look, then applies
 * the colours of the state and reports through the delegate whether typing is on. Text travels the
 * other way: an edit of the field fires its editingChanged action, which passes the new text to
 * the delegate. The outlets and the delegate are weak, so code here locks them before use, and
 * applyState asks for the view first because the outlets are filled in loadView.
 */
#include "StiloraKeyboard/Translate/TranslateTextFieldViewController.h"

#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Localization/L10n.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "platform/text/Graphemes.h"
#include "platform/ui/Control.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::AffineTransform;
using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::View;

namespace {

constexpr const char* kClass = "TranslateTextFieldViewController";

Color named(const char* name) { return ColorAsset::named(name).color(); }

}  // namespace

// The scene in code: the field over the label, both the bar's width.
void TranslateTextFieldViewController::loadView() {
  // At rest the field covers y 4 to 34 and the label 19 to 35, so they overlap. The translated
  // state moves the field up 10 and the label down 5: the field then ends at 34 - 10 = 24, just
  // where the label starts at 19 + 5 = 24. Change these frames and those two moves together.
  auto root = std::make_shared<View>(Rect(0, 0, 220, 38));
  auto label = std::make_shared<platform::ui::Label>(Rect(8, 19, 204, 16));
  label->setFont(platform::ui::Font::systemFont(kFontSize));
  label->adjustsFontSizeToFitWidth = true;
  label->minimumScaleFactor = 0.5;
  auto field = std::make_shared<platform::ui::TextField>(Rect(8, 4, 204, 30));
  field->font = platform::ui::Font::systemFont(kFontSize);
  root->addSubview(label);
  root->addSubview(field);
  // The outlets are weak: root's subview list is what keeps the label and field alive once the
  // local pointers are gone.
  translatedLabel = label;
  translateTextField = field;
  setView(root);
}

void TranslateTextFieldViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto label = requiredOutlet(translatedLabel, kClass, "translatedLabel");
  auto field = requiredOutlet(translateTextField, kClass, "translateTextField");
  label->setTextColor(named("QuorvexBlue"));
  field->placeholder = L10n::text("Type something in your language.");
  field->setTintColor(named("QuorvexBlue"));
  field->setBackgroundColor(named("DetailViewBackgroundColor"));
  // Touches are off for the whole view, so text and caret change through code, such as moveCursor.
  view()->setUserInteractionEnabled(false);
  // The view tree owns the field and the field owns this action, so a strong capture would be a
  // cycle that keeps the controller alive.
  std::weak_ptr<TranslateTextFieldViewController> weak =
      std::static_pointer_cast<TranslateTextFieldViewController>(sharedController());
  field->addTarget(
      sharedController(), "textFieldDidChange",
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->textFieldDidChange();
      },
      platform::ui::ControlEvents::editingChanged);
  // An empty input view: the system keyboard never opens for the field.
  field->inputView = std::make_shared<View>();
  view()->bringSubviewToFront(field.get());
}

void TranslateTextFieldViewController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  if (auto field = translateTextField.lock()) field->resignFirstResponder();
}

// Passes on the whole text, not the edit, and an empty text too. Without a delegate the change is
// dropped.
void TranslateTextFieldViewController::textFieldDidChange() {
  auto field = translateTextField.lock();
  auto d = delegate.lock();
  if (field && d) d->translateTextFieldDidChange(field->text());
}

void TranslateTextFieldViewController::setState(TranslateTextFieldState state) {
  state_ = state;
  applyState();
}

void TranslateTextFieldViewController::setState(TranslateTextFieldState state,
                                                const std::optional<std::string>& translation,
                                                bool clearInput) {
  // Goes first because applyState loads the view; before that the label and field outlets may
  // still be empty.
  setState(state);
  auto label = translatedLabel.lock();
  if (label) label->setText(std::string());
  // The label was just emptied, so a translation given with another state is ignored: writing with
  // "ignored" leaves it blank.
  if (label && state == TranslateTextFieldState::translated && translation)
    label->setText(*translation);
  if (clearInput)
    if (auto field = translateTextField.lock()) field->setText(std::string());
}

void TranslateTextFieldViewController::applyState() {
  view();  // the outlets come with the view
  auto field = requiredOutlet(translateTextField, kClass, "translateTextField");
  auto label = requiredOutlet(translatedLabel, kClass, "translatedLabel");
  // Undoes what translated changed. Its moves are added to the current transform, so without this
  // reset a second translated would put the field at -20 instead of -10.
  field->setTransform(AffineTransform::identity());
  field->font = field->font.withSize(kFontSize);
  field->setBackgroundColor(named("DetailViewBackgroundColor"));
  label->setTransform(AffineTransform::identity());
  field->setNeedsDisplay();

  auto d = delegate.lock();
  const auto write = [&d](bool enabled) {
    if (d) d->setTranslationInputEnabled(enabled);
  };
  switch (state_) {
    // Both look the same and differ in the flag alone: writing turns typing on, disabled turns it
    // off.
    case TranslateTextFieldState::disabled:
    case TranslateTextFieldState::writing:
      write(state_ == TranslateTextFieldState::writing);
      field->textColor = named("DetailViewLabelColor");
      field->setTintColor(named("QuorvexBlue"));
      break;
    case TranslateTextFieldState::translating:
      write(false);
      field->textColor = named("QuorvexBlue");
      // A clear tint hides the caret while typing is off.
      field->setTintColor(Color::clear());
      break;
    case TranslateTextFieldState::translated: {
      write(false);
      field->textColor = named("DetailViewLabelColor");
      field->setTintColor(Color::clear());
      std::weak_ptr<platform::ui::TextField> weakField = field;
      std::weak_ptr<platform::ui::Label> weakLabel = label;
      // The views are captured weakly so that the animation does not keep them alive. The font
      // shrinks from 14 to 9 to make room for the label.
      View::animate(0.5, [weakField, weakLabel] {
        if (auto f = weakField.lock()) {
          f->setTransform(f->transform().translatedBy(0, -10));
          f->font = f->font.withSize(kTranslatedFontSize);
          f->setBackgroundColor(Color::clear());
          f->setNeedsDisplay();
        }
        if (auto l = weakLabel.lock()) l->setTransform(l->transform().translatedBy(0, 5));
      });
      break;
    }
    // Writes neither flag nor colours, so those of the state before remain; the resets above still
    // apply.
    case TranslateTextFieldState::translationError:
      break;
  }
}

void TranslateTextFieldViewController::moveCursor(int64_t offset) {
  if (offset == 0) return;
  auto field = translateTextField.lock();
  if (!field) return;
  const auto start = static_cast<int64_t>(field->selectedRange().location);
  const auto count = static_cast<int64_t>(platform::text::characterCount(field->text()));
  // Signed arithmetic lets a target before the start show up as negative. In a text of 3
  // characters, caret 3 with offset 1 gives 4 and is refused, while caret 0 with offset 3 lands on
  // the end. A selection counts from its start and collapses to a caret.
  const int64_t target = start + offset;
  if (target < 0 || target > count) return;
  field->setSelectedRange({static_cast<size_t>(target), 0});
}

void registerTranslateTextFieldStoryboard() {
  platform::ui::Storyboard::registerStoryboard(
      TranslateTextFieldViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<TranslateTextFieldViewController>();
      });
}

}  // namespace stilora
