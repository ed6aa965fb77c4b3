// Seeded random touches through the whole keyboard: taps, slides, long
// presses, several fingers and waits over the letters, numbers and symbols.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <sstream>

#include "KeyboardKit/KeyLayoutController/ControllerScript.h"
#include "KeyboardKit/KeyLayouts/CharKeyLayout.h"
#include "KeyboardKit/testing/ScopedDeviceProfile.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/text/CaseMap.h"
#include "platform/ui/EventSimulator.h"

namespace keyboardkit {
namespace {

using namespace platform::ui;

// Sees the long presses the view reports to the controller, and the ends of
// the free movements they turn into (which end them without a report of
// their own).
class ObservedController : public KeyLayoutViewController {
 public:
  struct Press {
    std::string key;  // empty for the end of a free movement
    bool began;
  };
  std::vector<Press> longPresses;
  void keyLongPressChanged(const std::string& identifier, bool began) override {
    // Recorded before the base class acts, so reports nested inside its call land after this one
    // and the list keeps its order.
    longPresses.push_back({identifier, began});
    KeyLayoutViewController::keyLongPressChanged(identifier, began);
  }
  void trackedTouchEnded(double dx, double dy) override {
    longPresses.push_back({"", false});
    KeyLayoutViewController::trackedTouchEnded(dx, dy);
  }
};

// Every text a key or an option of the three layouts may type, in each of
// its case forms.
std::set<std::string> typeableTexts(const KeyboardLayouts& layouts) {
  std::set<std::string> texts;
  const auto add = [&](const std::string& text) {
    texts.insert(text);
    texts.insert(platform::text::uppercased(text, "en"));
    texts.insert(platform::text::lowercased(text, "en"));
  };
  // Setting the condition changes the layout objects themselves, which the scene later shares, so
  // this runs before the scene is built.
  for (const auto* layout : {&layouts.letters, &layouts.numbers, &layouts.symbols}) {
    auto chars = std::dynamic_pointer_cast<CharKeyLayout>(*layout);
    for (ShiftCondition condition : {ShiftCondition::regular, ShiftCondition::numbers}) {
      chars->setShiftCondition(condition);
      for (const auto& identifier : chars->requiredKeyIdentifiers()) {
        // The full-stop key types "." rather than its identifier; other identifiers go in as they
        // stand.
        add(identifier == "fullstop" ? "." : identifier);
        for (const auto& option : chars->options(identifier).value_or(std::vector<std::string>{}))
          add(option);
      }
    }
  }
  return texts;
}

// Each of 30 seeds plays 120 steps: one touch event or wait, then checks on what it reported. A
// failed assertion ends the whole test, so later seeds do not run.
TEST(KeyLayoutViewControllerRandomTest, RandomTouchesKeepTheKeyboardConsistent) {
  uint32_t first = 1, last = 30;
  // Text that is not a number reads as 0 and runs seed 0.
  if (const char* only = std::getenv("KEYBOARD_RANDOM_SEED")) first = last = std::atoi(only);
  for (uint32_t seed = first; seed <= last; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (rerun with KEYBOARD_RANDOM_SEED)");
    platform::dispatch::ScopedVirtualTime time;
    testing::ScopedDeviceProfile device(*DeviceProfile::builtin("375x667@2"));
    const KeyboardLayouts layouts = loadKeyboardLayouts("en");
    ASSERT_TRUE(layouts.letters && layouts.numbers && layouts.symbols);
    const std::set<std::string> typeable = typeableTexts(layouts);
    auto observed = std::make_shared<ObservedController>();
    KeyboardScene scene =
        makeKeyboardScene(layouts.letters, layouts.numbers, layouts.symbols, 0, observed);
    EventSimulator events(scene.window);
    auto& keys = *scene.controller->keyLayoutView();
    // The draws use plain remainders, so a seed replays the same way everywhere. Adding or
    // removing a draw changes everything after it.
    std::mt19937 random(seed);

    std::map<int, Point> fingers;  // window coordinates
    std::optional<int> tracked;    // the finger the view follows: the last one down
    // Set from a long press on space until the keyboard is enabled again. The finger is kept apart
    // from `tracked`, which a later touch takes over.
    std::optional<double> movementStartX;
    std::optional<int> movementFinger;
    double movementX = 0;
    int64_t moved = 0;
    size_t seenLines = 0, seenPresses = 0;
    std::optional<std::string> openPress;

    for (int step = 0; step < 120; ++step) {
      // With the chosen finger up, 0 to 3 press and the rest wait. With it down, 0 to 6 move, 7
      // and 8 lift, 9 cancels, 10 and 11 wait.
      const int choice = int(random() % 12);
      const int finger = 1 + int(random() % 3);
      bool waited = false;
      if (choice < 4 && !fingers.count(finger)) {
        // Read anew for each press, since a switch of layout can change the rects.
        const KeyRects& rects = *keys.keyRects;
        auto key = rects.begin();
        std::advance(key, random() % rects.size());
        const Rect r = key->second;
        const Point at = keys.convertPointToView({r.minX() + (random() % 100) / 100.0 * r.width(),
                                                  r.minY() + (random() % 100) / 100.0 * r.height()},
                                                 nullptr);
        fingers[finger] = at;
        tracked = finger;
        events.down(finger, at);
      } else if (choice < 7 && fingers.count(finger)) {
        Point& at = fingers[finger];
        // Slides along x only while the finger moves the cursor.
        const bool alongX = movementStartX && movementFinger == finger;
        // Up to 40 points across and 30 up or down. Height also moves the cursor, 20 characters
        // per 35 points, which would break the check on x below.
        at = {at.x + double(int(random() % 81) - 40),
              alongX ? at.y : at.y + double(int(random() % 61) - 30)};
        events.move(finger, at);
        // Kept separately because lifting erases the finger's entry before the checks run.
        if (movementFinger == finger) movementX = at.x;
      } else if (choice < 9 && fingers.count(finger)) {
        events.up(finger);
        fingers.erase(finger);
      } else if (choice < 10 && fingers.count(finger)) {
        events.cancel(finger);
        fingers.erase(finger);
      } else {
        // From 0 to 0.899 s, on both sides of the 0.3 and 0.5 s double-tap intervals and long
        // enough for several backspace repeats.
        time.advance((random() % 900) / 1000.0);
        waited = true;
      }
      // An older finger still down does not become the tracked one.
      if (tracked && !fingers.count(*tracked)) tracked.reset();

      const int condition = rawValue(scene.controller->shiftCondition());
      ASSERT_TRUE(condition >= 0 && condition <= 4);

      // Handled before the recorder's lines, because a space press found here sets the start that
      // cursor reports are measured from.
      auto& presses = observed->longPresses;
      for (; seenPresses < presses.size(); ++seenPresses) {
        const auto& [key, began] = presses[seenPresses];
        if (began) {
          ASSERT_FALSE(openPress) << "a long press on " << key << " while " << *openPress
                                  << " is open";
          openPress = key;
          if (key == "space") {
            ASSERT_TRUE(tracked);
            movementFinger = tracked;
            movementX = fingers.at(*tracked).x;
            movementStartX = movementX;
            moved = 0;
          }
        } else if (key.empty()) {
          ASSERT_TRUE(openPress) << "a free movement ended without its long press";
          openPress.reset();
        } else {
          // An empty `openPress` equals no key, so an end with nothing open fails here too.
          ASSERT_EQ(openPress, key) << "a long-press end without its begin";
          openPress.reset();
        }
      }

      const auto& lines = scene.recorder->lines;
      for (; seenLines < lines.size(); ++seenLines) {
        std::istringstream words(lines[seenLines]);
        std::string at, what, argument;
        words >> at >> what;
        std::getline(words, argument);
        // Drops only the separator, so a typed space survives as the argument.
        if (!argument.empty()) argument.erase(0, 1);
        if (what == "insertKeyText") {
          ASSERT_TRUE(typeable.count(argument)) << "typed \"" << argument << "\"";
        } else if (what == "backspaceKeyTapped") {
          // A lift may report its own tap, and another finger may be holding the key. After a wait
          // with no finger down, only a leftover timer could report.
          ASSERT_FALSE(waited && fingers.empty()) << "a backspace report after its touch ended";
        } else if (what == "spaceBarMovedCursor") {
          ASSERT_TRUE(movementStartX) << "cursor movement without a space long press";
          moved += std::stoll(argument);
          // Measured where the moving finger is, or was when it lifted.
          const double dx = movementX - *movementStartX;
          // At 20 points per character the count must be the nearest: for 47 points, 2 passes (7
          // off) and 3 fails (13 off). Each report is checked against the final position, so one
          // move of 40 points split into two reports would fail at the first.
          ASSERT_LE(std::abs(dx - 20.0 * double(moved)), 10.0 + 1e-9)
              << "the cursor strayed from the finger: " << moved << " for " << dx;
        }
      }
      // Cleared after the checks, so a cursor report from the lift itself is still measured.
      if (!scene.controller->keyboardDisabled()) {
        movementStartX.reset();
        movementFinger.reset();
      }
    }
    for (const auto& [finger, at] : fingers) events.up(finger);
    time.advance(1);
  }
}

}  // namespace
}  // namespace keyboardkit
