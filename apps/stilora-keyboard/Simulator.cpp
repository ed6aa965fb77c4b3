/*
 * Drives a real keyboard controller inside a host window by sending touches, waiting for its work
 * to finish and drawing what it shows. The constructor installs the clock and the UI context;
 * start then loads configuration and settings before the controller exists, because the controller
 * reads them as it comes up. Typing works out which page and key give a character and ends in the
 * same touches as the direct taps. Time moves through pass and settle, on a virtual clock or the
 * main run loop. The environment, configuration and UI context are process-wide, and the
 * destructor takes the environment and context down in a fixed order.
 */
#include "apps/stilora-keyboard/Simulator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "FoundationKit/AppContext/LinuxDevice.h"
#include "FoundationKit/AppContext/TranslationApp.h"
#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Identity/ApplicationInfo.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "FoundationKit/Settings/DefaultsStore.h"
#include "SharedAppKit/Environment/Environment.h"
#include "SharedAppKit/SharedUI/NamedColors.h"
#include "StiloraKeyboard/Controller/PredictionScheduling.h"
#include "StiloraKeyboard/Mood/MoodDetailViewController.h"
#include "apps/stilora-keyboard/LocalTextChecking.h"
#include "apps/stilora-keyboard/ViewProbe.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/Bundle.h"
#include "platform/net/UrlSession.h"
#include "platform/text/CaseMap.h"
#include "platform/text/Graphemes.h"
#include "platform/ui/Label.h"
#include "platform/ui/render/PangoTextMeasurer.h"
#include "platform/ui/render/Renderer.h"

namespace stilorakeyboard {

using keyboardkit::ShiftCondition;
using platform::Result;
using platform::ui::Point;

namespace {

Result<void> failure(std::string message) {
  return Result<void>::failure(platform::Error::text(std::move(message)));
}

// Dereferences the current environment without a test, so one must have been set up first. The
// setting and language methods check hasCurrent before they come here.
sharedappkit::Environment& environment() { return *sharedappkit::Environment::current(); }

// The device information the keyboard itself starts from, so that settings
// stored before start land where it reads them.
foundationkit::DeviceInfo runningDeviceInfo() {
  // The identifier is derived from a fixed name, so each run presents itself as the same device.
  auto device = std::make_shared<foundationkit::LinuxDevice>(
      foundationkit::Uuid::nameBased(foundationkit::Uuid{}, "com.quorvex"));
  return foundationkit::DeviceInfo(foundationkit::ApplicationInfo(platform::files::Bundle::main()),
                                   foundationkit::UserDefaults::standard(), device);
}

// Converts recursively. A null has no stored form, and one anywhere inside an array or object
// makes the whole value fail: [1, null] gives nothing, not a shortened array.
std::optional<platform::defaults::Value> valueFromJson(const nlohmann::json& json) {
  using platform::defaults::Value;
  if (json.is_boolean()) return Value(json.get<bool>());
  // Integers must be tested first, because is_number is true for them too: 3 is stored as an
  // integer, 3.0 as a double.
  if (json.is_number_integer()) return Value(json.get<int64_t>());
  if (json.is_number()) return Value(json.get<double>());
  if (json.is_string()) return Value(json.get<std::string>());
  if (json.is_array()) {
    platform::defaults::Array out;
    for (const auto& element : json) {
      auto value = valueFromJson(element);
      if (!value) return std::nullopt;
      out.push_back(*value);
    }
    return Value(std::move(out));
  }
  if (json.is_object()) {
    platform::defaults::Dictionary out;
    for (const auto& [key, element] : json.items()) {
      auto value = valueFromJson(element);
      if (!value) return std::nullopt;
      out.emplace(key, *value);
    }
    return Value(std::move(out));
  }
  return std::nullopt;
}

// These keys act on the keyboard or are handled by name, so the search for a key that gives a
// character passes over them.
bool isSpecialKey(const std::string& identifier) {
  static const char* const kSpecial[] = {"shift",   "backspace", "return", "emoji",
                                         "symbols", "switch",    "space"};
  return std::find(std::begin(kSpecial), std::end(kSpecial), identifier) != std::end(kSpecial);
}

// What tapping the key types on its page, before shift.
std::string keyText(const std::string& identifier) {
  if (identifier == "fullstop") return ".";
  return identifier;
}

}  // namespace

Simulator::Simulator(SimulatorOptions options) : options_(std::move(options)) {
  // The virtual clock goes in before the context and everything built later, so that their timers
  // are set on it. It is also the last thing the destructor removes.
  if (options_.virtualClock) time_ = std::make_unique<platform::dispatch::ScopedVirtualTime>();
  context_ = std::make_shared<platform::ui::Context>(options_.profile);
  previousContext_ = platform::ui::Context::install(context_);
  context_->setTextMeasurer(std::make_shared<platform::ui::render::PangoTextMeasurer>());
  sharedappkit::Environment::setApp(sharedappkit::Global::App::stilora);
}

Simulator::~Simulator() {
  if (app_) app_->hideKeyboard();
  events_.reset();
  // The weak pointer tells when the last queued job has let go of the controller, without keeping
  // it alive itself.
  std::weak_ptr<stilora::KeyboardExtensionViewController> gone = controller_;
  controller_.reset();
  // Jobs on the predictions queue and delayed writes hold the controller;
  // they read the environment until they end.
  if (time_) {
    // On the virtual clock two seconds cost almost no real time, so they are simply run through.
    // In real time the wait ends as soon as the controller is gone, and after 10 s at the latest.
    time_->advance(2);
  } else {
    platform::dispatch::RunLoop::main().runUntil([&] { return gone.expired(); }, 10);
  }
  app_.reset();
  standIn_.reset();
  sharedappkit::Environment::set(nullptr);
  platform::ui::Context::install(previousContext_);
  time_.reset();
}

double Simulator::now() const { return platform::dispatch::Clock::current().now(); }

// Null when there is no controller, when it has no key layout, or when what it shows there is not
// a key layout. Callers test for that, or call keyCentre first, which fails in the same cases.
std::shared_ptr<keyboardkit::KeyLayoutViewController> Simulator::keys() const {
  if (!controller_ || !controller_->keyLayoutViewController()) return nullptr;
  return std::dynamic_pointer_cast<keyboardkit::KeyLayoutViewController>(
      controller_->keyLayoutViewController()->viewController());
}

// Looks only among the controller's direct children and returns the first toolbar found, or null.
std::shared_ptr<stilora::StiloraToolbarViewController> Simulator::toolbar() const {
  if (!controller_) return nullptr;
  for (const auto& child : controller_->children())
    if (auto toolbar = std::dynamic_pointer_cast<stilora::StiloraToolbarViewController>(child))
      return toolbar;
  return nullptr;
}

Result<void> Simulator::start() {
  // The configuration: the shipped default, the one override the user named
  // (never the user's own file otherwise), and the stand-in's address.
  nlohmann::json entries = nlohmann::json::object();
  if (auto shipped = platform::files::Bundle::main().pathForResource("default", "json", "config")) {
    std::ifstream in(*shipped);
    // With exceptions turned off, a syntax error or an unreadable file gives a discarded value,
    // which is no object and so fails the next test. The override file below is read the same way.
    entries = nlohmann::json::parse(in, nullptr, false);
    if (!entries.is_object()) return failure("the shipped configuration does not read");
  }
  if (options_.services == Services::config && options_.configPath) {
    std::ifstream in(*options_.configPath);
    auto overlay = nlohmann::json::parse(in, nullptr, false);
    if (!overlay.is_object()) return failure(*options_.configPath + ": not a JSON object");
    entries = foundationkit::Configuration::merged(std::move(entries), overlay);
  }
  if (options_.services == Services::local) {
    standIn_ = std::make_unique<LocalTextChecking>();
    auto started = standIn_->start();
    if (started.isFailure()) return started;
    // Written over the shipped entries after the service has started, because its address is asked
    // of the running service. The entry is created if the configuration had none.
    entries["textChecking"]["base"] = standIn_->baseUrl();
  }
  // Set before the environment is created and before the controller comes up, so both find the
  // final entries.
  foundationkit::Configuration::setCurrent(
      std::make_shared<foundationkit::Configuration>(std::move(entries)));

  sharedappkit::Environment::initCurrentEnvironment(runningDeviceInfo());
  auto& shared = environment().settings().shared();
  if (options_.skipOnboarding) {
    shared.setStiloraKeyboardTutorialFinished(true);
    shared.setStiloraSpanishIntroducingShown(true);
    shared.setStiloraKeyboardLanguageTooltipShown(true);
  }
  if (options_.language != "en") {
    auto picked = switchLanguage(options_.language);
    if (picked.isFailure()) return picked;
  }
  // Applied after the onboarding flags and the language, so a setting given explicitly wins over
  // what those steps stored.
  for (const auto& [key, value] : options_.settings) {
    auto stored = storeSetting(key, value);
    if (stored.isFailure()) return stored;
  }
  // Both stores are written out before the controller is created, which reads its settings on the
  // way up.
  environment().settings().local().synchronize();
  shared.synchronize();

  stilora::KeyboardExtensionViewController::registerStoryboard();
  stilora::registerToolbarStoryboard();
  app_ = std::make_unique<platform::host::HostApp>(options_.host);
  if (options_.dark)
    app_->window().setOverrideUserInterfaceStyle(platform::ui::UserInterfaceStyle::dark);
  events_ = std::make_unique<platform::ui::EventSimulator>(
      std::static_pointer_cast<platform::ui::Window>(app_->window().sharedView()));
  // The storyboards, window and event source must be in place by now: showing the keyboard builds
  // the controller from them and settles it.
  auto shown = showKeyboard();
  // Clears what start-up itself counted, so the counters begin with the first user action. This
  // happens whether or not the keyboard came up; the result is returned afterwards.
  app_->resetCounters();
  return shown;
}

Result<void> Simulator::showKeyboard() {
  controller_ =
      std::dynamic_pointer_cast<stilora::KeyboardExtensionViewController>(app_->showKeyboard());
  if (!controller_) return failure("the host did not make the keyboard controller");
  // The models load on the predictions queue before anything is quiet.
  const auto ready = [] { return stilora::PredictionScheduling::shared().predictionsReady.load(); };
  // Waits up to 60 s on whichever clock is in use and goes on the moment the models are ready.
  if (time_) {
    time_->executor().runUntil(ready, 60);
  } else {
    platform::dispatch::RunLoop::main().runUntil(ready, 60);
  }
  // The answer is not passed on: a keyboard that stays busy still counts as shown, and settleNote_
  // keeps the reason.
  settle();
  return Result<void>::success();
}

Result<void> Simulator::presentAgain() {
  app_->hideKeyboard();
  controller_.reset();
  return showKeyboard();
}

// Quiet: the proxy has no step queued, the predictions queue no task, no
// answer is awaited, and none of the controller's timers is armed.
bool Simulator::quiet() const {
  // With no controller there is nothing to wait for, so settle can end.
  if (!controller_) return true;
  if (auto proxy = controller_->scanningTextProxy(); proxy && !proxy->isIdle()) return false;
  auto& scheduling = stilora::PredictionScheduling::shared();
  // Queued tasks can be counted only on the virtual executor. In real time this test is skipped
  // and the others decide.
  if (time_ && time_->executor().pendingCount(&scheduling.queue()) > 0) return false;
  if (requestsInFlight()) return false;
  if (auto cache = controller_->autocorrectionCache(); cache && cache->numberOfActiveRequets() > 0)
    return false;
  // The mood panel waits for its answer, which comes through the main queue.
  if (const auto& container = controller_->detailContainer();
      container && controller_->detailContainerVisible())
    if (auto mood = std::dynamic_pointer_cast<stilora::MoodDetailViewController>(
            container->embeddedViewController());
        mood && mood->isLoading())
      return false;
  return !scheduling.anyTimerArmed(&controller_->correctionsOrderTimer());
}

// The count belongs to the task class and not to one session, so a request from any part of the
// process holds up settle.
bool Simulator::requestsInFlight() const {
  return platform::net::UrlSessionTask::inFlightCount() > 0;
}

// Alternates between waiting for network answers and running the keyboard's own work until quiet
// holds across a short tail. Returns false with the reason in settleNote_ when a limit is reached
// first; each call starts by clearing the old note.
bool Simulator::settle() {
  settleNote_.reset();
  const double deadline = now() + kSettleLimit;
  // A second limit in real time. The virtual clock stands still while a request is out, so the
  // first deadline could never pass and a silent service would hang the loop.
  const auto realDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (true) {
    if (time_) {
      // An answer travels on real threads: wait for it in real time and
      // leave the clock where it is, so that runs repeat exactly.
      while (requestsInFlight() && std::chrono::steady_clock::now() < realDeadline) {
        // Sleeps a little so the network threads can work, then runs whatever their answers have
        // queued for the present moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        time_->runUntilIdle();
      }
      if (requestsInFlight()) {
        settleNote_ = "no answer from the text-checking service within 10 s";
        return false;
      }
      // Also stops when a request goes out, so that the clock halts at that moment and the loop
      // returns to waiting in real time. Without this, virtual seconds would race past while the
      // answer was still on its way.
      time_->executor().runUntil([this] { return quiet() || requestsInFlight(); },
                                 std::max(0.0, deadline - now()));
      if (requestsInFlight()) continue;
    } else {
      platform::dispatch::RunLoop::main().runUntil([this] { return quiet(); },
                                                   std::max(0.0, deadline - now()));
    }
    if (!quiet()) {
      if (now() < deadline) continue;
      settleNote_ = "not settled";
      return false;
    }
    // Quiet may hold only between two steps, such as after one piece of work ends and before the
    // next is queued. If the tail brings up new work, the loop goes round again.
    pass(kSettleTail);
    if (quiet()) return true;
    if (now() >= deadline) {
      settleNote_ = "not settled";
      return false;
    }
  }
}

// Moves time forward and runs the work that falls due in it. Zero and negative durations do
// nothing.
void Simulator::pass(double seconds) {
  if (seconds <= 0) return;
  if (time_) {
    time_->advance(seconds);
  } else {
    const double until = now() + seconds;
    // The condition ends the wait at the wanted time; the extra second is only an upper limit for
    // the run loop.
    platform::dispatch::RunLoop::main().runUntil([&] { return now() >= until; }, seconds + 1);
  }
}

// --- Touches -------------------------------------------------------------

Result<Point> Simulator::keyCentre(const std::string& identifier) const {
  auto controller = keys();
  if (!controller) return Result<Point>::failure(platform::Error::text("the keyboard has no keys"));
  const auto& view = controller->keyLayoutView();
  auto found = view->installedKeys.find(identifier);
  // A key can stay in installedKeys without being on screen. One with no superview is not on the
  // page shown, and so cannot be touched.
  if (found == view->installedKeys.end() || !found->second->superviewRaw())
    return Result<Point>::failure(
        platform::Error::text("no key \"" + identifier + "\" on the keys shown now"));
  const auto& key = found->second;
  // The point is in window coordinates, as the touches need, and is true only for the current
  // layout. Ask again after a page change.
  return Result<Point>::success(key->convertRectToView(key->bounds(), &app_->window()).center());
}

// Sends the touch and returns without letting time pass; the caller chooses how long to wait
// before the next key.
Result<void> Simulator::tapKey(const std::string& identifier) {
  auto centre = keyCentre(identifier);
  if (centre.isFailure()) return Result<void>::failure(centre.failureError());
  events_->tap(centre.successValue());
  return Result<void>::success();
}

void Simulator::tapAt(Point point) { events_->tap(point); }

// Moves in ten steps over 0.2 s and then rests for 0.3 s. From x 100 to x 200, the moves land on
// 110, 120 and so on up to 200.
void Simulator::slideAndHold(Point from, Point to) {
  const int steps = 10;
  events_->down(1, from);
  for (int i = 1; i <= steps; ++i) {
    pass(0.02);
    events_->move(1, {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
  }
  // Held still before the release, so that the list stops where it is.
  pass(0.3);
  events_->up(1, to);
}

// Presses a view at a point where a touch would really reach it. The centre is used when it is
// free; otherwise the nearest uncovered point is found. Fails without touching when no tested
// point reaches the view.
Result<void> Simulator::pressView(const platform::ui::View& view, double seconds, int fingers) {
  auto& window = app_->window();
  const auto frame = view.convertRectToView(view.bounds(), &window);
  // A hit on a subview counts as well, since a button's label or image may be what lies on top.
  const auto reaches = [&](Point p) {
    auto hit = window.hitTest(p, nullptr);
    return hit && (hit.get() == &view || hit->isDescendant(&view));
  };
  std::optional<Point> at;
  if (reaches(frame.center())) {
    at = frame.center();
  } else {
    double best = 0;
    // Tests a grid of points one unit apart, starting half a unit inside the edge so that the
    // samples stay within the frame.
    for (double y = frame.minY() + 0.5; y < frame.maxY(); y += 1) {
      for (double x = frame.minX() + 0.5; x < frame.maxX(); x += 1) {
        const double d = std::hypot(x - frame.midX(), y - frame.midY());
        // The distance is compared first, so the costly hit test runs only for points that would
        // beat the best one so far.
        if ((!at || d < best) && reaches({x, y})) {
          at = Point{x, y};
          best = d;
        }
      }
    }
  }
  if (!at) return failure("another view covers the whole " + view.className());
  // Fingers are numbered from 1 and set 4 units apart on one row: three fingers land at offsets 0,
  // 4 and 8.
  for (int finger = 1; finger <= fingers; ++finger)
    events_->down(finger, {at->x + 4 * (finger - 1), at->y});
  pass(seconds);
  for (int finger = 1; finger <= fingers; ++finger) events_->up(finger);
  return Result<void>::success();
}

void Simulator::drag(Point from, Point to) {
  events_->down(1, from);
  const double distance = std::hypot(to.x - from.x, to.y - from.y);
  // Keeps each move to at most 10 units, with at least one move even for no distance. A drag of 35
  // takes 4 moves of 8.75 and, unlike slideAndHold, lets go without resting.
  const int steps = std::max(1, int(std::ceil(distance / 10)));
  for (int i = 1; i <= steps; ++i) {
    pass(0.02);
    events_->move(1, {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
  }
  pass(0.02);
  events_->up(1);
}

// Needs a controller, so the keyboard must have been shown.
Point Simulator::windowPoint(Point inView) const {
  return controller_->view()->convertPointToView(inView, &app_->window());
}

Result<void> Simulator::longPress(const std::string& identifier,
                                  const std::optional<std::string>& option) {
  auto centre = keyCentre(identifier);
  if (centre.isFailure()) return Result<void>::failure(centre.failureError());
  const Point at = centre.successValue();
  events_->down(1, at);
  // Goes a little past the delay, so the long press has fired before the popup is looked at.
  pass(keyboardkit::KeyLayoutView::kLongPressDelay + 0.1);
  if (option) {
    auto popup = keys()->keyOptionsView();
    const auto& options = popup->options;
    auto wanted = std::find(options.begin(), options.end(), *option);
    // The popup must be showing and must list the option. On failure the touch is cancelled, not
    // lifted, so finger 1 does not stay down and no key is released.
    if (popup->isHidden() || wanted == options.end()) {
      events_->cancel(1);
      return failure("the key \"" + identifier + "\" offers no option \"" + *option + "\"");
    }
    const auto index = int64_t(wanted - options.begin());
    // Slide along the popup until the option is the one highlighted, as a
    // finger does.
    const double step = 2;
    Point finger = at;
    const auto& labels = popup->optionLabels;
    if (size_t(index) < labels.size()) {
      const auto target = labels[size_t(index)]->convertRectToView(labels[size_t(index)]->bounds(),
                                                                   &app_->window());
      // Jumps to the middle of the option's label but keeps the key's own height, so the finger
      // moves only sideways. The loop below corrects what is left.
      finger = {target.midX(), at.y};
      events_->move(1, finger);
    }
    // The highlighted index is read again after each move and sets the direction. The limit of 400
    // moves of 2 units, 800 in all, ends the loop when the option cannot be reached.
    for (int i = 0; popup->selectedIndex() != index && i < 400; ++i) {
      finger.x += popup->selectedIndex() < index ? step : -step;
      events_->move(1, finger);
    }
    if (popup->selectedIndex() != index) {
      events_->cancel(1);
      return failure("could not slide to the option \"" + *option + "\"");
    }
  }
  // Lifting the finger takes the highlighted option. With none asked for, this simply ends the
  // long press.
  events_->up(1);
  return Result<void>::success();
}

Result<void> Simulator::hold(const std::string& identifier, double seconds) {
  auto centre = keyCentre(identifier);
  if (centre.isFailure()) return Result<void>::failure(centre.failureError());
  events_->down(1, centre.successValue());
  pass(seconds);
  events_->up(1);
  return Result<void>::success();
}

Result<void> Simulator::slideSpace(double dx) {
  auto centre = keyCentre("space");
  if (centre.isFailure()) return Result<void>::failure(centre.failureError());
  const Point from = centre.successValue();
  // The space bar moves the caret once it is held past the long press.
  events_->down(1, from);
  pass(keyboardkit::KeyLayoutView::kLongPressDelay + 0.1);
  // Moves of at most 5 units: a dx of 20 gives 4 moves of 5, and 12 gives 3 moves of 4. The sign
  // of dx is kept, so negative values slide left.
  const int steps = std::max(1, int(std::ceil(std::fabs(dx) / 5)));
  for (int i = 1; i <= steps; ++i) {
    pass(0.02);
    events_->move(1, {from.x + dx * i / steps, from.y});
  }
  pass(0.02);
  events_->up(1);
  return Result<void>::success();
}

// --- Typing --------------------------------------------------------------

Result<void> Simulator::ensureCondition(bool wantNumbersPage, bool wantSymbolsPage) {
  // Brings up the wanted page by tapping keys as a user would; both flags false means the letters.
  // It does nothing when that page is already shown.
  auto controller = keys();
  if (!controller) return failure("the keyboard has no keys");
  // Read afresh at each use, because the taps below change it.
  const auto condition = [&] { return controller->shiftCondition(); };
  const auto onLetters = [&] {
    return condition() != ShiftCondition::numbers && condition() != ShiftCondition::symbols;
  };
  const auto tap = [&](const char* key) -> Result<void> {
    auto tapped = tapKey(key);
    if (tapped.isSuccess()) pass(kTapInterval);
    return tapped;
  };
  if (!wantNumbersPage && !wantSymbolsPage) {
    // The same key leads back to the letters from either of the other two pages.
    if (!onLetters()) return tap("symbols");
    return Result<void>::success();
  }
  if (onLetters()) {
    auto tapped = tap("symbols");
    if (tapped.isFailure()) return tapped;
  }
  // Shift switches between the numbers and symbols pages. From the letters to the symbols this
  // makes two taps: the symbols key opens the numbers, then shift turns the page.
  if (wantSymbolsPage && condition() == ShiftCondition::numbers) return tap("shift");
  if (wantNumbersPage && condition() == ShiftCondition::symbols) return tap("shift");
  return Result<void>::success();
}

// Finds a key for one character, brings up its page, sets shift and touches it. Space and return
// have their own keys and skip the search. Fails when neither a key nor a long-press option on any
// page gives the character.
Result<void> Simulator::typeCharacter(const std::string& character) {
  if (character == " ") return tapKey("space");
  if (character == "\n") return tapKey("return");
  auto controller = keys();
  if (!controller) return failure("the keyboard has no keys");
  const std::string language = options_.language;
  const std::string lower = platform::text::lowercased(character, language);
  // Digits and signs are the same in lower case, so they count as not upper and are typed with
  // shift off when they sit on the letters page.
  const bool upper = lower != character;

  struct Page {
    std::shared_ptr<keyboardkit::KeyLayout> layout;
    bool numbers;
    bool symbols;
  };
  // The order is the preference: a character found on several pages is taken from the letters
  // first, which avoids needless page changes.
  const Page pages[] = {{controller->keyLayout(), false, false},
                        {controller->numbersLayout(), true, false},
                        {controller->symbolsLayout(), false, true}};
  // All pages are searched for a plain key before any is searched for a long-press option, so a
  // direct tap wins even when it needs a page change.
  for (const bool viaOption : {false, true}) {
    for (const Page& page : pages) {
      if (!page.layout) continue;
      const bool letters = !page.numbers && !page.symbols;
      for (const auto& identifier : page.layout->requiredKeyIdentifiers()) {
        if (isSpecialKey(identifier)) continue;
        std::optional<std::string> option;
        if (viaOption) {
          auto options = page.layout->options(identifier);
          if (!options) continue;
          for (const auto& candidate : *options)
            if (candidate == character || (letters && candidate == lower)) option = candidate;
          if (!option) continue;
        } else {
          const std::string text = keyText(identifier);
          if (!(text == character || (letters && text == lower))) continue;
        }
        auto paged = ensureCondition(page.numbers, page.symbols);
        if (paged.isFailure()) return paged;
        if (letters) {
          const ShiftCondition now = controller->shiftCondition();
          const bool shifted = now == ShiftCondition::shift || now == ShiftCondition::caps;
          // Tapped only when the state is wrong: "A" with shift off needs a tap, and so does "a"
          // while the keyboard has put shift on by itself. "A" with shift already on needs none.
          if (upper != shifted) {
            auto tapped = tapKey("shift");
            if (tapped.isFailure()) return tapped;
            pass(kTapInterval);
          }
        }
        if (option) return longPress(identifier, option);
        return tapKey(identifier);
      }
    }
  }
  return failure("no key gives \"" + character + "\"");
}

// Stops at the first character that fails; those before it stay typed. The pause falls between
// characters and not after the last, so the caller decides what follows.
Result<void> Simulator::type(const std::string& text) {
  bool first = true;
  // Splits by what a user sees as one character, so an accented letter or an emoji made of several
  // code points is looked up whole.
  for (std::string_view character : platform::text::characters(text)) {
    if (!first) pass(kTapInterval);
    first = false;
    auto typed = typeCharacter(std::string(character));
    if (typed.isFailure()) return typed;
  }
  return Result<void>::success();
}

// --- Settings --------------------------------------------------------------

Result<void> Simulator::storeSetting(const std::string& key, const std::string& json) {
  auto parsed = nlohmann::json::parse(json, nullptr, false);
  // A bare word is not JSON: en fails here, while "en" with its quotes is stored as a string and
  // true as a boolean.
  if (parsed.is_discarded()) return failure("the value of " + key + " is not JSON: " + json);
  auto value = valueFromJson(parsed);
  if (!value) return failure("the value of " + key + " cannot be stored: " + json);
  // Allows a setting to be stored before start has made the environment. The same device
  // information is used, so both refer to the same store.
  if (!sharedappkit::Environment::hasCurrent())
    sharedappkit::Environment::initCurrentEnvironment(runningDeviceInfo());
  auto& settings = environment().settings();
  // The name is tried as a local key first and as a shared one only if that fails. Nothing is
  // written out here; start does that once for all its settings.
  if (auto local = foundationkit::fromString<foundationkit::LocalSettingsKey>(key)) {
    settings.local().saveObject(*value, *local);
    return Result<void>::success();
  }
  if (auto shared = foundationkit::fromString<foundationkit::SharedSettingsKey>(key)) {
    settings.shared().saveObject(*value, *shared);
    return Result<void>::success();
  }
  return failure("unknown setting " + key);
}

// Only turns the language on; the one in use stays as it is. The names are checked before anything
// is stored.
Result<void> Simulator::enableLanguage(const std::string& language) {
  if (language != "en" && language != "de" && language != "es")
    return failure("unknown language " + language + " (en, de or es)");
  if (!sharedappkit::Environment::hasCurrent())
    sharedappkit::Environment::initCurrentEnvironment(runningDeviceInfo());
  auto& shared = environment().settings().shared();
  if (language == "en") shared.setStiloraKeyboardEnglishEnabled(true);
  if (language == "de") shared.setStiloraKeyboardGermanEnabled(true);
  if (language == "es") shared.setStiloraKeyboardSpanishEnabled(true);
  shared.synchronize();
  return Result<void>::success();
}

// The language is enabled before it is selected, so the keyboard is not told to use one that is
// switched off. An unknown name fails before either is stored.
Result<void> Simulator::switchLanguage(const std::string& language) {
  auto enabled = enableLanguage(language);
  if (enabled.isFailure()) return enabled;
  auto& shared = environment().settings().shared();
  shared.setKeyboardLanguage(language, foundationkit::TranslationApp::stilora);
  // typeCharacter lowers characters by this language's rules, so it has to follow the switch.
  options_.language = language;
  return Result<void>::success();
}

int Simulator::standInRequests() const { return standIn_ ? standIn_->requestCount() : 0; }

std::string Simulator::servicesName() const {
  switch (options_.services) {
    case Services::none:
      return "offline";
    case Services::local:
      return "local stand-in";
    case Services::config:
      return "configured";
  }
  return "offline";
}

// --- Pictures --------------------------------------------------------------

Result<std::vector<uint8_t>> Simulator::renderPng(bool dark) {
  auto image = renderKeyboard(dark);
  if (image.isFailure()) return Result<std::vector<uint8_t>>::failure(image.failureError());
  return image.successValue()->pngData();
}

Result<std::vector<uint8_t>> Simulator::renderWindowPng(bool dark, const std::string& fieldText) {
  auto window = renderWindow(dark, fieldText);
  if (window.isFailure()) return Result<std::vector<uint8_t>>::failure(window.failureError());
  return window.successValue()->pngData();
}

// Draws the keyboard and a strip with the field's text, then stacks the two into one image, strip
// on top. Needs a shown keyboard, whose view also gives the strip its width.
Result<std::shared_ptr<platform::ui::Image>> Simulator::renderWindow(bool dark,
                                                                     const std::string& fieldText) {
  using Drawn = Result<std::shared_ptr<platform::ui::Image>>;
  auto keyboard = renderKeyboard(dark);
  if (keyboard.isFailure()) return Drawn::failure(keyboard.failureError());
  const auto& below = *keyboard.successValue();
  // The host's field as a plain strip of text: the host has no views of its
  // own, so the picture draws what the user would read there.
  const double width = controller_->view()->bounds().width();
  platform::ui::Label field(platform::ui::Rect{0, 0, width, kFieldHeight});
  field.setText(fieldText);
  field.setFont(platform::ui::Font::systemFont(17));
  field.setTextColor(dark ? platform::ui::Color::whiteColor() : platform::ui::Color::black());
  field.setBackgroundColor(dark ? platform::ui::Color::black() : platform::ui::Color::whiteColor());
  platform::ui::render::RenderOptions options;
  // The same scale as the keyboard picture, so that both have matching pixel sizes when they are
  // joined.
  options.scale = options_.profile.scale;
  auto strip = platform::ui::render::Renderer::render(field, options);
  if (strip.isFailure()) return Drawn::failure(strip.failureError());
  const auto& above = *strip.successValue();
  auto window = std::make_shared<platform::ui::Image>(
      below.pixelWidth(), above.pixelHeight() + below.pixelHeight(), below.scale());
  const uint32_t columns = window->pixelWidth();
  // The strip may come out a pixel wider or narrower than the keyboard after rounding; copying the
  // smaller width keeps each row inside both images.
  const uint32_t stripColumns = std::min(columns, above.pixelWidth());
  for (uint32_t y = 0; y < above.pixelHeight(); ++y)
    std::copy_n(above.data() + size_t(y) * above.pixelWidth(), stripColumns,
                window->data() + size_t(y) * columns);
  // The window has exactly the keyboard's width, so its rows lie the same way in memory and can be
  // copied in one go below the strip.
  std::copy_n(below.data(), size_t(below.pixelWidth()) * below.pixelHeight(),
              window->data() + size_t(above.pixelHeight()) * columns);
  return Drawn::success(std::move(window));
}

Result<std::shared_ptr<platform::ui::Image>> Simulator::renderKeyboard(bool dark) {
  using Drawn = Result<std::shared_ptr<platform::ui::Image>>;
  auto view = controller_->view();
  platform::ui::render::RenderOptions options;
  // Dark wins if either the call or the options ask for it, so a simulator started dark draws no
  // light picture.
  options.style = dark || options_.dark ? platform::ui::UserInterfaceStyle::dark
                                        : platform::ui::UserInterfaceStyle::light;
  options.scale = options_.profile.scale;
  auto rendered = platform::ui::render::Renderer::render(*view, options);
  if (rendered.isFailure()) return Drawn::failure(rendered.failureError());
  // The system draws the keyboard's backdrop behind the extension's view;
  // the picture shows the view over it: source over, on premultiplied
  // pixels, in integers (a browser frame draws this every time).
  auto& image = *rendered.successValue();
  const auto backdrop =
      sharedappkit::colors::keyboardBackgroundColor()
          .resolvedColor(platform::ui::TraitCollection::withUserInterfaceStyle(*options.style))
          .rgbaComponents();
  // Multiplies the colour by the backdrop's alpha, since the rendered pixels it is mixed with are
  // premultiplied too.
  const auto channel = [&](double value) {
    return uint32_t(std::lround(std::clamp(value, 0.0, 1.0) * backdrop[3] * 255));
  };
  // Ordered from the lowest byte of a pixel upward, blue, green, red and alpha, to match the shift
  // by 8 * c in the loop.
  const uint32_t under[4] = {channel(backdrop[2]), channel(backdrop[1]), channel(backdrop[0]),
                             uint32_t(std::lround(std::clamp(backdrop[3], 0.0, 1.0) * 255))};
  uint32_t* pixels = image.data();
  const size_t count = size_t(image.pixelWidth()) * image.pixelHeight();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    // The share of the backdrop that shows through: 0 for an opaque pixel, which is left as it is,
    // and 255 for a clear one.
    const uint32_t keep = 255 - (p >> 24);
    if (keep == 0) continue;
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
      const uint32_t source = (p >> (8 * c)) & 0xFF;
      // Adding 127 rounds the division to nearest. With a source of 100 at alpha 128, keep is 127;
      // a backdrop of 200 adds (25400 + 127) / 255 = 100, giving 200. The cap at 255 stops a
      // rounding excess from spilling into the next channel.
      out |= std::min<uint32_t>(255, source + (under[c] * keep + 127) / 255) << (8 * c);
    }
    pixels[i] = out;
  }
  // The backdrop was mixed into this same image in place, so no second copy is made.
  return Drawn::success(rendered.successValue());
}

// Writes two files with the same name: the picture, and a JSON file with the frames probed from
// the same keyboard state. The directory is created if needed, and an existing pair is
// overwritten.
Result<void> Simulator::writePng(const std::string& dir, const std::string& name, bool dark) {
  std::error_code ec;
  // The error code keeps this from throwing. If the directory cannot be made, opening the file
  // fails and is reported below.
  std::filesystem::create_directories(dir, ec);
  const auto path = std::filesystem::path(dir) / (name + ".png");
  auto png = renderPng(dark);
  if (png.isFailure()) return Result<void>::failure(png.failureError());
  {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.successValue().data()),
               std::streamsize(png.successValue().size()));
    if (!file) return failure("cannot write " + path.string());
  }
  std::ofstream frames(std::filesystem::path(dir) / (name + ".json"));
  frames << probeFrames(*controller_, keys()).dump(2) << "\n";
  if (!frames) return failure("cannot write " + name + ".json in " + dir);
  return Result<void>::success();
}

}  // namespace stilorakeyboard
