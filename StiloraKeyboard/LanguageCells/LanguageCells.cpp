/*
 * Builds the two kinds of language row in code, registered as nib builders under each class's
 * nibName, and styles them. A load registers the builders, instantiates one by name and casts the
 * result. The builder places the subviews and fills the weak outlets, which awakeFromNib then
 * needs for the first styling. After that the switcher row changes through configure and the
 * picker row through setSelected and layoutSubviews. Colours are looked up by asset name for the
 * view's own traits at the moment of each call.
 */
#include "StiloraKeyboard/LanguageCells/LanguageCells.h"

#include "StiloraKeyboard/Assets/Assets.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using namespace platform::ui;

namespace {

Color asset(const char* name, const View& view) {
  return ColorAsset::named(name).color(view.traitCollection());
}

template <typename Cell>
std::shared_ptr<Cell> load(const char* name) {
  // Registering on each load means a caller needs no setup step before asking for a cell.
  registerLanguageCellNibs();
  auto objects = Nib::instantiate(name);
  // Null comes back both when the nib yields no objects and when its first object is of another
  // class, so callers check one thing.
  return objects.empty() ? nullptr : std::dynamic_pointer_cast<Cell>(objects.front());
}

}  // namespace

// The arrangements are ours: the switcher's title fills its row; the
// picker's flag sits left in its ring, the name beside it, the checkmark at
// the right.
void registerLanguageCellNibs() {
  Nib::registerNib(LanguageSwitchTableViewCell::nibName, [](NibLoadContext& nib) {
    auto cell = nib.make<LanguageSwitchTableViewCell>();
    cell->setFrame({0, 0, 320, 48});
    auto title = nib.make<Label>(Rect{16, 0, 288, 48});
    // The label keeps its 16-point margins and takes up any change in width: 288 wide in a 320
    // content view, 343 in a 375 one.
    title->autoresizingMask = AutoresizingMask::flexibleWidth;
    cell->contentView()->addSubview(title);
    // The outlet is weak; the content view's subview list is what keeps the label alive.
    cell->titleLabel = title;
    return std::vector<std::shared_ptr<Responder>>{cell};
  });
  Nib::registerNib(LanguagePickerTableViewCell::nibName, [](NibLoadContext& nib) {
    auto cell = nib.make<LanguagePickerTableViewCell>();
    cell->setFrame({0, 0, 320, 52});
    // The flag is 32 points inside a 36-point ring, inset by 2, so a 2-point band stays free on
    // each side. That equals selectedFlagBorderWidth.
    auto ring = nib.make<View>(Rect{12, 8, 36, 36});
    auto flag = nib.make<ImageView>(Rect{2, 2, 32, 32});
    ring->addSubview(flag);
    auto name = nib.make<Label>(Rect{60, 0, 200, 52});
    auto check = nib.make<ImageView>(Rect{280, 16, 20, 20});
    // The left margin gives way, so the checkmark stays 20 points from the right edge (320 - 280 -
    // 20) at other widths.
    check->autoresizingMask = AutoresizingMask::flexibleLeftMargin;
    for (const auto& view : std::vector<std::shared_ptr<View>>{ring, name, check})
      cell->contentView()->addSubview(view);
    cell->flagContainerView = ring;
    cell->flagImageView = flag;
    cell->languageNameLabel = name;
    cell->checkmarkImageView = check;
    return std::vector<std::shared_ptr<Responder>>{cell};
  });
}

// Switcher row ---------------------------------------------------------------

std::shared_ptr<LanguageSwitchTableViewCell> LanguageSwitchTableViewCell::loadFromNib() {
  return load<LanguageSwitchTableViewCell>(nibName);
}

void LanguageSwitchTableViewCell::awakeFromNib() {
  TableViewCell::awakeFromNib();
  setBackgroundColor(asset("DetailViewBackgroundColor", *this));
  contentView()->setBackgroundColor(Color::clear());
  if (auto title = titleLabel.lock()) {
    title->setFont(roundedSystemFont(18, FontWeight::regular));
    title->setTextColor(asset("DetailViewTitleColor", *this));
  }
}

// Sets the text and colours for both states, so a reused cell carries nothing over from its last
// language. The font is left as awakeFromNib set it.
void LanguageSwitchTableViewCell::configure(KeyboardLanguage language, bool isSelected) {
  const Color background = asset(isSelected ? "StiloraPurple" : "DetailViewBackgroundColor", *this);
  setBackgroundColor(background);
  contentView()->setBackgroundColor(background);
  if (auto title = titleLabel.lock()) {
    title->setText(displayName(language));
    title->setTextColor(isSelected ? Color::whiteColor() : asset("DetailViewTitleColor", *this));
  }
}

// Picker row -----------------------------------------------------------------

std::shared_ptr<LanguagePickerTableViewCell> LanguagePickerTableViewCell::loadFromNib() {
  return load<LanguagePickerTableViewCell>(nibName);
}

void LanguagePickerTableViewCell::awakeFromNib() {
  TableViewCell::awakeFromNib();
  applyDefaultAppearance();
}

// Serves as both the first styling and the way back from selection, so whatever setSelected(true)
// changes visibly must be undone here.
void LanguagePickerTableViewCell::applyDefaultAppearance() {
  setBackgroundColor(asset("DetailViewBackgroundColor", *this));
  selectionStyle = SelectionStyle::none;
  if (auto flag = flagImageView.lock()) {
    auto& layer = *flag->layer();
    // Half the height makes a circle of a square view: 16 for the 32-point flag, and 18 for the
    // 36-point ring below.
    layer.setCornerRadius(flag->frame().height() / 2);
    layer.setMasksToBounds(true);
    flag->setClipsToBounds(true);
    layer.setBorderWidth(notSelectedFlagBorderWidth);
    layer.setBorderColor(Color::clear());
  }
  if (auto ring = flagContainerView.lock()) {
    // Clearing the colour is what hides the ring. Its border width is not reset and stays 2 after
    // a first selection.
    ring->layer()->setBorderColor(Color::clear());
    ring->layer()->setCornerRadius(ring->frame().height() / 2);
    ring->setClipsToBounds(true);
  }
  if (auto name = languageNameLabel.lock()) {
    name->setTextColor(asset("DetailViewLabelColor", *this));
    name->setFont(roundedSystemFont(17, FontWeight::regular));
  }
  if (auto check = checkmarkImageView.lock()) check->setHidden(true);
}

void LanguagePickerTableViewCell::setSelected(bool selected, bool animated) {
  // The base call comes first so that isSelected(), which layoutSubviews reads, agrees with the
  // look applied below.
  TableViewCell::setSelected(selected, animated);
  if (!selected) {
    applyDefaultAppearance();
    return;
  }
  if (auto check = checkmarkImageView.lock()) check->setHidden(false);
  if (auto name = languageNameLabel.lock()) {
    name->setTextColor(asset("StiloraPurple", *this));
    name->setFont(roundedSystemFont(17, FontWeight::semibold));
  }
  if (auto ring = flagContainerView.lock()) {
    ring->layer()->setBorderWidth(selectedFlagBorderWidth);
    ring->layer()->setBorderColor(asset("StiloraPurple", *this));
  }
  if (auto flag = flagImageView.lock()) {
    // The flag's own border takes the row's background colour, so it reads as a gap between the
    // picture and the purple ring.
    flag->layer()->setBorderWidth(selectedFlagBorderWidth);
    flag->layer()->setBorderColor(asset("DetailViewBackgroundColor", *this));
  }
}

// Picks the flag's border colour again from the current selection and traits on each layout pass,
// replacing whatever the layer held. The border width is not touched.
void LanguagePickerTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  if (auto flag = flagImageView.lock())
    flag->layer()->setBorderColor(isSelected() ? asset("DetailViewBackgroundColor", *this)
                                               : Color::clear());
}

}  // namespace stilora
