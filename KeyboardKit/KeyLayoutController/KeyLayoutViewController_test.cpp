/*
 * Plays touch scripts against a keyboard controller on a virtual clock and compares what it
 * reports and shows with expected values. A script goes through a scene's run into an
 * EventSimulator, the touches reach the controller, and the scene's recorder keeps the delegate
 * calls as lines that begin with a time. Some tests build their own clock, device profile and
 * scene, while the fixture shares one scene and simulator between the script pieces of a test. In
 * the fixture the log is cleared before each piece, so an expected log covers that piece alone.
 * View state such as titles, frames and alpha is read directly from the controller after a piece
 * has run.
 */
#include "KeyboardKit/KeyLayoutController/KeyLayoutViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "KeyboardKit/KeyLayoutController/ControllerScript.h"
#include "KeyboardKit/KeyLayouts/PhoneCharLayouter.h"
#include "KeyboardKit/testing/ScopedDeviceProfile.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/ui/EventSimulator.h"
#include "platform/ui/testing/UiTest.h"

namespace keyboardkit {
namespace {

using namespace platform::ui;
using Lines = std::vector<std::string>;

// Without the environment variable the path is relative to the working directory, so the tests
// then have to be started from the source root.
std::filesystem::path testdata() {
  const char* root = std::getenv("STILORA_SOURCE_DIR");
  return std::filesystem::path(root ? root : ".") / "KeyboardKit/KeyLayoutController/testdata";
}

// A file that cannot be opened gives an empty text, not an error.
std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One scripted row: the script, and after "#> " and "#= " the delegate log
// it must give and the condition it must leave.
struct Row {
  // The whole file text; the expectation lines stay in it and reach the script runner too.
  std::string script;
  Lines log;
  // Compared with the name of the condition the controller ends in; empty if the file has no "#= "
  // line.
  std::string condition;
};

// Collects the log lines in file order, while a second "#= " line replaces the first. The line "#>
// 0.000 insertKeyText a" becomes the log entry "0.000 insertKeyText a".
Row readRow(const std::string& text) {
  Row row{text, {}, {}};
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // A reverse search that starts at position 0 can match only at the start of the line, so a
    // marker further in is ignored. Both markers are three characters long, hence substr(3).
    if (line.rfind("#> ", 0) == 0) row.log.push_back(line.substr(3));
    if (line.rfind("#= ", 0) == 0) row.condition = line.substr(3);
  }
  return row;
}

// Every row on a fresh device, clock and keyboard, so that times count
// from 0 and nothing carries over.
TEST(KeyLayoutViewControllerRowsTest, ScriptedRowsGiveTheirLogAndCondition) {
  // Has to stop the test here, because the directory iterator below throws on a missing directory.
  ASSERT_TRUE(std::filesystem::is_directory(testdata())) << testdata();
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(testdata()))
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  // The directory iterator gives no fixed order; sorting makes the runs and their failure output
  // repeatable.
  std::sort(files.begin(), files.end());
  // With no files the loop below would pass without having checked anything.
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const Row row = readRow(readText(file));
    // The clock and the device profile are declared before the scene, so they are in force while
    // it is built and still stand while it is destroyed.
    platform::dispatch::ScopedVirtualTime time;
    testing::ScopedDeviceProfile device(*DeviceProfile::builtin("375x667@2"));
    auto scene = makeKeyboardScene("en");
    ASSERT_TRUE(scene);
    EventSimulator events(scene->window);
    auto ran = scene->run(row.script, events);
    // The log of a script that broke off would only give misleading differences, so the test ends
    // at the first such file.
    ASSERT_TRUE(ran.isSuccess()) << ran.failureError().message();
    EXPECT_EQ(scene->recorder->lines, row.log);
    EXPECT_EQ(conditionName(scene->controller->shiftCondition()), row.condition);
  }
}

// Letters follow the casing of the layout's language; options take the
// full mapping whatever the language.
TEST(KeyLayoutViewControllerCaseTest, LettersTakeTheLanguagesCaseAndOptionsTheFullMapping) {
  struct Case {
    const char* what;
    std::string script;
    Lines log;
  };
  // With the language "tr", "i" becomes U+0130 in upper case, where most languages give a plain
  // "I"; its lower case stays "i". The last case presses "s" for 0.5 s to open the options, then
  // moves 90 points left, two cells of about 40, to reach the sharp s. Upper case turns that one
  // letter into two, which a mapping of single characters could not give.
  for (const Case& c : {
           Case{"dotted capital i in shift",
                "set shiftCondition shift\ndown i\nup",
                {"0.000 playKeyClick", "0.000 insertKeyText \u0130"}},
           Case{"and in caps",
                "set shiftCondition caps\ndown i\nup",
                {"0.000 playKeyClick", "0.000 insertKeyText \u0130"}},
           Case{"lower case unchanged in regular",
                "down i\nup",
                {"0.000 playKeyClick", "0.000 insertKeyText i"}},
           Case{"sharp s as SS in shift (\"s\" opens to the left: two cells over)",
                "set shiftCondition shift\ndown s\nwait 0.5\nmove -90,0\nup",
                {"0.500 playKeyClick", "0.500 insertKeyText SS"}},
       }) {
    SCOPED_TRACE(c.what);
    platform::dispatch::ScopedVirtualTime time;
    testing::ScopedDeviceProfile device(*DeviceProfile::builtin("375x667@2"));
    using Type = platform::host::KeyboardType;
    auto letters = CharKeyLayout::loadFromFiles<PhoneCharLayouter>(
        testdata() / "tr-letters.json", std::nullopt, Type::defaultType, false, "qwerty", "tr",
        false, false);
    ASSERT_TRUE(letters);
    // The scripts stay in regular, shift and caps, so the letters layout is enough and the other
    // two can be null.
    auto scene = makeKeyboardScene(letters, nullptr, nullptr);
    EventSimulator events(scene.window);
    auto ran = scene.run(c.script, events);
    ASSERT_TRUE(ran.isSuccess()) << ran.failureError().message();
    EXPECT_EQ(scene.recorder->lines, c.log);
  }
}

// The en keyboard on the 375 × 667 @2 phone, shown and recorded.
class KeyLayoutViewControllerTest : public platform::ui::testing::UiTest {
 protected:
  // The base class is set up before the members, so the device profile is in place when scene_ is
  // built and laid out.
  KeyLayoutViewControllerTest() : UiTest(*DeviceProfile::builtin("375x667@2")) {}

  // Runs a script piece; times in the log count from its start. Fingers
  // stay down from one piece to the next.
  Lines run(const std::string& script) {
    // A test may have reset the recorder to leave the controller without a delegate; the script
    // then still runs and the returned log is empty.
    auto& recorder = scene_.recorder;
    if (recorder) {
      recorder->lines.clear();
      // Moving the origin to the present makes an event at the start of the piece read 0.000,
      // however much time earlier pieces used.
      recorder->origin = now();
    }
    auto ran = scene_.run(script, events_);
    // An ASSERT would not compile here, since it returns nothing from a function that must return
    // a log. The failure text is read only when there is a failure.
    EXPECT_TRUE(ran.isSuccess()) << (ran.isFailure() ? ran.failureError().message() : "");
    return recorder ? recorder->lines : Lines{};
  }
  KeyLayoutViewController& controller() { return *scene_.controller; }
  // Looks the key up anew on each call, so a test sees the view installed now, even after a layout
  // change. An identifier that is not installed makes at() throw.
  KeyboardKey& key(const std::string& identifier) {
    return *controller().keyLayoutView()->installedKeys.at(identifier);
  }
  // A key's frame in the controller's view.
  Rect frameOf(const std::string& identifier) {
    return key(identifier).convertRectToView(key(identifier).bounds(), controller().view().get());
  }
  // The position among the subviews tells the stacking order: a higher index lies further to the
  // front. A view that is not there gives the number of subviews, which is above any real index.
  size_t indexInOwnView(const View* view) {
    const auto& subviews = controller().view()->subviews();
    for (size_t i = 0; i < subviews.size(); ++i)
      if (subviews[i].get() == view) return i;
    return subviews.size();
  }

  // Has to stand before events_, whose initializer reads the window from it; members are
  // initialized in the order of their declaration.
  KeyboardScene scene_ = *makeKeyboardScene("en");
  EventSimulator events_{scene_.window};
};

// Half a second of holding opens the popup, and the choice is made on release. The finger stays
// down between the pieces, so the popup can be examined while it is open.
TEST_F(KeyLayoutViewControllerTest, TheOptionsPopupShowsTheConditionsCaseAndHidesAfterwards) {
  auto popup = controller().keyOptionsView();
  run("set shiftCondition shift\ndown e\nwait 0.5");
  ASSERT_TRUE(popup->superviewRaw());
  EXPECT_FALSE(popup->isHidden());
  EXPECT_EQ(popup->options,
            (Lines{"E", "\u00c8", "\u00c9", "\u00ca", "\u00cb", "\u0112", "\u0114"}))
      << "the key's title first, then the options in upper case";
  EXPECT_EQ(popup->selectedIndex(), 0);
  run("move 81,0");
  EXPECT_EQ(popup->selectedIndex(), 2) << "two cells of about 40 points";
  // The log holds the insertion alone, so releasing on an option gives no further click.
  EXPECT_EQ(run("up"), (Lines{"0.000 insertKeyText \u00c9"}));
  EXPECT_TRUE(popup->isHidden());

  advance(1);
  run("set shiftCondition regular\ndown e\nwait 0.5");
  // Index 0 is the key's own title, so the first option is at 1.
  EXPECT_EQ(popup->options.at(1), "\u00e8") << "lower case again in regular";
  EXPECT_EQ(popup->frame().maxY(), frameOf("e").maxY()) << "the popup stands on the key";
  run("up");
}

TEST_F(KeyLayoutViewControllerTest, SpaceMovementDimsAndBlanksTheKeysUntilRelease) {
  // Drops whatever was recorded while the scene was set up, so that the counts below start from
  // zero.
  animationLog().clear();
  run("down space\nwait 0.5");
  ASSERT_EQ(animationLog().size(), 1u);
  const AnimationRecord& dim = animationLog()[0];
  EXPECT_EQ(dim.duration, 0.25);
  EXPECT_EQ(dim.delay, 0);
  EXPECT_EQ(dim.options, AnimationOptions::allowUserInteraction);
  // An alpha set outside the animation block would give the same final value but would not be
  // found in this record.
  EXPECT_TRUE(dim.change(&key("q"), "alpha")) << "the dimming runs inside the animation";
  for (const auto& [identifier, view] : controller().keyLayoutView()->installedKeys) {
    SCOPED_TRACE(identifier);
    EXPECT_EQ(view->alpha(), 0.5);
    // The blank title is an empty string, not an absent one, so the comparison has to name it
    // exactly.
    EXPECT_EQ(view->title(), std::optional<std::string>(""));
    EXPECT_EQ(view->icon(), nullptr);
  }
  EXPECT_TRUE(controller().keyboardDisabled());

  // Comparing the whole log also shows that releasing after a cursor movement inserts no space.
  EXPECT_EQ(run("move 45,0\nup"), (Lines{"0.000 spaceBarMovedCursor 2"})) << "no click at release";
  EXPECT_EQ(animationLog().size(), 2u) << "the keys come back in a second animation";
  EXPECT_FALSE(controller().keyboardDisabled());
  EXPECT_EQ(key("q").alpha(), 1);
  EXPECT_EQ(key("q").title(), std::optional<std::string>("q"));
  EXPECT_NE(key("shift").icon(), nullptr);
  EXPECT_NE(key("backspace").icon(), nullptr);
}

// The count goes 1, 1, 2 for true, true, false, because the setter acts only on a new value. The
// direct call to the refresh has no such test and brings it to 3.
TEST_F(KeyLayoutViewControllerTest, KeyboardDisabledAnimatesOnlyWhenItChanges) {
  animationLog().clear();
  controller().setKeyboardDisabled(true);
  controller().setKeyboardDisabled(true);
  EXPECT_EQ(animationLog().size(), 1u);
  controller().setKeyboardDisabled(false);
  EXPECT_EQ(animationLog().size(), 2u);
  controller().updateDisabledState();
  EXPECT_EQ(animationLog().size(), 3u) << "an explicit refresh always animates";
}

TEST_F(KeyLayoutViewControllerTest, ConditionStoresRelayoutAndConfigureEvenForTheSameValue) {
  // A foreign title makes the refresh visible: the condition is regular already, so "q" can return
  // only if the setter configures the keys again for an unchanged value.
  key("q").setTitle("changed");
  controller().setShiftCondition(ShiftCondition::regular);
  EXPECT_EQ(key("q").title(), std::optional<std::string>("q"));
  controller().setShiftCondition(ShiftCondition::caps);
  EXPECT_EQ(key("q").title(), std::optional<std::string>("Q"));
  // Numbers and symbols are dressed by the letters layout in that condition.
  controller().setShiftCondition(ShiftCondition::numbers);
  // These titles come from the condition, while the "5" below shows that the key rectangles come
  // from the numbers layout.
  EXPECT_EQ(key("symbols").title(), std::optional<std::string>("ABC"));
  EXPECT_EQ(key("shift").title(), std::optional<std::string>("#+="));
  EXPECT_TRUE(controller().keyLayoutView()->keyRects->count("5"));
}

// Each half checks two things after the touch ends: the key is drawn as regular again, and a full
// second passes without another report, which a timer still running would have made.
TEST_F(KeyLayoutViewControllerTest, TheBackspaceKeyIsPressedWhileItRepeats) {
  run("down backspace\nwait 0.7");
  EXPECT_EQ(key("backspace").state, KeyboardKey::State::pressed);
  run("up");
  EXPECT_EQ(key("backspace").state, KeyboardKey::State::regular);
  // Cleared by hand, because advance moves the clock without going through run, which would
  // otherwise empty the log.
  scene_.recorder->lines.clear();
  advance(1);
  EXPECT_TRUE(scene_.recorder->lines.empty()) << "no report after the touch ended";

  // A cancelled touch stops the repeat as well.
  run("down backspace\nwait 0.75\ncancel");
  EXPECT_EQ(key("backspace").state, KeyboardKey::State::regular);
  scene_.recorder->lines.clear();
  advance(1);
  EXPECT_TRUE(scene_.recorder->lines.empty());
}

TEST_F(KeyLayoutViewControllerTest, ThePreviewShowsTheKeysLabelAndHidesAfterTheKey) {
  auto bubble = controller().keyHighlightView();
  run("set shiftCondition shift\ndown a");
  // Needed before the frames are compared, since the bubble's frame and frameOf agree only if both
  // are in the controller's view.
  ASSERT_EQ(bubble->superviewRaw(), controller().view().get());
  EXPECT_FALSE(bubble->isHidden());
  EXPECT_EQ(bubble->label.lock()->text(), std::optional<std::string>("A"));
  EXPECT_EQ(bubble->frame().maxY(), frameOf("a").maxY()) << "over the key";
  // The bubble is wider than the key and starts 22 points to its left.
  EXPECT_EQ(bubble->frame().minX(), frameOf("a").minX() - 22);
  EXPECT_EQ(key("a").state, KeyboardKey::State::pressed);

  // One key column, 375 points divided by the ten keys of the top row, which takes the finger from
  // "a" to "s".
  run("move 37.5,0");
  EXPECT_EQ(bubble->label.lock()->text(), std::optional<std::string>("S"))
      << "the bubble follows the finger";
  EXPECT_EQ(key("a").state, KeyboardKey::State::regular);
  // Twice the hiding delay of 0.05 s: the hide that belongs to "a" must not take away the bubble
  // that now shows "S".
  advance(0.1);
  EXPECT_FALSE(bubble->isHidden()) << "the next key took the bubble over";

  run("up");
  // Steps to just before the delay ends and then exactly onto it, 0.049 + 0.001 = 0.05, so a delay
  // that is shorter or longer fails one of the two checks.
  advance(0.049);
  EXPECT_FALSE(bubble->isHidden());
  advance(0.001);
  EXPECT_TRUE(bubble->isHidden()) << "hidden 0.05 s after the key stopped being current";

  run("down shift\nup");
  EXPECT_TRUE(bubble->isHidden()) << "shift shows no preview";
}

// Turning the preview on takes effect at the next key press, which installs the bubble; turning it
// off later does not remove it. Before that first press the bubble exists but has no superview.
TEST_F(KeyLayoutViewControllerTest, ThePreviewIsInstalledOnlyWhileCharacterPreviewIsOn) {
  controller().characterPreview = false;
  run("down a\nup\nwait 0.1\ndown b\nup");
  EXPECT_EQ(controller().keyHighlightView()->superviewRaw(), nullptr);

  controller().characterPreview = true;
  run("wait 0.1\ndown c");
  EXPECT_NE(controller().keyHighlightView()->superviewRaw(), nullptr);
  run("up");
  // Once there, the bubble stays in use.
  controller().characterPreview = false;
  run("wait 0.1\ndown d");
  EXPECT_FALSE(controller().keyHighlightView()->isHidden());
  run("up");
}

TEST_F(KeyLayoutViewControllerTest, FeedbackTicksOnlyWithHapticFeedback) {
  // A reference to the live log, so the ticks of the second run appear in it without another
  // fetch.
  auto& ticks = context().selectionFeedbackLog().ticks;
  const std::string script =
      "down a\nup\nwait 0.1\ndown e\nwait 0.5\nup\nwait 0.1\ndown space\nwait 0.5\nmove 30,0\nup";
  run(script);
  EXPECT_TRUE(ticks.empty());

  controller().hapticFeedback = true;
  // The ticks are stamped with the clock's absolute time, and the first run has already moved the
  // clock on.
  const double start = now();
  run(script);
  std::vector<double> at;
  // Rounded to milliseconds, because sums such as 0.1 + 0.5 are not exact in floating point and
  // the vectors are compared for equality.
  for (double tick : ticks) at.push_back(std::round((tick - start) * 1000) / 1000);
  // The times follow from the waits: "a" goes down at 0, "e" at 0.1 and its popup opens at 0.1 +
  // 0.5 = 0.6; "space" goes down at 0.7 and its movement starts at 1.2. Neither the later move nor
  // the releases add a tick.
  EXPECT_EQ(at, (std::vector<double>{0, 0.1, 0.6, 0.7, 1.2}))
      << "a: highlight; e: highlight, popup; space: highlight, movement start";
}

TEST_F(KeyLayoutViewControllerTest, TheSwitchButtonCoversTheSwitchKey) {
  EXPECT_EQ(controller().fakeSwitchButton()->frame(), Rect()) << "no switch key: a zero rectangle";
  using Type = platform::host::KeyboardType;
  // The layout is replaced while the keyboard is showing, so the button's frame has to follow a
  // change and not just the first layout.
  controller().setKeyLayout(
      CharKeyLayout::load<PhoneCharLayouter>("en", "qwerty", Type::defaultType, true, false, true));
  const Rect switchRect = controller().keyLayoutView()->keyRects->at("switch");
  EXPECT_EQ(controller().fakeSwitchButton()->frame(), switchRect);
  EXPECT_EQ(controller().fakeSwitchButton()->superviewRaw(), controller().view().get());
  // An alpha of 0.001 leaves the button practically invisible, so the switch key beneath it is
  // what the user sees.
  EXPECT_EQ(controller().fakeSwitchButton()->backgroundColor(), Color::white(0.5, 0.001));

  run("down switch");
  // The button lies over the key and gets the touch, so the key's pressed look has to be passed on
  // to it.
  EXPECT_EQ(key("switch").state, KeyboardKey::State::pressed) << "the button took the touch";
  EXPECT_EQ(run("up"), Lines{}) << "the system's switching is the owner's business";
  EXPECT_EQ(key("switch").state, KeyboardKey::State::regular);
}

// The hit test compares squared distances less the key's adjustment, and the smallest value wins.
// At the chosen point "q" has 1 and "w" has 6 * 6 = 36, so "q" is typed; an adjustment of 100
// brings "w" to 36 - 100 = -64 and it wins.
TEST_F(KeyLayoutViewControllerTest, TapAreaAdjustmentsReachTheHitTest) {
  // 1 point right of "q", 6 points left of "w".
  const Rect q = frameOf("q");
  const std::string down =
      "down " + std::to_string(q.maxX() + 1) + "," + std::to_string(q.midY()) + "\nup\nwait 0.1";
  // The insertion comes last in the log, after the click, so back() picks it out.
  EXPECT_EQ(run(down).back(), "0.000 insertKeyText q");
  // Counts writes to the frames, which also reveals a frame that was written again with the same
  // value.
  const size_t writes = controller().keyLayoutView()->frameWrites();
  controller().setTapAreaAdjustments({{"w", 100}});
  controller().view()->layoutIfNeeded();
  EXPECT_EQ(run(down).back(), "0.000 insertKeyText w") << "36 - 100 beats 1";
  EXPECT_EQ(controller().keyLayoutView()->frameWrites(), writes)
      << "without the visualisation the frames stay";

  controller().setVisualizeKeyAdjustments(true);
  controller().view()->layoutIfNeeded();
  const Rect w = controller().keyLayoutView()->keyRects->at("w");
  // The adjustment is added on each of the four sides, so the origin moves by 100 and the width
  // and height grow by 200.
  EXPECT_EQ(key("w").frame(),
            (Rect{w.minX() - 100, w.minY() - 100, w.width() + 200, w.height() + 200}));
  controller().setTapAreaAdjustments({{"w", 3}});
  // Runs only layout that has been asked for, so the new frame shows that the setter requested it.
  scene_.window->layoutIfNeeded();
  EXPECT_EQ(key("w").frame().minX(), w.minX() - 3) << "a new value relayouts while visualised";
  EXPECT_EQ(controller().tapAreaAdjustments().at("w"), 3);
}

TEST_F(KeyLayoutViewControllerTest, TouchDotsFollowEachTouchAboveTheBubble) {
  controller().displayTouches = true;
  run("down a");
  ASSERT_EQ(controller().touchViews().size(), 1u);
  // A copy of the pointer, so the dot can still be examined once it has left touchViews.
  auto dot = controller().touchViews().begin()->second;
  const Rect a = frameOf("a");
  // A square of 4 points centred on the touch, hence the 2 points taken off each middle
  // coordinate.
  EXPECT_EQ(dot->frame(), (Rect{a.midX() - 2, a.midY() - 2, 4, 4}));
  EXPECT_EQ(dot->backgroundColor(), Color::red());
  EXPECT_EQ(dot->layer()->cornerRadius(), 2);
  EXPECT_LT(indexInOwnView(controller().keyHighlightView().get()), indexInOwnView(dot.get()))
      << "the bubble, installed after the dot, stays below it";

  run("move 10,5\ndown q #2");
  // The finger moved by 10 and 5, so the offsets become -2 + 10 = 8 and -2 + 5 = 3. The second
  // finger adds a dot and leaves this one alone.
  EXPECT_EQ(dot->frame(), (Rect{a.midX() + 8, a.midY() + 3, 4, 4}));
  EXPECT_EQ(controller().touchViews().size(), 2u);
  run("up\nup #2");
  EXPECT_TRUE(controller().touchViews().empty());
  EXPECT_EQ(dot->superviewRaw(), nullptr);

  controller().displayTouches = false;
  run("down a");
  EXPECT_TRUE(controller().touchViews().empty());
  run("up");
}

// A cancelled touch has to leave the same clean state as a release, but without typing. The later
// pieces would fail if cursor movement were still on. Their times are the waits added up, 0.1 +
// 0.5 = 0.600, and 40 points are one cell, which selects the first option after the title.
TEST_F(KeyLayoutViewControllerTest, CancelledTouchesEndSpaceMovementAndOptions) {
  run("down space\nwait 0.5\nmove 25,0\ncancel");
  EXPECT_FALSE(controller().keyboardDisabled()) << "the keys come back";
  EXPECT_EQ(key("q").alpha(), 1);
  // The next long press chooses an option and moves no cursor.
  EXPECT_EQ(run("wait 0.1\ndown e\nwait 0.5\nmove 40,0\nup"),
            (Lines{"0.600 playKeyClick", "0.600 insertKeyText \u00e8"}));

  EXPECT_EQ(run("wait 0.1\ndown e\nwait 0.5\nmove 40,0\ncancel"),
            (Lines{"0.600 playKeyClick", "0.600 playKeyClick"}))
      << "a cancelled choice types nothing";
  EXPECT_TRUE(controller().keyOptionsView()->isHidden());
}

TEST_F(KeyLayoutViewControllerTest, TheLayoutFallsBackToTheLettersAndLongPressesByTable) {
  // Without a numbers layout the condition can still become numbers; the letters layout is then
  // shown in its place.
  controller().setNumbersLayout(nullptr);
  controller().setShiftCondition(ShiftCondition::numbers);
  EXPECT_EQ(controller().currentLayout(), controller().keyLayout());
  EXPECT_TRUE(controller().keyLayoutView()->keyRects->count("q"));
  controller().setShiftCondition(ShiftCondition::symbols);
  EXPECT_EQ(controller().currentLayout(), controller().symbolsLayout());

  struct Case {
    ShiftCondition condition;
    const char* key;
    bool longPress;
  };
  // Backspace and space accept a long press by their identifier, other keys only if the current
  // layout has options for them. That is why "e" changes from true to false between regular and
  // symbols, and why "shift" and "q" give false.
  for (const Case& c : {
           Case{ShiftCondition::regular, "backspace", true},
           Case{ShiftCondition::regular, "space", true},
           Case{ShiftCondition::regular, "e", true},
           Case{ShiftCondition::regular, "q", false},
           Case{ShiftCondition::regular, "fullstop", true},
           Case{ShiftCondition::regular, "shift", false},
           Case{ShiftCondition::symbols, "%", true},
           Case{ShiftCondition::symbols, "e", false},
       }) {
    controller().setShiftCondition(c.condition);
    EXPECT_EQ(controller().shouldLongPress(c.key), c.longPress) << c.key;
  }
  // The last case left the condition at symbols, so removing both this layout and the letters
  // leaves nothing to fall back to.
  controller().setSymbolsLayout(nullptr);
  controller().setKeyLayout(nullptr);
  EXPECT_FALSE(controller().shouldLongPress("e")) << "no layout, no options";
  EXPECT_TRUE(controller().shouldLongPress("space"));
  EXPECT_EQ(controller().keyRectsForSize({375, 216}), std::nullopt);
}

TEST_F(KeyLayoutViewControllerTest, WithoutADelegateTheConditionAndTimersStillChange) {
  // The controller loses its delegate with the recorder, so the checks from here on read the
  // controller and its keys, not a log.
  scene_.recorder.reset();
  run("down shift\nup");
  EXPECT_EQ(controller().shiftCondition(), ShiftCondition::shift);
  run("down backspace\nwait 1");
  EXPECT_EQ(key("backspace").state, KeyboardKey::State::pressed);
  // The first step releases backspace, which is still held from the piece before.
  run("up\ndown space\nwait 0.5\nmove 50,0");
  EXPECT_TRUE(controller().keyboardDisabled());
  run("up\ndown symbols\nup");
  EXPECT_EQ(controller().shiftCondition(), ShiftCondition::numbers);
}

TEST_F(KeyLayoutViewControllerTest, ReturnKeyEnabledIsNoneWithoutAReturnKey) {
  EXPECT_EQ(controller().returnKeyTypeEnabled(), std::optional<bool>(true));
  controller().setReturnKeyTypeEnabled(false);
  EXPECT_EQ(controller().returnKeyTypeEnabled(), std::optional<bool>(false));
  EXPECT_FALSE(key("return").keyEnabled);
  // A controller without a layout has no return key, so the getter has no value to give, and
  // setting one does not create it.
  auto bare = std::make_shared<KeyLayoutViewController>();
  EXPECT_EQ(bare->returnKeyTypeEnabled(), std::nullopt);
  bare->setReturnKeyTypeEnabled(false);
  EXPECT_EQ(bare->returnKeyTypeEnabled(), std::nullopt);
}

// Before the controller's view appears, the window's edge gesture holds
// back a touch at the window's side edge; afterwards it reaches the key at
// once.
TEST(KeyLayoutViewControllerEdgeTest, TheSystemEdgeGestureNoLongerDelaysKeys) {
  platform::dispatch::ScopedVirtualTime time;
  testing::ScopedDeviceProfile device(*DeviceProfile::builtin("375x667@2"));
  auto window = std::make_shared<Window>(Rect{0, 0, 375, 216});
  auto controller = std::make_shared<KeyLayoutViewController>();
  using Type = platform::host::KeyboardType;
  controller->setKeyLayout(CharKeyLayout::load<PhoneCharLayouter>("en", "qwerty", Type::defaultType,
                                                                  false, false, false));
  window->setRootViewController(controller);
  // The layout pass installs the keys; before it, looking up "q" would throw.
  window->layoutIfNeeded();
  auto& q = *controller->keyLayoutView()->installedKeys.at("q");
  EventSimulator events(window);
  // One point from the left side, inside the strip the edge gesture watches, and at the height of
  // "q".
  const Point edge{1, q.frame().midY()};

  // If the gesture were off already, the check that it holds the touch back would mean nothing.
  ASSERT_TRUE(window->systemEdgeRecognizer()->isEnabled());
  events.down(1, edge);
  EXPECT_EQ(q.state, KeyboardKey::State::regular) << "held back by the edge gesture";
  events.up(1);
  // Lets the first touch and anything delayed with it run out before the second one begins.
  time.advance(1);

  // Makes the controller's view appear, which is the moment the gesture is turned off.
  window->makeKeyAndVisible();
  EXPECT_FALSE(window->systemEdgeRecognizer()->isEnabled());
  EXPECT_FALSE(window->systemEdgeRecognizer()->delaysTouchesEnded);
  EXPECT_FALSE(window->systemEdgeRecognizer()->cancelsTouchesInView);
  events.down(1, edge);
  EXPECT_EQ(q.state, KeyboardKey::State::pressed) << "at once";
  events.up(1);
}

TEST(KeyLayoutViewControllerEdgeTest, RecognizersAddedLaterAreCaughtAtAppearance) {
  platform::dispatch::ScopedVirtualTime time;
  testing::ScopedDeviceProfile device(*DeviceProfile::builtin("375x667@2"));
  auto window = std::make_shared<Window>(Rect{0, 0, 375, 216});
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  auto controller = std::make_shared<KeyLayoutViewController>();
  // The child is added, then its view, then didMove is called; the recognizers are looked for once
  // the view is in the window's hierarchy.
  root->addChild(controller);
  root->view()->addSubview(controller->view());
  controller->didMove(root.get());
  EXPECT_FALSE(window->systemEdgeRecognizer()->isEnabled()) << "disabled when moved in";

  // Added to an ancestor's view after the first search, so only a second search at appearance can
  // find it.
  auto later = std::make_shared<TapGestureRecognizer>();
  root->view()->addGestureRecognizer(later);
  ASSERT_TRUE(later->isEnabled());
  window->makeKeyAndVisible();
  EXPECT_FALSE(later->isEnabled());
  EXPECT_FALSE(later->delaysTouchesEnded);
}

}  // namespace
}  // namespace keyboardkit
