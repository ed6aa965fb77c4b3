/*
 * Tests the language switcher from its storyboard through to its delegate calls. The fixture
 * supplies a temporary home and test settings, enable chooses the languages, and open brings a
 * controller to the point of appearing with a recording delegate attached. Most tests then call
 * the data source and delegate methods directly, as the table would, and read the outcome from the
 * views, the recorded calls or the shared KeyboardLanguageManager.
 */
#include "StiloraKeyboard/LanguageSwitcher/KeyboardLanguageSwitcherViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "StiloraKeyboard/LanguageCells/LanguageCells.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::IndexPath;

// Keeps the calls in order as short strings, so one comparison checks both which calls came and
// their sequence.
class RecordingSwitcherDelegate : public KeyboardLanguageSwitcherViewDelegate {
 public:
  void hideDetailContainer() override { calls.push_back("hide"); }
  void openKeyboardLanguageSettings() override { calls.push_back("settings"); }
  void didChangeKeyboardLanguage() override {
    // Reads the stored language during the call itself. An entry such as "changed:es" thus proves
    // that the store came before the notice.
    calls.push_back("changed:" + KeyboardLanguageManager::shared().currentLanguageCode());
  }
  std::vector<std::string> calls;
};

class SwitcherTest : public platform::ui::testing::UiTest {
 protected:
  // The storyboard has to be registered before open looks it up by name.
  SwitcherTest() { registerKeyboardLanguageSwitcherStoryboard(); }

  // Writes a flag for each of the three languages, off as well as on, so that those left out are
  // really disabled and not left at an earlier or default value. Other languages are not touched.
  void enable(std::vector<KeyboardLanguage> languages) {
    auto& shared = environment.environment().settings().shared();
    for (const auto language :
         {KeyboardLanguage::english, KeyboardLanguage::german, KeyboardLanguage::spanish}) {
      const bool on = std::find(languages.begin(), languages.end(), language) != languages.end();
      shared.saveObject(on, enabledFlagKey(language));
    }
  }

  // The switcher from its storyboard, in a view of `height` points, on
  // screen.
  std::shared_ptr<KeyboardLanguageSwitcherViewController> open(double height = 260) {
    auto made = std::dynamic_pointer_cast<KeyboardLanguageSwitcherViewController>(
        platform::ui::Storyboard::named(KeyboardLanguageSwitcherViewController::storyboardName)
            .instantiateInitialViewController());
    EXPECT_TRUE(made);
    // The first view() call loads the view and so runs the setup. The frame must be set before
    // viewWillAppear, which computes the list's height from it.
    made->view()->setFrame({0, 0, 375, height});
    made->delegate = delegate;
    made->viewWillAppear(false);
    return made;
  }

  std::shared_ptr<platform::ui::TableView> table(KeyboardLanguageSwitcherViewController& s) {
    return s.tableView.lock();
  }

  // Members are destroyed in reverse order, so the temporary home outlives the environment
  // declared after it.
  platform::files::testing::TemporaryHome home;
  sharedappkit::testing::ScopedTestEnvironment environment;
  std::shared_ptr<RecordingSwitcherDelegate> delegate =
      std::make_shared<RecordingSwitcherDelegate>();
};

TEST_F(SwitcherTest, TheListIsAsTallAsItsRowsUnlessTheyDoNotFit) {
  struct Case {
    std::vector<KeyboardLanguage> enabled;
    double viewHeight;
    int languageRows;
    double height;
  };
  // Each row is 50 points and settings adds one. One language gives 100, two give 150, and three
  // would need 200 but are held to the view's 180.
  const Case cases[] = {
      {{KeyboardLanguage::english}, 260, 1, 100},
      {{KeyboardLanguage::english, KeyboardLanguage::german, KeyboardLanguage::spanish},
       180,
       3,
       180},
      {{KeyboardLanguage::german, KeyboardLanguage::spanish}, 260, 2, 150},
  };
  for (const Case& c : cases) {
    enable(c.enabled);
    auto switcher = open(c.viewHeight);
    auto list = table(*switcher);
    ASSERT_TRUE(list);
    EXPECT_EQ(switcher->numberOfSections(*list), 2);
    EXPECT_EQ(switcher->numberOfRows(*list, 0), 1);
    EXPECT_EQ(switcher->numberOfRows(*list, 1), c.languageRows);
    EXPECT_EQ(switcher->heightForRow(*list, {1, 0}), 50);
    EXPECT_EQ(switcher->tableViewHeightConstraint.lock()->constant(), c.height);
  }
}

TEST_F(SwitcherTest, TheSettingsRowComesFirstAndTheCurrentLanguageIsMarked) {
  // With these two enabled, English is row 0 and German row 1 of the language section, the order
  // that `rows` below relies on.
  enable({KeyboardLanguage::english, KeyboardLanguage::german});
  KeyboardLanguageManager::shared().setCurrentLanguage(KeyboardLanguage::german);
  auto switcher = open();
  auto list = table(*switcher);
  auto settings = std::dynamic_pointer_cast<LanguageSwitchTableViewCell>(
      switcher->cellForRow(*list, KeyboardLanguageSwitcherViewController::settingsCellIndexPath));
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->titleLabel.lock()->text(), "Keyboard Settings\u2026");
  // The rows look as the cell draws a language, selected or not.
  const auto drawn = [](KeyboardLanguage language, bool selected) {
    auto cell = LanguageSwitchTableViewCell::loadFromNib();
    cell->configure(language, selected);
    return cell;
  };
  const std::pair<KeyboardLanguage, bool> rows[] = {{KeyboardLanguage::english, false},
                                                    {KeyboardLanguage::german, true}};
  for (int row = 0; row < 2; ++row) {
    auto cell = std::dynamic_pointer_cast<LanguageSwitchTableViewCell>(
        switcher->cellForRow(*list, {1, row}));
    ASSERT_TRUE(cell);
    // Comparing with a separately configured cell keeps the colours out of this test; the cell's
    // own test pins them down.
    const auto expected = drawn(rows[row].first, rows[row].second);
    EXPECT_EQ(cell->titleLabel.lock()->text(), expected->titleLabel.lock()->text());
    EXPECT_EQ(cell->contentView()->backgroundColor(), expected->contentView()->backgroundColor());
    EXPECT_EQ(cell->titleLabel.lock()->textColor(), expected->titleLabel.lock()->textColor());
  }
}

TEST_F(SwitcherTest, TheListAsksTheSwitcherForItsRowsAndTaps) {
  enable({KeyboardLanguage::english, KeyboardLanguage::german});
  auto switcher = open();
  auto list = table(*switcher);
  ASSERT_TRUE(list);
  // A tap on a row reaches the switcher only as the list's own delegate.
  EXPECT_EQ(list->tableDelegate().lock().get(),
            static_cast<platform::ui::TableViewDelegate*>(switcher.get()));
  // Row rectangles are read only after a layout pass, in which the list can ask the switcher for
  // its sections and heights.
  list->layoutIfNeeded();
  for (const platform::ui::IndexPath row :
       {KeyboardLanguageSwitcherViewController::settingsCellIndexPath,
        platform::ui::IndexPath{1, 0}, platform::ui::IndexPath{1, 1}})
    EXPECT_EQ(list->rectForRow(row).height(), KeyboardLanguageSwitcherViewController::cellHeight);
}

// The recorded calls pile up across the taps, so each comparison repeats the earlier entries and
// shows that nothing extra was sent.
TEST_F(SwitcherTest, ChoosingALanguageStoresItBeforeTheControllerHears) {
  enable({KeyboardLanguage::english, KeyboardLanguage::german, KeyboardLanguage::spanish});
  KeyboardLanguageManager::shared().setCurrentLanguage(KeyboardLanguage::english);
  auto switcher = open();
  auto list = table(*switcher);
  // Row 0 is English, already current, so the popup only closes and no change is reported.
  switcher->didSelectRow(*list, {1, 0});
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"hide"});
  EXPECT_EQ(KeyboardLanguageManager::shared().currentLanguageCode(), "en");
  // Row 2 is Spanish. It is stored and then reported, and no separate "hide" is sent.
  switcher->didSelectRow(*list, {1, 2});
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"hide", "changed:es"}));
  switcher->didSelectRow(*list, KeyboardLanguageSwitcherViewController::settingsCellIndexPath);
  switcher->outsideDidTap();
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"hide", "changed:es", "settings", "hide"}));

  // Without a delegate the language is still stored.
  switcher->delegate.reset();
  // Row 1 is German, so the stored code must move from "es" to "de" with nobody listening.
  switcher->didSelectRow(*list, {1, 1});
  EXPECT_EQ(KeyboardLanguageManager::shared().currentLanguageCode(), "de");
}

TEST_F(SwitcherTest, TheCardIsRoundedFramedAndCastsAShadow) {
  auto switcher = open();
  auto card = switcher->containerView.lock();
  ASSERT_TRUE(card);
  const auto& layer = *card->layer();
  EXPECT_EQ(layer.cornerRadius(), 7);
  // The card has to stay unclipped for its shadow to show outside its bounds.
  EXPECT_FALSE(layer.masksToBounds());
  EXPECT_EQ(layer.borderWidth(), 1);
  EXPECT_EQ(layer.borderColor(), platform::ui::Color::black().withAlphaComponent(0.05));
  EXPECT_DOUBLE_EQ(layer.shadowOpacity(), 0.3);
  EXPECT_EQ(layer.shadowOffset(), (platform::ui::Size{0, 10}));
  // The shadow is requested with a blur of 20, and the layer's radius is half of that.
  EXPECT_DOUBLE_EQ(layer.shadowRadius(), 10);
  auto list = table(*switcher);
  EXPECT_EQ(list->layer()->cornerRadius(), 7);
  EXPECT_EQ(list->separatorInset, (platform::ui::EdgeInsets{0, 0, 0, 0}));
  EXPECT_EQ(switcher->dismissButton.lock()->backgroundColor(), platform::ui::Color::clear());
  EXPECT_EQ(switcher->containerStyle(), DetailContainerStyle::keyboardLanguage);
  EXPECT_EQ(switcher->desiredContainerAlpha(), 1.0);
}

using SwitcherDeathTest = SwitcherTest;

// Covers the abort in cellForRow. The substitute nib yields a plain TableViewCell, which passes
// the table's factory but fails the cast to the switcher's row class.
TEST_F(SwitcherDeathTest, ACellOfAnotherClassStopsTheProcess) {
  auto switcher = open();
  auto list = table(*switcher);
  // This must follow open, whose setup registers the real nibs and would overwrite the substitute.
  platform::ui::Nib::registerNib(LanguageSwitchTableViewCell::nibName,
                                 [](platform::ui::NibLoadContext& nib) {
                                   return std::vector<std::shared_ptr<platform::ui::Responder>>{
                                       nib.make<platform::ui::TableViewCell>()};
                                 });
  // The call runs in a child process, so the abort leaves the test process running and able to
  // clean up.
  EXPECT_DEATH(switcher->cellForRow(*list, {1, 0}), "LanguageSwitchTableViewCell not found");
  // Nib registrations outlast the test, so the real builders are put back for those that follow.
  registerLanguageCellNibs();
}

}  // namespace
}  // namespace stilora
