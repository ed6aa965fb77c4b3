#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeyboardKit/Emoji/EmojiSearchKeyboardViewController.h"
#include "KeyboardKit/Emoji/EmojiSource.h"
#include "KeyboardKit/Emoji/EmojiViews.h"
#include "KeyboardKit/Emoji/HorizontalFlowLayout.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

namespace keyboardkit {

class EmojiKeyboardViewController;

// What the emoji panel does to the host text, reported to the keyboard
// (held weakly).
class EmojiKeyboardViewControllerDelegate {
 public:
  virtual ~EmojiKeyboardViewControllerDelegate() = default;
  virtual void insertText(const std::string& text, EmojiKeyboardViewController& sender) = 0;
  virtual void deleteBackward(EmojiKeyboardViewController& sender) = 0;
  virtual void showLetters(EmojiKeyboardViewController& sender) = 0;
  virtual void dismissEmojiKeyboard(EmojiKeyboardViewController& sender) = 0;
  // The second of two space taps within 1.5 s; it inserted nothing.
  virtual void didDoubleTapSpace(EmojiKeyboardViewController& sender) = 0;
  virtual void didChangeSearchVisibility(bool shown, EmojiKeyboardViewController& sender) = 0;
  virtual void playInputClick() = 0;
};

// The emoji panel: every category in one horizontally scrolling grid with
// sticky headers, the category strip, the search entry and the buttons for
// backspace, space and the letters. It counts every pick and refreshes its
// "Frequently used" section whenever it is shown.
class EmojiKeyboardViewController : public platform::ui::ViewController,
                                    public platform::ui::CollectionViewDataSource,
                                    public platform::ui::CollectionViewDelegate,
                                    public HorizontalFlowLayoutDelegate,
                                    public EmojiCategoryScrubViewDelegate,
                                    public EmojisSearchKeyboardDelegate {
 public:
  static constexpr const char* storyboardName = "EmojiViewController";
  static constexpr double kDoubleSpaceInterval = 1.5;
  static constexpr const char* headerReuseIdentifier = "categoryHeader";

  // The initial controller of the storyboard "EmojiViewController"; none
  // when it is missing or of another type.
  static std::shared_ptr<EmojiKeyboardViewController> create();
  // Registers the storyboard and the header nib (again is harmless).
  static void registerStoryboard();

  EmojiKeyboardViewController();
  std::string className() const override { return "EmojiKeyboardViewController"; }

  std::weak_ptr<platform::ui::View> keyboardView;
  std::weak_ptr<platform::ui::Button> backspaceButton;
  std::weak_ptr<platform::ui::CollectionView> collectionView;
  std::weak_ptr<platform::ui::Button> lettersButton;
  std::weak_ptr<EmojiCategoryScrubView> scrubView;
  std::weak_ptr<platform::ui::SearchBar> searchBar;
  std::weak_ptr<platform::ui::View> emojiSearchContainer;
  std::vector<EmojiCategory> emojiCategories;
  std::optional<double> lastSpaceButtonTouch;
  std::map<platform::ui::IndexPath, platform::ui::Size> cachedHeaderSizes;
  std::weak_ptr<EmojiKeyboardViewControllerDelegate> delegate;
  bool emojisLoaded = false;
  std::shared_ptr<EmojiSearchKeyboardViewController> emojiSearchKeyboardViewController;

  virtual void updateLayoutIfNeeded(const std::string& language, const std::string& layout);
  virtual void updateRecentEmojis();
  virtual void searchButtonPressed(platform::ui::Control* sender);
  virtual void letterButtonPressed(platform::ui::Control* sender);
  virtual void backButtonPressed(platform::ui::Control* sender);
  virtual void spaceButtonPressed(platform::ui::Control* sender);
  virtual void dismissButtonPressed(platform::ui::Control* sender);
  virtual void loadEmojisIfNeeded();

  void loadView() override;
  void prepare(const platform::ui::StoryboardSegue& segue,
               platform::ui::Responder* sender) override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // Grid.
  int numberOfSections(platform::ui::CollectionView& view) override;
  int numberOfItems(platform::ui::CollectionView& view, int section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(
      platform::ui::CollectionView& view, platform::ui::IndexPath indexPath) override;
  std::shared_ptr<platform::ui::CollectionReusableView> viewForSupplementaryElement(
      platform::ui::CollectionView& view, const std::string& kind,
      platform::ui::IndexPath indexPath) override;
  void didSelectItem(platform::ui::CollectionView& view,
                     platform::ui::IndexPath indexPath) override;
  void willDisplaySupplementaryView(platform::ui::CollectionView& view,
                                    platform::ui::CollectionReusableView& header,
                                    const std::string& kind,
                                    platform::ui::IndexPath indexPath) override;
  std::optional<platform::ui::Size> sizeForHeader(platform::ui::IndexPath indexPath) override;

  // Category strip.
  void didScrub(double fraction, EmojiCategoryScrubView& view) override;
  void didSelectCategory(int index, EmojiCategoryScrubView& view) override;

  // The search.
  void searchKeyboardDidSelect(const std::string& emoji) override;
  void searchKeyboardDidClose() override;
  void searchKeyboardPlayInputClick() override;
  void searchKeyboardShowLetters() override;

  // The controls the arrangement made, for the owner's layout and tests.
  std::weak_ptr<platform::ui::Button> spaceButton;
  std::weak_ptr<platform::ui::Button> dismissButton;
  std::weak_ptr<platform::ui::Button> searchButton;

 private:
  std::shared_ptr<EmojiKeyboardViewControllerDelegate> owner() const { return delegate.lock(); }
};

}  // namespace keyboardkit
