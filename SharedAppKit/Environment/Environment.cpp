#include "SharedAppKit/Environment/Environment.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace sharedappkit {
namespace {

using foundationkit::DeviceInfo;
using foundationkit::TranslationApp;
using foundationkit::UserSettings;

std::atomic<std::shared_ptr<Environment>>& currentSlot() {
  static std::atomic<std::shared_ptr<Environment>> slot;
  return slot;
}

struct AppState {
  std::mutex mutex;
  std::optional<Global::App> app;
};

AppState& appState() {
  static AppState state;
  return state;
}

}  // namespace

std::shared_ptr<Environment> Environment::current() {
  std::shared_ptr<Environment> environment = currentSlot().load();
  if (!environment) {
    std::fputs(
        "Environment::current() was read before start-up made the environment "
        "(Environment::initCurrentEnvironment)\n",
        stderr);
    std::abort();
  }
  return environment;
}

bool Environment::hasCurrent() { return currentSlot().load() != nullptr; }

void Environment::set(std::shared_ptr<Environment> current) {
  currentSlot().store(std::move(current));
}

void Environment::initCurrentEnvironment(const DeviceInfo& deviceInfo) {
  const Global::App running = app();
  set(make(running.translationApp(), deviceInfo, running.localAppGroupIdentifier(),
           running.sharedAppGroupIdentifier(), running.sharedKeychainAccessGroup()));
}

Global::App Environment::app() {
  AppState& state = appState();
  std::lock_guard lock(state.mutex);
  if (!state.app) state.app = Global::App(platform::files::Bundle::main());
  return *state.app;
}

void Environment::setApp(std::optional<Global::App> app) {
  AppState& state = appState();
  std::lock_guard lock(state.mutex);
  state.app = app;
}

std::shared_ptr<Environment> Environment::make(
    TranslationApp translationApp, DeviceInfo deviceInfo,
    std::optional<std::string> localAppGroupIdentifier,
    std::optional<std::string> sharedAppGroupIdentifier,
    std::optional<std::string> sharedKeychainAccessGroup) {
  auto settings = UserSettings::make(localAppGroupIdentifier, sharedAppGroupIdentifier);
  auto tracker = std::make_shared<UserEventTracker>();
  return std::make_shared<Environment>(std::move(localAppGroupIdentifier),
                                       std::move(sharedAppGroupIdentifier),
                                       std::move(sharedKeychainAccessGroup), std::move(settings),
                                       std::move(tracker), translationApp, std::move(deviceInfo));
}

Environment::Environment(std::optional<std::string> localAppGroupIdentifier,
                         std::optional<std::string> sharedAppGroupIdentifier,
                         std::optional<std::string> keychainAccessGroup,
                         std::shared_ptr<UserSettings> settings,
                         std::shared_ptr<UserEventTracker> eventTracker,
                         TranslationApp translationApp, DeviceInfo deviceInfo)
    : localAppGroupIdentifier_(std::move(localAppGroupIdentifier)),
      sharedAppGroupIdentifier_(std::move(sharedAppGroupIdentifier)),
      sharedKeychainGroupIdentifier_(std::move(keychainAccessGroup)),
      translationApp_(translationApp),
      settings_(std::move(settings)),
      eventTracker_(std::move(eventTracker)),
      deviceInfo_(std::move(deviceInfo)),
      mode_([] { return modeOf(platform::files::Bundle::main()); }) {}

Environment::EnvironmentMode Environment::modeOf(const platform::files::Bundle& bundle) {
  EnvironmentMode candidate = EnvironmentMode::unknown;
  if (auto receipt = bundle.appStoreReceiptURL();
      receipt && receipt->filename() == "sandboxReceipt")
    candidate = EnvironmentMode::testFlight;
  if (bundle.pathForResource("embedded", "mobileprovision")) return EnvironmentMode::production;
  return candidate;
}

bool Environment::isFirstSession() const {
  auto stored = settings_->local().objectForKey(foundationkit::LocalSettingsKey::launchedBefore);
  return !(stored && stored->asBool() == true);
}

void Environment::trackEvent(const UserEvent& event) { eventTracker_->trackEvent(event); }

void Environment::track(AnalyticsEvent event, const AnyDictionary& properties) {
  eventTracker_->track(event, properties);
}

}  // namespace sharedappkit
