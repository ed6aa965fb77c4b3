#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StiloraKeyboard/Translate/TranslateButtonViewController.h"
#include "StiloraKeyboard/Translate/TranslateLanguagePickerViewController.h"
#include "StiloraKeyboard/Translate/TranslateTextFieldViewController.h"
#include "StiloraKeyboard/Translate/TranslationLanguages.h"
#include "TranslationKit/Translation/TextTranslator.h"
#include "platform/ui/Control.h"
#include "platform/ui/ViewController.h"

namespace stilora {

class TranslateViewController;

// What the translate bar asks of the keyboard controller.
class TranslateViewControllerDelegate {
 public:
  virtual ~TranslateViewControllerDelegate() = default;
  virtual void translateViewControllerDidTapLanguagePicker(TranslateViewController& bar) = 0;
  virtual void translateViewControllerDidChooseLanguage(
      TranslateViewController& bar, const SupportedLanguageForTranslation& language) = 0;
  virtual void translateViewControllerApply(TranslateViewController& bar,
                                            const std::string& translation) = 0;
};

// The translate bar inside the corrections bar: the source language's flag,
// the field the keys type into, and the translate button. It translates
// into the keyboard's language and hands the translation to the keyboard
// controller on the button's second tap.
class TranslateViewController : public platform::ui::ViewController,
                                public TranslateTextFieldViewControllerDelegate,
                                public TranslateButtonViewControllerDelegate,
                                public TranslateLanguagePickerDelegate {
 public:
  static constexpr const char* storyboardName = "TranslateViewController";
  static constexpr const char* kSourceLanguageKey = "sourceLanguageCodeForTranslation";
  static constexpr double cornerRadius = 22;

  // Over the secure endpoint of the translation API.
  TranslateViewController();
  // Over the given service (tests point it at a local server).
  explicit TranslateViewController(std::shared_ptr<translationkit::TranslationService> service);

  std::string className() const override { return "TranslateViewController"; }

  std::weak_ptr<platform::ui::Button> languagePickerButton;
  std::weak_ptr<platform::ui::View> translateButtonContainer;
  std::weak_ptr<platform::ui::View> translateTextFieldContainer;
  std::weak_ptr<platform::ui::View> languagePickerButtonContainer;
  std::weak_ptr<TranslateViewControllerDelegate> delegate;
  std::shared_ptr<TranslateTextFieldViewController> translateTextFieldViewController;
  std::shared_ptr<TranslateButtonViewController> translateButtonViewController;

  const std::optional<SupportedLanguageForTranslation>& selectedSupportedLanguage() const {
    return selectedSupportedLanguage_;
  }
  void setSelectedSupportedLanguage(std::optional<SupportedLanguageForTranslation> language);
  const std::optional<translationkit::Dialect>& sourceDialect() const { return sourceDialect_; }
  void setSourceDialect(std::optional<translationkit::Dialect> dialect);
  const std::shared_ptr<translationkit::TextTranslator>& translator() const { return translator_; }
  const std::optional<std::string>& translated() const { return translated_; }

  // While on, the keyboard controller types into the field. A plain flag.
  bool isTranslationInputEnabled() const override { return translationInputEnabled_; }
  void setTranslationInputEnabled(bool enabled) override { translationInputEnabled_ = enabled; }

  void loadView() override;
  void viewDidLoad() override;
  void traitCollectionDidChange(
      const std::optional<platform::ui::TraitCollection>& previous) override;
  void prepare(const platform::ui::StoryboardSegue& segue,
               platform::ui::Responder* sender) override;

  void didTapLanguagePicker();
  // Keyframe steps of the corrections bar's show and hide animations.
  void showTranslationControls();
  void hideTranslationControls();
  // Run when the bar has been hidden.
  void endTranslationInput();

  // TranslateTextFieldViewControllerDelegate
  void translateTextFieldDidChange(const std::string& text) override;
  // TranslateButtonViewControllerDelegate
  void translate() override;
  void applyTranslation() override;
  // TranslateLanguagePickerDelegate
  void translateLanguagePickerDidSelect(TranslateLanguagePickerViewController& picker,
                                        const SupportedLanguageForTranslation& language) override;
  void translateLanguagePickerDidTapDone(TranslateLanguagePickerViewController& picker) override;

  // The source language to start with, for the current keyboard language
  // and the user's preferred languages.
  static std::string defaultSourceLanguageCode();

 private:
  void showFlag();
  void bounceLanguagePicker();
  // A translation that cannot go on: the text stays, typing and a retry
  // are possible again.
  void showTranslationError();

  bool translationInputEnabled_ = false;
  std::optional<SupportedLanguageForTranslation> selectedSupportedLanguage_;
  std::optional<translationkit::Dialect> sourceDialect_;
  std::shared_ptr<translationkit::TextTranslator> translator_;
  std::optional<std::string> translated_;
};

// Registers the storyboard "TranslateViewController" with its two child
// scenes.
void registerTranslateStoryboard();

}  // namespace stilora
