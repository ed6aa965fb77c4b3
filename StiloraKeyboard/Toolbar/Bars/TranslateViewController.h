#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "TranslationKit/Dialects/DialectKey.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

namespace stilora {

// One language offered for translation.
struct SupportedLanguageForTranslation {
  translationkit::DialectKey dialect;
  std::string key;
  std::string keyboardLayout;
  friend bool operator==(const SupportedLanguageForTranslation&,
                         const SupportedLanguageForTranslation&) = default;
};

enum class TranslateTextFieldState : uint8_t {
  disabled,
  writing,
  translating,
  translated,
  translationError
};

// The translate bar's own text field, which takes the typed text while
// translation input is on.
class TranslateTextFieldViewController : public platform::ui::ViewController {
 public:
  std::string className() const override { return "TranslateTextFieldViewController"; }

  std::weak_ptr<platform::ui::Label> translatedLabel;
  std::weak_ptr<platform::ui::TextField> translateTextField;

  TranslateTextFieldState state() const { return state_; }
  // Restyles the field for the state.
  virtual void setState(TranslateTextFieldState state);
  // Shifts the field's selection by `characters` from its start; nothing
  // for 0 or a place outside the text.
  virtual void moveCursor(int64_t characters);

 private:
  TranslateTextFieldState state_ = TranslateTextFieldState::disabled;
};

// What the translate bar asks of the keyboard controller.
class TranslateViewControllerDelegate {
 public:
  virtual ~TranslateViewControllerDelegate() = default;
};

// The translate bar inside the corrections bar.
class TranslateViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* storyboardName = "TranslateViewController";

  std::string className() const override { return "TranslateViewController"; }

  std::weak_ptr<TranslateViewControllerDelegate> delegate;
  std::optional<SupportedLanguageForTranslation> selectedSupportedLanguage;
  std::shared_ptr<TranslateTextFieldViewController> translateTextFieldViewController;

  bool isTranslationInputEnabled() const { return translationInputEnabled_; }
  // Switches the translate button and the field between writing and idle.
  virtual void setTranslationInputEnabled(bool enabled);
  // Applies the current input state again, also without a change.
  virtual void applyTranslationInputState();
  // The language picker's button moves in from the left and the translate
  // button from the right, both shown.
  virtual void slideInButtons();
  // Both buttons back in place, hidden.
  virtual void resetButtons();
  // Run when the translate panel closes.
  virtual void resetTranslateView();

 private:
  bool translationInputEnabled_ = false;
};

// Registers the storyboard "TranslateViewController".
void registerTranslateStoryboard();

}  // namespace stilora
