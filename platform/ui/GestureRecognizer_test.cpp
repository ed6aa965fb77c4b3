/*
 * Drives tap, long-press and pan recognizers with simulated touches and compares what comes out.
 * Scene wires a window, a view and a simulator together, and its action log takes one string per
 * recognizer callback, while TouchLog records which raw touches still reach the view. Time is
 * virtual, so a test has to advance it itself before anything that depends on a delay can happen.
 * The later tests turn to conflicts between recognizers, disabling, and touches held back near the
 * window's edges.
 */
#include "platform/ui/GestureRecognizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/EventSimulator.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace platform::ui {
namespace {

using GestureTest = testing::UiTest;

class TouchLog : public View {
 public:
  using View::View;
  std::vector<std::string> log;
  void touchesBegan(const TouchSet&, const Event*) override { log.push_back("began"); }
  void touchesMoved(const TouchSet&, const Event*) override { log.push_back("moved"); }
  void touchesEnded(const TouchSet&, const Event*) override { log.push_back("ended"); }
  void touchesCancelled(const TouchSet&, const Event*) override { log.push_back("cancelled"); }
};

// Members initialize in declaration order, so window must stay above sim, which is built from it.
// The view covers x 50 to 250 and y 100 to 300, so the usual touch at (100, 150) lands inside it.
struct Scene {
  std::shared_ptr<Window> window = std::make_shared<Window>();
  std::shared_ptr<TouchLog> view = std::make_shared<TouchLog>(Rect{50, 100, 200, 200});
  EventSimulator sim{window};
  std::vector<std::string> actions;
  Scene() { window->addSubview(view); }
  template <typename R>
  std::shared_ptr<R> add(const std::string& name) {
    auto r = std::make_shared<R>();
    // The name is captured by value because the parameter may refer to a temporary that is gone
    // when the action fires. Capturing this means the Scene must stay in place while its
    // recognizers can still fire.
    r->addTarget({}, [this, name](GestureRecognizer& g) {
      // The state is logged as a number: in these tests 1 comes at the beginning, 2 on later
      // movement, 3 at the end and 4 on cancellation.
      actions.push_back(name + ":" + std::to_string(static_cast<int>(g.state())));
    });
    view->addGestureRecognizer(r);
    return r;
  }
};

TEST_F(GestureTest, TapRecognizesAndCancelsTheViewsTouches) {
  Scene s;
  auto tap = s.add<TapGestureRecognizer>("tap");
  s.sim.tap({100, 150});
  EXPECT_EQ(s.actions, std::vector<std::string>{"tap:3"});
  EXPECT_EQ(s.view->log, (std::vector<std::string>{"began", "cancelled"}));
  EXPECT_EQ(tap->state(), GestureRecognizerState::possible);  // reset for the next
  s.actions.clear();
  s.view->log.clear();
  tap->cancelsTouchesInView = false;
  s.sim.wait(1);
  s.sim.drag({100, 150}, {160, 150});  // moved too far: no tap
  EXPECT_TRUE(s.actions.empty());
  // Only the ends of the log are checked, so the test does not depend on how many moves the drag
  // produces.
  EXPECT_EQ(s.view->log.front(), "began");
  EXPECT_EQ(s.view->log.back(), "ended");
}

TEST_F(GestureTest, LongPressFiresAtHalfASecondOfVirtualTime) {
  Scene s;
  auto press = s.add<LongPressGestureRecognizer>("press");
  s.sim.down(1, {100, 150});
  // The two advances add up to 0.5 s and bracket the threshold: silence at 0.49, the action at
  // 0.50.
  advance(0.49);
  EXPECT_TRUE(s.actions.empty());
  advance(0.01);
  EXPECT_EQ(s.actions, std::vector<std::string>{"press:1"});
  // Once the press has begun, moving 30 points no longer fails it but reports a change. The view
  // sees no "moved", as its touch was already cancelled.
  s.sim.move(1, {130, 150});
  s.sim.up(1);
  EXPECT_EQ(s.actions, (std::vector<std::string>{"press:1", "press:2", "press:3"}));
  EXPECT_EQ(s.view->log, (std::vector<std::string>{"began", "cancelled"}));
  // Moving beyond the allowable movement first fails it.
  s.actions.clear();
  s.sim.down(1, {100, 150});
  s.sim.move(1, {100, 170});
  // The finger stays down for twice the required time, so silence here means the press failed, not
  // that it was too short.
  advance(1);
  s.sim.up(1);
  EXPECT_TRUE(s.actions.empty());
  EXPECT_EQ(press->state(), GestureRecognizerState::possible);
}

TEST_F(GestureTest, PanReportsTranslationAndVelocity) {
  Scene s;
  auto pan = s.add<PanGestureRecognizer>("pan");
  std::vector<Point> translations;
  // A second target beside the one Scene::add installed. The cast holds because this callback is
  // attached to a pan recognizer only.
  pan->addTarget({}, [&](GestureRecognizer& g) {
    translations.push_back(static_cast<PanGestureRecognizer&>(g).translation(s.view.get()));
  });
  s.sim.down(1, {100, 150});
  s.sim.wait(0.05);
  s.sim.move(1, {105, 150});  // inside the hysteresis
  EXPECT_TRUE(s.actions.empty());
  s.sim.wait(0.05);
  s.sim.move(1, {120, 150});
  // This must be an ASSERT: if no action had fired, translations would be empty and back() below
  // would be undefined.
  ASSERT_EQ(s.actions, std::vector<std::string>{"pan:1"});
  // Translation counts from the touch-down, 120 - 100 = 20, including the 5 points swallowed by
  // the hysteresis.
  EXPECT_EQ(translations.back(), (Point{20, 0}));
  EXPECT_EQ(pan->numberOfTouches(), 1u);
  s.sim.wait(0.05);
  s.sim.move(1, {140, 160});
  // 35 points across and 10 down over the last 0.1 s
  EXPECT_NEAR(pan->velocity(s.view.get()).x, 350, 1e-6);
  // The window runs from the sample at 0.05 s to the one at 0.15 s, giving 10 / 0.1 = 100.
  // Measured from the touch-down it would be 10 / 0.15, about 67.
  EXPECT_NEAR(pan->velocity(s.view.get()).y, 100, 1e-6);
  // Zeroing moves the origin to the current position, so the next step from 140 to 150 reads 10
  // and not 50.
  pan->setTranslation({0, 0}, s.view.get());
  s.sim.move(1, {150, 160});
  EXPECT_EQ(translations.back(), (Point{10, 0}));
  s.sim.up(1);
  EXPECT_EQ(s.actions.back(), "pan:3");
}

class Answers : public GestureRecognizerDelegate {
 public:
  bool simultaneous = false;
  bool allowBegin = true;
  bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return allowBegin; }
  bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override {
    return simultaneous;
  }
};

TEST_F(GestureTest, RequireFailureSimultaneityAndShouldBegin) {
  {
    Scene s;
    auto single = s.add<TapGestureRecognizer>("single");
    auto press = s.add<LongPressGestureRecognizer>("press");
    single->require(press);
    // The tap waits for the long press, which fails at the release.
    s.sim.tap({100, 150});
    EXPECT_EQ(s.actions, std::vector<std::string>{"single:3"});
    s.actions.clear();
    // Holding for 0.6 s lets the press begin, so the failure the tap waits for does not come and
    // the tap stays silent.
    s.sim.longPress({100, 150}, 0.6);
    EXPECT_EQ(s.actions, (std::vector<std::string>{"press:1", "press:3"}));
  }
  {
    Scene s;
    auto a = s.add<PanGestureRecognizer>("a");
    auto b = s.add<PanGestureRecognizer>("b");
    s.sim.drag({100, 150}, {200, 150}, 4);
    EXPECT_EQ(std::count(s.actions.begin(), s.actions.end(), "b:1"), 0) << "exclusive by default";
    auto answers = std::make_shared<Answers>();
    answers->simultaneous = true;
    // Only b has a delegate; its single yes is enough for both pans to begin.
    b->delegate = answers;
    s.actions.clear();
    s.sim.drag({100, 150}, {200, 150}, 4);
    EXPECT_EQ(std::count(s.actions.begin(), s.actions.end(), "a:1"), 1);
    EXPECT_EQ(std::count(s.actions.begin(), s.actions.end(), "b:1"), 1);
    answers->allowBegin = false;
    // The refusal reaches b alone, so a has to be switched off for the log to stay empty.
    a->setEnabled(false);
    s.actions.clear();
    s.sim.drag({100, 150}, {200, 150}, 4);
    EXPECT_TRUE(s.actions.empty());
  }
}

TEST_F(GestureTest, DisablingCancelsARecognizingRecognizer) {
  Scene s;
  auto pan = s.add<PanGestureRecognizer>("pan");
  s.sim.down(1, {100, 150});
  s.sim.move(1, {150, 150});
  ASSERT_EQ(pan->state(), GestureRecognizerState::began);
  pan->setEnabled(false);
  // The action still sees state 4, yet by the time setEnabled returns the recognizer is back at
  // possible.
  EXPECT_EQ(s.actions.back(), "pan:4");
  EXPECT_EQ(pan->state(), GestureRecognizerState::possible);
  s.sim.up(1);
  EXPECT_EQ(s.actions.back(), "pan:4");
}

TEST_F(GestureTest, SystemEdgeRecognizerDelaysTouchesNearTheSideEdges) {
  Scene s;
  auto edgeView = std::make_shared<TouchLog>(Rect{0, 400, 390, 100});
  s.window->addSubview(edgeView);
  s.sim.down(1, {5, 450});
  EXPECT_TRUE(edgeView->log.empty());  // held back
  // The release hands over the held "began" before "ended", so a short touch at the edge is not
  // lost to the view.
  s.sim.up(1);
  EXPECT_EQ(edgeView->log, (std::vector<std::string>{"began", "ended"}));
  edgeView->log.clear();
  s.sim.down(1, {200, 450});  // away from the edges: at once
  EXPECT_EQ(edgeView->log, std::vector<std::string>{"began"});
  s.sim.up(1);
  edgeView->log.clear();
  s.window->systemEdgeRecognizer()->delaysTouchesBegan = false;
  s.sim.down(1, {5, 450});
  EXPECT_EQ(edgeView->log, std::vector<std::string>{"began"});
  s.sim.up(1);
}

// Two pans on one view, allowed to recognize together; a failure requirement
// turns that around.
TEST_F(GestureTest, AFailureRequirementDecidesWhichOfTwoRecognizersRecognizes) {
  // Each row gives the setup and which pan should begin. With b requiring a to fail, a begins, so
  // b is shut out even when simultaneous recognition is allowed.
  struct Case {
    const char* name;
    bool bRequiresA, aRequiresB, simultaneous;
    bool aBegins, bBegins;
  };
  const Case cases[] = {
      {"exclusive, first one wins", false, false, false, true, false},
      {"simultaneous, both", false, false, true, true, true},
      {"simultaneous, b requires a to fail", true, false, true, true, false},
      {"exclusive, a requires b to fail", false, true, false, false, true},
      {"simultaneous, a requires b to fail", false, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    auto a = s.add<PanGestureRecognizer>("a");
    auto b = s.add<PanGestureRecognizer>("b");
    auto answers = std::make_shared<Answers>();
    answers->simultaneous = c.simultaneous;
    b->delegate = answers;
    if (c.bRequiresA) b->require(a);
    if (c.aRequiresB) a->require(b);
    s.sim.drag({100, 150}, {200, 150}, 4);
    EXPECT_EQ(std::count(s.actions.begin(), s.actions.end(), "a:1"), c.aBegins ? 1 : 0);
    EXPECT_EQ(std::count(s.actions.begin(), s.actions.end(), "b:1"), c.bBegins ? 1 : 0);
  }
}

}  // namespace
}  // namespace platform::ui
