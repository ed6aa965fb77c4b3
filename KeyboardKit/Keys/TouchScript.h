#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeyboardKit/Keys/KeyLayoutView.h"
#include "platform/core/Result.h"
#include "platform/ui/EventSimulator.h"

namespace keyboardkit {

// A scripted sequence of touches, one command a line:
//   down <key>|<x>,<y> [#n]   a finger (#1 unless named) lands on the centre
//                             of that key's rectangle, or at that point
//   move <dx>,<dy> [#n]       the finger moves by that much
//   up [<dx>,<dy>] [#n]       the finger lifts, where it is or moved by that
//   cancel [#n]               the system cancels the finger
//   wait <seconds>            virtual time passes
//   set <name> <value>        a command for whoever runs the script (the
//   call <name>               touch-only runner refuses them)
// Blank lines and lines starting with "#" are skipped. Points are in the
// key-layout view's coordinates.
class TouchScript {
 public:
  struct Step {
    enum class Kind { down, move, up, cancel, wait, command };
    Kind kind = Kind::wait;
    int finger = 1;
    std::optional<std::string> key;
    platform::ui::Point point;  // down at a point, or the move's offset
    bool movesOnLift = false;   // an up with an offset
    double seconds = 0;
    std::vector<std::string> words;  // a command's words, its verb first
  };
  using CommandHandler = std::function<platform::Result<void>(const std::vector<std::string>&)>;

  // An error names the line that does not read.
  static platform::Result<TouchScript> parse(std::string_view text);
  const std::vector<Step>& steps() const { return steps_; }

  // Runs the steps through `events` on the virtual clock. A key that the
  // view has no rectangle for fails the run with its name; so does a
  // command without a handler, or one the handler refuses.
  // `fingers` (view coordinates by finger) carries the fingers still down
  // from one run to the next.
  using Fingers = std::map<int, platform::ui::Point>;
  platform::Result<void> run(platform::ui::EventSimulator& events, const KeyLayoutView& view,
                             const CommandHandler& onCommand = nullptr,
                             Fingers* fingers = nullptr) const;

 private:
  std::vector<Step> steps_;
};

// Records the view's reports one line each, with the virtual time:
// "0.500 keyLongPressChanged e began". The rectangles come from `rects`.
class RecordingKeyLayoutDelegate : public KeyLayoutViewDelegate {
 public:
  explicit RecordingKeyLayoutDelegate(KeyRects rects = {}) : rects(std::move(rects)) {}
  KeyRects rects;
  std::vector<std::string> lines;
  std::vector<std::string> longPressKeys;  // keys the delegate accepts
  int rectRequests = 0;
  int configured = 0;
  int disabledApplied = 0;
  // Set by the test: a long press on one of these keys turns into free
  // movement from the touch's location.
  std::vector<std::string> freeMovementKeys;
  std::weak_ptr<KeyLayoutView> view;

  std::optional<KeyRects> keyRectsForSize(platform::ui::Size) override;
  void keysDidLayout() override {}
  void configureKey(KeyboardKey&) override { ++configured; }
  void applyDisabledState(KeyboardKey&) override { ++disabledApplied; }
  void setKeyHighlighted(KeyLayoutView&, bool highlighted, const std::string& identifier) override;
  void keyLongPressChanged(const std::string& identifier, bool began) override;
  void keyTapped(const std::string& identifier, bool bySwipe) override;
  void trackedTouchMoved(double dx, double dy) override;
  void trackedTouchEnded(double dx, double dy) override;
  void swipeActionEnded(const std::string& identifier) override;
  bool shouldLongPress(const std::string& identifier) override;
  void showTouches(const platform::ui::TouchSet&) override {}
  void moveTouches(const platform::ui::TouchSet&) override {}
  void hideTouches(const platform::ui::TouchSet&) override {}

  // The lines without the highlight reports.
  std::vector<std::string> events() const;

 private:
  void log(const std::string& line);
};

}  // namespace keyboardkit
