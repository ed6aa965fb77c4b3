/*
 * Runs the language picker in a window with a temporary home and a test environment, and checks
 * its rows, its header and what its delegate hears. The fixture sets the keyboard language before
 * the picker loads, because the view model reads the list of languages at that moment. Rows are
 * found by language key and not by fixed number, so the tests do not depend on the order of the
 * list.
 */
#include "StiloraKeyboard/Translate/TranslateLanguagePickerViewController.h"

#include <gtest/gtest.h>

#include "FoundationKit/Settings/SharedSettings.h"
#include "FoundationKit/Settings/UserSettings.h"
#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/LanguageCells/LanguageCells.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::IndexPath;
using platform::ui::Rect;

// Stands in as the picker's delegate and records language keys in the order they were chosen,
// along with the number of Done taps.
struct Bar : TranslateLanguagePickerDelegate {
  std::vector<std::string> selected;
  int done = 0;
  void translateLanguagePickerDidSelect(TranslateLanguagePickerViewController&,
                                        const SupportedLanguageForTranslation& language) override {
    selected.push_back(language.key);
  }
  void translateLanguagePickerDidTapDone(TranslateLanguagePickerViewController&) override {
    ++done;
  }
};

// Members are built in declaration order and destroyed in reverse, so the temporary home is there
// before the environment and outlasts it.
class TranslateLanguagePickerTest : public platform::ui::testing::UiTest {
 protected:
  TranslateLanguagePickerTest() {
    // English has to be set before view() is called below, since loading the view creates the view
    // model. The first test relies on it when it expects no "en" row.
    environment.environment().settings().shared().setKeyboardLanguage(
        "en", foundationkit::TranslationApp::stilora);
    registerTranslateLanguagePickerStoryboard();
    picker = std::dynamic_pointer_cast<TranslateLanguagePickerViewController>(
        platform::ui::Storyboard::named("TranslateLanguagePickerViewController")
            .instantiateInitialViewController());
    picker->delegate = bar;
    window->addSubview(picker->view());
    // The outlet is filled while the view loads, so it can be locked only after the view() call
    // above.
    table = picker->languagePickerTableView.lock();
  }
  int rowOf(const std::string& code) {
    const auto& languages = picker->viewModel().supportedLanguages();
    for (size_t i = 0; i < languages.size(); ++i)
      if (languages[i].key == code) return static_cast<int>(i);
    // Records the failure with the missing key and goes on with row 0, so the caller still gets a
    // number it can use.
    ADD_FAILURE() << code;
    return 0;
  }

  platform::files::testing::TemporaryHome home;
  sharedappkit::testing::ScopedTestEnvironment environment;
  std::shared_ptr<platform::ui::Window> window =
      std::make_shared<platform::ui::Window>(Rect(0, 0, 390, 400));
  std::shared_ptr<TranslateLanguagePickerViewController> picker;
  std::shared_ptr<platform::ui::TableView> table;
  std::shared_ptr<Bar> bar = std::make_shared<Bar>();
};

TEST_F(TranslateLanguagePickerTest, RowsAreTheSourceLanguagesWithFlagAndName) {
  EXPECT_EQ(picker->containerStyle(), DetailContainerStyle::toolbarView);
  EXPECT_EQ(picker->desiredContainerAlpha(), 0.3);
  EXPECT_EQ(table->rowHeight, 44);
  EXPECT_EQ(table->sectionHeaderHeight, 48);
  EXPECT_EQ(picker->heightForRow(*table, IndexPath::forRow(3, 0)), 44);
  EXPECT_EQ(picker->heightForHeader(*table, 0), 48);
  EXPECT_EQ(table->backgroundColor(), ColorAsset::named("DetailViewBackgroundColor").color());
  const auto& languages = picker->viewModel().supportedLanguages();
  EXPECT_EQ(picker->numberOfRows(*table, 0), static_cast<int>(languages.size()));
  // The keyboard's own language is not offered as a source, so English must be absent here.
  EXPECT_EQ(std::count_if(languages.begin(), languages.end(),
                          [](const auto& l) { return l.key == "en"; }),
            0);

  struct Case {
    const char* code;
    bool flag;
  };
  // Two languages with a flag and two without, so both the filled cell and the blank fallback are
  // exercised.
  for (const Case& c :
       std::vector<Case>{{"de", true}, {"tr", true}, {"eo", false}, {"hmn", false}}) {
    SCOPED_TRACE(c.code);
    const auto path = IndexPath::forRow(rowOf(c.code), 0);
    auto cell = picker->cellForRow(*table, path);
    auto languageCell = std::dynamic_pointer_cast<LanguagePickerTableViewCell>(cell);
    // The fallback is a standard cell, so the cast yields null exactly for the languages without a
    // flag.
    EXPECT_EQ(languageCell != nullptr, c.flag);
    EXPECT_EQ(picker->viewModel().cellViewModel(path) != nullptr, c.flag);
    if (languageCell) {
      EXPECT_NE(languageCell->flagImageView.lock()->image(), nullptr);
      EXPECT_EQ(
          languageCell->languageNameLabel.lock()->text(),
          std::optional<std::string>(
              picker->viewModel().supportedLanguages()[path.row()].dialect.localizedDialectName()));
    }
    // A row without a flag still selects its language, and the picker stays.
    picker->didSelectRow(*table, path);
    // Each pass adds one selection, so the last entry belongs to this case.
    EXPECT_EQ(bar->selected.back(), c.code);
    // Selecting must not take the picker out of its window; that is left to the delegate.
    EXPECT_EQ(picker->view()->superview().get(), window.get());
  }
  // A row far beyond the list gives null instead of reading out of bounds.
  EXPECT_EQ(picker->viewModel().cellViewModel(IndexPath::forRow(10000, 0)), nullptr);
}

TEST_F(TranslateLanguagePickerTest, TheHeaderReadsSelectALanguageAndDoneReachesTheBar) {
  // The table has already asked for its header, so this returns the kept view, which is why its
  // superview can be checked below.
  auto header = picker->viewForHeader(0);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->reuseIdentifier(), "LanguagePickerHeaderView");
  EXPECT_EQ(header->selectYourLanguage->text(), std::optional<std::string>("Select a language"));
  EXPECT_EQ(header->selectYourLanguage->font().pointSize, 15);
  EXPECT_EQ(header->selectYourLanguage->font().weight, platform::ui::FontWeight::semibold);
  EXPECT_EQ(header->selectYourLanguage->minimumScaleFactor, 0.5);
  EXPECT_TRUE(header->selectYourLanguage->adjustsFontSizeToFitWidth);
  EXPECT_EQ(header->doneButton->titleLabel()->minimumScaleFactor, 0.5);
  // The table places the header over its section's header space.
  auto table = picker->languagePickerTableView.lock();
  EXPECT_EQ(header->superview(), table);
  // The width is read from the table instead of assumed, and Done's expected position is worked
  // out from it.
  const double width = table->bounds().width();
  EXPECT_EQ(header->frame(), Rect(0, 0, width, 48));
  // The constraints take effect at layout, so the frames are read after forcing it.
  header->layoutIfNeeded();
  const Rect title = header->selectYourLanguage->frame();
  // The 20 point label is centered in 48 points: (48 - 20) / 2 = 14.
  EXPECT_EQ(title, Rect(16, 14, 164, 20));
  const Rect done = header->doneButton->frame();
  EXPECT_EQ(done, Rect(width - 16 - 40, 14, 40, 20));

  // Goes through the button's registered action, so the whole path from button to header to picker
  // to delegate is covered.
  header->doneButton->sendActions(platform::ui::ControlEvents::touchUpInside);
  EXPECT_EQ(bar->done, 1);

  // A picker whose bar is gone ignores row taps and Done.
  auto gone = std::make_shared<Bar>();
  picker->delegate = gone;
  // Drops the last strong reference, which leaves the picker's weak delegate expired.
  gone.reset();
  const auto selections = bar->selected.size();
  picker->didSelectRow(*table, IndexPath::forRow(0, 0));
  header->didTapOnDone();
  // The first bar is still alive but no longer the delegate, so its counts must not move either.
  EXPECT_EQ(bar->selected.size(), selections);
  EXPECT_EQ(bar->done, 1);
}

}  // namespace
}  // namespace stilora
