#pragma once
// The popup list of the keyboard languages that the main button's long
// press opens in the detail container: the row that opens the container
// app's language screen, then one row per enabled language with the
// current one highlighted.
#include <memory>
#include <string>

#include "StiloraKeyboard/Panels/DetailContainerEmbeddable.h"
#include "StiloraKeyboard/TextEngine/KeyboardLanguage.h"
#include "platform/ui/Control.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace stilora {

// What the switcher asks of the keyboard controller.
class KeyboardLanguageSwitcherViewDelegate {
 public:
  virtual ~KeyboardLanguageSwitcherViewDelegate() = default;
  virtual void hideDetailContainer() = 0;
  virtual void openKeyboardLanguageSettings() = 0;
  // Called once the new language is stored.
  virtual void didChangeKeyboardLanguage() = 0;
};

class KeyboardLanguageSwitcherViewController : public platform::ui::ViewController,
                                               public platform::ui::TableViewDataSource,
                                               public platform::ui::TableViewDelegate,
                                               public DetailContainerEmbeddable {
 public:
  static constexpr const char* storyboardName = "KeyboardLanguageSwitcher";
  static constexpr const char* cellIdentifier = "LanguageSwitchTableViewCell";
  static constexpr double cellHeight = 50;
  static constexpr int sectionCount = 2;
  static constexpr double cornerRadius = 7;
  // The settings row: the first row of the first section.
  static inline const platform::ui::IndexPath settingsCellIndexPath{0, 0};

  std::string className() const override { return "KeyboardLanguageSwitcherViewController"; }
  DetailContainerStyle containerStyle() const override {
    return DetailContainerStyle::keyboardLanguage;
  }
  double desiredContainerAlpha() const override { return 1.0; }

  std::weak_ptr<platform::ui::View> containerView;
  std::weak_ptr<platform::ui::TableView> tableView;
  std::weak_ptr<platform::ui::LayoutConstraint> tableViewHeightConstraint;
  std::weak_ptr<platform::ui::Button> dismissButton;
  std::weak_ptr<KeyboardLanguageSwitcherViewDelegate> delegate;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void setupViews();
  void setupTableView();
  // As tall as its rows, or as the view when they do not fit (it scrolls).
  void updateTableHeight();
  // A tap outside the card.
  void outsideDidTap();

  int numberOfSections(platform::ui::TableView&) override { return sectionCount; }
  int numberOfRows(platform::ui::TableView& table, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                          platform::ui::IndexPath path) override;
  std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override {
    return cellHeight;
  }
  void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;

 private:
  KeyboardLanguageManager& languages() const { return KeyboardLanguageManager::shared(); }
};

// Registers the storyboard "KeyboardLanguageSwitcher" (again is harmless).
void registerKeyboardLanguageSwitcherStoryboard();

}  // namespace stilora
