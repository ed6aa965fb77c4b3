/*
 * Builds a strip of four chips in a small window and checks what a tap selects, what the delegate
 * hears, how the row scrolls and which frames the solver gives. Taps go straight to the strip's
 * handler with the chip's own recognizer, so touch delivery plays no part. The fixture's
 * constructor ends with a layout pass, and the frame checks rest on it; a test that adds chips
 * later has to lay out again before it measures them.
 */
#include "StiloraKeyboard/Synonyms/ManageSynonymsToolbarView.h"

#include <gtest/gtest.h>

#include "StiloraKeyboard/Assets/Assets.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::Color;
using platform::ui::LayoutAttribute;
using platform::ui::Rect;

Color named(const char* name) { return ColorAsset::named(name).color().cgColor(); }

// Keeps one entry per call in call order, an empty one for a cleared selection, so that being told
// of none differs from not being told.
struct Chosen : ManageSynonymsToolbarViewDelegate {
  void manageSynonymsToolbarView(ManageSynonymsToolbarView&,
                                 const std::optional<Synonym>& synonym) override {
    told.push_back(synonym);
  }
  std::vector<std::optional<Synonym>> told;
};

// Entries 0 and 2 differ in the last field alone, so a strip that matched by text would mark two
// chips for one choice.
const std::vector<Synonym> kHappy = {{"happy", "glad", "adj", 3},
                                     {"happy", "cheerful", "adj", 2},
                                     {"happy", "glad", "adj", 1},  // same text, another score
                                     {"happy", "content", "adj", 1}};

// A strip with the four chips in a 320-point toolbar row.
struct Strip {
  Strip() {
    window->addSubview(strip);
    using platform::ui::LayoutConstraint;
    using platform::ui::LayoutRelation;
    // All four edges match with no offset, so the strip is 320 by 54 and its coordinates are the
    // window's.
    for (auto attribute : {LayoutAttribute::top, LayoutAttribute::bottom, LayoutAttribute::leading,
                           LayoutAttribute::trailing})
      LayoutConstraint::make(strip, attribute, LayoutRelation::equal, window, attribute, 1, 0)
          ->setActive(true);
    // The strip keeps only a weak pointer; the fixture's own member is what keeps the delegate
    // alive.
    strip->delegate = chosen;
    for (const auto& synonym : kHappy) chips.push_back(strip->addChip(synonym));
    window->layoutIfNeeded();
  }
  // Covers the chips in the fixture's own list; one added through the strip alone is not seen
  // here.
  std::vector<bool> selection() const {
    std::vector<bool> out;
    for (const auto& chip : chips) out.push_back(chip->isSelected());
    return out;
  }
  // at(0) throws when a chip has no recognizer, so a chip that lost its tap fails the test instead
  // of reading past the end.
  void tap(const std::shared_ptr<SynonymToolbarView>& chip) {
    strip->handleSynonymViewTap(*chip->gestureRecognizers().at(0));
  }

  std::shared_ptr<platform::ui::Window> window =
      std::make_shared<platform::ui::Window>(Rect{0, 0, 320, 54});
  std::shared_ptr<ManageSynonymsToolbarView> strip = ManageSynonymsToolbarView::make();
  std::shared_ptr<Chosen> chosen = std::make_shared<Chosen>();
  std::vector<std::shared_ptr<SynonymToolbarView>> chips;
};

TEST(ManageSynonymsToolbarViewTest, ATapSelectsTheChipEqualInEveryFieldAndTellsTheDelegate) {
  Strip s;
  EXPECT_EQ(s.selection(), (std::vector<bool>{false, false, false, false}));
  // Chip 2 reads the same as chip 0, so the lone true below shows that the score counts in the
  // match.
  s.tap(s.chips[2]);
  EXPECT_EQ(s.selection(), (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(s.strip->selectedSynonym(), kHappy[2]);
  // The chosen chip again: chosen again and told again.
  s.tap(s.chips[2]);
  EXPECT_EQ(s.selection(), (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(s.chosen->told, (std::vector<std::optional<Synonym>>{kHappy[2], kHappy[2]}));

  s.strip->select(kHappy[1], false);  // silently
  EXPECT_EQ(s.selection(), (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(s.chosen->told.size(), 2u);
  s.strip->select(std::nullopt, true);  // none: every chip clears, the delegate hears none
  EXPECT_EQ(s.selection(), (std::vector<bool>{false, false, false, false}));
  EXPECT_FALSE(s.strip->selectedSynonym());
  // Ends the test on failure, because the next line indexes the third entry.
  ASSERT_EQ(s.chosen->told.size(), 3u);
  EXPECT_EQ(s.chosen->told[2], std::nullopt);

  // A chip added while something is chosen shows whether it is the choice.
  s.strip->select(kHappy[3], false);
  // A second chip for the same synonym is allowed, and it comes up marked because it equals the
  // selection in every field.
  EXPECT_TRUE(s.strip->addChip(kHappy[3])->isSelected());
  EXPECT_FALSE(s.strip->addChip(kHappy[0])->isSelected());
}

TEST(ManageSynonymsToolbarViewTest, ATapOnAnotherViewOrWithoutADelegateDoesNoHarm) {
  Strip s;
  // A plain view is no chip, so the handler has no synonym to take from it and must leave the
  // selection alone.
  auto stranger = std::make_shared<platform::ui::View>();
  auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
  stranger->addGestureRecognizer(tap);
  s.strip->handleSynonymViewTap(*tap);
  // The delegate is still set here, so silence means the handler stopped before it told anyone.
  EXPECT_TRUE(s.chosen->told.empty());
  EXPECT_FALSE(s.strip->selectedSynonym());

  s.strip->delegate.reset();
  s.tap(s.chips[1]);
  EXPECT_EQ(s.strip->selectedSynonym(), kHappy[1]);
}

using ManageSynonymsToolbarViewScroll = platform::ui::testing::UiTest;

// Runs on the UiTest fixture for advance(), which moves the time that the animated scroll needs.
TEST_F(ManageSynonymsToolbarViewScroll, ATappedChipScrollsIntoView) {
  Strip s;
  // Twelve more chips make sixteen. The last field runs from 0.5 down to 0.39, so no two of the
  // new synonyms are equal and the last chip alone matches its own.
  for (int i = 0; i < 12; ++i)
    s.chips.push_back(s.strip->addChip({"happy", "joyful", "adj", 0.5 - i * 0.01}));
  s.window->layoutIfNeeded();
  auto scroll = s.strip->scrollView();
  // Without overflow there would be nothing to scroll, and the checks below would prove nothing.
  ASSERT_GT(scroll->contentSize().width, scroll->bounds().width());
  const auto& last = s.chips.back();
  // Worked out anew at each call, so the same lambda gives the place before and after the scroll.
  auto onScreen = [&] { return last->convertRectToView(last->bounds(), nullptr); };
  EXPECT_GT(onScreen().minX(), 320);  // out of sight at first
  s.tap(last);
  advance(1);  // the scroll is animated
  s.window->layoutIfNeeded();
  EXPECT_GT(scroll->contentOffset().x, 0);
  EXPECT_GE(onScreen().minX(), 0);
  EXPECT_LE(onScreen().maxX(), 320 + 0.5);
  EXPECT_EQ(s.strip->selectedSynonym(), last->synonym);
}

TEST(ManageSynonymsToolbarViewTest, SetUpAndLayout) {
  Strip s;
  const auto& strip = *s.strip;
  EXPECT_FALSE(strip.translatesAutoresizingMaskIntoConstraints);
  // The tree: container > (label at the back, scroll view > stack); the
  // container's mask holds the fades and the middle.
  auto container = strip.containerView();
  ASSERT_EQ(strip.subviews().size(), 1u);
  EXPECT_EQ(strip.subviews()[0], container);
  EXPECT_EQ(container->backgroundColor()->cgColor(), Color::clear().cgColor());
  ASSERT_EQ(container->subviews().size(), 2u);
  EXPECT_EQ(container->subviews()[0], strip.label());
  EXPECT_EQ(container->subviews()[1], strip.scrollView());
  EXPECT_EQ(strip.stackView()->superview().get(), strip.scrollView().get());
  // The mask sits on the container, so it fades the title as well as the chips.
  EXPECT_EQ(container->mask(), strip.scrollViewMask());
  EXPECT_EQ(strip.gradientLeft()->superview().get(), strip.scrollViewMask().get());
  EXPECT_EQ(strip.gradientRight()->superview().get(), strip.scrollViewMask().get());
  EXPECT_EQ(strip.gradientMiddle()->superview().get(), strip.scrollViewMask().get());
  // The left end fades from black (at its right) to clear, the right end
  // from clear (at its right) to black.
  const auto horizontal = sharedappkit::GradientView::Orientation::horizontal();
  EXPECT_EQ(strip.gradientLeft()->startColor(), Color::black());
  EXPECT_EQ(strip.gradientLeft()->endColor(), Color::clear());
  EXPECT_EQ(strip.gradientLeft()->orientation(), horizontal);
  EXPECT_EQ(strip.gradientRight()->startColor(), Color::clear());
  EXPECT_EQ(strip.gradientRight()->endColor(), Color::black());
  EXPECT_EQ(strip.gradientRight()->orientation(), horizontal);
  // A mask works by opacity: black lets the content show in full, clear hides it.
  EXPECT_EQ(strip.gradientMiddle()->backgroundColor()->cgColor(), Color::black().cgColor());
  EXPECT_FALSE(strip.label()->translatesAutoresizingMaskIntoConstraints);
  EXPECT_FALSE(strip.scrollView()->showsHorizontalScrollIndicator);
  EXPECT_FALSE(strip.scrollView()->showsVerticalScrollIndicator);
  // The left inset of 19 plus the chip label's inset of 5 puts the first chip's text at 24, level
  // with the title's leading edge.
  EXPECT_EQ(strip.scrollView()->contentInset, (platform::ui::EdgeInsets{0, 19, 0, 0}));
  EXPECT_EQ(strip.stackView()->axis, platform::ui::LayoutAxis::horizontal);
  EXPECT_EQ(strip.stackView()->distribution, platform::ui::StackView::Distribution::equalSpacing);
  EXPECT_EQ(strip.stackView()->alignment, platform::ui::StackView::Alignment::fill);

  // The constants of the set-up, each on its own view and edge.
  struct Case {
    const platform::ui::View* item;
    LayoutAttribute attribute;
    double constant;
  } cases[] = {
      {container.get(), LayoutAttribute::centerY, 0},
      {strip.label().get(), LayoutAttribute::top, 0},
      {strip.label().get(), LayoutAttribute::height, 18},
      {strip.label().get(), LayoutAttribute::leading, 24},
      {strip.label().get(), LayoutAttribute::trailing, -10},
      {strip.scrollView().get(), LayoutAttribute::top, 12},
      {strip.scrollView().get(), LayoutAttribute::bottom, 10},
      {strip.scrollView().get(), LayoutAttribute::height, 34},
      {strip.stackView().get(), LayoutAttribute::top, 2},
      {strip.stackView().get(), LayoutAttribute::bottom, 6},
      {strip.stackView().get(), LayoutAttribute::leading, 0},
      {strip.stackView().get(), LayoutAttribute::trailing, 0},
  };
  for (const auto& c : cases) {
    // No case expects -999, so a constraint that is absent fails the comparison. When several
    // match, the last one counts.
    double found = -999;
    for (const auto& constraint : strip.layoutConstraints())
      if (constraint->firstItem().get() == c.item && constraint->firstAttribute == c.attribute)
        found = constraint->constant();
    EXPECT_EQ(found, c.constant) << c.item->className() << " " << int(c.attribute);
  }

  // Solved: the container is 36 high, centred in the 54-point row; the
  // chips sit 2 points apart, as wide as their text.
  EXPECT_EQ(container->frame(), (Rect{0, 9, 320, 36}));
  EXPECT_EQ(strip.label()->frame(), (Rect{24, 0, 286, 18}));
  EXPECT_EQ(strip.scrollView()->frame(), (Rect{0, 12, 320, 34}));
  EXPECT_EQ(strip.stackView()->frame().minY(), 2);
  EXPECT_EQ(strip.stackView()->frame().height(), 34);
  // Starts at 1, since each gap is measured back to the chip before; the tolerance covers text
  // widths that are not whole points.
  for (size_t i = 1; i < s.chips.size(); ++i)
    EXPECT_NEAR(s.chips[i]->frame().minX() - s.chips[i - 1]->frame().maxX(), 2, 1e-6) << i;
  EXPECT_LT(s.chips[0]->frame().width(), s.chips[1]->frame().width());  // "glad" < "cheerful"
  EXPECT_EQ(strip.scrollView()->contentSize().width, strip.stackView()->frame().maxX());
  // The mask: 24-point fades at both ends, the opaque middle between them,
  // down to the scroll view's bottom, 10 points below the container's.
  EXPECT_EQ(strip.scrollViewMask()->frame(), (Rect{0, 0, 320, 46}));
  EXPECT_EQ(strip.gradientLeft()->frame(), (Rect{0, 0, 24, 46}));
  // 320 less two fades of 24 leaves 272, so the right fade begins at 296.
  EXPECT_EQ(strip.gradientMiddle()->frame(), (Rect{24, 0, 272, 46}));
  EXPECT_EQ(strip.gradientRight()->frame(), (Rect{296, 0, 24, 46}));
}

TEST(ManageSynonymsToolbarViewTest, ChipLooks) {
  auto chip = SynonymToolbarView::make();
  EXPECT_EQ(chip->layer()->cornerRadius(), 5);
  EXPECT_EQ(chip->label()->textColor().cgColor(), named("stiloraDarkGray"));
  EXPECT_EQ(chip->label()->font(), roundedSystemFont(17, platform::ui::FontWeight::medium));
  EXPECT_EQ(chip->label()->font().weight, platform::ui::FontWeight::medium);
  EXPECT_FALSE(chip->synonym);
  struct Case {
    bool selected;
    bool highlighted;
    std::optional<const char*> background;  // none: clear
    double alpha;
  } cases[] = {
      {false, false, std::nullopt, 1},
      {true, false, "synonymsSelectedColor", 1},
      {false, true, std::nullopt, 0.5},
      {true, true, "synonymsSelectedColor", 0.5},
  };
  // One chip runs through the cases in turn, so a row also checks that the look of the row before
  // is undone: the third must clear the background that the second set. Selection alone decides
  // the background, highlighting alone the alpha.
  for (const auto& c : cases) {
    chip->setSelected(c.selected);
    chip->setHighlighted(c.highlighted);
    EXPECT_EQ(chip->backgroundColor()->cgColor(),
              c.background ? named(*c.background) : Color::clear().cgColor());
    EXPECT_EQ(chip->alpha(), c.alpha);
  }
  // The label is 5 in from each side, so its trailing constant is negative, and its centre is
  // raised by 4, as y grows downwards.
  struct Edge {
    LayoutAttribute attribute;
    double constant;
  } edges[] = {{LayoutAttribute::centerY, -4},
               {LayoutAttribute::leading, 5},
               {LayoutAttribute::trailing, -5}};
  for (const auto& e : edges) {
    double found = -999;
    for (const auto& constraint : chip->layoutConstraints())
      if (constraint->firstItem() == chip->label() && constraint->firstAttribute == e.attribute)
        found = constraint->constant();
    EXPECT_EQ(found, e.constant) << int(e.attribute);
  }
}

}  // namespace
}  // namespace stilora
