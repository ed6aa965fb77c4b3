/*
 * Drives a KeyLayoutView with scripted and random touches and checks the lines that a recording
 * delegate writes. The fixture connects view, delegate and window and lays out once, so keys exist
 * before the first touch; run clears the log, plays a script and returns its event lines. The
 * tables pin scores and exact times, which depend on a clock moved by script waits and by advance.
 * The random test instead checks rules that have to hold after each step, such as a long press not
 * ending before it began.
 */
#include "KeyboardKit/Keys/KeyLayoutView.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "KeyboardKit/Keys/TouchScript.h"
#include "platform/ui/EventSimulator.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace keyboardkit {
namespace {

using namespace platform::ui;
using Lines = std::vector<std::string>;

// Two rows of 30 × 40 keys with 9-point gaps, and "shift" left of "z".
KeyRects smallLayout() {
  KeyRects rects;
  const char* top[] = {"q", "w", "e", "r"};
  // Keys start every 39 points, 30 of key and 9 of gap, so "q" covers x 0 to 30 and "w" 39 to 69.
  for (int i = 0; i < 4; ++i) rects[top[i]] = {i * 39.0, 0, 30, 40};
  rects["a"] = {0, 50, 30, 40};
  rects["s"] = {39, 50, 30, 40};
  rects["shift"] = {0, 100, 30, 40};
  rects["z"] = {39, 100, 30, 40};
  rects["x"] = {78, 100, 30, 40};
  // As wide as the whole top row: 3 * 39 + 30 = 147.
  rects["space"] = {0, 150, 147, 40};
  return rects;
}

class KeyLayoutViewTest : public platform::ui::testing::UiTest {
 protected:
  std::shared_ptr<Window> window_ = std::make_shared<Window>();
  // Away from the screen's left edge, whose system gesture would take a
  // rightward slide for itself.
  std::shared_ptr<KeyLayoutView> view_ = std::make_shared<KeyLayoutView>(Rect{60, 300, 200, 200});
  std::shared_ptr<RecordingKeyLayoutDelegate> delegate_ =
      std::make_shared<RecordingKeyLayoutDelegate>(smallLayout());
  // Initialised from window_, so it must stay declared after it.
  EventSimulator events_{window_};

  KeyLayoutViewTest() {
    // The view holds its delegate weakly, so delegate_ is what keeps it alive. It must be set
    // before the layout below, which would otherwise get no rectangles.
    view_->delegate = delegate_;
    delegate_->view = view_;
    window_->addSubview(view_);
    // This first pass installs the keys and makes the one rectangle request that the layout test
    // counts.
    view_->layoutIfNeeded();
  }
  Lines run(const std::string& script) {
    // Earlier reports are dropped, so the result covers this script alone.
    delegate_->lines.clear();
    auto parsed = TouchScript::parse(script);
    EXPECT_TRUE(parsed.isSuccess());
    auto ran = parsed.resolve().run(events_, *view_);
    EXPECT_TRUE(ran.isSuccess()) << (ran.isFailure() ? ran.failureError().message() : "");
    return delegate_->events();
  }
};

TEST_F(KeyLayoutViewTest, TheNearestKeyByTable) {
  struct Case {
    const char* what;
    Point point;
    std::map<std::string, double> adjustments;
    std::optional<std::string> key;
  };
  for (const Case& c : {
           // "s" is 3 points away and scores 9, while "a" is 6 away and scores 36. In the tie, x
           // 34.5 lies 4.5 from both "q" and "w", so both score 20.25 and "q" stays, being first
           // in byte order.
           Case{"3 from s, 6 from a", {36, 70}, {}, "s"},
           Case{"inside a key", {15, 20}, {}, "q"},
           Case{"the middle of a gap is a tie: byte order", {34.5, 20}, {}, "q"},
           Case{"0.25 nearer w than e", {73.25, 20}, {}, "w"},
       }) {
    view_->tapAreaAdjustments = c.adjustments;
    EXPECT_EQ(view_->nearestKey(c.point), c.key) << c.what;
  }
  // This view was never laid out, so keyRects is unset and the search returns before it looks at a
  // key.
  KeyLayoutView empty;
  EXPECT_EQ(empty.nearestKey({1, 1}), std::nullopt) << "no rectangles, no key";

  // Two keys on their own: "a" above "b" with 3 points between them, and
  // "e" beside "r" with 14. A bonus for the other key pins each score.
  KeyLayoutView pair;
  // nearestKey needs a key in both maps, so the test fills them by hand and does without a
  // delegate or a layout.
  pair.keyRects = KeyRects{{"a", {0, 0, 30, 40}},
                           {"b", {0, 43, 30, 40}},
                           {"e", {100, 0, 30, 40}},
                           {"r", {144, 0, 30, 40}}};
  for (const auto& [id, rect] : *pair.keyRects)
    pair.installedKeys[id] = std::make_shared<KeyboardKey>(id);
  struct PairCase {
    const char* what;
    Point point;
    std::map<std::string, double> adjustments;
    std::string key;
  };
  for (const PairCase& c : {
           // The touch area of "a" reaches 1 point below it, to y 41, so y 41.5 scores 0.25. "b"
           // starts at 43 and scores 2.25 there: a bonus of 2.1 leaves 0.15 and wins, 1.9 leaves
           // 0.35 and loses. At y 40.5 "a" scores 0, which still beats 6.25 - 6.2 = 0.05.
           PairCase{"0.5 below a scores 0: b's 6.25 - 6.2 loses", {15, 40.5}, {{"b", 6.2}}, "a"},
           PairCase{"1.5 below a scores 0.25: b's 2.25 - 2.1 wins", {15, 41.5}, {{"b", 2.1}}, "b"},
           PairCase{"1.5 below a scores 0.25: b's 2.25 - 1.9 loses", {15, 41.5}, {{"b", 1.9}}, "a"},
           PairCase{"9 outside e with 100 beats 5 outside r", {139, 20}, {{"e", 100}}, "e"},
           PairCase{"the same point without the bonus", {139, 20}, {}, "r"},
       }) {
    pair.tapAreaAdjustments = c.adjustments;
    EXPECT_EQ(pair.nearestKey(c.point), c.key) << c.what;
  }
}

TEST_F(KeyLayoutViewTest, TapsRolloverAndLongPresses) {
  // Only "e" accepts a long press here; the other keys are refused and end as taps however long
  // they are held.
  delegate_->longPressKeys = {"e"};
  struct Case {
    const char* what;
    std::string script;
    Lines expected;
  };
  // In the rollover case the second finger lands at 0.1 s and completes "a". The first finger
  // lifts at 0.2 s without a report, because tracking has passed on, and the second types "s" at
  // 0.3 s.
  for (const Case& c : {
           Case{"a tap", "down a\nwait 0.1\nup", {"0.100 keyTapped a"}},
           Case{"rollover: the second finger types the first key at once",
                "down a #1\nwait 0.1\ndown s #2\nwait 0.1\nup #1\nwait 0.1\nup #2",
                {"0.100 keyTapped a", "0.300 keyTapped s"}},
           Case{"a long press at 0.5 s, not 0.499 s",
                "down e\nwait 0.499\nup",
                {"0.499 keyTapped e"}},
           Case{"the long press begins and ends",
                "down e\nwait 0.5\nup",
                {"0.500 keyLongPressChanged e began", "0.500 keyLongPressChanged e ended"}},
           Case{"sliding to another key restarts the delay",
                "down w\nwait 0.3\nmove 39,0\nwait 0.3\nup",
                {"0.600 keyLongPressChanged e ended"}},
           Case{"a refused long press is a tap", "down q\nwait 0.8\nup", {"0.800 keyTapped q"}},
           Case{"a cancelled touch types nothing and ends a long press",
                "down e\nwait 0.6\ncancel",
                {"0.500 keyLongPressChanged e began", "0.600 keyLongPressChanged e ended"}},
       }) {
    // The clock runs on from case to case, so each case needs its own zero point.
    const double start = now();
    auto lines = run(c.script);
    // Times in the expectations count from the script's start.
    for (auto& line : lines) {
      const double t = std::stod(line.substr(0, line.find(' '))) - start;
      char time[32];
      // The small addition keeps a rounding error just below zero from printing as -0.000.
      std::snprintf(time, sizeof time, "%.3f", t + 1e-9);
      line = time + line.substr(line.find(' '));
    }
    if (std::string(c.what) == "sliding to another key restarts the delay") {
      // Only the restart matters here: no long press began at 0.5 s.
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.find("began") != l.npos; }),
                0)
          << c.what;
      // "e" became current at 0.3 s, so at 0.6 s only 0.3 s of its delay have passed and the lift
      // is still a tap.
      EXPECT_EQ(lines.back(), "0.600 keyTapped e") << c.what;
      continue;
    }
    EXPECT_EQ(lines, c.expected) << c.what;
    advance(1);
  }
}

TEST_F(KeyLayoutViewTest, SwipesStartOnlyOffTheKeyAndEndAfterTheKeyUnderTheFinger) {
  // One point to the right leaves "shift" the nearest key, so no swipe is checked. The exact time
  // works because this is the test's first script; the later checks look for the text alone.
  EXPECT_EQ(run("down shift\nmove 1,0\nup"), (Lines{"0.000 keyTapped shift"}))
      << "a drift on the key is a plain tap";
  advance(1);
  // The three moves carry the finger 30 points, from "shift" onto "z". The swipe tap is sent
  // during the move that leaves "shift", and the lift then reports "z" and the end of the swipe.
  auto lines = run("down shift\nmove 10,0\nmove 10,0\nmove 10,0\nup");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("keyTapped shift bySwipe"), std::string::npos);
  EXPECT_NE(lines[1].find("keyTapped z"), std::string::npos) << "the key under the finger first";
  EXPECT_NE(lines[2].find("swipeActionEnded shift"), std::string::npos);
  advance(1);
  // "a" is not among swipeActionKeys, so sliding off it only changes the key that the lift types.
  lines = run("down a\nmove 39,0\nup");
  EXPECT_EQ(lines.size(), 1u) << "no swipe from an ordinary key";
}

TEST_F(KeyLayoutViewTest, FreeMovementIsMeasuredFromItsOrigin) {
  delegate_->longPressKeys = {"space"};
  // The press on "space" first has to be accepted as a long press before it can turn into free
  // movement.
  delegate_->freeMovementKeys = {"space"};
  auto lines = run("down space\nwait 0.5\nmove 10,0\nmove 15,5\nup");
  // The four lines are the long-press begin, two moves and the movement's end. The second move
  // reads 25 5 because it adds 15,5 to the earlier 10,0, and the lift sends no tap.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[1].find("trackedTouchMoved 10 0"), std::string::npos);
  EXPECT_NE(lines[2].find("trackedTouchMoved 25 5"), std::string::npos);
  EXPECT_NE(lines[3].find("trackedTouchEnded 25 5"), std::string::npos);
  EXPECT_FALSE(view_->isTrackingMovement) << "cleared at the end";

  // A cancel reports no movement end (nothing is chosen) but ends the long
  // press, so that the owner can undo what the movement changed.
  advance(1);
  lines = run("down space\nwait 0.5\nmove 10,0\ncancel");
  // The long-press begin, one move and the long-press end.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[2].find("keyLongPressChanged space ended"), std::string::npos) << lines[2];
  EXPECT_FALSE(view_->isTrackingMovement);
}

TEST_F(KeyLayoutViewTest, WithoutADelegateNothingIsReportedAndNothingBreaks) {
  // The recording delegate itself lives on in the fixture, so its empty log shows that the view
  // called nothing. The keys stay installed, so the touches still find keys and run through the
  // handlers.
  view_->delegate.reset();
  auto lines = run("down a\nwait 0.6\nmove 40,0\nup\ndown shift\nmove 50,0\ncancel");
  EXPECT_TRUE(lines.empty());
}

TEST_F(KeyLayoutViewTest, LayoutAsksForRectanglesOnlyWhenNeededAndWritesChangedFrames) {
  // The request comes from the layout in the fixture's constructor.
  EXPECT_EQ(delegate_->rectRequests, 1);
  EXPECT_EQ(view_->installedKeys.size(), smallLayout().size());
  const size_t writes = view_->frameWrites();
  // Without this mark layoutIfNeeded would have no pass to run.
  view_->setNeedsLayout();
  view_->layoutIfNeeded();
  EXPECT_EQ(delegate_->rectRequests, 1) << "same size: no new rectangles";
  EXPECT_EQ(view_->frameWrites(), writes) << "unchanged frames are not written";

  view_->needsKeysConfiguration = true;
  // Each key was already configured once when it was installed, so the check below compares the
  // difference. The disabled state is applied only in a configuring pass, so its counter is
  // compared in full.
  const int configured = delegate_->configured;
  view_->setNeedsLayout();
  view_->layoutIfNeeded();
  EXPECT_EQ(delegate_->configured - configured, int(smallLayout().size()));
  EXPECT_EQ(delegate_->disabledApplied, int(smallLayout().size()));

  // "q" at {0, 0, 30, 40} grows by 4 on each side. It is the only frame that changes, hence
  // exactly one more write.
  view_->tapAreaAdjustments = {{"q", 4}};
  view_->visualizeKeyAdjustments = true;
  view_->setNeedsLayout();
  view_->layoutIfNeeded();
  EXPECT_EQ(view_->installedKeys.at("q")->frame(), (Rect{-4, -4, 38, 48}));
  EXPECT_EQ(view_->frameWrites(), writes + 1);

  delegate_->rects = {};
  view_->keyRects.reset();
  // The view's size has not changed, so clearing layoutSize is what makes the next pass ask again.
  view_->layoutSize.reset();
  view_->setNeedsLayout();
  view_->layoutIfNeeded();
  EXPECT_EQ(delegate_->rectRequests, 2);
  EXPECT_TRUE(view_->subviews().empty()) << "an empty map removes every key view";
  EXPECT_EQ(view_->installedKeys.size(), smallLayout().size()) << "but keeps them installed";
}

TEST_F(KeyLayoutViewTest, TouchScriptsParseTheirCommandsAndNameTheBadLine) {
  // The comment and the blank line give no step, so seven lines leave five steps.
  auto script =
      TouchScript::parse("# a comment\ndown e\nmove -3.5,2 #2\n\nwait 0.25\nup #2\ncancel");
  ASSERT_TRUE(script.isSuccess());
  const auto& steps = script.resolve().steps();
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[0].key, "e");
  EXPECT_EQ(steps[1].finger, 2);
  EXPECT_EQ(steps[1].point, (Point{-3.5, 2}));
  EXPECT_EQ(steps[2].seconds, 0.25);
  // Commands keep their words as a list, and a lift with an offset is marked by movesOnLift and
  // carries the offset in point.
  auto commands = TouchScript::parse("set enableCapsLock false\ncall updateLastSpaceTap\nup 3,-4");
  ASSERT_TRUE(commands.isSuccess());
  const auto& more = commands.resolve().steps();
  ASSERT_EQ(more.size(), 3u);
  EXPECT_EQ(more[0].kind, TouchScript::Step::Kind::command);
  EXPECT_EQ(more[0].words, (std::vector<std::string>{"set", "enableCapsLock", "false"}));
  EXPECT_EQ(more[1].words, (std::vector<std::string>{"call", "updateLastSpaceTap"}));
  EXPECT_TRUE(more[2].movesOnLift);
  EXPECT_EQ(more[2].point, (Point{3, -4}));
  for (const char* bad : {"jump a", "move 3", "wait -1", "down", "up #0", "wait soon",
                          "set shiftCondition", "call", "up 3"}) {
    auto parsed = TouchScript::parse(std::string("down a\n") + bad);
    ASSERT_TRUE(parsed.isFailure()) << bad;
    EXPECT_NE(parsed.failureError().message().find("line 2"), std::string::npos) << bad;
  }
  // The touch-only runner refuses commands.
  EXPECT_TRUE(
      TouchScript::parse("call updateLastSpaceTap").resolve().run(events_, *view_).isFailure());
}

}  // namespace
}  // namespace keyboardkit

namespace keyboardkit {
namespace {

// Seeded random touches over the small layout: several fingers, moves,
// cancels and waits up to a second, with long presses accepted on some keys
// and free movement on space. After every step the reports must stay
// consistent.
TEST_F(KeyLayoutViewTest, RandomTouchesKeepTheReportsConsistent) {
  delegate_->longPressKeys = {"e", "s", "space", "shift"};
  delegate_->freeMovementKeys = {"space"};
  const auto rects = smallLayout();
  std::vector<std::string> ids;
  for (const auto& [id, rect] : rects) ids.push_back(id);
  // The generator's sequence is fixed for a given seed, so the seed named in a failure's trace
  // replays the same touches.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Mirrors which fingers are down, so that the steps below send only moves, lifts and cancels
    // that have a finger.
    std::map<int, Point> fingers;  // in window coordinates
    std::map<std::string, bool> highlighted;
    std::optional<std::string> openLongPress;
    int downs = 0, taps = 0;
    // Starts after the lines already logged, so each report is checked once and under its own
    // seed.
    size_t seen = delegate_->lines.size();
    for (int step = 0; step < 60; ++step) {
      // Values 0 to 2 put a finger down, 3 to 5 move it, 6 and 7 lift it, 8 cancels and 9 waits. A
      // down for a finger already down becomes a move, and a move, lift or cancel without its
      // finger becomes a wait.
      const int choice = int(random() % 10);
      const int finger = 1 + int(random() % 3);
      if (choice < 3 && !fingers.count(finger)) {
        const Rect r = rects.at(ids[random() % ids.size()]);
        // Picks a point inside the key and converts it, because the simulator takes window
        // coordinates while the rectangles are in the view's own.
        const Point at =
            view_->convertPointToView({r.minX() + (random() % 100) / 100.0 * r.width(),
                                       r.minY() + (random() % 100) / 100.0 * r.height()},
                                      nullptr);
        fingers[finger] = at;
        events_.down(finger, at);
        ++downs;
      } else if (choice < 6 && fingers.count(finger)) {
        Point& at = fingers[finger];
        // Moves up to 20 points sideways and 10 up or down. The steps add up, so a finger may
        // wander over several keys or off the view.
        at = {at.x + double(int(random() % 41) - 20), at.y + double(int(random() % 21) - 10)};
        events_.move(finger, at);
      } else if (choice < 8 && fingers.count(finger)) {
        events_.up(finger);
        fingers.erase(finger);
      } else if (choice < 9 && fingers.count(finger)) {
        events_.cancel(finger);
        fingers.erase(finger);
      } else {
        // Waits run from 0 to 0.999 s, so some pass the 0.5 s long-press delay and some do not.
        advance((random() % 1000) / 1000.0);
      }
      for (; seen < delegate_->lines.size(); ++seen) {
        std::istringstream words(delegate_->lines[seen]);
        std::string time, what, key, flag;
        // Words that a line lacks leave their strings empty, so a plain tap has an empty flag.
        words >> time >> what >> key >> flag;
        if (what == "setKeyHighlighted") {
          const bool on = flag == "on";
          // A key not seen before counts as off, so a first report of "off" fails too.
          ASSERT_NE(highlighted[key], on) << "highlight " << flag << " twice for " << key;
          highlighted[key] = on;
        } else if (what == "keyLongPressChanged") {
          if (flag == "began") {
            ASSERT_FALSE(openLongPress) << "a second long press while one is open";
            ASSERT_FALSE(fingers.empty()) << "a long press after its touch ended";
            openLongPress = key;
          } else {
            ASSERT_EQ(openLongPress, key) << "a long-press end without its begin";
            openLongPress.reset();
          }
        } else if (what == "trackedTouchEnded") {
          openLongPress.reset();  // a long press turned into free movement ends so
        } else if (what == "keyTapped" && flag != "bySwipe") {
          // Swipe taps are left out, since one touch may send a swipe tap and then the tap of the
          // key it ends on.
          ++taps;
        }
      }
      ASSERT_LE(taps, downs) << "more taps than touches";
      if (fingers.empty()) {
        for (const auto& [key, on] : highlighted) ASSERT_FALSE(on) << key << " stays highlighted";
        // A cancelled free movement reports no end; what matters is that
        // no end comes twice and no begin comes without a finger.
        openLongPress.reset();
      }
    }
    // Lifts the fingers still down and lets pending timers run out, so the next seed starts with
    // no touch. The lines this writes are skipped by the next seed's starting index.
    for (const auto& [finger, at] : fingers) events_.up(finger);
    advance(1);
  }
}

}  // namespace
}  // namespace keyboardkit
