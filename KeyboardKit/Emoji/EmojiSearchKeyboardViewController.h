#pragma once

#include <memory>
#include <optional>
#include <string>

#include "KeyboardKit/Emoji/EmojiSource.h"
#include "KeyboardKit/KeyLayoutController/KeyLayoutViewController.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

namespace keyboardkit {

// What the search asks of the emoji keyboard that holds it.
class EmojisSearchKeyboardDelegate {
 public:
  virtual ~EmojisSearchKeyboardDelegate() = default;
  virtual void searchKeyboardDidSelect(const std::string& emoji) = 0;
  virtual void searchKeyboardDidClose() = 0;
  virtual void searchKeyboardPlayInputClick() = 0;
  virtual void searchKeyboardShowLetters() = 0;
};

// The emoji search inside the emoji keyboard: a back button and a search
// field, one row of matching emoji, and keys of its own that type into the
// field (never into the host text).
class EmojiSearchKeyboardViewController : public platform::ui::ViewController,
                                          public platform::ui::SearchBarDelegate,
                                          public platform::ui::CollectionViewDataSource,
                                          public platform::ui::CollectionViewDelegate,
                                          public KeyLayoutViewControllerDelegate {
 public:
  static constexpr double kToolbarHeight = 44;
  static constexpr double kResultsHeight = 38;

  EmojiSearchKeyboardViewController();
  std::string className() const override { return "EmojiSearchKeyboardViewController"; }

  std::weak_ptr<platform::ui::View> toolbarView;
  std::weak_ptr<platform::ui::View> toolbarSeparatorView;
  std::weak_ptr<platform::ui::Button> backButton;
  std::weak_ptr<platform::ui::SearchBar> searchBar;
  std::weak_ptr<platform::ui::CollectionView> collectionView;
  std::weak_ptr<platform::ui::View> keyboardContainer;
  EmojiSource emojiSource;
  std::shared_ptr<KeyLayoutViewController> keyLayoutViewController;
  std::weak_ptr<EmojisSearchKeyboardDelegate> delegate;

  // The language and layout of the keys ("en", "qwerty" until told).
  const std::string& language() const { return language_; }
  const std::string& layout() const { return layout_; }
  // Rebuilds the keys when the pair differs from the present one.
  void updateLayout(const std::string& language, const std::string& layout);

  void backButtonPressed(platform::ui::Control* sender);
  void updateSearchResults();

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  // Search field.
  void textDidChange(platform::ui::SearchBar& bar, const std::string& text) override;
  // Results.
  int numberOfItems(platform::ui::CollectionView& view, int section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(
      platform::ui::CollectionView& view, platform::ui::IndexPath indexPath) override;
  void didSelectItem(platform::ui::CollectionView& view,
                     platform::ui::IndexPath indexPath) override;
  // Keys.
  void shiftKeyTapped(KeyLayoutViewController& controller, bool doubleTap) override;
  void returnKeyTapped(KeyLayoutViewController& controller) override;
  void emojiKeyTapped(KeyLayoutViewController& controller) override;
  void symbolsKeyTapped(KeyLayoutViewController& controller) override;
  void switchKeyTapped(KeyLayoutViewController& controller) override;
  void spaceKeyTapped(KeyLayoutViewController& controller, bool doubleTap) override;
  void backspaceKeyTapped(KeyLayoutViewController& controller, bool accelerated) override;
  void spaceBarMovedCursor(KeyLayoutViewController& controller, int64_t offset) override;
  void insertKeyText(KeyLayoutViewController& controller, const std::string& text) override;
  void playKeyClick() override;

 private:
  void embedKeyLayoutViewControllerIfNeeded();
  void configureKeyLayouts();
  void typeIntoField(const std::string& text);
  std::shared_ptr<EmojisSearchKeyboardDelegate> owner() const { return delegate.lock(); }

  std::string language_ = "en";
  std::string layout_ = "qwerty";
};

}  // namespace keyboardkit
