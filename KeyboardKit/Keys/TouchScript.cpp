/*
 * Turns a line-based touch script into steps, replays them against a key-layout view, and records
 * what the view reports back. Parsing checks the form of the whole text first, so a script with a
 * bad line yields no steps at all; key names are looked up only when their step runs. During a run
 * a map holds the position of each finger in view coordinates, and each point is converted just
 * before it goes to the event simulator. The recording delegate turns the view's callbacks into
 * lines stamped with the current clock, which a test can compare as text.
 */
#include "KeyboardKit/Keys/TouchScript.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "platform/dispatch/Clock.h"

namespace keyboardkit {

using namespace platform::ui;

namespace {

// Failures share the same name and number, so the message alone tells them apart.
platform::Error scriptError(const std::string& message) {
  return platform::Error("TouchScript", 1, message);
}

// The whole text has to be a number: "12px", an empty text and a leading "+" all fail. from_chars
// does read "inf" and "nan", which is why the finite check is needed. It also ignores the locale,
// so the decimal sign is always a point.
std::optional<double> number(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Splits at the first comma, so "1,2,3" fails because "2,3" is not a number, and a lone "," fails
// because both halves are empty.
std::optional<Point> pair(std::string_view text) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto x = number(text.substr(0, comma));
  auto y = number(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return Point{*x, *y};
}

// %g drops trailing zeros and keeps six significant digits: 10.0 gives "10" and 0.5 gives "0.5".
std::string formatNumber(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

}  // namespace

platform::Result<TouchScript> TouchScript::parse(std::string_view text) {
  using R = platform::Result<TouchScript>;
  TouchScript script;
  std::istringstream in{std::string(text)};
  std::string line;
  int number_ = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number in an error matches the line in the text.
    ++number_;
    std::istringstream words(line);
    std::vector<std::string> parts;
    for (std::string word; words >> word;) parts.push_back(word);
    if (parts.empty() || parts[0][0] == '#') continue;
    Step step;
    // A last word such as "#2" names the finger. A lone "#" does not, so "down #" lands on the key
    // "#" and "down # #2" puts finger 2 on it. "#0", "#1x" and a number too large for an int are
    // refused.
    if (parts.size() >= 2 && parts.back().size() > 1 && parts.back()[0] == '#') {
      int finger = 0;
      const std::string& f = parts.back();
      auto [end, error] = std::from_chars(f.data() + 1, f.data() + f.size(), finger);
      if (error != std::errc() || end != f.data() + f.size() || finger < 1)
        return R::failure(scriptError("line " + std::to_string(number_) + ": bad finger"));
      step.finger = finger;
      parts.pop_back();
    }
    // Taken after the finger word is removed; parts does not change again in this pass, so the
    // reference stays valid.
    const std::string& verb = parts[0];
    bool ok = false;
    if (verb == "down" && parts.size() == 2) {
      step.kind = Step::Kind::down;
      // Whatever does not read as two numbers is a key name: "10,20" is a point, while "q" and ","
      // are keys.
      if (auto point = pair(parts[1])) {
        step.point = *point;
      } else {
        step.key = parts[1];
      }
      ok = true;
    } else if (verb == "move" && parts.size() == 2) {
      step.kind = Step::Kind::move;
      if (auto offset = pair(parts[1])) {
        step.point = *offset;
        ok = true;
      }
    } else if ((verb == "up" || verb == "cancel") && parts.size() == 1) {
      step.kind = verb == "up" ? Step::Kind::up : Step::Kind::cancel;
      ok = true;
    } else if (verb == "up" && parts.size() == 2) {
      step.kind = Step::Kind::up;
      if (auto offset = pair(parts[1])) {
        step.point = *offset;
        step.movesOnLift = true;
        ok = true;
      }
    } else if ((verb == "set" && parts.size() == 3) || (verb == "call" && parts.size() == 2)) {
      step.kind = Step::Kind::command;
      step.words = parts;
      ok = true;
    } else if (verb == "wait" && parts.size() == 2) {
      step.kind = Step::Kind::wait;
      if (auto seconds = number(parts[1]); seconds && *seconds >= 0) {
        step.seconds = *seconds;
        ok = true;
      }
    }
    // One exit for an unknown verb, a wrong number of words and an unreadable value.
    if (!ok) return R::failure(scriptError("line " + std::to_string(number_) + ": " + line));
    script.steps_.push_back(step);
  }
  return R::success(std::move(script));
}

platform::Result<void> TouchScript::run(EventSimulator& events, const KeyLayoutView& view,
                                        const CommandHandler& onCommand, Fingers* carried) const {
  using R = platform::Result<void>;
  Fingers own;
  // With a carried map, a later script can move or lift a finger that an earlier one put down. A
  // run that fails midway leaves the map as its last steps made it, and events already sent are
  // not undone.
  Fingers& fingers = carried ? *carried : own;
  for (const Step& step : steps_) {
    switch (step.kind) {
      case Step::Kind::down: {
        Point at = step.point;
        if (step.key) {
          // Looked up as the step runs, because an earlier command may have changed the layout.
          // The placeholder iterator is never compared, since the missing-rectangles test comes
          // first.
          auto rect = view.keyRects ? view.keyRects->find(*step.key) : KeyRects::iterator();
          if (!view.keyRects || rect == view.keyRects->end())
            return R::failure(scriptError("no key " + *step.key));
          at = rect->second.center();
        }
        fingers[step.finger] = at;
        events.down(step.finger, view.convertPointToView(at, nullptr));
        break;
      }
      case Step::Kind::move: {
        // A reference into the map, so offsets add up: down at 10,10 and then two moves of 5,0 end
        // at 20,10.
        Point& at = fingers[step.finger];
        at = {at.x + step.point.x, at.y + step.point.y};
        events.move(step.finger, view.convertPointToView(at, nullptr));
        break;
      }
      case Step::Kind::up:
        if (step.movesOnLift) {
          Point& at = fingers[step.finger];
          at = {at.x + step.point.x, at.y + step.point.y};
          events.up(step.finger, view.convertPointToView(at, nullptr));
        } else {
          events.up(step.finger);
        }
        // Forgotten once lifted, so a carried map lists only fingers that are still down.
        fingers.erase(step.finger);
        break;
      case Step::Kind::cancel:
        events.cancel(step.finger);
        fingers.erase(step.finger);
        break;
      case Step::Kind::wait:
        EventSimulator::wait(step.seconds);
        break;
      case Step::Kind::command: {
        // A command nobody handles stops the run instead of being skipped, so a script cannot pass
        // without its settings.
        if (!onCommand) return R::failure(scriptError("no handler for " + step.words[0]));
        auto done = onCommand(step.words);
        if (done.isFailure()) return done;
        break;
      }
    }
  }
  return R::success();
}

void RecordingKeyLayoutDelegate::log(const std::string& line) {
  char time[32];
  std::snprintf(time, sizeof time, "%.3f ", platform::dispatch::Clock::current().now());
  lines.push_back(time + line);
}

// The size is ignored; the same rectangles are returned each time and the request is counted.
std::optional<KeyRects> RecordingKeyLayoutDelegate::keyRectsForSize(Size) {
  ++rectRequests;
  return rects;
}

void RecordingKeyLayoutDelegate::setKeyHighlighted(KeyLayoutView&, bool highlighted,
                                                   const std::string& identifier) {
  log(std::string("setKeyHighlighted ") + identifier + (highlighted ? " on" : " off"));
}

void RecordingKeyLayoutDelegate::keyLongPressChanged(const std::string& identifier, bool began) {
  log("keyLongPressChanged " + identifier + (began ? " began" : " ended"));
  if (!began) return;
  // The view is held weakly, so the recorder does not keep it alive; with no view set, the press
  // is only logged.
  auto target = view.lock();
  if (target && std::find(freeMovementKeys.begin(), freeMovementKeys.end(), identifier) !=
                    freeMovementKeys.end()) {
    target->isTrackingMovement = true;
    // Movement is measured from where the finger was last seen, and clearing the current key takes
    // the touch off the key it pressed.
    target->trackingMovementOrigin = target->lastMovementPosition;
    target->setCurrentKey(std::nullopt);
  }
}

void RecordingKeyLayoutDelegate::keyTapped(const std::string& identifier, bool bySwipe) {
  log("keyTapped " + identifier + (bySwipe ? " bySwipe" : ""));
}

void RecordingKeyLayoutDelegate::trackedTouchMoved(double dx, double dy) {
  log("trackedTouchMoved " + formatNumber(dx) + " " + formatNumber(dy));
}

void RecordingKeyLayoutDelegate::trackedTouchEnded(double dx, double dy) {
  log("trackedTouchEnded " + formatNumber(dx) + " " + formatNumber(dy));
}

void RecordingKeyLayoutDelegate::swipeActionEnded(const std::string& identifier) {
  log("swipeActionEnded " + identifier);
}

bool RecordingKeyLayoutDelegate::shouldLongPress(const std::string& identifier) {
  return std::find(longPressKeys.begin(), longPressKeys.end(), identifier) != longPressKeys.end();
}

std::vector<std::string> RecordingKeyLayoutDelegate::events() const {
  std::vector<std::string> out;
  for (const auto& line : lines)
    if (line.find(" setKeyHighlighted ") == std::string::npos) out.push_back(line);
  return out;
}

}  // namespace keyboardkit
