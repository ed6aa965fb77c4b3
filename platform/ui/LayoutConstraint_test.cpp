/*
 * Checks constraints from their creation to the frames they produce, and the text format from
 * parsing to layout. Layout cases build a Fixture, install constraints on its views and read the
 * child's frame after a forced pass, so they exercise the layout pass along with the constraint
 * code. Parser cases need no views: they render the item list back to short strings and compare
 * those. Formats that stop the process are run as death tests.
 */
#include "platform/ui/LayoutConstraint.h"

#include <gtest/gtest.h>

#include "platform/ui/View.h"
#include "platform/ui/testing/UiTest.h"

namespace platform::ui {
namespace {

using ConstraintTest = testing::UiTest;
using A = LayoutAttribute;
using R = LayoutRelation;

// Parts of the child's starting frame that no constraint touches survive the pass, which is why
// some expected rectangles still contain 1, 2 or 30.
struct Fixture {
  std::shared_ptr<View> parent = std::make_shared<View>(Rect{0, 0, 300, 200});
  std::shared_ptr<View> child = std::make_shared<View>(Rect{1, 2, 30, 40});
  Fixture() {
    parent->addSubview(child);
    // Left on, the child would keep its frame whatever the constraints say.
    child->translatesAutoresizingMaskIntoConstraints = false;
  }
  Rect laidOut() {
    // Forces a pass, so a frame read through here does not show whether the tested call asked for
    // layout itself.
    parent->setNeedsLayout();
    parent->layoutIfNeeded();
    return child->frame();
  }
};

TEST_F(ConstraintTest, AppliesTheSimpleForms) {
  struct Case {
    const char* name;
    std::function<ConstraintList(Fixture&)> make;
    Rect expected;
  };
  const Case cases[] = {
      {"edges to the superview's edges",
       [](Fixture& f) {
         // The width is 300 - 10 - 20 = 270 and the height 200 - 5 - 15 = 180.
         return ConstraintList{f.child->leadingAnchor().constraint(f.parent->leadingAnchor(), 10),
                               f.child->topAnchor().constraint(f.parent->topAnchor(), 5),
                               // superview.trailing == child.trailing + 20, as "-20-|" writes it
                               f.parent->trailingAnchor().constraint(f.child->trailingAnchor(), 20),
                               f.parent->bottomAnchor().constraint(f.child->bottomAnchor(), 15)};
       },
       {10, 5, 270, 180}},
      {"constant size centred",
       [](Fixture& f) {
         // The centre is (150 + 10, 100 - 10) = (160, 90), and taking off half of 50 by 20 gives
         // the origin (135, 80).
         return ConstraintList{f.child->widthAnchor().constraintEqualToConstant(50),
                               f.child->heightAnchor().constraintEqualToConstant(20),
                               f.child->centerXAnchor().constraint(f.parent->centerXAnchor(), 10),
                               f.child->centerYAnchor().constraint(f.parent->centerYAnchor(), -10)};
       },
       {135, 80, 50, 20}},
      {"size from the superview's × m + c",
       [](Fixture& f) {
         // 300 × 0.5 + 4 = 154 and 200 × 0.25 = 50.
         return ConstraintList{
             f.child->widthAnchor().constraint(f.parent->widthAnchor(), 0.5, 4),
             f.child->heightAnchor().constraint(f.parent->heightAnchor(), 0.25, 0)};
       },
       {1, 2, 154, 50}},
      {"aspect ratio from the height",
       [](Fixture& f) {
         // Both items are the child, so its width follows its own height: 30 × 2 = 60.
         return ConstraintList{
             f.child->heightAnchor().constraintEqualToConstant(30),
             LayoutConstraint::make(f.child, A::width, R::equal, f.child, A::height, 2, 0)};
       },
       {1, 2, 60, 30}},
      {"bottom edge with a height",
       [](Fixture& f) {
         // The bottom edge lies at 200 - 4 = 196, so a height of 1 puts the top at 195.
         return ConstraintList{f.child->heightAnchor().constraintEqualToConstant(1),
                               f.child->bottomAnchor().constraint(f.parent->bottomAnchor(), -4)};
       },
       {1, 195, 30, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // The list is a temporary, so the expected frames also depend on the views keeping their
    // installed constraints alive.
    LayoutConstraint::activate(c.make(f));
    EXPECT_EQ(f.laidOut(), c.expected);
  }
}

TEST_F(ConstraintTest, RequiredBeatsLowerPriorityAndTheLastAddedWinsAmongEquals) {
  Fixture f;
  auto low = f.child->widthAnchor().constraintEqualToConstant(10);
  low->priority = LayoutPriority::defaultHigh;
  auto required = f.child->widthAnchor().constraintEqualToConstant(20);
  f.child->addConstraint(required);
  // Added last, yet its priority of 750 loses to 1000: the order counts only between equal
  // priorities.
  f.child->addConstraint(low);
  EXPECT_EQ(f.laidOut().width(), 20);
  auto later = f.child->widthAnchor().constraintEqualToConstant(30);
  f.child->addConstraint(later);
  EXPECT_EQ(f.laidOut().width(), 30);
  later->setConstant(35);
  // Must come before laidOut, which sets the flag itself. The parent is marked because it is the
  // superview of the constraint's first item.
  EXPECT_TRUE(f.parent->needsLayout());
  EXPECT_EQ(f.laidOut().width(), 35);
  f.child->removeConstraint(later);
  // The constraint to 20 was overruled, not removed, so it takes effect again.
  EXPECT_EQ(f.laidOut().width(), 20);
  // Views that translate their mask keep their frames.
  f.child->translatesAutoresizingMaskIntoConstraints = true;
  f.child->setFrame({0, 0, 7, 7});
  EXPECT_EQ(f.laidOut(), (Rect{0, 0, 7, 7}));
}

TEST_F(ConstraintTest, ActivationInstallsOnTheCommonAncestorAndRemovalTakesConstraintsAlong) {
  Fixture f;
  auto c = f.child->leadingAnchor().constraint(f.parent->leadingAnchor(), 3);
  c->setActive(true);
  EXPECT_TRUE(c->isActive());
  EXPECT_EQ(f.parent->constraints().size(), 1u);
  auto own = f.child->widthAnchor().constraintEqualToConstant(3);
  own->setActive(true);
  EXPECT_EQ(f.child->constraints().size(), 1u);
  // c ties the child to the parent and is dropped when they separate; own concerns the child alone
  // and stays installed on it.
  f.child->removeFromSuperview();
  EXPECT_TRUE(f.parent->constraints().empty());
  EXPECT_FALSE(c->isActive());
  EXPECT_TRUE(own->isActive());
}

TEST(VisualFormat, ParsesTheSubsetAndRejectsOtherForms) {
  const std::map<std::string, double> metrics{{"left", 4}, {"gap", 12}};
  struct Good {
    const char* format;
    bool vertical;
    std::vector<std::string> shape;  // "|", "-N", "[name]" or "[name(N)]"
  };
  const Good good[] = {
      {"H:|[view]|", false, {"|", "-0", "[view]", "-0", "|"}},
      {"V:|-top-[separator(1)]", true, {"|", "-9", "[separator(1)]"}},
      {"|-[a]-gap-[b(left)]-|", false, {"|", "-8", "[a]", "-12", "[b(4)]", "-8", "|"}},
      {"V:[separator(1)]-bottom-|", true, {"[separator(1)]", "-2", "|"}},
      {"H:[a][b]", false, {"[a]", "-0", "[b]"}},
  };
  auto render = [](const VisualFormat& f) {
    std::vector<std::string> out;
    for (const auto& item : f.items) {
      char buf[64];
      switch (item.kind) {
        case VisualFormatItem::Kind::superview:
          out.push_back("|");
          break;
        case VisualFormatItem::Kind::spacing:
          std::snprintf(buf, sizeof buf, "-%g", item.value);
          out.push_back(buf);
          break;
        case VisualFormatItem::Kind::view:
          if (item.hasSize)
            std::snprintf(buf, sizeof buf, "[%s(%g)]", item.name.c_str(), item.value);
          else
            std::snprintf(buf, sizeof buf, "[%s]", item.name.c_str());
          out.push_back(buf);
          break;
      }
    }
    // "|[view]" has no spacing item; show it as 0 for a uniform shape.
    std::vector<std::string> normalized;
    for (size_t i = 0; i < out.size(); ++i) {
      normalized.push_back(out[i]);
      // Adjacent views need no such step, because the parser itself puts a zero spacing into
      // [a][b].
      if (i + 1 < out.size() && out[i] == "|" && out[i + 1][0] == '[') normalized.push_back("-0");
      if (i + 1 < out.size() && out[i][0] == '[' && out[i + 1] == "|") normalized.push_back("-0");
    }
    return normalized;
  };
  auto m = metrics;
  m["top"] = 9;
  m["bottom"] = 2;
  for (const auto& g : good) {
    SCOPED_TRACE(g.format);
    VisualFormat parsed;
    std::string error;
    ASSERT_TRUE(parseVisualFormat(g.format, m, parsed, error)) << error;
    EXPECT_EQ(parsed.vertical, g.vertical);
    EXPECT_EQ(render(parsed), g.shape);
  }
  // The first two and the lone | contain no view. The forms with >= and <= fail where a number or
  // name is expected, [a]-8| lacks the closing dash, H:[a]- ends with a spacing, and -[a] has
  // nothing to measure from.
  for (const char* bad : {"", "H:", "|", "[a", "[a(x)]", "[a]->=8-|", "[a(<=10)]", "||[a]",
                          "H:[a]-", "[a]-8|", "X:[a]", "[a]@[b]", "-[a]"}) {
    SCOPED_TRACE(bad);
    VisualFormat parsed;
    std::string error;
    EXPECT_FALSE(parseVisualFormat(bad, m, parsed, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(ConstraintTest, VisualFormatConstraintsLayOutFullWidthAndHeight) {
  Fixture f;
  f.parent->addConstraints(constraintsWithVisualFormat(
      "H:|-left-[view]-right-|", {{"left", 4}, {"right", 6}}, {{"view", f.child}}));
  f.parent->addConstraints(
      constraintsWithVisualFormat("V:[view(1)]-bottom-|", {{"bottom", 2}}, {{"view", f.child}}));
  // The width is 300 - 4 - 6 = 290. The bottom edge lies at 200 - 2 = 198, so a height of 1 gives
  // y = 197.
  EXPECT_EQ(f.laidOut(), (Rect{4, 197, 290, 1}));
}

TEST(VisualFormatDeathTest, UnknownFormsStopWithTheFormat) {
  auto parent = std::make_shared<View>();
  auto child = std::make_shared<View>();
  parent->addSubview(child);
  // The expected text is a regular expression, hence the escaped | and parentheses. This format
  // fails in the parser, while the next one parses and fails when its view is looked up.
  EXPECT_DEATH(constraintsWithVisualFormat("H:|-(>=8)-[view]", {}, {{"view", child}}),
               "H:\\|-\\(>=8\\)-\\[view\\]");
  EXPECT_DEATH(constraintsWithVisualFormat("H:|[other]|", {}, {{"view", child}}),
               "no view named \"other\"");
}

}  // namespace
}  // namespace platform::ui
