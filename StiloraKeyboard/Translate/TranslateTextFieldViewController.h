#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

namespace stilora {

enum class TranslateTextFieldState : uint8_t {
  disabled,
  writing,
  translating,
  translated,
  translationError
};

inline constexpr std::array<TranslateTextFieldState, 5> allTranslateTextFieldStates = {
    TranslateTextFieldState::disabled, TranslateTextFieldState::writing,
    TranslateTextFieldState::translating, TranslateTextFieldState::translated,
    TranslateTextFieldState::translationError};

class TranslateTextFieldViewControllerDelegate {
 public:
  virtual ~TranslateTextFieldViewControllerDelegate() = default;
  virtual void translateTextFieldDidChange(const std::string& text) = 0;
  // Whether the keys type into the field; the field's states write it.
  virtual bool isTranslationInputEnabled() const = 0;
  virtual void setTranslationInputEnabled(bool enabled) = 0;
};

// The translate bar's text field: the keys type into it while translation
// input is on, and the translation shows in the label below it.
class TranslateTextFieldViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* storyboardName = "TranslateTextFieldViewController";
  static constexpr double kFontSize = 14;
  static constexpr double kTranslatedFontSize = 9;

  std::string className() const override { return "TranslateTextFieldViewController"; }

  std::weak_ptr<platform::ui::Label> translatedLabel;
  std::weak_ptr<platform::ui::TextField> translateTextField;
  std::weak_ptr<TranslateTextFieldViewControllerDelegate> delegate;

  TranslateTextFieldState state() const { return state_; }
  // Every assignment restyles the field, also for the same state.
  void setState(TranslateTextFieldState state);
  void setState(TranslateTextFieldState state, const std::optional<std::string>& translation,
                bool clearInput);
  // Moves the caret by `offset` characters; nothing when that leaves the text.
  void moveCursor(int64_t offset);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  void textFieldDidChange();

 private:
  void applyState();

  TranslateTextFieldState state_ = TranslateTextFieldState::disabled;
};

void registerTranslateTextFieldStoryboard();

}  // namespace stilora
