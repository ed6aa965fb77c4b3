/*
 * Wires the keyboard's translation together: it builds one list of API clients, hands it to a text
 * translator and a multipart balancer, and forwards calls to them. make() runs the steps in a
 * fixed order: construct, build, then register as a settings observer. A change to one of three
 * settings cancels both translators and builds new ones, which take over the old cache and store.
 * On the way back, each result passes through a lambda that reports a usage event before handing
 * the result to the caller.
 */
#include "StiloraKeyboard/Translate/Translator.h"

#include <cassert>
#include <utility>

#include "FoundationKit/AppContext/TranslationApp.h"
#include "SharedAppKit/Events/UserEventTracker.h"
#include "TranslationKit/Api/TranslationApiClient.h"
#include "TranslationKit/Translation/MemoryTranslationCache.h"
#include "platform/dispatch/MemoryPressureMonitor.h"
#include "platform/dispatch/RunLoop.h"

namespace stilora {

using foundationkit::LocalSettingsKey;
using foundationkit::SharedSettingsKey;
using foundationkit::UserSettingsKey;

namespace {

// One monitor for the whole process, started by the first memory cache the
// keyboard makes and running until the process ends.
void keepMemoryPressureMonitorRunning() {
  // The static's initialiser runs on the first call only, so later calls find the monitor already
  // started.
  static const auto monitor = [] {
    auto made = std::make_shared<platform::dispatch::MemoryPressureMonitor>();
    made->start();
    return made;
  }();
  (void)monitor;
}

void assertMainThread() { assert(platform::dispatch::RunLoop::isMainThread()); }

}  // namespace

Translator::Endpoints Translator::Endpoints::standard() {
  // With no session set, buildServices() picks the client constructor that takes none.
  return {translationkit::TranslationApiEndpoint::secure(),
          translationkit::TranslationApiEndpoint::fallback(), std::nullopt};
}

std::shared_ptr<Translator> Translator::make(
    const std::shared_ptr<sharedappkit::Environment>& environment, bool enableHistory,
    std::shared_ptr<translationkit::TranslationCache> cache, Endpoints endpoints) {
  assertMainThread();
  // Only the cache made here starts the monitor; a caller who passes a cache gets it used as it
  // is.
  if (!cache) {
    cache = std::make_shared<translationkit::MemoryTranslationCache>();
    keepMemoryPressureMonitorRunning();
  }
  // Stays null when history is off, and both translators are then built without a store.
  std::shared_ptr<translationkit::TranslationStore> store;
  if (enableHistory) store = environment->historyStore();
  // The constructor is private, so std::make_shared cannot reach it.
  std::shared_ptr<Translator> made(new Translator(environment, std::move(endpoints)));
  // Must come before addObserver: userSettingDidChange() dereferences both translators, which are
  // null until build() has run.
  made->build(std::move(cache), std::move(store));
  made->settings_->addObserver(made);
  return made;
}

// The dialects pointer shares ownership of the whole environment while pointing at a part of it,
// so the environment lives at least as long as this object. The tracker is built the same way but
// kept weak, so it can be locked for as long as something still owns the environment.
Translator::Translator(const std::shared_ptr<sharedappkit::Environment>& environment,
                       Endpoints endpoints)
    : settings_(environment->settingsPointer()),
      dialects_(environment, &environment->dialects()),
      eventTracker_(std::shared_ptr<sharedappkit::UserEventTracker>(environment,
                                                                    &environment->eventTracker())),
      deviceInfo_(environment->deviceInfo()),
      endpoints_(std::move(endpoints)) {}

// The list is weak: this observer has already expired, and a clean-up drops
// it.
Translator::~Translator() { settings_->cleanupObservers(); }

// Reads the secure switch anew on each call. With it on, the order is secure with the 5 second
// time-out, secure, secure, fallback; with it off, fallback with that time-out, fallback,
// fallback.
Translator::Built Translator::buildServices() const {
  const auto ssl = settings_->shared().objectForKey(SharedSettingsKey::secureConnection);
  // A missing value, or one that asBool() does not turn into true, selects the fallback endpoint.
  const bool secure = ssl && ssl->asBool() == std::optional<bool>(true);
  const auto& endpoint = secure ? endpoints_.secure : endpoints_.fallback;
  // Points into endpoints_, which is enough because the list is used up before this method
  // returns.
  std::vector<const foundationkit::ApiEndpointImplementation*> second{&endpoints_.fallback};
  if (secure) second = {&endpoints_.secure, &endpoints_.fallback};

  auto client =
      [&](const foundationkit::ApiEndpoint& at,
          std::optional<double> timeout) -> std::shared_ptr<translationkit::TranslationService> {
    if (endpoints_.session)
      return std::make_shared<translationkit::TranslationApiClient>(
          at, dialects_, timeout, foundationkit::TranslationApp::stilora, deviceInfo_,
          *endpoints_.session);
    return std::make_shared<translationkit::TranslationApiClient>(
        at, dialects_, timeout, foundationkit::TranslationApp::stilora, deviceInfo_);
  };
  // The first fallback is the primary's endpoint again, this time without a time-out of its own.
  Built built{client(endpoint, kPrimaryTimeout), {client(endpoint, std::nullopt)}};
  for (const auto* each : second) built.fallbacks.push_back(client(*each, std::nullopt));
  return built;
}

void Translator::build(std::shared_ptr<translationkit::TranslationCache> cache,
                       std::shared_ptr<translationkit::TranslationStore> store) {
  // Fresh clients are made on every build, so a changed secure switch takes effect here.
  Built services = buildServices();
  // Both translators ask the same clients: cancelling one cancels the
  // other's requests too.
  textTranslator_ = std::make_shared<translationkit::TextTranslator>(
      services.primary, services.fallbacks, std::move(cache), store);
  // The balancer gets no cache, so the one returned by cache() serves the text translator alone.
  // The store is moved only here, its last use, after the text translator has taken its copy.
  multipartTranslator_ = std::make_shared<translationkit::MultipartTranslationBalancer>(
      services.primary, services.fallbacks, nullptr, std::move(store), kBlocksPerRequest);
}

void Translator::userSettingDidChange(const UserSettingsKey& key) {
  assertMainThread();
  // Returns only if the key differs from all three; a match with any one of them goes on to the
  // rebuild.
  if (key != UserSettingsKey::shared(SharedSettingsKey::secureConnection) &&
      key != UserSettingsKey::local(LocalSettingsKey::offlineTranslation) &&
      key != UserSettingsKey::local(LocalSettingsKey::alwaysOfflineTranslation))
    return;
  // Cancelling has to come before build(), which replaces both pointers and with them the way to
  // reach the running requests.
  textTranslator_->cancelAll();
  multipartTranslator_->cancelAll();
  // The new text translator empties the cache it is given.
  build(textTranslator_->cache(), textTranslator_->store());
}

bool Translator::offlineTranslation() const {
  // An absent value counts as online. The always-offline key is not consulted here, although
  // changing it triggers a rebuild.
  const auto value = settings_->local().objectForKey(LocalSettingsKey::offlineTranslation);
  return value && value->asBool() == std::optional<bool>(true);
}

void Translator::translate(const std::string& text, const translationkit::Dialect& source,
                           const translationkit::Dialect& target,
                           const std::vector<translationkit::TargetAddition>& targetAdditions,
                           translationkit::TextTranslationInputType input, bool trackEvent,
                           translationkit::TextTranslationCallback callback) {
  assertMainThread();
  // Read at the start and captured by value, so the event describes the moment of the call. If
  // switching to offline cancels this request, its failure is still reported as online.
  const bool online = !offlineTranslation();
  // The lambda captures no pointer to this object, so a result that arrives after a rebuild or
  // after the release still reaches the callback.
  textTranslator_->translate(
      text, source, target, targetAdditions, input,
      [tracker = eventTracker_, source, target, online, trackEvent, callback = std::move(callback)](
          platform::Result<std::shared_ptr<const translationkit::TextTranslationResult>> result) {
        // Locking keeps the tracker alive while the event is sent; if it is gone, the event is
        // dropped and the callback still runs.
        if (auto alive = tracker.lock(); alive && trackEvent) {
          std::optional<sharedappkit::Trackable> error;
          if (result.isFailure()) error = sharedappkit::Trackable(result.failureError());
          alive->trackEvent(sharedappkit::userevent::Translation{source, target, online, error});
        }
        // Comes last because the result is moved away here, and the error above has to be read
        // from it first.
        callback(std::move(result));
      });
}

void Translator::translate(const std::string& text, const translationkit::Dialect& source,
                           const translationkit::Dialect& target,
                           const std::vector<translationkit::TargetAddition>& targetAdditions,
                           translationkit::TextTranslationInputType input,
                           translationkit::TextTranslationCallback callback) {
  // The extra true selects the overload with the trackEvent parameter, so callers coming through
  // the base interface are tracked.
  translate(text, source, target, targetAdditions, input, true, std::move(callback));
}

void Translator::translate(const translationkit::MultipartTranslation::Texts& multipart,
                           const translationkit::Dialect& source,
                           const translationkit::Dialect& target,
                           translationkit::MultipartTranslationInputType input,
                           translationkit::MultipartTranslationCallback callback) {
  assertMainThread();
  const bool online = !offlineTranslation();
  // The balancer may split the texts into several requests, but this lambda wraps the callback for
  // the whole call, so the event covers the call and not each request.
  multipartTranslator_->translate(
      multipart, source, target, input,
      [tracker = eventTracker_, source, target, online, callback = std::move(callback)](
          platform::Result<translationkit::MultipartTranslationResult> result) {
        if (auto alive = tracker.lock()) {
          std::optional<sharedappkit::Trackable> error;
          if (result.isFailure()) error = sharedappkit::Trackable(result.failureError());
          alive->trackEvent(sharedappkit::userevent::Translation{source, target, online, error});
        }
        // As with single texts, the move must follow the tracking, which reads the error from the
        // result.
        callback(std::move(result));
      });
}

}  // namespace stilora
