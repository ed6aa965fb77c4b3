#pragma once

#include <memory>

#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/TextEngine/KeyboardLanguage.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace stilora {

// A row of the keyboard-language switcher: the language's name, purple
// with white text when it is the current one. Made from its nib.
class LanguageSwitchTableViewCell : public platform::ui::TableViewCell {
 public:
  static constexpr const char* nibName = "LanguageSwitchTableViewCell";
  static std::shared_ptr<LanguageSwitchTableViewCell> loadFromNib();
  std::string className() const override { return "LanguageSwitchTableViewCell"; }

  std::weak_ptr<platform::ui::Label> titleLabel;

  void awakeFromNib() override;
  void configure(KeyboardLanguage language, bool isSelected);
};

// A row of the translate panel's language picker: a round flag, the name
// and a checkmark; the selected row has a purple ring around its flag and a
// purple, semibold name. Made from its nib.
class LanguagePickerTableViewCell : public platform::ui::TableViewCell {
 public:
  static constexpr const char* nibName = "LanguagePickerTableViewCell";
  static constexpr double notSelectedFlagBorderWidth = 0;
  static constexpr double selectedFlagBorderWidth = 2;
  static std::shared_ptr<LanguagePickerTableViewCell> loadFromNib();
  std::string className() const override { return "LanguagePickerTableViewCell"; }

  std::weak_ptr<platform::ui::ImageView> checkmarkImageView;
  std::weak_ptr<platform::ui::ImageView> flagImageView;
  std::weak_ptr<platform::ui::Label> languageNameLabel;
  std::weak_ptr<platform::ui::View> flagContainerView;

  void awakeFromNib() override;
  void applyDefaultAppearance();
  void setSelected(bool selected, bool animated) override;
  void layoutSubviews() override;
};

// Registers both nibs in the main bundle (again is harmless).
void registerLanguageCellNibs();

}  // namespace stilora
