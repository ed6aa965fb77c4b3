/*
 * Builds the emoji panel's view tree in code and turns taps, scrubs and picks into calls on a
 * weakly held delegate. create() registers the storyboard before instantiating from it; loadView
 * then makes the views, viewDidLoad configures them, and the embed segue hands over the search
 * child through prepare. Grid, strip and headers share one section index into emojiCategories,
 * whose slot 0 holds the recents and is replaced while the others stay put. The grid reports no
 * sections until loadEmojisIfNeeded sets emojisLoaded. Strip and grid drive each other: scrubs and
 * category taps move the grid, and headers coming into view move the strip's selection.
 */
#include "KeyboardKit/Emoji/EmojiKeyboardViewController.h"

#include "KeyboardKit/KeyLayouts/KeyboardResources.h"
#include "SharedAppKit/Extensions/StringExtensions.h"
#include "platform/dispatch/Clock.h"
#include "platform/text/CaseMap.h"
#include "platform/ui/Image.h"
#include "platform/ui/Storyboard.h"

namespace keyboardkit {

using namespace platform::ui;

namespace {

// Read from the platform clock in seconds, the unit kDoubleSpaceInterval is compared in.
double now() { return platform::dispatch::Clock::current().now(); }

// Empty when the bundle has no colour of that name; the callers then leave the existing colour
// alone.
std::optional<Color> resourceColor(const std::string& name) {
  return Color::named(name, keyboardResources());
}

// A control's action that reaches the controller while it lives.
template <typename Method>
void connect(const std::shared_ptr<Button>& button,
             const std::shared_ptr<EmojiKeyboardViewController>& target, const char* name,
             Method method) {
  // The controller owns its view, the view tree owns the button and the button owns this closure,
  // so a strong capture would close a cycle and keep the controller alive for good.
  std::weak_ptr<EmojiKeyboardViewController> weak = target;
  button->addTarget(
      weak, name,
      [weak, method](Control& sender, const Event*) {
        if (auto self = weak.lock()) ((*self).*method)(&sender);
      },
      ControlEvents::touchUpInside);
}

std::shared_ptr<Button> titledButton(const std::string& title) {
  auto button = std::make_shared<Button>(Button::ButtonType::system);
  button->setTitle(title, ControlState::normal);
  return button;
}

}  // namespace

void EmojiKeyboardViewController::registerStoryboard() {
  // The header nib has to be known before the grid first asks for a section header, because the
  // factory set up in viewDidLoad instantiates it by name.
  registerEmojiNibs();
  Storyboard::registerStoryboard(storyboardName, [](const std::string& identifier) {
    // The storyboard has a single scene, built for the empty identifier; any other identifier
    // yields null.
    if (!identifier.empty()) return std::shared_ptr<ViewController>();
    auto controller = std::make_shared<EmojiKeyboardViewController>();
    std::weak_ptr<EmojiKeyboardViewController> weak = controller;
    // The container is looked up when the segue runs, not now, because loadView has yet to create
    // it. The weak pointer keeps the controller from owning itself through its own segue.
    controller->addEmbedSegue({"embedEmojiSearch",
                               [] { return std::make_shared<EmojiSearchKeyboardViewController>(); },
                               [weak]() -> std::shared_ptr<View> {
                                 auto self = weak.lock();
                                 return self ? self->emojiSearchContainer.lock() : nullptr;
                               }});
    return std::static_pointer_cast<ViewController>(controller);
  });
}

std::shared_ptr<EmojiKeyboardViewController> EmojiKeyboardViewController::create() {
  registerStoryboard();
  return std::dynamic_pointer_cast<EmojiKeyboardViewController>(
      Storyboard::named(storyboardName).instantiateInitialViewController());
}

// Starting the space timer at construction means that a space tapped less than 1.5 s after
// creation already counts as the second of a pair. The categories are the controller's own vector,
// so replacing the recents later leaves the list from allCategories() alone.
EmojiKeyboardViewController::EmojiKeyboardViewController()
    : emojiCategories(EmojiCategory::allCategories()), lastSpaceButtonTouch(now()) {}

// The arrangement: the search entry and the dismiss control over the grid,
// the letters and space buttons, the strip and backspace under it; the
// search container over everything, hidden.
void EmojiKeyboardViewController::loadView() {
  // The outlets are weak, so a view lives on only through its superview. Each one is added to the
  // tree before its local pointer goes out of scope.
  auto self = std::static_pointer_cast<EmojiKeyboardViewController>(sharedController());
  // A provisional size; viewDidLayoutSubviews places the subviews from whatever bounds the view
  // has by then.
  auto root = std::make_shared<View>(Rect{0, 0, Screen::main().bounds().width(), 320});
  auto panel = std::make_shared<View>();
  root->addSubview(panel);
  keyboardView = panel;

  auto search = std::make_shared<SearchBar>();
  panel->addSubview(search);
  searchBar = search;
  // The entry itself opens the search.
  auto opener = std::make_shared<Button>(Button::ButtonType::custom);
  // Added after the search bar and given the same frame, so it lies on top and takes the tap. The
  // bar below serves as a picture of a search field.
  panel->addSubview(opener);
  searchButton = opener;
  connect(opener, self, "searchButtonPressed", &EmojiKeyboardViewController::searchButtonPressed);
  auto dismiss = titledButton("\u2304");
  panel->addSubview(dismiss);
  dismissButton = dismiss;
  connect(dismiss, self, "dismissButtonPressed",
          &EmojiKeyboardViewController::dismissButtonPressed);

  auto layout = std::make_shared<HorizontalFlowLayout>();
  auto grid = std::make_shared<CollectionView>(Rect{}, layout);
  panel->addSubview(grid);
  collectionView = grid;
  grid->dataSource = self;
  grid->setDelegate(self);

  auto letters = titledButton("ABC");
  panel->addSubview(letters);
  lettersButton = letters;
  connect(letters, self, "letterButtonPressed", &EmojiKeyboardViewController::letterButtonPressed);
  auto space = titledButton("\u2423");
  panel->addSubview(space);
  spaceButton = space;
  connect(space, self, "spaceButtonPressed", &EmojiKeyboardViewController::spaceButtonPressed);
  auto strip = EmojiCategoryScrubView::make();
  panel->addSubview(strip);
  scrubView = strip;
  auto backspace = std::make_shared<Button>(Button::ButtonType::system);
  panel->addSubview(backspace);
  backspaceButton = backspace;
  connect(backspace, self, "backButtonPressed", &EmojiKeyboardViewController::backButtonPressed);

  auto container = std::make_shared<View>();
  container->setHidden(true);
  // The container is a sibling of the panel, not a child. Opening the search hides the panel, and
  // a child would vanish with it.
  root->addSubview(container);
  emojiSearchContainer = container;
  setView(root);
}

void EmojiKeyboardViewController::viewDidLayoutSubviews() {
  ViewController::viewDidLayoutSubviews();
  // At 375 x 320 the entry spans x 8 to 323 and dismiss 327 to 367. In the bottom row letters take
  // 4 to 52, space 52 to 92, the strip 96 to 319 and backspace 323 to 371.
  const Rect b = view()->bounds();
  const double bar = 44, top = 44;
  if (auto panel = keyboardView.lock()) panel->setFrame(b);
  if (auto container = emojiSearchContainer.lock()) container->setFrame(b);
  const Rect entry{8, 4, b.width() - 60, 36};
  if (auto search = searchBar.lock()) search->setFrame(entry);
  if (auto opener = searchButton.lock()) opener->setFrame(entry);
  if (auto dismiss = dismissButton.lock()) dismiss->setFrame({b.width() - 48, 4, 40, 36});
  // The grid gets what the two 44-point rows leave: 320 - 44 - 44 = 232. A view lower than 88
  // would give a negative height, hence the floor at zero.
  if (auto grid = collectionView.lock())
    grid->setFrame({0, top, b.width(), std::max(0.0, b.height() - top - bar)});
  // Centres the 36-point buttons in the 44-point bar, with 4 points above and below: 320 - 44 + 4
  // = 280. The strip fills the bar's whole height instead.
  const double y = b.height() - bar + 4;
  if (auto letters = lettersButton.lock()) letters->setFrame({4, y, 48, 36});
  if (auto space = spaceButton.lock()) space->setFrame({52, y, 40, 36});
  if (auto backspace = backspaceButton.lock()) backspace->setFrame({b.width() - 52, y, 48, 36});
  if (auto strip = scrubView.lock()) strip->setFrame({96, b.height() - bar, b.width() - 152, bar});
}

void EmojiKeyboardViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto self = std::static_pointer_cast<EmojiKeyboardViewController>(sharedController());
  auto strip = scrubView.lock();
  auto grid = collectionView.lock();
  auto backspace = backspaceButton.lock();
  auto letters = lettersButton.lock();
  auto search = searchBar.lock();
  // Stops at once when a view is missing, so the code below can use these pointers unchecked. The
  // panel and the container are tested here although they are first used elsewhere.
  if (!strip || !grid || !backspace || !letters || !search || !keyboardView.lock() ||
      !emojiSearchContainer.lock()) {
    std::fprintf(stderr, "EmojiKeyboardViewController: an outlet is not connected\n");
    std::abort();
  }
  // The strip gets its icons here, before any emoji are loaded, so it is complete while the grid
  // still has no sections. Its order must match emojiCategories, as both sides exchange plain
  // indices.
  strip->setCategories(EmojiCategory::allCategories());
  strip->delegate = self;

  const auto resources = keyboardResources();
  // Yields null when the nib is empty or its first object is no reusable view;
  // viewForSupplementaryElement has a fallback for a header it can't use.
  grid->registerSupplementaryView(kElementKindSectionHeader, headerReuseIdentifier, [resources] {
    auto objects =
        Nib::instantiate(EmojiCategoryCollectionReusableView::nibName, nullptr, resources);
    return objects.empty() ? nullptr
                           : std::dynamic_pointer_cast<CollectionReusableView>(objects[0]);
  });
  grid->registerCell(EmojiCollectionViewCell::reuseIdentifier,
                     [] { return std::make_shared<EmojiCollectionViewCell>(); });
  // The layout asks its delegate for header widths, which is how sizeForHeader comes to be called.
  if (auto layout = std::dynamic_pointer_cast<HorizontalFlowLayout>(grid->collectionViewLayout())) {
    layout->delegate = self;
    layout->itemSize = {38, 37};
  }

  backspace->accessibilityLabel = emojiString("Delete");
  letters->accessibilityLabel = "ABC Keyboard";
  search->setPlaceholder(emojiString("Search"));
  search->backgroundImage = std::make_shared<Image>(0, 0);
  auto icon = Image::named("icn_delete", resources, "", traitCollection());
  // Template mode draws the icon in the button's tint, so the DefaultKey colour set below reaches
  // it. Without the icon the button gets a null image.
  backspace->setImage(icon ? icon->withRenderingMode(ImageRenderingMode::alwaysTemplate) : nullptr,
                      ControlState::normal);
  if (auto tint = resourceColor("DefaultKey")) {
    backspace->setTintColor(*tint);
    letters->setTintColor(*tint);
  }
}

void EmojiKeyboardViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  updateRecentEmojis();
}

void EmojiKeyboardViewController::prepare(const StoryboardSegue& segue, Responder* sender) {
  ViewController::prepare(segue, sender);
  // The cast picks out the embed segue; other destinations pass through untouched. The strong
  // reference lets later layout changes reach the search, while the search refers back weakly, so
  // no cycle forms.
  if (auto search =
          std::dynamic_pointer_cast<EmojiSearchKeyboardViewController>(segue.destination)) {
    emojiSearchKeyboardViewController = search;
    search->delegate = std::static_pointer_cast<EmojiKeyboardViewController>(sharedController());
  }
}

void EmojiKeyboardViewController::updateLayoutIfNeeded(const std::string& language,
                                                       const std::string& layout) {
  // Does nothing until the embed segue has delivered the search controller.
  if (emojiSearchKeyboardViewController)
    emojiSearchKeyboardViewController->updateLayout(language, layout);
}

// No click is played here, because the search asks for its clicks separately through
// searchKeyboardPlayInputClick.
void EmojiKeyboardViewController::searchKeyboardDidSelect(const std::string& emoji) {
  if (auto receiver = owner()) receiver->insertText(emoji, *this);
}

// Reverses searchButtonPressed. The views are swapped first, so the delegate hears of the change
// when it has already happened.
void EmojiKeyboardViewController::searchKeyboardDidClose() {
  if (auto container = emojiSearchContainer.lock()) container->setHidden(true);
  if (auto panel = keyboardView.lock()) panel->setHidden(false);
  if (auto receiver = owner()) receiver->didChangeSearchVisibility(false, *this);
}

void EmojiKeyboardViewController::searchKeyboardPlayInputClick() {
  if (auto receiver = owner()) receiver->playInputClick();
}

void EmojiKeyboardViewController::searchKeyboardShowLetters() {
  if (auto receiver = owner()) receiver->showLetters(*this);
}

// Rebuilds the recents from the current usage and puts them in slot 0, so sections 1 and up keep
// their indices and still match the strip. The title is the same on each rebuild, which keeps the
// cached header width valid.
void EmojiKeyboardViewController::updateRecentEmojis() {
  EmojiCategory recents{emojiString("Frequently used"), "icon_emoji_category_recents",
                        EmojiModel::recentEmojis()};
  if (emojiCategories.empty())
    emojiCategories.push_back(std::move(recents));
  else
    emojiCategories[0] = std::move(recents);
  if (auto grid = collectionView.lock()) grid->reloadData();
}

// Opens the gate that numberOfSections and numberOfItems check, then reloads so the grid asks them
// again. Later calls return early.
void EmojiKeyboardViewController::loadEmojisIfNeeded() {
  if (emojisLoaded) return;
  emojisLoaded = true;
  if (auto grid = collectionView.lock()) grid->reloadData();
}

// Buttons --------------------------------------------------------------------

void EmojiKeyboardViewController::searchButtonPressed(Control*) {
  if (auto container = emojiSearchContainer.lock()) container->setHidden(false);
  if (auto panel = keyboardView.lock()) panel->setHidden(true);
  if (auto receiver = owner()) receiver->didChangeSearchVisibility(true, *this);
}

void EmojiKeyboardViewController::letterButtonPressed(Control*) {
  auto receiver = owner();
  if (!receiver) return;
  receiver->playInputClick();
  receiver->showLetters(*this);
}

void EmojiKeyboardViewController::backButtonPressed(Control*) {
  auto receiver = owner();
  if (!receiver) return;
  receiver->playInputClick();
  receiver->deleteBackward(*this);
}

void EmojiKeyboardViewController::dismissButtonPressed(Control*) {
  if (auto receiver = owner()) receiver->dismissEmojiKeyboard(*this);
}

// The time is kept up even with no delegate. With the last tap long past, taps at 10.0, 10.2 and
// 10.4 s give a space, a double tap and a space. A gap of exactly 1.5 s gives two spaces, as the
// comparison is strict.
void EmojiKeyboardViewController::spaceButtonPressed(Control*) {
  auto receiver = owner();
  if (lastSpaceButtonTouch && now() - *lastSpaceButtonTouch < kDoubleSpaceInterval) {
    if (receiver) receiver->didDoubleTapSpace(*this);
    // Forgetting the time makes the next tap the first of a new pair; otherwise a third quick tap
    // would count as another double tap.
    lastSpaceButtonTouch.reset();
    return;
  }
  if (receiver) receiver->insertText(" ", *this);
  lastSpaceButtonTouch = now();
}

// Grid -----------------------------------------------------------------------

int EmojiKeyboardViewController::numberOfSections(CollectionView&) {
  return emojisLoaded ? int(emojiCategories.size()) : 0;
}

int EmojiKeyboardViewController::numberOfItems(CollectionView&, int section) {
  // A section out of range counts as empty instead of indexing past the vector.
  if (!emojisLoaded || section < 0 || size_t(section) >= emojiCategories.size()) return 0;
  return int(emojiCategories[size_t(section)].emojis.size());
}

std::shared_ptr<CollectionViewCell> EmojiKeyboardViewController::cellForItem(CollectionView& view,
                                                                             IndexPath indexPath) {
  // at() throws on a path outside the data rather than reading past it, so the grid must be
  // reloaded whenever the counts change.
  return dequeueEmojiCell(
      view, indexPath,
      emojiCategories.at(size_t(indexPath.section)).emojis.at(size_t(indexPath.item)).emoji,
      Font::systemFont(28));
}

std::shared_ptr<CollectionReusableView> EmojiKeyboardViewController::viewForSupplementaryElement(
    CollectionView& view, const std::string& kind, IndexPath indexPath) {
  auto header = std::dynamic_pointer_cast<EmojiCategoryCollectionReusableView>(
      view.dequeueReusableSupplementaryView(kind, headerReuseIdentifier, indexPath));
  if (!header) return std::make_shared<CollectionReusableView>();
  if (auto name = header->nameLabel.lock()) {
    // Upper-cased exactly as in sizeForHeader; if the two differed, the measured width would not
    // fit the text shown.
    name->setText(platform::text::uppercased(emojiCategories.at(size_t(indexPath.section)).title));
    if (auto color = resourceColor("SectionTitle"))
      name->setTextColor(color->resolvedColor(traitCollection()));
  }
  return header;
}

// Measures a title once per index path and answers from the map afterwards. A title changed later
// keeps its old width until cachedHeaderSizes is cleared.
std::optional<Size> EmojiKeyboardViewController::sizeForHeader(IndexPath indexPath) {
  if (auto cached = cachedHeaderSizes.find(indexPath); cached != cachedHeaderSizes.end())
    return cached->second;
  const std::string title =
      size_t(indexPath.section) < emojiCategories.size()
          ? platform::text::uppercased(emojiCategories[size_t(indexPath.section)].title)
          : std::string();
  // Eight points are added to the text width, so a title measuring 100 gives a header of 108 x 30.
  const Size size{sharedappkit::widthForFont(title, Font::systemFont(12, FontWeight::semibold)) + 8,
                  30};
  cachedHeaderSizes[indexPath] = size;
  return size;
}

// Lets the strip follow the grid: a header about to appear makes its section the current one.
// During a scrub the index is recorded but the highlight is left alone, since the finger is in
// control.
void EmojiKeyboardViewController::willDisplaySupplementaryView(CollectionView&,
                                                               CollectionReusableView&,
                                                               const std::string&,
                                                               IndexPath indexPath) {
  auto strip = scrubView.lock();
  if (!strip) return;
  strip->selectedCategoryIndex = indexPath.section;
  if (!strip->isScrubbing) strip->selectCategory(indexPath.section);
}

void EmojiKeyboardViewController::didSelectItem(CollectionView&, IndexPath indexPath) {
  auto receiver = owner();
  if (receiver) receiver->playInputClick();
  // A copy, because updateRecentEmojis replaces section 0 and a reference to an emoji picked there
  // would dangle.
  EmojiModel picked =
      emojiCategories.at(size_t(indexPath.section)).emojis.at(size_t(indexPath.item));
  // Counted before the recents are rebuilt, so this pick is part of them, and counted even when no
  // delegate is there to receive the text.
  picked.recordUse();
  if (receiver) receiver->insertText(picked.emoji, *this);
  updateRecentEmojis();
}

// Strip ----------------------------------------------------------------------

void EmojiKeyboardViewController::didScrub(double fraction, EmojiCategoryScrubView&) {
  auto grid = collectionView.lock();
  if (!grid) return;
  // The fraction covers the scrollable distance, not the full content. With content 2375 wide and
  // a grid of 375, 0.5 gives an offset of 1000, and 1 gives 2000, where the last column touches
  // the right edge.
  const double width = grid->collectionViewLayout()->collectionViewContentSize().width;
  grid->setContentOffset({(width - grid->frame().width()) * fraction, 0});
}

void EmojiKeyboardViewController::didSelectCategory(int index, EmojiCategoryScrubView&) {
  if (auto receiver = owner()) receiver->playInputClick();
  auto grid = collectionView.lock();
  // An empty section has no item 0 to scroll to, so the grid stays where it is; the click has
  // sounded by then.
  if (!grid || grid->numberOfItems(index) == 0) return;
  grid->scrollToItem({index, 0}, CollectionView::ScrollPosition::left, false);
}

}  // namespace keyboardkit
