#pragma once
// The keyboard as the system runs it, inside the simulated host: the toolkit
// context, the clock, the host app and the keyboard controller it makes from
// its storyboard. Everything the simulator does to the keyboard goes through
// touches on the window or through what the user does to the host's field.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KeyboardKit/KeyLayoutController/KeyLayoutViewController.h"
#include "StiloraKeyboard/Controller/KeyboardExtensionViewController.h"
#include "StiloraKeyboard/Toolbar/Bars/StiloraToolbarViewController.h"
#include "platform/core/Result.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/host/HostApp.h"
#include "platform/ui/Context.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/EventSimulator.h"
#include "platform/ui/Image.h"

namespace stilorakeyboard {

class LocalTextChecking;

enum class Services { none, local, config };

struct SimulatorOptions {
  platform::host::HostConfig host;
  platform::ui::DeviceProfile profile = platform::ui::DeviceProfile::defaultProfile();
  bool dark = false;
  std::string language = "en";
  // Settings stored before start, by their storage key, the value as JSON.
  std::vector<std::pair<std::string, std::string>> settings;
  bool skipOnboarding = false;
  Services services = Services::none;
  // The configuration override (only with Services::config).
  std::optional<std::string> configPath;
  bool virtualClock = true;
};

class Simulator {
 public:
  // Time between the taps of `tap` and `type`.
  static constexpr double kTapInterval = 0.15;
  // How long a step may take to settle, in clock seconds.
  static constexpr double kSettleLimit = 10;
  // What passes after the keyboard is quiet, for delayed redraws.
  static constexpr double kSettleTail = 0.5;

  // Everything but the keyboard; `start` shows it.
  explicit Simulator(SimulatorOptions options);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Stores the settings, shows the keyboard and waits until it settled.
  platform::Result<void> start();

  const SimulatorOptions& options() const { return options_; }
  platform::host::HostApp& app() { return *app_; }
  const std::shared_ptr<stilora::KeyboardExtensionViewController>& controller() const {
    return controller_;
  }
  // The toolbar the keyboard embeds from its storyboard; null without one.
  std::shared_ptr<stilora::StiloraToolbarViewController> toolbar() const;
  // The key-layout controller behind the keyboard, when it has real keys.
  std::shared_ptr<keyboardkit::KeyLayoutViewController> keys() const;
  platform::ui::EventSimulator& events() { return *events_; }
  double now() const;
  bool virtualClock() const { return time_ != nullptr; }

  // Waits until the keyboard is quiet (see the .cpp), then the tail. False
  // when it did not settle within kSettleLimit; `note` then says what was
  // still busy.
  bool settle();
  // Nothing of the keyboard is pending: no proxy step, no task on the
  // predictions queue, no answer awaited, no timer armed.
  bool quiet() const;
  const std::optional<std::string>& settleNote() const { return settleNote_; }
  // Lets clock time pass, running what falls due.
  void pass(double seconds);

  // Touches, in window points.
  platform::Result<platform::ui::Point> keyCentre(const std::string& identifier) const;
  platform::Result<void> tapKey(const std::string& identifier);
  void tapAt(platform::ui::Point point);
  // A finger's tap on a toolbar view rests kPressDuration: the toolbar's
  // buttons begin their press on the turn after the touch, as a finger
  // gives them time to.
  static constexpr double kPressDuration = 0.08;
  // Presses `view` for `seconds` with `fingers` side by side: at its centre,
  // or, where another view lies over the centre, at the point of it nearest
  // the centre that a touch reaches. Fails when no point of it does.
  platform::Result<void> pressView(const platform::ui::View& view, double seconds = kPressDuration,
                                   int fingers = 1);
  // A finger moved from `from` to `to` in 20 ms steps of 10 points, then
  // lifted.
  void drag(platform::ui::Point from, platform::ui::Point to);
  // A point of the keyboard's view (as its pictures show it) in the window.
  platform::ui::Point windowPoint(platform::ui::Point inView) const;
  // Holds a key past the long press and slides to `option` when given.
  platform::Result<void> longPress(const std::string& identifier,
                                   const std::optional<std::string>& option);
  platform::Result<void> hold(const std::string& identifier, double seconds);
  platform::Result<void> slideSpace(double dx);
  // Taps the keys that give `text`, kTapInterval apart.
  platform::Result<void> type(const std::string& text);

  // Stores a setting by its storage key; the value is JSON.
  platform::Result<void> storeSetting(const std::string& key, const std::string& json);
  // Enables the language's flag and picks it, as the container app does.
  platform::Result<void> switchLanguage(const std::string& language);
  // Enables the language's flag only, as the container app's language
  // screen does; the keyboard's switcher then lists it.
  platform::Result<void> enableLanguage(const std::string& language);
  // The language the keys type in, after the keyboard switched itself.
  void setTypingLanguage(const std::string& language) { options_.language = language; }
  // A finger's slide from `from` to `to`, in window points, held still
  // before the release so that a list stops where the finger left it.
  void slideAndHold(platform::ui::Point from, platform::ui::Point to);
  // Hides the keyboard and shows it again: the system makes a new
  // controller for each presentation.
  platform::Result<void> presentAgain();

  // Requests the local stand-in answered; 0 without it.
  int standInRequests() const;
  std::string servicesName() const;
  // The views the PNG frames name, drawn to `<dir>/<name>.png` with their
  // frames in `<dir>/<name>.json`.
  platform::Result<void> writePng(const std::string& dir, const std::string& name, bool dark);
  // The keyboard's view over the system's backdrop, as PNG bytes.
  platform::Result<std::vector<uint8_t>> renderPng(bool dark);
  // Height of the host's field above the keyboard in window pictures.
  static constexpr double kFieldHeight = 44;
  // The host's field, showing `fieldText`, over the keyboard, as PNG bytes.
  platform::Result<std::vector<uint8_t>> renderWindowPng(bool dark, const std::string& fieldText);
  // The same picture before it is encoded.
  platform::Result<std::shared_ptr<platform::ui::Image>> renderWindow(bool dark,
                                                                      const std::string& fieldText);

 private:
  platform::Result<void> showKeyboard();
  platform::Result<std::shared_ptr<platform::ui::Image>> renderKeyboard(bool dark);
  bool requestsInFlight() const;
  void stepTowardsSettled();
  platform::Result<void> typeCharacter(const std::string& character);
  platform::Result<void> ensureCondition(bool wantNumbersPage, bool wantSymbolsPage);

  SimulatorOptions options_;
  std::unique_ptr<platform::dispatch::ScopedVirtualTime> time_;
  std::shared_ptr<platform::ui::Context> context_;
  std::shared_ptr<platform::ui::Context> previousContext_;
  std::unique_ptr<LocalTextChecking> standIn_;
  std::unique_ptr<platform::host::HostApp> app_;
  std::shared_ptr<stilora::KeyboardExtensionViewController> controller_;
  std::unique_ptr<platform::ui::EventSimulator> events_;
  std::optional<std::string> settleNote_;
};

}  // namespace stilorakeyboard
