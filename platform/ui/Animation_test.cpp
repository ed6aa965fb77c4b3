/*
 * Each test starts an animation through View or Layer, then checks what it left in animationLog()
 * and which callbacks arrive as the fixture's clock moves. Time passes through advance(), while
 * runUntilIdle() lets queued work run. The expected times are absolute, so they rely on the clock
 * reading zero when a test begins. CompletionProbe collects the completions of view animations and
 * DelegateProbe the delegate calls of layer animations.
 */
#include "platform/ui/Animation.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/testing/UiTest.h"

namespace platform::ui {
namespace {

using AnimationTest = testing::UiTest;

// A test sets insideCall around the call it examines, so a completion that runs synchronously
// fails there. The closure from make() captures this probe by pointer, so the probe must outlive
// the animation.
struct CompletionProbe {
  std::vector<std::pair<double, bool>> calls;
  bool insideCall = false;
  View::Completion make(double (*now)()) {
    return [this, now](bool finished) {
      // Checked when the completion runs, not when it is made, so one closure serves both the
      // starting call and later turns.
      EXPECT_FALSE(insideCall) << "a completion ran inside the call that started it";
      calls.emplace_back(now(), finished);
    };
  }
};

// A plain function, because make() takes a function pointer. The time is read when the completion
// runs.
double mediaNow() { return currentMediaTime(); }

// The end falls at delay plus duration, 0.1 + 0.3 = 0.4, and both halves of that boundary are
// checked.
TEST_F(AnimationTest, SpringRecordsItsArgumentsAndChangesAndCompletesOnTheClock) {
  auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
  CompletionProbe probe;
  probe.insideCall = true;
  View::animate(
      0.3, 0.1, 1.0, 0.0, 0x20002,
      [&] {
        v->setAlpha(0);
        v->setTransform(AffineTransform::makeScale(0.9, 0.9));
      },
      probe.make(mediaNow));
  probe.insideCall = false;
  ASSERT_EQ(animationLog().size(), 1u);
  const AnimationRecord& r = animationLog().back();
  EXPECT_EQ(r.kind, AnimationKind::spring);
  EXPECT_EQ(r.duration, 0.3);
  EXPECT_EQ(r.delay, 0.1);
  EXPECT_EQ(r.dampingRatio, 1.0);
  EXPECT_EQ(r.initialVelocity, 0.0);
  EXPECT_EQ(r.options, 0x20002u);
  // The options come back as the raw number passed in; curveOf() reads the curve out of it.
  EXPECT_EQ(curveOf(r.options), AnimationCurve::easeOut);
  ASSERT_NE(r.change(v.get(), "alpha"), nullptr);
  EXPECT_EQ(r.change(v.get(), "alpha")->oldValue, Value(1.0));
  EXPECT_EQ(r.change(v.get(), "alpha")->newValue, Value(0.0));
  EXPECT_EQ(v->alpha(), 0);  // the model value is final at once
  // The layer holds a key while the animation is in flight. The last line of the test checks that
  // completion takes it away.
  EXPECT_FALSE(v->layer()->animationKeys().empty());
  runUntilIdle();
  EXPECT_TRUE(probe.calls.empty());
  // Stops at 0.39, just short of the end at 0.4; the next 0.01 must bring exactly one completion.
  advance(0.39);
  EXPECT_TRUE(probe.calls.empty());
  advance(0.01);
  ASSERT_EQ(probe.calls.size(), 1u);
  // The time is a sum of floating-point steps, so it is compared with a tolerance.
  EXPECT_NEAR(probe.calls[0].first, 0.4, 1e-9);
  EXPECT_TRUE(probe.calls[0].second);
  EXPECT_TRUE(v->layer()->animationKeys().empty());
}

// Removal counts as an early stop: the completion gets false, and only once control is back in the
// loop.
TEST_F(AnimationTest, RemovingTheLayersAnimationsFinishesUnfinishedOnTheNextTurn) {
  auto v = std::make_shared<View>();
  CompletionProbe probe;
  View::animate(
      1.0, 0, 0, [&] { v->setAlpha(0.5); }, probe.make(mediaNow));
  probe.insideCall = true;
  v->layer()->removeAllAnimations();
  probe.insideCall = false;
  EXPECT_TRUE(probe.calls.empty());
  runUntilIdle();
  ASSERT_EQ(probe.calls.size(), 1u);
  EXPECT_FALSE(probe.calls[0].second);
  // Goes well past the natural end at 1.0, to show that the cancelled end does not call the
  // completion a second time.
  advance(2);
  EXPECT_EQ(probe.calls.size(), 1u);
}

TEST_F(AnimationTest, RepeatingViewAnimationEndsOnlyWhenRemoved) {
  auto v = std::make_shared<View>();
  CompletionProbe probe;
  View::animate(
      0.5, 0, AnimationOptions::repeat | AnimationOptions::autoreverse, [&] { v->setAlpha(0); },
      probe.make(mediaNow));
  // Pins the numeric value of the two combined flags, so a change to either constant shows here.
  EXPECT_EQ(animationLog().back().options, 24u);
  // Ten seconds is twenty times the 0.5 duration, and still no completion may arrive.
  advance(10);
  EXPECT_TRUE(probe.calls.empty());
  v->layer()->removeAllAnimations();
  runUntilIdle();
  ASSERT_EQ(probe.calls.size(), 1u);
  EXPECT_FALSE(probe.calls[0].second);
}

TEST_F(AnimationTest, KeyframesKeepTheirTimesAndTheirOwnChanges) {
  auto a = std::make_shared<View>(), b = std::make_shared<View>();
  bool done = false;
  View::animateKeyframes(
      0.8, 0, 0,
      [&] {
        View::addKeyframe(0.0, 0.2, [&] { a->setAlpha(0.25); });
        View::addKeyframe(0.2, 0.2, [&] { b->setHidden(true); });
      },
      [&](bool finished) { done = finished; });
  const AnimationRecord& r = animationLog().back();
  EXPECT_EQ(r.kind, AnimationKind::keyframes);
  ASSERT_EQ(r.keyframes.size(), 2u);
  // Keyframe times are kept as the fractions passed in: 0.2 stays 0.2 and is not scaled by the 0.8
  // duration to 0.16.
  EXPECT_EQ(r.keyframes[1].relativeStartTime, 0.2);
  EXPECT_EQ(r.keyframes[1].relativeDuration, 0.2);
  ASSERT_EQ(r.keyframes[0].changes.size(), 1u);
  EXPECT_EQ(r.keyframes[0].changes[0].object, a.get());
  EXPECT_EQ(r.keyframes[1].changes[0].property, "hidden");
  // Each change appears in its own keyframe and also in the record's overall list, hence two here
  // and one in each keyframe.
  EXPECT_EQ(r.changes.size(), 2u);
  advance(0.8);
  EXPECT_TRUE(done);
}

// A write belongs to the innermost block around it. Alpha goes to no record, center only to the
// inner one, and hidden to the outer one because the inner block has closed by then.
TEST_F(AnimationTest, WritesWithoutAnimationAndNestedBlocksGoWhereTheyBelong) {
  auto v = std::make_shared<View>();
  View::animate(0.2, [&] {
    View::performWithoutAnimation([&] { v->setAlpha(0.1); });
    View::animate(0.1, [&] { v->setCenter({5, 5}); });
    v->setHidden(true);
  });
  ASSERT_EQ(animationLog().size(), 2u);
  // Records stand in the order the animations were started, so the outer one comes first although
  // the inner call returns earlier.
  const AnimationRecord& outer = animationLog()[0];
  const AnimationRecord& inner = animationLog()[1];
  EXPECT_EQ(outer.change(v.get(), "alpha"), nullptr);
  EXPECT_EQ(outer.change(v.get(), "center"), nullptr);
  EXPECT_NE(outer.change(v.get(), "hidden"), nullptr);
  EXPECT_NE(inner.change(v.get(), "center"), nullptr);
}

class DelegateProbe : public AnimationDelegate {
 public:
  std::vector<std::string> events;
  void animationDidStart(const Animation&) override {
    events.push_back("start@" + std::to_string(currentMediaTime()));
  }
  void animationDidStop(const Animation&, bool finished) override {
    events.push_back(std::string(finished ? "stop" : "cut") + "@" +
                     std::to_string(currentMediaTime()));
  }
};

TEST_F(AnimationTest, LayerAnimationsReportStartAndStopOnTheClock) {
  auto layer = std::make_shared<Layer>();
  auto delegate = std::make_shared<DelegateProbe>();
  BasicAnimation rotation("transform.rotation");
  rotation.fromValue = 0.0;
  rotation.toValue = 3.14;
  rotation.duration = 0.5;
  rotation.isCumulative = true;
  // Two passes of 0.5 seconds give the stop at 1.0 that is expected below.
  rotation.repeatCount = 2;
  rotation.delegate = delegate;
  layer->add(rotation, "spin");
  const AnimationRecord& r = animationLog().back();
  EXPECT_EQ(r.kind, AnimationKind::basic);
  EXPECT_EQ(r.keyPath, "transform.rotation");
  EXPECT_EQ(r.key, "spin");
  EXPECT_EQ(r.target, layer.get());
  EXPECT_TRUE(r.cumulative);
  EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"spin"});
  // Adding the animation must not call the delegate; the start is reported from the loop, with the
  // clock still at zero.
  EXPECT_TRUE(delegate->events.empty());
  runUntilIdle();
  advance(1.0);
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"start@0.000000", "stop@1.000000"}));
  EXPECT_TRUE(layer->animationKeys().empty());

  // For ever, until removed; kept after completion when asked.
  BasicAnimation forever("opacity");
  // A repeat count of FLT_MAX is treated as endless, so only removal ends this one.
  forever.repeatCount = FLT_MAX;
  forever.delegate = delegate;
  layer->add(forever, "pulse");
  BasicAnimation kept("contents");
  kept.duration = 0.3;
  kept.isRemovedOnCompletion = false;
  kept.fillMode = FillMode::forwards;
  layer->add(kept, "kept");
  advance(100);
  // After 100 seconds both keys remain for different reasons: "pulse" is still running, while
  // "kept" ended long ago but was told to stay.
  EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"pulse", "kept"}));
  // Drops what was reported so far, so that only the effect of the removal is compared.
  delegate->events.clear();
  layer->removeAnimation("pulse");
  EXPECT_TRUE(delegate->events.empty());
  runUntilIdle();
  // The clock stood at 1 and moved on by 100, so the cut is reported at 101.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"cut@101.000000"}));
}

// A gradient's stops animate as one value: the layer reads them back under
// "colors", and an animation of that key path keeps the list it was given.
TEST_F(AnimationTest, AGradientsColoursAnimateAsOneList) {
  auto layer = std::make_shared<GradientLayer>();
  layer->colors = {Color::red(), Color::blue()};
  EXPECT_EQ(layer->valueForKeyPath("colors"),
            Value(std::vector<Color>{Color::red(), Color::blue()}));
  BasicAnimation swap("colors");
  swap.toValue = std::vector<Color>{Color::blue(), Color::red()};
  swap.autoreverses = true;
  swap.repeatCount = FLT_MAX;
  layer->add(swap, "colors");
  // The cast succeeds only if the layer kept the animation's concrete type and not just its base
  // part.
  const auto stored = std::dynamic_pointer_cast<const BasicAnimation>(layer->animation("colors"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->toValue, Value(std::vector<Color>{Color::blue(), Color::red()}));
  // Adding an animation leaves the layer's own value alone: it still reads red then blue.
  EXPECT_NE(stored->toValue, layer->valueForKeyPath("colors"));
  advance(50);
  EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"colors"});
}

TEST_F(AnimationTest, GroupsAndTransitionsRecordTheirParts) {
  auto layer = std::make_shared<Layer>();
  auto contents = std::make_shared<BasicAnimation>("contents");
  contents->duration = 0.3;
  auto scale = std::make_shared<BasicAnimation>("transform.scale");
  scale->duration = 0.15;
  scale->autoreverses = true;
  AnimationGroup group;
  group.animations = {contents, scale};
  group.duration = 0.3;
  layer->add(group, "changeImage");
  const AnimationRecord& g = animationLog().back();
  EXPECT_EQ(g.kind, AnimationKind::group);
  ASSERT_EQ(g.children.size(), 2u);
  EXPECT_EQ(g.children[1].keyPath, "transform.scale");
  EXPECT_TRUE(g.children[1].autoreverses);

  Transition push;
  push.type = TransitionType::push;
  push.subtype = TransitionSubtype::fromRight;
  push.duration = 0.25;
  push.fillMode = FillMode::both;
  layer->add(push, kTransitionKey);
  // A second animation under a key takes the first one's place, so the key is listed once below.
  layer->add(push, kTransitionKey);  // replaces the first
  EXPECT_EQ(animationLog().back().transitionSubtype, "fromRight");
  EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"changeImage", "transition"}));
}

}  // namespace
}  // namespace platform::ui
