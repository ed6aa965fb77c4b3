/*
 * Drives the chips and the row directly, calling the tap handler by hand instead of sending
 * touches. A recording delegate shows which selections were announced, while two helpers read the
 * chips and their selected flags back from the stack view. The layout test inspects the
 * constraints themselves, not resulting frames.
 */
#include "StiloraKeyboard/Synonyms/SynonymsView.h"

#include <gtest/gtest.h>

#include "StiloraKeyboard/Assets/Assets.h"

namespace stilora {
namespace {

using platform::ui::Color;
using platform::ui::LayoutAttribute;

Color named(const char* name) { return ColorAsset::named(name).color().cgColor(); }

// Keeps each announced choice in order, so a silent selection shows up as an unchanged count. The
// view holds its delegate weakly, so each test keeps its own shared_ptr to this.
struct Chosen : SynonymsViewDelegate {
  void synonymsViewDidSelect(SynonymsView&, const std::optional<Synonym>& synonym) override {
    told.push_back(synonym);
  }
  std::vector<std::optional<Synonym>> told;
};

// The cast yields null for a view that is not a chip, and selection() relies on there being none.
std::vector<SynonymView*> chips(const SynonymsView& view) {
  std::vector<SynonymView*> result;
  for (const auto& arranged : view.stackView()->arrangedSubviews())
    result.push_back(dynamic_cast<SynonymView*>(arranged.get()));
  return result;
}

std::vector<bool> selection(const SynonymsView& view) {
  std::vector<bool> result;
  for (auto* chip : chips(view)) result.push_back(chip->isSelected());
  return result;
}

// The last two differ only in their final number, so matching by text alone would mark both and
// fail the tests.
const std::vector<Synonym> kBig = {
    {"big", "big", "adj", 1.0}, {"big", "large", "adj", 0.9}, {"big", "large", "adj", 0.8}};

TEST(SynonymsViewTest, ChipsFollowTheListAndTheFirstIsChosenSilently) {
  auto view = SynonymsView::make();
  auto chosen = std::make_shared<Chosen>();
  view->delegate = chosen;
  view->setSynonyms(kBig);
  ASSERT_EQ(chips(*view).size(), 3u);
  EXPECT_EQ(chips(*view)[1]->label()->text(), "large");
  EXPECT_EQ(view->selectedSynonym(), kBig[0]);
  EXPECT_EQ(selection(*view), (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(chosen->told.empty());
  // The row rests at -11, where the left inset is fully visible.
  EXPECT_EQ(view->scrollView()->contentOffset().x, -SynonymsView::kLeftInset);

  // Same text, another score: another chip.
  auto third = view->stackView()->arrangedSubviews().at(2);
  view->handleSynonymViewTap(*third->gestureRecognizers().at(0));
  EXPECT_EQ(selection(*view), (std::vector<bool>{false, false, true}));
  ASSERT_EQ(chosen->told.size(), 1u);
  EXPECT_EQ(chosen->told[0], kBig[2]);

  view->select(kBig[1], false);
  // Still the one entry from the tap: select with notify off adds nothing.
  EXPECT_EQ(chosen->told.size(), 1u);
  EXPECT_EQ(selection(*view), (std::vector<bool>{false, true, false}));

  // An empty list removes the chips and keeps the choice.
  view->setSynonyms({});
  EXPECT_TRUE(chips(*view).empty());
  EXPECT_EQ(third->superview(), nullptr);
  EXPECT_EQ(view->selectedSynonym(), kBig[1]);

  // A new list replaces the old chips whole.
  view->setSynonyms({kBig[1], kBig[0]});
  EXPECT_EQ(chips(*view).size(), 2u);
  EXPECT_EQ(view->selectedSynonym(), kBig[1]);
}

TEST(SynonymsViewTest, ATapOnAnotherViewDoesNothing) {
  auto view = SynonymsView::make();
  auto chosen = std::make_shared<Chosen>();
  view->delegate = chosen;
  view->setSynonyms(kBig);
  auto stranger = std::make_shared<platform::ui::View>();
  auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
  stranger->addGestureRecognizer(tap);
  // The handler returns before reaching select, so the first synonym, chosen when the list was
  // set, remains.
  view->handleSynonymViewTap(*tap);
  EXPECT_TRUE(chosen->told.empty());
  EXPECT_EQ(view->selectedSynonym(), kBig[0]);
}

TEST(SynonymsViewTest, ChipLooks) {
  auto chip = SynonymView::make();
  EXPECT_EQ(chip->layer()->cornerRadius(), 4);
  EXPECT_EQ(chip->layer()->borderWidth(), 0.5);
  EXPECT_EQ(chip->layer()->borderColor()->cgColor(),
            ColorAsset::named("stiloraDarkGray").color().withAlphaComponent(0.1).cgColor());
  EXPECT_EQ(chip->label()->font().pointSize, 17);
  // The highlighted rows expect the same colours as their plain counterparts, which pins down that
  // only selection affects the look.
  struct Case {
    bool selected;
    bool highlighted;
    const char* background;
    std::optional<const char*> text;  // none: white
  } cases[] = {
      {false, false, "SynonymsBackgroundColor", "stiloraDarkGray"},
      {true, false, "StiloraGreen", std::nullopt},
      {false, true, "SynonymsBackgroundColor", "stiloraDarkGray"},
      {true, true, "StiloraGreen", std::nullopt},
  };
  for (const auto& c : cases) {
    // One chip goes through all the cases in turn, so the third also proves that the green is
    // undone when selection ends.
    chip->setSelected(c.selected);
    chip->setHighlighted(c.highlighted);
    EXPECT_EQ(chip->backgroundColor()->cgColor(), named(c.background));
    EXPECT_EQ(chip->label()->textColor().cgColor(),
              c.text ? named(*c.text) : Color::whiteColor().cgColor());
  }
}

// Expected values are written as plain numbers, not taken from the class constants, so changing a
// constant fails here.
TEST(SynonymsViewTest, RowLayoutConstants) {
  auto view = SynonymsView::make();
  EXPECT_FALSE(view->translatesAutoresizingMaskIntoConstraints);
  EXPECT_EQ(view->scrollView()->contentInset, (platform::ui::EdgeInsets{0, 11, 0, 0}));
  EXPECT_FALSE(view->scrollView()->showsHorizontalScrollIndicator);
  EXPECT_EQ(view->stackView()->spacing, 8);
  EXPECT_EQ(view->stackView()->distribution, platform::ui::StackView::Distribution::equalSpacing);
  // Finds the first constraint that has the given view as its first item, which is where the
  // pinned view goes. The result -1 matches none of the expected values, so a missing constraint
  // fails the check.
  auto constant = [&](const platform::ui::View* item, LayoutAttribute attribute) {
    for (const auto& c : view->layoutConstraints())
      if (c->firstItem().get() == item && c->firstAttribute == attribute) return c->constant();
    return -1.0;
  };
  EXPECT_EQ(constant(view->scrollView().get(), LayoutAttribute::height), 36);
  EXPECT_EQ(constant(view->stackView().get(), LayoutAttribute::top), 7);
  EXPECT_EQ(constant(view->stackView().get(), LayoutAttribute::bottom), 7);
  EXPECT_EQ(constant(view->stackView().get(), LayoutAttribute::height), 22);
}

}  // namespace
}  // namespace stilora
