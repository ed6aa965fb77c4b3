/*
 * Shows the translation source languages as a table with flags and names under a header with a
 * Done button, and reports row taps and Done to a delegate. On loading, the picker makes itself
 * the table's data source and delegate, and the table's questions are answered from the view
 * model. Done travels from the button to the header, from there to the picker and on to the
 * picker's delegate. Both delegate links are weak, so a tap whose receiver is gone does nothing.
 * The storyboard registration must run before the picker is looked up by name.
 */
#include "StiloraKeyboard/Translate/TranslateLanguagePickerViewController.h"

#include "SharedAppKit/Flags/FlagImage.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/LanguageCells/LanguageCells.h"
#include "StiloraKeyboard/Localization/L10n.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::IndexPath;
using platform::ui::Rect;
using platform::ui::TableView;
using platform::ui::View;

namespace {

constexpr const char* kClass = "TranslateLanguagePickerViewController";

}  // namespace

// View model -------------------------------------------------------------------

TranslateLanguagePickerViewModel::TranslateLanguagePickerViewModel()
    : TranslateLanguagePickerViewModel(SupportedLanguageForTranslation::supportedLanguages()) {}

// The count is taken from the member, because the parameter has already been moved from at that
// point. The list has no mutator, so the two stay in step.
TranslateLanguagePickerViewModel::TranslateLanguagePickerViewModel(
    std::vector<SupportedLanguageForTranslation> languages)
    : supportedLanguages_(std::move(languages)),
      numberOfRowsInSection_(static_cast<int>(supportedLanguages_.size())) {}

std::shared_ptr<LanguagePickerTableViewCellViewModel>
TranslateLanguagePickerViewModel::cellViewModel(IndexPath indexPath) const {
  // With 3 languages, rows 0 to 2 pass while -1 and 3 give null. The section is not looked at.
  if (indexPath.row() < 0 || static_cast<size_t>(indexPath.row()) >= supportedLanguages_.size())
    return nullptr;
  const auto& dialect = supportedLanguages_[static_cast<size_t>(indexPath.row())].dialect;
  auto image = sharedappkit::flagImage(dialect, sharedappkit::FlagSize::size30, false);
  // A language without a flag has no cell model at all, not even one with just its name;
  // cellForRow turns this null into a blank cell.
  if (!image) return nullptr;
  return std::make_shared<LanguagePickerTableViewCellViewModel>(image,
                                                                dialect.localizedDialectName());
}

// Header -----------------------------------------------------------------------

LanguagePickerHeaderView::LanguagePickerHeaderView(std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 48)), reuseIdentifier_(std::move(reuseIdentifier)) {}

// Building takes two steps because setUp calls sharedView(), and inside the constructor no
// shared_ptr owns the header yet.
std::shared_ptr<LanguagePickerHeaderView> LanguagePickerHeaderView::make(
    std::string reuseIdentifier) {
  auto header = std::make_shared<LanguagePickerHeaderView>(std::move(reuseIdentifier));
  header->setUp();
  return header;
}

void LanguagePickerHeaderView::setUp() {
  // The content view follows the header's size through its autoresizing mask, while the label and
  // button inside it are placed by constraints.
  contentView_ = std::make_shared<View>(bounds());
  contentView_->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth |
                                   platform::ui::AutoresizingMask::flexibleHeight;
  addSubview(contentView_);
  selectYourLanguage = std::make_shared<platform::ui::Label>();
  doneButton = std::make_shared<platform::ui::Button>();
  // Both join the content view before the constraints that tie their edges to it are activated.
  contentView_->addSubview(selectYourLanguage);
  contentView_->addSubview(doneButton);

  contentView_->setBackgroundColor(ColorAsset::named("DetailViewBackgroundColor").color());
  const auto font = platform::ui::Font::systemFont(fontSize, platform::ui::FontWeight::semibold);
  selectYourLanguage->setText(L10n::text("Select a language"));
  selectYourLanguage->setTextColor(ColorAsset::named("DetailViewLabelColor").color());
  selectYourLanguage->setFont(font);
  // The label's width is fixed at 164, so a longer translation shrinks instead, down to half of 15
  // points, which is 7.5. The Done title follows the same rule in its 40 points.
  selectYourLanguage->adjustsFontSizeToFitWidth = true;
  selectYourLanguage->minimumScaleFactor = 0.5;
  doneButton->setTitle(L10n::text("Done"), platform::ui::ControlState::normal);
  doneButton->setTitleColor(ColorAsset::named("StiloraPurple").color(),
                            platform::ui::ControlState::normal);
  doneButton->titleLabel()->setFont(font);
  doneButton->titleLabel()->adjustsFontSizeToFitWidth = true;
  doneButton->titleLabel()->minimumScaleFactor = 0.5;

  // Without this, the views' empty starting frames would be turned into constraints that conflict
  // with the ones below.
  selectYourLanguage->translatesAutoresizingMaskIntoConstraints = false;
  doneButton->translatesAutoresizingMaskIntoConstraints = false;
  // In a 320 by 48 header the title sits at x 16 and y (48 - 20) / 2 = 14. Done ends at 320 - 16 =
  // 304 and so starts at 264. Since both widths are fixed, they begin to overlap once the header
  // is narrower than 16 + 164 + 40 + 16 = 236.
  platform::ui::LayoutConstraint::activate({
      selectYourLanguage->leftAnchor().constraint(contentView_->leftAnchor(),
                                                  selectYourLanguageleftAnchorConstant),
      selectYourLanguage->heightAnchor().constraintEqualToConstant(
          selectYourLanguageHeightConstant),
      selectYourLanguage->widthAnchor().constraintEqualToConstant(selectYourLanguageWidthConstant),
      selectYourLanguage->centerYAnchor().constraint(contentView_->centerYAnchor()),
      doneButton->rightAnchor().constraint(contentView_->rightAnchor(),
                                           doneButtonRightAnchorConstant),
      doneButton->heightAnchor().constraintEqualToConstant(doneButtonHeightConstant),
      doneButton->widthAnchor().constraintEqualToConstant(doneButtonWidthConstant),
      doneButton->centerYAnchor().constraint(contentView_->centerYAnchor()),
  });
  // The header owns the button and the button keeps the action, so a strong capture would form a
  // cycle and the header would never be freed.
  std::weak_ptr<LanguagePickerHeaderView> weak =
      std::static_pointer_cast<LanguagePickerHeaderView>(sharedView());
  doneButton->addTarget(
      std::weak_ptr<void>(weak), "didTapOnDone",
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto header = weak.lock()) header->didTapOnDone();
      },
      platform::ui::ControlEvents::touchUpInside);
}

// Locking holds the delegate alive for the length of the call; with no delegate the tap is
// dropped.
void LanguagePickerHeaderView::didTapOnDone() {
  if (auto d = delegate.lock()) d->languagePickerHeaderDidTapDone(*this);
}

// Picker -----------------------------------------------------------------------

TranslateLanguagePickerViewModel& TranslateLanguagePickerViewController::viewModel() {
  // Builds the default list only when setViewModel has not supplied one. The model is then kept,
  // so row numbers mean the same language from one table call to the next.
  if (!viewModel_) viewModel_.emplace();
  return *viewModel_;
}

// The outlet is a weak pointer, so it is the root view that keeps the table alive once this method
// returns.
void TranslateLanguagePickerViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 260));
  auto table = std::make_shared<TableView>(root->bounds());
  table->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth |
                            platform::ui::AutoresizingMask::flexibleHeight;
  root->addSubview(table);
  languagePickerTableView = table;
  setView(root);
}

// Everything the table asks for is in place before reloadData: data source, delegate, heights and
// cell registration. The view model is also created here if none was set, so a model set later
// does not show until the table reloads.
void TranslateLanguagePickerViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto table = requiredOutlet(languagePickerTableView, kClass, "languagePickerTableView");
  auto self = std::static_pointer_cast<TranslateLanguagePickerViewController>(sharedController());
  table->setDelegate(self);
  table->dataSource = self;
  table->setBackgroundColor(ColorAsset::named("DetailViewBackgroundColor").color());
  table->rowHeight = viewModel().rowHeight();
  table->sectionHeaderHeight = viewModel().sectionHeaderHeight();
  // Must use the same identifier as cellForRow, which dequeues by it.
  table->registerCell(kCellIdentifier, [] { return LanguagePickerTableViewCell::loadFromNib(); });
  table->reloadData();
}

// An unset count is treated as an empty list. The section number is ignored.
int TranslateLanguagePickerViewController::numberOfRows(TableView&, int) {
  return viewModel().numberOfRowsInSection().value_or(0);
}

// Returns a filled language cell, or a blank standard cell when the row has no model or the
// dequeued cell is of another type; the result is not null in either case.
std::shared_ptr<platform::ui::TableViewCell> TranslateLanguagePickerViewController::cellForRow(
    TableView& table, IndexPath indexPath) {
  auto model = viewModel().cellViewModel(indexPath);
  auto cell = std::dynamic_pointer_cast<LanguagePickerTableViewCell>(
      table.dequeueReusableCell(kCellIdentifier, indexPath));
  if (model && cell) {
    // A reused cell still carries its previous row's content, so flag and name are both
    // overwritten.
    if (auto flag = cell->flagImageView.lock()) flag->setImage(model->flagImage());
    if (auto name = cell->languageNameLabel.lock()) name->setText(model->languageName());
    return cell;
  }
  // The blank cell keeps its place in the table, so row n still stands for language n and can be
  // selected.
  return std::make_shared<platform::ui::TableViewCell>();
}

std::optional<double> TranslateLanguagePickerViewController::heightForRow(TableView&, IndexPath) {
  return viewModel().rowHeight();
}

std::optional<double> TranslateLanguagePickerViewController::heightForHeader(TableView&, int) {
  return viewModel().sectionHeaderHeight();
}

// The header is built on the first call and the same view is returned afterwards, whichever
// section is asked for. Its delegate is set again on each call.
std::shared_ptr<LanguagePickerHeaderView> TranslateLanguagePickerViewController::viewForHeader(
    int) {
  if (!header_) header_ = LanguagePickerHeaderView::make(kHeaderIdentifier);
  header_->delegate =
      std::static_pointer_cast<TranslateLanguagePickerViewController>(sharedController());
  return header_;
}

// Looks the row up in the language list and not through cellViewModel, so languages without a flag
// can be chosen too. Rows outside the list are ignored.
void TranslateLanguagePickerViewController::didSelectRow(TableView&, IndexPath indexPath) {
  auto d = delegate.lock();
  if (!d) return;
  const auto& languages = viewModel().supportedLanguages();
  if (indexPath.row() < 0 || static_cast<size_t>(indexPath.row()) >= languages.size()) return;
  // The language is passed by reference into the view model's list, and the picker does not close
  // itself afterwards.
  d->translateLanguagePickerDidSelect(*this, languages[static_cast<size_t>(indexPath.row())]);
}

void TranslateLanguagePickerViewController::languagePickerHeaderDidTapDone(
    LanguagePickerHeaderView&) {
  if (auto d = delegate.lock()) d->translateLanguagePickerDidTapDone(*this);
}

// The factory ignores its string argument and makes a new picker on each call, so pickers share no
// view model or header.
void registerTranslateLanguagePickerStoryboard() {
  platform::ui::Storyboard::registerStoryboard(
      TranslateLanguagePickerViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<TranslateLanguagePickerViewController>();
      });
}

}  // namespace stilora
