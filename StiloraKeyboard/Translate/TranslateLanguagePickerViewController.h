/*
 * Declares a language picker for the detail container: a view model that turns languages into
 * rows, a header with a title and a Done button, and a view controller that feeds both to a table.
 * Choices leave through the picker's delegate, while the header reports to the picker through a
 * delegate of its own. Those links are weak, so whoever receives the calls must be kept alive
 * elsewhere. A custom view model has to be set before the view loads, and headers are to be built
 * with make.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StiloraKeyboard/Panels/DetailContainerEmbeddable.h"
#include "StiloraKeyboard/Translate/TranslationLanguages.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace stilora {

// Declared early because the delegate interfaces take references to these classes before they are
// defined.
class TranslateLanguagePickerViewController;
class LanguagePickerHeaderView;

// Receives the user's choices. The picker does nothing else with them, so hiding or replacing it
// is up to the implementer.
class TranslateLanguagePickerDelegate {
 public:
  virtual ~TranslateLanguagePickerDelegate() = default;
  // The reference points into the picker's view model; copy the language to keep it beyond the
  // call.
  virtual void translateLanguagePickerDidSelect(
      TranslateLanguagePickerViewController& picker,
      const SupportedLanguageForTranslation& language) = 0;
  virtual void translateLanguagePickerDidTapDone(TranslateLanguagePickerViewController& picker) = 0;
};

// Kept apart from the picker's delegate, so the header needs to know nothing about languages or
// the picker.
class LanguagePickerHeaderDelegate {
 public:
  virtual ~LanguagePickerHeaderDelegate() = default;
  virtual void languagePickerHeaderDidTapDone(LanguagePickerHeaderView& header) = 0;
};

class LanguagePickerTableViewCellViewModellable {
 public:
  virtual ~LanguagePickerTableViewCellViewModellable() = default;
  virtual platform::ui::ImagePtr flagImage() const = 0;
  virtual std::string languageName() const = 0;
};

// An immutable flag and name pair for one row. The constructor accepts a null flag, but
// cellViewModel does not create a model without one.
class LanguagePickerTableViewCellViewModel : public LanguagePickerTableViewCellViewModellable {
 public:
  LanguagePickerTableViewCellViewModel(platform::ui::ImagePtr flag, std::string name)
      : flagImage_(std::move(flag)), languageName_(std::move(name)) {}
  platform::ui::ImagePtr flagImage() const override { return flagImage_; }
  std::string languageName() const override { return languageName_; }

 private:
  platform::ui::ImagePtr flagImage_;
  std::string languageName_;
};

class TranslateLanguagePickerViewModellable {
 public:
  virtual ~TranslateLanguagePickerViewModellable() = default;
  // The order of this list is the order of the rows, and the reference is good only while the view
  // model lives.
  virtual const std::vector<SupportedLanguageForTranslation>& supportedLanguages() const = 0;
  virtual double rowHeight() const = 0;
  virtual double sectionHeaderHeight() const = 0;
  // The picker reads an empty value as zero rows.
  virtual std::optional<int> numberOfRowsInSection() const = 0;
  virtual std::shared_ptr<LanguagePickerTableViewCellViewModel> cellViewModel(
      platform::ui::IndexPath indexPath) const = 0;
};

// The translation source languages as picker rows.
class TranslateLanguagePickerViewModel : public TranslateLanguagePickerViewModellable {
 public:
  // Takes the supported languages once, at construction; a later change to the settings does not
  // alter an existing model.
  TranslateLanguagePickerViewModel();
  // The list is used as given, without sorting or removing duplicates, and may be empty.
  explicit TranslateLanguagePickerViewModel(std::vector<SupportedLanguageForTranslation> languages);

  const std::vector<SupportedLanguageForTranslation>& supportedLanguages() const override {
    return supportedLanguages_;
  }
  double rowHeight() const override { return 44; }
  // Equal to the height the header view is created with.
  double sectionHeaderHeight() const override { return 48; }
  std::optional<int> numberOfRowsInSection() const override { return numberOfRowsInSection_; }
  // None for a row outside the list or a language without a flag.
  std::shared_ptr<LanguagePickerTableViewCellViewModel> cellViewModel(
      platform::ui::IndexPath indexPath) const override;

 private:
  // Must stay declared before the count, because members are initialized in declaration order and
  // the count is read from this list.
  std::vector<SupportedLanguageForTranslation> supportedLanguages_;
  std::optional<int> numberOfRowsInSection_;
};

// The picker's header: "Select a language" and Done.
class LanguagePickerHeaderView : public platform::ui::View {
 public:
  static constexpr double fontSize = 15;
  // Offsets run to the right, so the left margin is positive and the right one below is negative:
  // -16 puts Done's right edge 16 points inside the header.
  static constexpr double selectYourLanguageleftAnchorConstant = 16;
  static constexpr double selectYourLanguageHeightConstant = 20;
  static constexpr double selectYourLanguageWidthConstant = 164;
  static constexpr double doneButtonRightAnchorConstant = -16;
  static constexpr double doneButtonHeightConstant = 20;
  static constexpr double doneButtonWidthConstant = 40;

  // Builds the label, the button and their constraints.
  static std::shared_ptr<LanguagePickerHeaderView> make(std::string reuseIdentifier);
  // Public so that make_shared can reach it. A header built this way alone has no label, button or
  // content view; those pointers stay null until setUp has run.
  explicit LanguagePickerHeaderView(std::string reuseIdentifier);
  std::string className() const override { return "LanguagePickerHeaderView"; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  const std::shared_ptr<platform::ui::View>& contentView() const { return contentView_; }

  // Weak because the picker owns the header and is also its delegate; a strong pointer would keep
  // both alive forever.
  std::weak_ptr<LanguagePickerHeaderDelegate> delegate;
  std::shared_ptr<platform::ui::Label> selectYourLanguage;
  std::shared_ptr<platform::ui::Button> doneButton;

  // The button's action ends up here, and calling it directly has the same effect as a tap.
  void didTapOnDone();

 private:
  // Runs once, from make. It needs a shared_ptr to own the header already, and a second run would
  // add a second content view.
  void setUp();
  std::string reuseIdentifier_;
  std::shared_ptr<platform::ui::View> contentView_;
};

// The list of translation source languages in the detail container.
class TranslateLanguagePickerViewController : public platform::ui::ViewController,
                                              public DetailContainerEmbeddable,
                                              public platform::ui::TableViewDataSource,
                                              public platform::ui::TableViewDelegate,
                                              public LanguagePickerHeaderDelegate {
 public:
  // Serves as the key under which the picker is registered, so lookups must use the same text.
  static constexpr const char* storyboardName = "TranslateLanguagePickerViewController";
  static constexpr const char* kHeaderIdentifier = "LanguagePickerHeaderView";
  static constexpr const char* kCellIdentifier = "LanguagePickerTableViewCell";

  std::string className() const override { return "TranslateLanguagePickerViewController"; }

  DetailContainerStyle containerStyle() const override { return DetailContainerStyle::toolbarView; }
  double desiredContainerAlpha() const override { return 0.3; }

  // Empty until loadView has run; the root view owns the table.
  std::weak_ptr<platform::ui::TableView> languagePickerTableView;
  std::weak_ptr<TranslateLanguagePickerDelegate> delegate;
  // Made on first use.
  TranslateLanguagePickerViewModel& viewModel();
  // Before the view loads: rows of another list than the environment's.
  void setViewModel(TranslateLanguagePickerViewModel model) { viewModel_ = std::move(model); }

  void loadView() override;
  void viewDidLoad() override;

  int numberOfRows(platform::ui::TableView&, int section) override;
  // Gives a blank cell rather than null for a row that has no cell model.
  std::shared_ptr<platform::ui::TableViewCell> cellForRow(
      platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
  std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
  std::optional<double> heightForHeader(platform::ui::TableView&, int section) override;
  // The section's header, with the picker as its delegate.
  std::shared_ptr<LanguagePickerHeaderView> viewForHeader(int section);
  // The table's entry point, which forwards to the overload above. That one returns the header's
  // own type, so direct callers can reach its label and button without a cast.
  std::shared_ptr<platform::ui::View> viewForHeader(platform::ui::TableView&,
                                                    int section) override {
    return viewForHeader(section);
  }
  void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
  void languagePickerHeaderDidTapDone(LanguagePickerHeaderView& header) override;

 private:
  // Empty until setViewModel or the first call to viewModel(), whichever comes first.
  std::optional<TranslateLanguagePickerViewModel> viewModel_;
  // Kept after the first request, so later requests return the same view.
  std::shared_ptr<LanguagePickerHeaderView> header_;
};

// Call this before asking the storyboard for a picker by name.
void registerTranslateLanguagePickerStoryboard();

}  // namespace stilora
