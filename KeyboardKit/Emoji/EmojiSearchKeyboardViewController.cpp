/*
 * Runs an emoji search with a text field and keys of its own. A key tap arrives through the key
 * delegate methods and changes the field; textDidChange then refilters emojiSource, whose
 * filteredEmojis is the one list behind the results row. Picks, closing, clicks and the request
 * for letters go to a weakly held delegate and are dropped once it is gone. loadView must run
 * before viewDidLoad, which aborts if a view is absent and otherwise puts the keys in their
 * container.
 */
#include "KeyboardKit/Emoji/EmojiSearchKeyboardViewController.h"

#include <cstdio>
#include <cstdlib>

#include "KeyboardKit/Emoji/EmojiViews.h"
#include "KeyboardKit/KeyLayouts/KeyboardResources.h"
#include "KeyboardKit/KeyLayouts/PhoneCharLayouter.h"
#include "SharedAppKit/SharedUI/Embed.h"
#include "platform/files/Bundle.h"
#include "platform/ui/Image.h"

namespace keyboardkit {

using namespace platform::ui;

EmojiSearchKeyboardViewController::EmojiSearchKeyboardViewController() = default;

// The arrangement: the toolbar (back button, field) with its separator, one
// row of results, then the keys.
void EmojiSearchKeyboardViewController::loadView() {
  auto self = std::static_pointer_cast<EmojiSearchKeyboardViewController>(sharedController());
  auto root = std::make_shared<View>(Screen::main().bounds());
  auto toolbar = std::make_shared<View>();
  root->addSubview(toolbar);
  // The outlets are weak, so the view tree has to hold each view; the local pointers bridge the
  // time until setView.
  toolbarView = toolbar;
  auto back = std::make_shared<Button>(Button::ButtonType::system);
  toolbar->addSubview(back);
  backButton = back;
  // The closure holds the controller weakly, since a strong pointer would close a cycle from
  // controller to view to button and back.
  std::weak_ptr<EmojiSearchKeyboardViewController> weak = self;
  back->addTarget(
      weak, "backButtonPressed",
      [weak](Control& sender, const Event*) {
        if (auto target = weak.lock()) target->backButtonPressed(&sender);
      },
      ControlEvents::touchUpInside);
  auto search = std::make_shared<SearchBar>();
  toolbar->addSubview(search);
  searchBar = search;
  auto separator = std::make_shared<View>();
  separator->setBackgroundColor(Color::gray().withAlphaComponent(0.3));
  root->addSubview(separator);
  toolbarSeparatorView = separator;
  auto flow = std::make_shared<CollectionViewFlowLayout>();
  flow->scrollDirection = CollectionViewFlowLayout::ScrollDirection::horizontal;
  flow->minimumLineSpacing = 0;
  flow->minimumInteritemSpacing = 0;
  auto results = std::make_shared<CollectionView>(Rect{}, flow);
  root->addSubview(results);
  collectionView = results;
  results->dataSource = self;
  results->setDelegate(self);
  auto keys = std::make_shared<View>();
  root->addSubview(keys);
  keyboardContainer = keys;
  setView(root);
}

// Places everything by hand from the current bounds. In a view 390 wide and 300 high, the field
// runs from x 44 to 386 (390 - 48 = 342 wide), the results take y 44 to 82 and the keys get the
// remaining 218. A view lower than 82 gives the keys a height of 0, not a negative one.
void EmojiSearchKeyboardViewController::viewDidLayoutSubviews() {
  ViewController::viewDidLayoutSubviews();
  const Rect b = view()->bounds();
  if (auto toolbar = toolbarView.lock()) toolbar->setFrame({0, 0, b.width(), kToolbarHeight});
  if (auto back = backButton.lock()) back->setFrame({4, 4, 36, 36});
  if (auto search = searchBar.lock()) search->setFrame({44, 0, b.width() - 48, kToolbarHeight});
  if (auto separator = toolbarSeparatorView.lock())
    separator->setFrame({0, kToolbarHeight, b.width(), 0.5});
  if (auto results = collectionView.lock())
    results->setFrame({0, kToolbarHeight, b.width(), kResultsHeight});
  const double keysTop = kToolbarHeight + kResultsHeight;
  if (auto keys = keyboardContainer.lock())
    keys->setFrame({0, keysTop, b.width(), std::max(0.0, b.height() - keysTop)});
}

void EmojiSearchKeyboardViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto self = std::static_pointer_cast<EmojiSearchKeyboardViewController>(sharedController());
  auto back = backButton.lock();
  auto search = searchBar.lock();
  auto results = collectionView.lock();
  if (!back || !search || !results || !toolbarView.lock() || !toolbarSeparatorView.lock() ||
      !keyboardContainer.lock()) {
    std::fprintf(stderr, "EmojiSearchKeyboardViewController: an outlet is not connected\n");
    std::abort();
  }
  back->accessibilityLabel = emojiString("Back");
  search->setPlaceholder(emojiString("Search"));
  search->backgroundImage = std::make_shared<Image>(0, 0);
  search->delegate = self;
  auto image = Image::named("back", platform::files::Bundle::main(), "", traitCollection());
  back->setImage(image ? image->withRenderingMode(ImageRenderingMode::alwaysTemplate) : nullptr,
                 ControlState::normal);
  if (auto tint = Color::named("DefaultKey", keyboardResources())) back->setTintColor(*tint);
  results->registerCell(EmojiCollectionViewCell::reuseIdentifier,
                        [] { return std::make_shared<EmojiCollectionViewCell>(); });
  // Cells 32 high in a row of 38 leave room for one line only, and a width of 390 shows about ten
  // of them (390 / 38).
  if (auto flow =
          std::dynamic_pointer_cast<CollectionViewFlowLayout>(results->collectionViewLayout()))
    flow->itemSize = {38, 32};
  embedKeyLayoutViewControllerIfNeeded();
  updateSearchResults();
}

void EmojiSearchKeyboardViewController::embedKeyLayoutViewControllerIfNeeded() {
  auto container = keyboardContainer.lock();
  if (!container) return;
  // Keys whose view already sits in the container are kept, so a repeated call does not build them
  // twice. viewIfLoaded lets the check itself load no view.
  if (keyLayoutViewController && keyLayoutViewController->viewIfLoaded() &&
      keyLayoutViewController->viewIfLoaded()->superviewRaw() == container.get())
    return;
  keyLayoutViewController = std::make_shared<KeyLayoutViewController>();
  keyLayoutViewController->delegate =
      std::static_pointer_cast<EmojiSearchKeyboardViewController>(sharedController());
  configureKeyLayouts();
  sharedappkit::embed(*this, keyLayoutViewController, container);
}

// Loads three layouts for the present language; only the letters depend on layout_. Without a key
// controller it does nothing, and embedKeyLayoutViewControllerIfNeeded calls it once there is one.
void EmojiSearchKeyboardViewController::configureKeyLayouts() {
  if (!keyLayoutViewController) return;
  using Type = platform::host::KeyboardType;
  const auto load = [&](const std::string& layout) -> std::shared_ptr<KeyLayout> {
    return CharKeyLayout::load<PhoneCharLayouter>(language_, layout, Type::defaultType, false,
                                                  false, false);
  };
  keyLayoutViewController->setKeyLayout(load(layout_));
  keyLayoutViewController->setNumbersLayout(load("numbers"));
  keyLayoutViewController->setSymbolsLayout(load("symbols"));
}

void EmojiSearchKeyboardViewController::updateLayout(const std::string& language,
                                                     const std::string& layout) {
  // The pair is stored even before the keys exist, so a call ahead of viewDidLoad takes effect
  // when they are made. An equal pair spares the reload.
  if (language == language_ && layout == layout_) return;
  language_ = language;
  layout_ = layout;
  configureKeyLayouts();
}

// Filters first and reloads second, because numberOfItems and cellForItem read filteredEmojis. The
// scroll to the start keeps new results from opening at the old position. Without a search bar the
// text stays unset, which means no filter.
void EmojiSearchKeyboardViewController::updateSearchResults() {
  auto search = searchBar.lock();
  std::optional<std::string> text;
  if (search) text = search->text();
  emojiSource.filterEmojis(text);
  if (auto results = collectionView.lock()) {
    results->reloadData();
    results->setContentOffset({0, 0}, true);
  }
}

// The text is cleared and the results are refiltered before the owner hears of the closing, so the
// search is already reset by then.
void EmojiSearchKeyboardViewController::backButtonPressed(Control*) {
  if (auto search = searchBar.lock()) search->setText("");
  updateSearchResults();
  if (auto receiver = owner()) receiver->searchKeyboardDidClose();
}

void EmojiSearchKeyboardViewController::textDidChange(SearchBar& bar, const std::string&) {
  const auto& field = bar.searchTextField();
  // Only a change that leaves the field empty clicks here; the clicks of the keys come through
  // playKeyClick.
  if (field && field->text().empty()) {
    if (auto receiver = owner()) receiver->searchKeyboardPlayInputClick();
  }
  updateSearchResults();
}

int EmojiSearchKeyboardViewController::numberOfItems(CollectionView&, int) {
  return int(emojiSource.filteredEmojis.size());
}

std::shared_ptr<CollectionViewCell> EmojiSearchKeyboardViewController::cellForItem(
    CollectionView& view, IndexPath indexPath) {
  // at() throws for an index beyond the list, so each change of filteredEmojis needs a reloadData
  // after it.
  return dequeueEmojiCell(view, indexPath,
                          emojiSource.filteredEmojis.at(size_t(indexPath.item)).emoji);
}

void EmojiSearchKeyboardViewController::didSelectItem(CollectionView& view, IndexPath indexPath) {
  auto receiver = owner();
  if (receiver) receiver->searchKeyboardPlayInputClick();
  // A copy, so the pick stays valid if searchKeyboardDidSelect leads to new results. The use is
  // recorded even when no owner is left.
  EmojiModel picked = emojiSource.filteredEmojis.at(size_t(indexPath.item));
  picked.recordUse();
  if (receiver) receiver->searchKeyboardDidSelect(picked.emoji);
  view.deselectItem(indexPath, true);
}

// Letters and spaces both pass through here, so either one ends a single shift; other shift
// conditions stay as they are.
void EmojiSearchKeyboardViewController::typeIntoField(const std::string& text) {
  if (auto search = searchBar.lock()) search->searchTextField()->insertText(text);
  // A shifted letter capitalises one character only.
  if (keyLayoutViewController && keyLayoutViewController->shiftCondition() == ShiftCondition::shift)
    keyLayoutViewController->setShiftCondition(ShiftCondition::regular);
}

void EmojiSearchKeyboardViewController::shiftKeyTapped(KeyLayoutViewController&, bool) {}
void EmojiSearchKeyboardViewController::returnKeyTapped(KeyLayoutViewController&) {}
void EmojiSearchKeyboardViewController::symbolsKeyTapped(KeyLayoutViewController&) {}
void EmojiSearchKeyboardViewController::switchKeyTapped(KeyLayoutViewController&) {}
void EmojiSearchKeyboardViewController::spaceBarMovedCursor(KeyLayoutViewController&, int64_t) {}

void EmojiSearchKeyboardViewController::emojiKeyTapped(KeyLayoutViewController&) {
  if (auto receiver = owner()) receiver->searchKeyboardShowLetters();
}

void EmojiSearchKeyboardViewController::spaceKeyTapped(KeyLayoutViewController&, bool) {
  typeIntoField(" ");
}

void EmojiSearchKeyboardViewController::backspaceKeyTapped(KeyLayoutViewController&, bool) {
  // Deleting does not go through typeIntoField, so a pending shift survives it. The accelerated
  // flag makes no difference here.
  if (auto search = searchBar.lock()) search->searchTextField()->deleteBackward();
}

void EmojiSearchKeyboardViewController::insertKeyText(KeyLayoutViewController&,
                                                      const std::string& text) {
  typeIntoField(text);
}

void EmojiSearchKeyboardViewController::playKeyClick() {
  if (auto receiver = owner()) receiver->searchKeyboardPlayInputClick();
}

}  // namespace keyboardkit
