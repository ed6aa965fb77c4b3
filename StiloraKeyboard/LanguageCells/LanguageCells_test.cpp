/*
 * Checks the look of both language rows after loading and after each change of state. Each test
 * runs under a fixture that installs its own UI context, once with the rounded system font
 * available and once without, so the fonts' fallback design is covered too. Cells come from
 * loadFromNib, which means the nib builders and awakeFromNib are exercised before the first
 * expectation.
 */
#include "StiloraKeyboard/LanguageCells/LanguageCells.h"

#include <gtest/gtest.h>

#include "StiloraKeyboard/Assets/Assets.h"
#include "platform/ui/Context.h"

namespace stilora {
namespace {

using namespace platform::ui;

// Expected colours are resolved for the light style explicitly, while the cells use their own
// traits. The comparisons therefore count on the installed context being light.
Color asset(const char* name) {
  return ColorAsset::named(name).color(
      TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::light));
}

DeviceProfile profile(bool rounded) {
  // The built-in profile is copied before the flag changes, so other users of it keep their value.
  auto p = *DeviceProfile::builtin("375x667@2");
  p.roundedFontAvailable = rounded;
  return p;
}

class LanguageCellsTest : public ::testing::TestWithParam<bool> {
 protected:
  // install returns the context it replaces. The destructor puts that one back, so a test leaves
  // no trace for the next.
  LanguageCellsTest()
      : previous_(Context::install(std::make_shared<Context>(profile(GetParam())))) {}
  ~LanguageCellsTest() override { Context::install(previous_); }
  std::shared_ptr<Context> previous_;
  // The design a rounded font request should end up with: rounded where the profile has it, the
  // default design otherwise.
  FontDesign design() const { return GetParam() ? FontDesign::rounded : FontDesign::defaultDesign; }
};

TEST_P(LanguageCellsTest, TheSwitcherRowAfterLoadingAndConfiguring) {
  auto cell = LanguageSwitchTableViewCell::loadFromNib();
  ASSERT_TRUE(cell);
  auto title = cell->titleLabel.lock();
  ASSERT_TRUE(title);
  EXPECT_EQ(cell->backgroundColor(), asset("DetailViewBackgroundColor"));
  EXPECT_EQ(cell->contentView()->backgroundColor(), Color::clear());
  EXPECT_EQ(title->font().pointSize, 18);
  EXPECT_EQ(title->font().weight, FontWeight::regular);
  EXPECT_EQ(title->font().design, design());
  EXPECT_EQ(title->textColor(), asset("DetailViewTitleColor"));

  struct Case {
    bool selected;
    Color background;
    Color text;
  };
  // Both cases run on the same cell, selected first, so the second also proves that the purple and
  // white are taken back.
  for (const Case& c :
       {Case{true, asset("StiloraPurple"), Color::whiteColor()},
        Case{false, asset("DetailViewBackgroundColor"), asset("DetailViewTitleColor")}}) {
    cell->configure(KeyboardLanguage::german, c.selected);
    EXPECT_EQ(title->text(), std::optional<std::string>(displayName(KeyboardLanguage::german)));
    EXPECT_EQ(cell->backgroundColor(), c.background) << c.selected;
    EXPECT_EQ(cell->contentView()->backgroundColor(), c.background) << c.selected;
    EXPECT_EQ(title->textColor(), c.text) << c.selected;
  }
}

TEST_P(LanguageCellsTest, ThePickerRowDefaultSelectedAndDeselected) {
  auto cell = LanguagePickerTableViewCell::loadFromNib();
  ASSERT_TRUE(cell);
  auto flag = cell->flagImageView.lock();
  auto ring = cell->flagContainerView.lock();
  auto name = cell->languageNameLabel.lock();
  auto check = cell->checkmarkImageView.lock();
  ASSERT_TRUE(flag && ring && name && check);
  // Shared by the freshly loaded and the deselected state, since both must look alike; `when`
  // tells them apart in a failure.
  const auto expectDefault = [&](const char* when) {
    EXPECT_TRUE(check->isHidden()) << when;
    EXPECT_EQ(cell->backgroundColor(), asset("DetailViewBackgroundColor")) << when;
    EXPECT_EQ(cell->selectionStyle, TableViewCell::SelectionStyle::none) << when;
    EXPECT_EQ(flag->layer()->cornerRadius(), flag->frame().height() / 2) << when;
    EXPECT_TRUE(flag->clipsToBounds()) << when;
    EXPECT_EQ(flag->layer()->borderWidth(), 0) << when;
    EXPECT_EQ(flag->layer()->borderColor(), Color::clear()) << when;
    EXPECT_EQ(ring->layer()->cornerRadius(), ring->frame().height() / 2) << when;
    // Only the ring's colour is checked here, not its width: after deselection the width is still
    // 2 and the clear colour hides it.
    EXPECT_EQ(ring->layer()->borderColor(), Color::clear()) << when;
    EXPECT_EQ(name->textColor(), asset("DetailViewLabelColor")) << when;
    EXPECT_EQ(name->font().pointSize, 17) << when;
    EXPECT_EQ(name->font().weight, FontWeight::regular) << when;
    EXPECT_EQ(name->font().design, design()) << when;
  };
  expectDefault("loaded");

  cell->setSelected(true, false);
  EXPECT_FALSE(check->isHidden());
  EXPECT_EQ(name->textColor(), asset("StiloraPurple"));
  EXPECT_EQ(name->font().weight, FontWeight::semibold);
  EXPECT_EQ(name->font().design, design());
  EXPECT_EQ(ring->layer()->borderWidth(), 2);
  EXPECT_EQ(ring->layer()->borderColor(), asset("StiloraPurple"));
  EXPECT_EQ(flag->layer()->borderWidth(), 2);
  EXPECT_EQ(flag->layer()->borderColor(), asset("DetailViewBackgroundColor"));
  // Red is a colour the cell does not use, so the next check passes only if the layout pass writes
  // the border again.
  flag->layer()->setBorderColor(Color::red());
  cell->setNeedsLayout();
  cell->layoutIfNeeded();
  EXPECT_EQ(flag->layer()->borderColor(), asset("DetailViewBackgroundColor"))
      << "the layout restores the selected flag's ring";

  cell->setSelected(false, false);
  expectDefault("deselected");
  // The same probe for the unselected branch, where layout must give clear instead of the
  // background colour.
  flag->layer()->setBorderColor(Color::red());
  cell->setNeedsLayout();
  cell->layoutIfNeeded();
  EXPECT_EQ(flag->layer()->borderColor(), Color::clear());
}

// Bool() supplies false and true, so the two tests above make four runs.
INSTANTIATE_TEST_SUITE_P(RoundedFont, LanguageCellsTest, ::testing::Bool());

}  // namespace
}  // namespace stilora
