/*
 * Builds small view trees on the UiTest fixture and checks geometry, order, hit testing, layout
 * timing, inheritance and ownership. Geometry and order are read straight after a change, while
 * the layout and presentation tests call runUntilIdle or advance to let the pass at the end of the
 * turn happen. RecordingView and RecordingController write their callbacks into a string log, so
 * that tests can compare the order of calls. Tests clear the log after setup to keep its entries
 * out of the expectation.
 */
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace platform::ui {
namespace {

constexpr double kPi = 3.14159265358979323846;
using ViewTest = testing::UiTest;

// The frame is derived from centre, bounds size and transform. The first rect gives the centre (10
// + 100/2, 20 + 50/2) = (60, 45). Scaling by 0.5 about that point gives 50 × 25 at (60 − 25, 45 −
// 12.5) = (35, 32.5), while the bounds keep their size.
TEST_F(ViewTest, FrameFollowsBoundsCenterAndTransform) {
  auto v = std::make_shared<View>(Rect{10, 20, 100, 50});
  EXPECT_EQ(v->bounds(), (Rect{0, 0, 100, 50}));
  EXPECT_EQ(v->center(), (Point{60, 45}));
  v->setTransform(AffineTransform::makeScale(0.5, 0.5));
  EXPECT_EQ(v->frame(), (Rect{35, 32.5, 50, 25}));
  EXPECT_EQ(v->bounds().size, (Size{100, 50}));
  v->setTransform(AffineTransform::makeRotation(kPi / 2));
  // A quarter turn swaps the sides. The cosine of a rounded kPi / 2 is not exactly zero, hence the
  // tolerance.
  EXPECT_NEAR(v->frame().width(), 50, 1e-9);
  EXPECT_NEAR(v->frame().height(), 100, 1e-9);
  v->setTransform({});
  v->setCenter({0, 0});
  EXPECT_EQ(v->frame(), (Rect{-50, -25, 100, 50}));
}

TEST_F(ViewTest, SubviewOrderAndLayerOrderStayInStep) {
  auto parent = std::make_shared<View>();
  auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
  parent->addSubview(a);
  parent->addSubview(b);
  parent->insertSubviewBelow(c, a.get());
  auto extra = std::make_shared<Layer>();
  parent->layer()->addSublayer(extra);
  // Checks the subviews against the layers and returns their order. The extra layer belongs to no
  // view and is filtered out, so it may sit anywhere among its siblings.
  auto order = [&] {
    std::vector<View*> views;
    for (auto& s : parent->subviews()) views.push_back(s.get());
    std::vector<View*> layers;
    for (auto& l : parent->layer()->sublayers())
      if (l->owningView()) layers.push_back(l->owningView());
    EXPECT_EQ(views, layers);
    return views;
  };
  EXPECT_EQ(order(), (std::vector<View*>{c.get(), a.get(), b.get()}));
  parent->bringSubviewToFront(c.get());
  EXPECT_EQ(order(), (std::vector<View*>{a.get(), b.get(), c.get()}));
  // An existing subview is moved, not added twice: from a, b, c the call takes a out and puts it
  // just above b, giving b, a, c.
  parent->insertSubviewAbove(a, b.get());
  EXPECT_EQ(order(), (std::vector<View*>{b.get(), a.get(), c.get()}));
  a->removeFromSuperview();
  EXPECT_EQ(order(), (std::vector<View*>{b.get(), c.get()}));
  EXPECT_EQ(a->superview(), nullptr);
  // Adding an existing sublayer again moves it to the top.
  parent->layer()->addSublayer(extra);
  parent->layer()->addSublayer(std::make_shared<Layer>());
  parent->layer()->addSublayer(extra);
  EXPECT_EQ(parent->layer()->sublayers().back(), extra);
}

TEST_F(ViewTest, AutoresizingMasksShareTheChange) {
  struct Case {
    unsigned mask;
    Rect before;
    Size newSuper;
    Rect after;
  };
  // The superview starts at 200 × 100.
  const Case cases[] = {
      // 18: flexible width and height
      {18, {10, 10, 180, 80}, {300, 50}, {10, 10, 280, 30}},
      // 21: flexible left and right margins and height; the width stays and
      // the margins share the change in proportion to their sizes
      {21, {60, 10, 20, 80}, {290, 150}, {90, 10, 20, 130}},
      {21, {0, 0, 20, 100}, {220, 100}, {0, 0, 20, 100}},
      {0, {10, 10, 20, 20}, {400, 400}, {10, 10, 20, 20}},
      {AutoresizingMask::flexibleLeftMargin, {10, 0, 20, 20}, {250, 100}, {60, 0, 20, 20}},
  };
  // In the second case the width grows by 90 and the side margins are 60 and 120, so the left one
  // takes a third, 30, and x becomes 90. In the third the left margin is 0, so its share of the
  // extra 20 is 0 and x stays; an even split would have moved it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    auto parent = std::make_shared<View>(Rect{0, 0, 200, 100});
    auto child = std::make_shared<View>(c.before);
    child->autoresizingMask = c.mask;
    parent->addSubview(child);
    parent->setFrame({{0, 0}, c.newSuper});
    EXPECT_EQ(child->frame(), c.after);
  }
}

TEST_F(ViewTest, HitTestSkipsHiddenTransparentAndInertViewsFrontToBack) {
  auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
  auto back = std::make_shared<View>(Rect{0, 0, 100, 100});
  auto front = std::make_shared<View>(Rect{0, 0, 50, 50});
  root->addSubview(back);
  root->addSubview(front);
  struct Case {
    const char* name;
    std::function<void()> setup;
    Point point;
    View* expected;
  };
  const Case cases[] = {
      {"front wins", [] {}, {10, 10}, front.get()},
      {"outside front", [] {}, {70, 70}, back.get()},
      {"hidden front", [&] { front->setHidden(true); }, {10, 10}, back.get()},
      {"nearly transparent front", [&] { front->setAlpha(0.009); }, {10, 10}, back.get()},
      {"alpha 0.01 still hit", [&] { front->setAlpha(0.01); }, {10, 10}, front.get()},
      {"interaction off", [&] { front->setUserInteractionEnabled(false); }, {10, 10}, back.get()},
      {"outside root", [] {}, {150, 10}, nullptr},
      // scaled by 2 about its centre (25, 25): covers −25…75
      {"transform honoured",
       [&] { front->setTransform(AffineTransform::makeScale(2, 2)); },
       {70, 70},
       front.get()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one tree, so the changes of an earlier setup are undone first. Otherwise a
    // front view hidden by one case would stay hidden for those after it.
    front->setHidden(false);
    front->setAlpha(1);
    front->setUserInteractionEnabled(true);
    front->setTransform({});
    c.setup();
    EXPECT_EQ(root->hitTest(c.point, nullptr).get(), c.expected);
  }
  // A subview outside its parent's bounds is not reached.
  auto outside = std::make_shared<View>(Rect{120, 0, 10, 10});
  root->addSubview(outside);
  // The point lies inside the subview, but its x of 125 is beyond the root's width of 100, so the
  // search does not get past the root.
  EXPECT_NE(root->hitTest({125, 5}, nullptr).get(), outside.get());
}

TEST_F(ViewTest, ConvertsPointsThroughTransformsAndBounds) {
  auto root = std::make_shared<View>(Rect{0, 0, 400, 400});
  auto a = std::make_shared<View>(Rect{100, 100, 100, 100});
  auto b = std::make_shared<View>(Rect{10, 10, 20, 20});
  root->addSubview(a);
  a->addSubview(b);
  EXPECT_EQ(b->convertPointToView({0, 0}, root.get()), (Point{110, 110}));
  EXPECT_EQ(root->convertPointToView({110, 110}, b.get()), (Point{0, 0}));
  a->setBounds({50, 0, 100, 100});  // scrolled by 50
  // With no window, a null target gives coordinates at the top of the tree. The bounds origin is
  // subtracted on the way up: x = 100 + 10 − 50 = 60.
  EXPECT_EQ(b->convertPointToView({0, 0}, nullptr), (Point{60, 110}));
  a->setTransform(AffineTransform::makeScale(2, 2));
  const Point p = b->convertPointToView({0, 0}, root.get());
  // Just the round trip is checked: the way back must undo both the scale and the bounds offset,
  // up to rounding.
  const Point back = root->convertPointToView(p, b.get());
  EXPECT_NEAR(back.x, 0, 1e-9);
  EXPECT_NEAR(back.y, 0, 1e-9);
}

// Logs its callbacks under its name, or nothing while log is null. The vector is not owned and
// must outlive the view, as leaving a window can still write to it; tests declare it first because
// locals are destroyed in reverse order.
class RecordingView : public View {
 public:
  using View::View;
  std::vector<std::string>* log = nullptr;
  std::string name;
  void layoutSubviews() override {
    View::layoutSubviews();
    if (log) log->push_back(name + ".layoutSubviews");
  }
  void didMoveToWindow() override {
    if (log) log->push_back(name + (window() ? ".inWindow" : ".outOfWindow"));
  }
  void tintColorDidChange() override {
    if (log) log->push_back(name + ".tint");
  }
  void traitCollectionDidChange(const std::optional<TraitCollection>& previous) override {
    // A call without previous traits is not logged. The style is written as its enum number, so
    // dark appears as traits2.
    if (log && previous)
      log->push_back(name + ".traits" +
                     std::to_string(static_cast<int>(traitCollection().userInterfaceStyle)));
  }
};

class RecordingController : public ViewController {
 public:
  std::vector<std::string>* log = nullptr;
  // Passes on the log pointer as it is when the view gets loaded, so log must be set before the
  // controller is given to a window, which asks for the view.
  void loadView() override {
    auto v = std::make_shared<RecordingView>();
    v->log = log;
    v->name = "root";
    setView(v);
  }
  void viewWillLayoutSubviews() override { log->push_back("viewWillLayoutSubviews"); }
  void viewDidLayoutSubviews() override { log->push_back("viewDidLayoutSubviews"); }
};

TEST_F(ViewTest, LayoutPassRunsAtTheEndOfTheTurnInOrder) {
  std::vector<std::string> log;
  auto window = std::make_shared<Window>();
  auto controller = std::make_shared<RecordingController>();
  controller->log = &log;
  window->setRootViewController(controller);
  window->makeKeyAndVisible();
  log.clear();
  auto child = std::make_shared<RecordingView>(Rect{0, 0, 10, 10});
  child->log = &log;
  child->name = "child";
  controller->view()->addSubview(child);
  EXPECT_EQ(log, (std::vector<std::string>{"child.inWindow"}));
  log.clear();
  runUntilIdle();  // the display pass runs at the end of the turn
  // The new child makes its parent need layout as well. The pass goes from parent to child, and
  // the controller's two callbacks enclose the layout of its root view but not that of the child.
  EXPECT_EQ(log, (std::vector<std::string>{"viewWillLayoutSubviews", "root.layoutSubviews",
                                           "viewDidLayoutSubviews", "child.layoutSubviews"}));
  log.clear();
  runUntilIdle();
  EXPECT_TRUE(log.empty());
  // Marking the child does not mark its parent, so the next pass logs the child alone.
  child->setNeedsLayout();
  EXPECT_TRUE(log.empty());
  advance(0);
  EXPECT_EQ(log, (std::vector<std::string>{"child.layoutSubviews"}));

  // Out of a window nothing runs by itself, but layoutIfNeeded does.
  auto loose = std::make_shared<RecordingView>();
  loose->log = &log;
  loose->name = "loose";
  log.clear();
  loose->setNeedsLayout();
  runUntilIdle();
  EXPECT_TRUE(log.empty());
  loose->layoutIfNeeded();
  EXPECT_EQ(log, (std::vector<std::string>{"loose.layoutSubviews"}));
}

TEST_F(ViewTest, PresentationLayerAppearsAfterOnePassInAWindow) {
  auto window = std::make_shared<Window>();
  auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
  EXPECT_EQ(v->layer()->presentation(), nullptr);
  window->addSubview(v);
  // Joining the window is not enough; the presentation layer exists only once a pass has run.
  EXPECT_EQ(v->layer()->presentation(), nullptr);
  runUntilIdle();
  ASSERT_NE(v->layer()->presentation(), nullptr);
  // Outside an animation the presentation layer shows the new value at once, without another pass.
  v->setAlpha(0.3);
  EXPECT_EQ(v->layer()->presentation()->opacity(), 0.3);
}

TEST_F(ViewTest, TintIsInheritedAndChangesReachInheritingDescendants) {
  std::vector<std::string> log;
  auto parent = std::make_shared<RecordingView>();
  auto child = std::make_shared<RecordingView>();
  auto own = std::make_shared<RecordingView>();
  parent->log = child->log = own->log = &log;
  parent->name = "parent";
  child->name = "child";
  own->name = "own";
  parent->addSubview(child);
  parent->addSubview(own);
  own->setTintColor(Color::green());
  log.clear();
  EXPECT_EQ(child->tintColor(), Color::systemBlue());
  parent->setTintColor(Color::red());
  EXPECT_EQ(child->tintColor(), Color::red());
  EXPECT_EQ(own->tintColor(), Color::green());
  // The child inherits and is told after its parent. The view named own has its own colour, which
  // the change does not affect, so it gets no callback.
  EXPECT_EQ(log, (std::vector<std::string>{"parent.tint", "child.tint"}));
}

TEST_F(ViewTest, StyleSwitchReachesTheTreeAndReResolvesOwnColours) {
  std::vector<std::string> log;
  auto window = std::make_shared<Window>();
  auto v = std::make_shared<RecordingView>(Rect{0, 0, 10, 10});
  v->log = &log;
  v->name = "v";
  v->setBackgroundColor(Color::systemBackground());
  window->addSubview(v);
  EXPECT_EQ(v->layer()->backgroundColor(), Color::rgba(1, 1, 1, 1));
  log.clear();
  // The override takes effect inside the call, with no turn run in between. The layer holds a
  // resolved colour, white before and black after, while the view keeps the dynamic colour it was
  // given, from which it can be resolved again.
  window->setOverrideUserInterfaceStyle(UserInterfaceStyle::dark);
  EXPECT_EQ(log, (std::vector<std::string>{"v.traits2"}));
  EXPECT_EQ(v->layer()->backgroundColor(), Color::rgba(0, 0, 0, 1));
  EXPECT_EQ(v->backgroundColor(), Color::systemBackground());
  // A layer colour set directly stays as resolved at the time.
  v->layer()->setBorderColor(Color::label());
  EXPECT_EQ(v->layer()->borderColor(), Color::rgba(0, 0, 0, 1));
}

// Views kept by someone else outlive the window (or the parent) they were in:
// they must answer no window and read nothing of the freed one.
TEST_F(ViewTest, ViewsThatOutliveTheirWindowOrParentAnswerNoWindow) {
  struct Case {
    const char* name;
    bool keepParent;       // the middle view is kept too
    bool dropParentFirst;  // the parent is let go while the window lives
  };
  const Case cases[] = {
      {"window dies, parent kept", true, false},
      {"window dies with the parent", false, false},
      {"parent removed and let go", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto kept = std::make_shared<View>(Rect{0, 0, 50, 50});
    auto mask = std::make_shared<View>(Rect{0, 0, 50, 50});
    // A mask is not a subview, yet it has to follow the window of the view it masks, both in and
    // out.
    kept->setMask(mask);
    std::shared_ptr<View> parent;
    std::vector<Window*> seen;
    {
      // Locals are destroyed in reverse order, so middle goes before window. In the first two
      // cases the window still holds that view and has to detach it as it dies; in the third the
      // view was removed and is freed while the window lives.
      auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
      window->safeAreaOverride = EdgeInsets{44, 0, 34, 0};
      auto middle = std::make_shared<View>(Rect{0, 0, 320, 480});
      window->addSubview(middle);
      middle->addSubview(kept);
      EXPECT_EQ(kept->window(), window.get());
      EXPECT_EQ(mask->window(), window.get());
      EXPECT_EQ(kept->safeAreaInsets().top, 44);
      if (c.keepParent) parent = middle;
      if (c.dropParentFirst) middle->removeFromSuperview();
    }
    EXPECT_EQ(kept->window(), nullptr);
    EXPECT_EQ(mask->window(), nullptr);
    if (parent) {
      EXPECT_EQ(parent->window(), nullptr);
    }
    // Reads the window's safe area and bounds when it still had one.
    EXPECT_EQ(kept->safeAreaInsets(), EdgeInsets{});
    EXPECT_EQ(kept->safeAreaFrame(), (Rect{0, 0, 50, 50}));
  }
}

TEST_F(ViewTest, ConstraintOrderIsCountedPerContext) {
  // Returns the number given to a newly added constraint. The view dies with the call, yet the
  // count does not go back: the next call gives first + 1.
  auto rank = [] {
    auto v = std::make_shared<View>();
    auto c = v->widthAnchor().constraintEqualToConstant(10);
    v->addConstraint(c);
    return c->order();
  };
  const uint64_t first = rank();
  EXPECT_EQ(rank(), first + 1);
  auto fresh = std::make_shared<Context>();
  // The replaced context is kept to be put back below, where its count goes on at first + 2,
  // untouched by the constraint numbered in the other one.
  auto previous = Context::install(fresh);
  EXPECT_EQ(rank(), 1u) << "a fresh context starts its own count";
  Context::install(previous);
  EXPECT_EQ(rank(), first + 2);
}

}  // namespace
}  // namespace platform::ui
