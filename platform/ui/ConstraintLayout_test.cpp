/*
 * Checks the frames that constraint layout gives to small view trees against values worked out by
 * hand. The tests go through the views: they build a tree, turn mask translation off for the views
 * to be placed, activate constraints, call layoutIfNeeded and only then read frames. A table of
 * scenes covers sizes, priorities, guides and conflicts. Separate tests cover constraints that
 * cross levels, fitting sizes, a larger keyboard-like tree, label baselines and the reporting of
 * broken requirements. Several of them change one thing after the first layout and lay out again,
 * so they also exercise the state kept between passes.
 */
#include "platform/ui/ConstraintLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/KeyboardLikeTree.h"
#include "platform/ui/testing/NaturalSizeView.h"
#include "platform/ui/testing/UiTest.h"

namespace platform::ui {
namespace {

using ConstraintLayoutTest = testing::UiTest;
using R = LayoutRelation;

using Natural = testing::NaturalSizeView;

// Turning translation off hands the view's position and size to the constraints; left on, the view
// would keep its frame and the expected values would not come out. The child is returned so that
// creating, adding and naming it fit in one statement.
std::shared_ptr<View> placed(const std::shared_ptr<View>& parent, std::shared_ptr<View> child) {
  child->translatesAutoresizingMaskIntoConstraints = false;
  parent->addSubview(child);
  return child;
}

// Solved values come from floating-point arithmetic, so each side is compared with a small
// tolerance instead of exactly.
void expectRect(const Rect& got, const Rect& want) {
  EXPECT_NEAR(got.minX(), want.minX(), 1e-6);
  EXPECT_NEAR(got.minY(), want.minY(), 1e-6);
  EXPECT_NEAR(got.width(), want.width(), 1e-6);
  EXPECT_NEAR(got.height(), want.height(), 1e-6);
}

// Each case gets its own scene with a window of 300 by 200, the size the expected numbers are
// worked out from. A case with a single view leaves b null.
struct Scene {
  std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 300, 200});
  std::shared_ptr<View> a, b;
};

TEST_F(ConstraintLayoutTest, SystemsAndTheirFramesWorkedOutByHand) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> build;
    // Expected frames are relative to the superview, which is the window in these cases. The
    // default for b serves the cases that never create it.
    Rect a, b = {};
  };
  const Case cases[] = {
      {"a natural size where only the edges are pinned",
       [](Scene& s) {
         // Only the leading and top edges are pinned, so the 40 by 20 must come from the view's
         // natural size.
         s.a = placed(s.window, std::make_shared<Natural>(Size{40, 20}));
         LayoutConstraint::activate({s.a->leadingAnchor().constraint(s.window->leadingAnchor(), 10),
                                     s.a->topAnchor().constraint(s.window->topAnchor(), 20)});
       },
       {10, 20, 40, 20}},
      {"a sibling chain below a fixed-height bar",
       [](Scene& s) {
         // The bar takes y 0 to 54 and the gap of 2 puts the second view at 56. Its height is
         // never stated: it follows from the window's bottom, 200 - 56 = 144.
         s.a = placed(s.window, std::make_shared<View>());
         s.b = placed(s.window, std::make_shared<View>());
         LayoutConstraint::activate({
             s.a->topAnchor().constraint(s.window->topAnchor()),
             s.a->leadingAnchor().constraint(s.window->leadingAnchor()),
             s.a->trailingAnchor().constraint(s.window->trailingAnchor()),
             s.a->heightAnchor().constraintEqualToConstant(54),
             s.b->topAnchor().constraint(s.a->bottomAnchor(), 2),
             s.b->leadingAnchor().constraint(s.window->leadingAnchor()),
             s.b->trailingAnchor().constraint(s.window->trailingAnchor()),
             s.b->bottomAnchor().constraint(s.window->bottomAnchor()),
         });
       },
       {0, 0, 300, 54},
       {0, 56, 300, 144}},
      {"inequalities bound optional wishes",
       [](Scene& s) {
         // The wish for a width of 250 is cut to the required maximum of 100, and the wish for x 0
         // is pushed to the required minimum of 20. The height has only a lower bound and settles
         // on it, 30.
         s.a = placed(s.window, std::make_shared<View>());
         auto wide = s.a->widthAnchor().constraintEqualToConstant(250);
         wide->priority = LayoutPriority::defaultHigh;
         auto left = s.a->leadingAnchor().constraint(s.window->leadingAnchor());
         left->priority = 500;
         LayoutConstraint::activate(
             {wide, left, s.a->widthAnchor().constraintToConstant(R::lessThanOrEqual, 100),
              s.a->leadingAnchor().constraint(s.window->leadingAnchor(), R::greaterThanOrEqual, 20),
              s.a->topAnchor().constraint(s.window->topAnchor()),
              s.a->heightAnchor().constraintToConstant(R::greaterThanOrEqual, 30)});
       },
       {20, 0, 100, 30}},
      {"conflicts broken by priority, and between requirements the later holds",
       [](Scene& s) {
         // Of the two optional widths, the higher priority wins with 80. The heights are both
         // required, so order decides: they are activated in separate calls, and the later one,
         // 60, holds. No constraint sets a position, so the view stays at 0, 0.
         s.a = placed(s.window, std::make_shared<View>(Rect{0, 0, 5, 5}));
         auto high = s.a->widthAnchor().constraintEqualToConstant(80);
         high->priority = LayoutPriority::defaultHigh;
         auto low = s.a->widthAnchor().constraintEqualToConstant(120);
         low->priority = LayoutPriority::defaultLow;
         LayoutConstraint::activate({low, high});
         LayoutConstraint::activate({s.a->heightAnchor().constraintEqualToConstant(50)});
         LayoutConstraint::activate({s.a->heightAnchor().constraintEqualToConstant(60)});
       },
       {0, 0, 80, 60}},
      {"layout margins and the safe area",
       [](Scene& s) {
         // The side margins leave 300 - 16 - 16 = 268 for the first view. Its y of 8 shows that
         // the margins guide starts from the window's own edge here, without adding the safe
         // area's 44. The second view spans the safe height, 200 - 44 - 34 = 122, and takes half
         // of the safe width, 150.
         s.window->safeAreaOverride = EdgeInsets{44, 0, 34, 0};
         s.window->layoutMargins = {8, 16, 8, 16};
         s.a = placed(s.window, std::make_shared<View>());
         s.b = placed(s.window, std::make_shared<View>());
         const auto margins = s.window->layoutMarginsGuide();
         const auto safe = s.window->safeAreaLayoutGuide();
         LayoutConstraint::activate({s.a->leadingAnchor().constraint(margins.leadingAnchor()),
                                     s.a->trailingAnchor().constraint(margins.trailingAnchor()),
                                     s.a->topAnchor().constraint(margins.topAnchor()),
                                     s.a->heightAnchor().constraintEqualToConstant(10),
                                     s.b->topAnchor().constraint(safe.topAnchor()),
                                     s.b->bottomAnchor().constraint(safe.bottomAnchor()),
                                     s.b->leadingAnchor().constraint(safe.leadingAnchor()),
                                     s.b->widthAnchor().constraint(safe.widthAnchor(), 0.5, 0)});
       },
       {16, 8, 268, 10},
       {0, 44, 150, 122}},
      {"centre offsets and a multiplier",
       [](Scene& s) {
         // The window's centre is 150, 100, so the first view's is 160, 95 and its corner 140, 75.
         // The second is 300 * 0.25 + 5 = 80 wide and half of 40 high, and ends 10 before x 140,
         // hence x 50. Neither view has text, so their last baselines are their bottom edges: 115
         // - 20 gives y 95.
         s.a = placed(s.window, std::make_shared<Natural>(Size{40, 40}));
         s.b = placed(s.window, std::make_shared<View>());
         LayoutConstraint::activate(
             {s.a->centerXAnchor().constraint(s.window->centerXAnchor(), 10),
              s.a->centerYAnchor().constraint(s.window->centerYAnchor(), -5),
              s.b->widthAnchor().constraint(s.window->widthAnchor(), 0.25, 5),
              s.b->heightAnchor().constraint(s.a->heightAnchor(), 0.5, 0),
              s.b->trailingAnchor().constraint(s.a->leadingAnchor(), -10),
              s.b->lastBaselineAnchor().constraint(s.a->lastBaselineAnchor())});
       },
       {140, 75, 40, 40},
       {50, 95, 80, 20}},
      {"the view that hugs harder keeps its natural width",
       [](Scene& s) {
         // The row must fill 300 but the natural widths and the gap need only 88. Raising the
         // first view's hugging to 251 breaks the tie, so the second stretches from 48 to 300, a
         // width of 252.
         s.a = placed(s.window, std::make_shared<Natural>(Size{40, 20}));
         s.b = placed(s.window, std::make_shared<Natural>(Size{40, 20}));
         s.a->setContentHuggingPriority(251, LayoutAxis::horizontal);
         LayoutConstraint::activate({s.a->leadingAnchor().constraint(s.window->leadingAnchor()),
                                     s.b->leadingAnchor().constraint(s.a->trailingAnchor(), 8),
                                     s.b->trailingAnchor().constraint(s.window->trailingAnchor()),
                                     s.a->topAnchor().constraint(s.window->topAnchor()),
                                     s.b->topAnchor().constraint(s.window->topAnchor())});
       },
       {0, 0, 40, 20},
       {48, 0, 252, 20}},
      {"the view that resists less is compressed",
       [](Scene& s) {
         // The window is narrowed so that the 88 needed exceeds the 60 there is. The second view
         // resists compression more, at 751, and keeps its 40; the first absorbs the missing 28
         // and ends 12 wide.
         s.window->setFrame({0, 0, 60, 200});
         s.a = placed(s.window, std::make_shared<Natural>(Size{40, 20}));
         s.b = placed(s.window, std::make_shared<Natural>(Size{40, 20}));
         s.b->setContentCompressionResistancePriority(751, LayoutAxis::horizontal);
         LayoutConstraint::activate({s.a->leadingAnchor().constraint(s.window->leadingAnchor()),
                                     s.b->leadingAnchor().constraint(s.a->trailingAnchor(), 8),
                                     s.b->trailingAnchor().constraint(s.window->trailingAnchor()),
                                     s.a->topAnchor().constraint(s.window->topAnchor()),
                                     s.b->topAnchor().constraint(s.window->topAnchor())});
       },
       {0, 0, 12, 20},
       {20, 0, 40, 20}},
  };
  for (const Case& c : cases) {
    // A failed rectangle is reported from inside expectRect, so the trace is what tells which case
    // it belongs to.
    SCOPED_TRACE(c.name);
    Scene s;
    c.build(s);
    s.window->layoutIfNeeded();
    expectRect(s.a->frame(), c.a);
    if (s.b) expectRect(s.b->frame(), c.b);
  }
}

TEST_F(ConstraintLayoutTest, ConstraintsAcrossLevelsAndFramesKeptByTheirViews) {
  auto window = std::make_shared<Window>(Rect{0, 0, 300, 200});
  // A frame-based container, moved by hand, with a constrained child that
  // lines up with a view outside it.
  auto container = std::make_shared<View>(Rect{100, 50, 150, 100});
  // The container is not passed through placed(), so it keeps the frame set by hand and acts as a
  // fixed reference for the child inside it.
  window->addSubview(container);
  auto inner = placed(container, std::make_shared<Natural>(Size{30, 10}));
  auto outer = placed(window, std::make_shared<View>());
  LayoutConstraint::activate({outer->leadingAnchor().constraint(window->leadingAnchor(), 5),
                              outer->topAnchor().constraint(window->topAnchor(), 5),
                              outer->widthAnchor().constraintEqualToConstant(120),
                              outer->heightAnchor().constraintEqualToConstant(20),
                              inner->leadingAnchor().constraint(outer->trailingAnchor(), 10),
                              inner->topAnchor().constraint(container->topAnchor(), 4)});
  window->layoutIfNeeded();
  expectRect(inner->frame(), {35, 4, 30, 10});  // window x 135 is container x 35
  // Only the frame changes, and no setNeedsLayout call follows: setting it has to be enough to
  // bring a new solve. The child must stay at window x 135, which is now 135 - 110 = 25 in the
  // container, while its y stays 4 because that constraint moves with the container.
  container->setFrame({110, 60, 150, 100});
  window->layoutIfNeeded();
  expectRect(inner->frame(), {25, 4, 30, 10});
  // Frame-based layout goes on beside it.
  expectRect(container->frame(), {110, 60, 150, 100});
}

TEST_F(ConstraintLayoutTest, FittingSizeFollowsTheContent) {
  auto card = std::make_shared<View>();
  auto title = placed(card, std::make_shared<Natural>(Size{40, 20}));
  auto body = placed(card, std::make_shared<Natural>(Size{60, 30}));
  // The chain from the card's edges through both views back to its edges lets content set the
  // size. The width is 10 + 60 + 10 = 80, from the wider body, and the height 10 + 20 + 5 + 30 +
  // 10 = 75. The title has no trailing constraint, so it does not widen the card.
  LayoutConstraint::activate({title->topAnchor().constraint(card->topAnchor(), 10),
                              title->leadingAnchor().constraint(card->leadingAnchor(), 10),
                              body->topAnchor().constraint(title->bottomAnchor(), 5),
                              body->leadingAnchor().constraint(card->leadingAnchor(), 10),
                              card->trailingAnchor().constraint(body->trailingAnchor(), 10),
                              card->bottomAnchor().constraint(body->bottomAnchor(), 10)});
  // A target of zero asks for the smallest size, and the content's resistance to compression holds
  // it at 80 by 75.
  const Size compressed = card->systemLayoutSizeFitting({0, 0});
  EXPECT_NEAR(compressed.width, 80, 1e-6);
  EXPECT_NEAR(compressed.height, 75, 1e-6);
  // The width is now a requirement, so the body gives up its natural 60 and stretches to 180. The
  // height stays a weak wish for 0, and the content decides it as before.
  const Size wide = card->systemLayoutSizeFitting({200, 0}, LayoutPriority::required,
                                                  LayoutPriority::fittingSizeLevel);
  EXPECT_NEAR(wide.width, 200, 1e-6);
  EXPECT_NEAR(wide.height, 75, 1e-6);
}

TEST_F(ConstraintLayoutTest, TheKeyboardLikeTreeLaysOutFromItsConstraintsAlone) {
  testing::KeyboardLikeTree tree;
  using T = testing::KeyboardLikeTree;
  // The height is measured first and then given to the root as its frame, since layout treats the
  // root's bounds as fixed.
  const Size fitting = tree.root->systemLayoutSizeFitting({375, 0}, LayoutPriority::required,
                                                          LayoutPriority::fittingSizeLevel);
  EXPECT_NEAR(fitting.width, 375, 1e-6);
  EXPECT_NEAR(fitting.height, T::kFittingHeight, 1e-6);
  tree.root->setFrame({0, 0, 375, fitting.height});
  tree.root->layoutIfNeeded();
  expectRect(tree.toolbar->frame(), {0, 0, 375, 54});
  // The keys start 2 below the toolbar, at 54 + 2, and their 216 is the height of four rows of 54.
  expectRect(tree.keys->frame(), {0, 56, 375, 216});
  const double w = T::keyWidth(375);
  for (int r = 0; r < T::kRows; ++r) {
    // Row frames are relative to the keys view, so the first row is at y 0 and not at 56.
    expectRect(tree.rows[r]->frame(), {0, 54.0 * r, 375, 54});
    // Keys start 3 from the edge with gaps of 6, so the third begins at 3 + 2 * (w + 6) = 2w + 15.
    // A height of 46 at y 4 leaves 4 below it in the row of 54.
    for (int k = 0; k < T::kKeysPerRow; ++k)
      expectRect(tree.keyViews[r][k]->frame(), {3 + k * (w + 6), 4, w, 46});
  }
  // One constant moved: the fitting height and the rest follow.
  tree.toolbarHeight->setConstant(44);
  // The toolbar went from 54 to 44, so the same query must answer exactly 10 less; an answer left
  // over from the earlier solve would show here.
  const double shorter = tree.root
                             ->systemLayoutSizeFitting({375, 0}, LayoutPriority::required,
                                                       LayoutPriority::fittingSizeLevel)
                             .height;
  EXPECT_NEAR(shorter, T::kFittingHeight - 10, 1e-6);
  // The root takes the new height before layout, so the 10 comes off the toolbar: the keys move up
  // from 56 to 46 and keep their 216.
  tree.root->setFrame({0, 0, 375, shorter});
  tree.root->layoutIfNeeded();
  expectRect(tree.toolbar->frame(), {0, 0, 375, 44});
  expectRect(tree.keys->frame(), {0, 46, 375, 216});
  EXPECT_FALSE(tree.toolbarHeight->reportedBroken);
}

TEST_F(ConstraintLayoutTest, LabelsUseTheirTextForSizeAndBaseline) {
  auto window = std::make_shared<Window>(Rect{0, 0, 300, 200});
  auto small = std::make_shared<Label>();
  small->setFont(Font::systemFont(12));
  small->setText("small");
  auto big = std::make_shared<Label>();
  big->setFont(Font::systemFont(30));
  big->setText("Big");
  placed(window, small);
  placed(window, big);
  // No constraint gives either label a size, and the small one has no vertical constraint but the
  // shared baseline, so its y depends wholly on the two fonts' ascenders.
  LayoutConstraint::activate({big->leadingAnchor().constraint(window->leadingAnchor(), 10),
                              big->topAnchor().constraint(window->topAnchor(), 10),
                              small->leadingAnchor().constraint(big->trailingAnchor(), 8),
                              small->firstBaselineAnchor().constraint(big->firstBaselineAnchor())});
  window->layoutIfNeeded();
  // Sizes are compared exactly here: with nothing competing, the solved size must be the natural
  // size itself.
  EXPECT_EQ(big->frame().size, big->intrinsicContentSize());
  EXPECT_EQ(small->frame().size, small->intrinsicContentSize());
  const TextMeasurer& m = context().textMeasurer();
  // Each label's text is centred in a frame its own height: the baseline
  // sits at the ascender below its top.
  EXPECT_NEAR(small->frame().minY() + m.ascender(small->font()),
              big->frame().minY() + m.ascender(big->font()), 1e-6);
  // The smaller font has the smaller ascender, so its top must lie lower. Labels aligned by their
  // tops would fail this.
  EXPECT_GT(small->frame().minY(), big->frame().minY());
}

TEST_F(ConstraintLayoutTest, ABrokenRequirementIsReportedOnceAndComesBackWhenItCanHold) {
  auto window = std::make_shared<Window>(Rect{0, 0, 300, 200});
  auto a = placed(window, std::make_shared<View>());
  auto fixed = a->widthAnchor().constraintEqualToConstant(50);
  auto later = a->widthAnchor().constraintEqualToConstant(60);
  // The identifiers appear in the log, and neither contains the other, so a search for one cannot
  // count a report about the other.
  later->identifier = "later-width";
  fixed->identifier = "first-width";
  // Two separate calls fix the order of activation, which decides the conflict: the 60 comes last
  // and is kept, and the 50 is broken.
  LayoutConstraint::activate({fixed});
  LayoutConstraint::activate({later});
  ::testing::internal::CaptureStderr();
  // Capture is already on, because the report is written during this first pass.
  window->layoutIfNeeded();
  // Both views are marked so that the second pass really runs over the same conflict. Without
  // that, a repeated report could not show up.
  a->setNeedsLayout();
  window->setNeedsLayout();
  window->layoutIfNeeded();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NEAR(a->frame().width(), 60, 1e-6);
  EXPECT_TRUE(fixed->reportedBroken);
  EXPECT_FALSE(later->reportedBroken);
  size_t reports = 0;
  // The search resumes one character after each hit, so it counts every occurrence and ends when
  // find returns npos.
  for (size_t at = log.find("first-width"); at != std::string::npos;
       at = log.find("first-width", at + 1))
    ++reports;
  EXPECT_EQ(reports, 1u) << log;
  // Once the conflict is gone the requirement holds again.
  later->setActive(false);
  // Switching the rival off must by itself cause a new solve. The width of 50 shows that a
  // constraint reported as broken stays active and is tried again, not dropped for good.
  window->layoutIfNeeded();
  EXPECT_NEAR(a->frame().width(), 50, 1e-6);
}

}  // namespace
}  // namespace platform::ui
