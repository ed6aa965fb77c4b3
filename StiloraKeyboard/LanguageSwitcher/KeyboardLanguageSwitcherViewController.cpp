/*
 * Shows the enabled keyboard languages in a card near the bottom of the panel and acts on taps.
 * loadView builds the views and constraints, viewDidLoad styles them and connects the table, and
 * viewWillAppear fits the height to the rows. The table then asks this controller for its rows and
 * reports taps back. The language list and current language are read from the shared
 * KeyboardLanguageManager on each call, not cached here, and outcomes go to a weak delegate that
 * may be absent.
 */
#include "StiloraKeyboard/LanguageSwitcher/KeyboardLanguageSwitcherViewController.h"

#include <cstdio>
#include <cstdlib>

#include "SharedAppKit/Extensions/LayerExtensions.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/LanguageCells/LanguageCells.h"
#include "StiloraKeyboard/Localization/L10n.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using namespace platform::ui;

namespace {

Color asset(const char* name, const View& view) {
  return ColorAsset::named(name).color(view.traitCollection());
}

}  // namespace

// The layout is ours: the card near the bottom of the panel, the list
// filling it, the transparent dismiss area behind.
void KeyboardLanguageSwitcherViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 375, 260));
  auto dismiss = std::make_shared<Button>(Button::ButtonType::custom, Rect(0, 0, 375, 260));
  dismiss->autoresizingMask = AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight;
  // The button's handler holds the controller weakly. A strong pointer would close a cycle, as the
  // controller owns the view that contains the button.
  std::weak_ptr<KeyboardLanguageSwitcherViewController> weak =
      std::static_pointer_cast<KeyboardLanguageSwitcherViewController>(sharedController());
  dismiss->addTarget(
      {},
      [weak](Control&, const Event*) {
        if (auto self = weak.lock()) self->outsideDidTap();
      },
      ControlEvents::touchUpInside);
  auto card = std::make_shared<View>();
  auto table = std::make_shared<TableView>();
  // Without this, constraints derived from the empty frames would conflict with the pins below.
  card->translatesAutoresizingMaskIntoConstraints = false;
  table->translatesAutoresizingMaskIntoConstraints = false;
  // The dismiss button goes in first and so lies under the card: taps on the card reach the table,
  // and the rest of the panel dismisses.
  root->addSubview(dismiss);
  root->addSubview(card);
  card->addSubview(table);
  // Ties the same edge of two views together. Insets on the far edges are negative: 8 leading and
  // -8 trailing leave a card 359 wide in a 375 root.
  const auto pin = [](const std::shared_ptr<View>& a, LayoutAttribute attribute,
                      const std::shared_ptr<View>& b, double constant = 0) {
    return LayoutConstraint::make(a, attribute, LayoutRelation::equal, b, attribute, 1, constant);
  };
  // Two rows, 100 points, is only a starting value; updateTableHeight replaces it before the list
  // appears.
  auto height = LayoutConstraint::make(table, LayoutAttribute::height, LayoutRelation::equal,
                                       nullptr, LayoutAttribute::notAnAttribute, 1, cellHeight * 2);
  // The card has no height or top pin to the root. It takes its height from the table, so a longer
  // list grows upwards from the bottom edge.
  LayoutConstraint::activate(
      {pin(card, LayoutAttribute::leading, root, 8), pin(card, LayoutAttribute::trailing, root, -8),
       pin(card, LayoutAttribute::bottom, root, -8), pin(table, LayoutAttribute::leading, card),
       pin(table, LayoutAttribute::trailing, card), pin(table, LayoutAttribute::top, card),
       pin(table, LayoutAttribute::bottom, card), height});
  setView(root);
  containerView = card;
  tableView = table;
  tableViewHeightConstraint = height;
  dismissButton = dismiss;
}

void KeyboardLanguageSwitcherViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  setupViews();
  setupTableView();
}

// Measured on each appearance, because the enabled languages and the view's height can differ from
// the last time.
void KeyboardLanguageSwitcherViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  updateTableHeight();
}

void KeyboardLanguageSwitcherViewController::setupViews() {
  if (auto card = containerView.lock()) {
    card->setBackgroundColor(asset("DetailViewBackgroundColor", *card));
    auto& layer = *card->layer();
    layer.setCornerRadius(cornerRadius);
    // The shadow shows outside the card.
    card->setClipsToBounds(false);
    layer.setBorderWidth(1);
    layer.setBorderColor(Color::black().withAlphaComponent(0.05));
    // The blur of 20 becomes a layer shadow radius of 10, with the offset 0, 10 and opacity 0.3
    // passed on as they are.
    sharedappkit::applySketchShadow(layer, Color::black(), 0.3, 0, 10, 20, 0, false);
  }
  if (auto table = tableView.lock()) {
    // The card must not clip, or its shadow would go, so the table gets the same radius itself.
    table->layer()->setCornerRadius(cornerRadius);
    table->separatorStyle = TableView::SeparatorStyle::singleLine;
    table->separatorColor = asset("DetailViewSeparatorColor", *table);
    table->separatorInset = EdgeInsets{0, 0, 0, 0};
  }
  if (auto dismiss = dismissButton.lock()) dismiss->setBackgroundColor(Color::clear());
}

void KeyboardLanguageSwitcherViewController::setupTableView() {
  auto table = tableView.lock();
  if (!table) return;
  const auto self =
      std::static_pointer_cast<KeyboardLanguageSwitcherViewController>(sharedController());
  table->dataSource = self;
  table->setDelegate(self);
  // The nibs must be registered before the table first asks for a cell, since the factory below
  // finds its nib by name.
  registerLanguageCellNibs();
  table->registerCell(cellIdentifier, [] {
    const auto objects = Nib::instantiate(LanguageSwitchTableViewCell::nibName);
    // Casts only to the base cell type; cellForRow makes the check for the exact class.
    return objects.empty() ? nullptr : std::dynamic_pointer_cast<TableViewCell>(objects.front());
  });
}

void KeyboardLanguageSwitcherViewController::updateTableHeight() {
  auto height = tableViewHeightConstraint.lock();
  if (!height) return;
  // One row is added for settings. Three languages want 50 * 4 = 200 points: a 260-point view
  // gives all 200, a 180-point view limits the list to 180.
  const double wanted = cellHeight * double(languages().enabledLanguages().size() + 1);
  const double available = view()->frame().height();
  height->setConstant(wanted < available ? wanted : available);
}

void KeyboardLanguageSwitcherViewController::outsideDidTap() {
  if (auto d = delegate.lock()) d->hideDetailContainer();
}

int KeyboardLanguageSwitcherViewController::numberOfRows(TableView&, int section) {
  if (section == settingsCellIndexPath.section) return 1;
  return int(languages().enabledLanguages().size());
}

std::shared_ptr<TableViewCell> KeyboardLanguageSwitcherViewController::cellForRow(TableView& table,
                                                                                  IndexPath path) {
  // The result is null when no cell came back and also when it is of another class; both end in
  // the abort below.
  auto cell = std::dynamic_pointer_cast<LanguageSwitchTableViewCell>(
      table.dequeueReusableCell(cellIdentifier, path));
  if (!cell) {
    // The nib and the class belong together; anything else is a broken build.
    std::fputs("LanguageSwitchTableViewCell not found\n", stderr);
    std::abort();
  }
  // Handled before the language lookup, because row 0 of this section would otherwise index the
  // first language.
  if (path == settingsCellIndexPath) {
    if (auto title = cell->titleLabel.lock())
      title->setText(L10n::text("Scribora Keyboard Settings"));
    return cell;
  }
  // The row must lie inside the enabled list; at() throws std::out_of_range otherwise.
  const auto language = languages().enabledLanguages().at(size_t(path.row()));
  cell->configure(language, languages().isCurrentLanguage(language));
  return cell;
}

// A tap ends in one of three ways: the settings request, closing the popup when the language is
// already current, or storing the new language and reporting it. The weak delegate is locked once,
// so it stays alive until the call returns.
void KeyboardLanguageSwitcherViewController::didSelectRow(TableView&, IndexPath path) {
  const auto d = delegate.lock();
  if (path == settingsCellIndexPath) {
    if (d) d->openKeyboardLanguageSettings();
    return;
  }
  const auto enabled = languages().enabledLanguages();
  // The list is read afresh, so a row beyond its present end is ignored: with two languages
  // enabled, row 2 does nothing.
  if (size_t(path.row()) >= enabled.size()) return;
  const auto language = enabled[size_t(path.row())];
  if (languages().isCurrentLanguage(language)) {
    if (d) d->hideDetailContainer();
    return;
  }
  // Stored first, even without a delegate.
  languages().setCurrentLanguage(language);
  if (d) d->didChangeKeyboardLanguage();
}

void registerKeyboardLanguageSwitcherStoryboard() {
  Storyboard::registerStoryboard(
      KeyboardLanguageSwitcherViewController::storyboardName,
      [](const std::string& identifier) -> std::shared_ptr<ViewController> {
        // Only a request without an identifier gets a controller, a new one each time; any named
        // identifier yields null.
        if (!identifier.empty()) return nullptr;
        return std::make_shared<KeyboardLanguageSwitcherViewController>();
      });
}

}  // namespace stilora
