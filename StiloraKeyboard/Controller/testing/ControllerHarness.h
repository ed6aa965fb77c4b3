#pragma once
// The keyboard controller shown by the simulated host from its storyboard,
// on virtual time, in a private home, with scripted keys and toolbar and a
// recording usage sink.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "SharedAppKit/Environment/Environment.h"
#include "StiloraKeyboard/Controller/KeyboardExtensionViewController.h"
#include "StiloraKeyboard/Controller/PredictionScheduling.h"
#include "StiloraKeyboard/Controller/testing/FakeKeyboardParts.h"
#include "StiloraKeyboard/Usage/UsageReportingSink.h"
#include "platform/analytics/testing/RecordingAnalyticsSink.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/host/HostApp.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora::testing {

// Everything but the clock; the fixtures below add virtual or real time.
class ControllerHarness {
 public:
  ControllerHarness() {
    sharedappkit::Environment::setApp(sharedappkit::Global::App::stilora);
    setUsageReportingSink(sink);
    KeyboardExtensionViewController::registerStoryboard();
    previousFactory_ = keyLayoutControllerFactory();
    previousClients_ = KeyboardExtensionViewController::autocorrectionClientFactory();
    keyLayoutControllerFactory() = [this](std::weak_ptr<KeyLayoutEvents>) {
      keys = std::make_shared<FakeKeys>();
      ++keysMade;
      return keys;
    };
    platform::ui::Storyboard::registerStoryboard(
        KeyboardExtensionViewController::toolbarStoryboardName,
        [this](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
          toolbar = std::make_shared<FakeToolbar>();
          return toolbar;
        });
  }

  virtual ~ControllerHarness() {
    if (app) app->hideKeyboard();
    app.reset();
    controller.reset();
    keyLayoutControllerFactory() = previousFactory_;
    KeyboardExtensionViewController::autocorrectionClientFactory() = previousClients_;
    setUsageReportingSink(nullptr);
    sharedappkit::Environment::set(nullptr);
    sharedappkit::Environment::setApp(std::nullopt);
  }

  // Shows the keyboard over a field holding `text` with the cursor at
  // `cursor` (the end when absent).
  KeyboardExtensionViewController& show(platform::host::HostConfig config = {},
                                        std::string text = "",
                                        std::optional<size_t> cursor = std::nullopt) {
    app = std::make_unique<platform::host::HostApp>(std::move(config));
    app->setText(text, cursor);
    controller = std::dynamic_pointer_cast<KeyboardExtensionViewController>(app->showKeyboard());
    return *controller;
  }

  static platform::host::HostConfig withFullAccess(platform::host::HostConfig config = {}) {
    config.hasFullAccess = true;
    return config;
  }

  // Stores settings before the keyboard starts, as the container app does.
  template <typename Write>
  void preset(Write write) {
    sharedappkit::Environment::initCurrentEnvironment(foundationkit::testing::testDeviceInfo());
    write(local(), shared());
    local().synchronize();
    shared().synchronize();
  }

  // The keyboard's own keys instead of the scripted ones, for the next show.
  void useRealKeys() { keyLayoutControllerFactory() = previousFactory_; }

  sharedappkit::Environment& environment() { return *sharedappkit::Environment::current(); }
  foundationkit::LocalSettings& local() { return environment().settings().local(); }
  foundationkit::SharedSettings& shared() { return environment().settings().shared(); }

  // The usage events that reached the sink, of the names asked about.
  std::vector<std::string> events(const std::vector<std::string>& of) const {
    std::vector<std::string> out;
    for (const auto& name : sink->eventNames())
      if (std::find(of.begin(), of.end(), name) != of.end()) out.push_back(name);
    return out;
  }

  platform::files::testing::TemporaryHome home{"com.quorvex.stilora.ios.keyboard"};
  PredictionScheduling::Scope scheduling;
  std::shared_ptr<platform::analytics::testing::RecordingAnalyticsSink> sink =
      std::make_shared<platform::analytics::testing::RecordingAnalyticsSink>();
  std::shared_ptr<FakeKeys> keys;
  int keysMade = 0;
  std::shared_ptr<FakeToolbar> toolbar;
  std::unique_ptr<platform::host::HostApp> app;
  std::shared_ptr<KeyboardExtensionViewController> controller;

 private:
  KeyLayoutControllerFactory previousFactory_;
  KeyboardExtensionViewController::AutocorrectionClientFactory previousClients_;
};

// On virtual time, in a fresh toolkit context.
class ControllerTest : public platform::ui::testing::UiTest, public ControllerHarness {};

// A fresh toolkit context for the life of the object.
class ScopedUiContext {
 public:
  ScopedUiContext()
      : context_(
            std::make_shared<platform::ui::Context>(platform::ui::DeviceProfile::defaultProfile())),
        previous_(platform::ui::Context::install(context_)) {}
  ~ScopedUiContext() { platform::ui::Context::install(previous_); }
  ScopedUiContext(const ScopedUiContext&) = delete;
  ScopedUiContext& operator=(const ScopedUiContext&) = delete;

 private:
  std::shared_ptr<platform::ui::Context> context_;
  std::shared_ptr<platform::ui::Context> previous_;
};

// On the real clock (for work that crosses threads, like real requests), in
// a fresh toolkit context, which is in place before the harness registers
// its storyboards.
class RealTimeControllerTest : public ::testing::Test,
                               private ScopedUiContext,
                               public ControllerHarness {
 protected:
  ~RealTimeControllerTest() override { release(); }

  // Hides the keyboard and lets the main loop run until the controller is
  // gone: its delayed full-access write and the jobs on the predictions
  // queue hold it, and they read the environment until they end.
  void release() {
    if (app) app->hideKeyboard();
    std::weak_ptr<KeyboardExtensionViewController> gone = controller;
    controller.reset();
    EXPECT_TRUE(platform::dispatch::RunLoop::main().runUntil([&] { return gone.expired(); }, 30));
  }
};

}  // namespace stilora::testing
