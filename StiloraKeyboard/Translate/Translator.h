#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FoundationKit/Api/ApiEndpoint.h"
#include "FoundationKit/Settings/UserSettingsObserver.h"
#include "SharedAppKit/Environment/Environment.h"
#include "TranslationKit/Translation/MultipartTranslationBalancer.h"
#include "TranslationKit/Translation/TextTranslator.h"
#include "TranslationKit/Translation/Translator.h"
#include "platform/net/SessionConfiguration.h"

namespace stilora {

// The keyboard's ready-made translation: the online services over the secure
// or the fallback endpoint (the shared "settings.ssl"), a text translator
// and a multipart balancer sharing one set of clients, rebuilt whenever a
// translation setting changes, and a usage event for every finished
// translation.
//
// Belongs to the main thread: nothing guards the two translator references,
// so a rebuild must never overlap a call. Debug builds check it.
class Translator final : public translationkit::Translator,
                         public translationkit::TextTranslationTrait,
                         public translationkit::BalancedMultipartTranslationTrait,
                         public foundationkit::UserSettingsObserver,
                         public std::enable_shared_from_this<Translator> {
 public:
  // Where the clients connect. `standard()` is the configured API hosts; a
  // session configuration, when given, is used by every client (a test's
  // certificate authority, say).
  struct Endpoints {
    foundationkit::ApiEndpointImplementation secure;
    foundationkit::ApiEndpointImplementation fallback;
    std::optional<platform::net::SessionConfiguration> session;

    static Endpoints standard();
  };

  static constexpr double kPrimaryTimeout = 5.0;
  static constexpr int kBlocksPerRequest = 100;

  // Without a cache it makes a memory cache of its own (and then keeps the
  // process's memory-pressure monitor running, which empties it when memory
  // runs low). The history store is the environment's when `enableHistory`
  // is true.
  static std::shared_ptr<Translator> make(
      const std::shared_ptr<sharedappkit::Environment>& environment, bool enableHistory,
      std::shared_ptr<translationkit::TranslationCache> cache = nullptr,
      Endpoints endpoints = Endpoints::standard());
  ~Translator() override;
  Translator(const Translator&) = delete;
  Translator& operator=(const Translator&) = delete;

  const Services& services() const override { return textTranslator_->services(); }
  std::shared_ptr<translationkit::TranslationStore> store() const override {
    return textTranslator_->store();
  }
  std::shared_ptr<translationkit::TranslationCache> cache() const override {
    return textTranslator_->cache();
  }
  const std::shared_ptr<translationkit::TextTranslator>& textTranslator() const {
    return textTranslator_;
  }
  const std::shared_ptr<translationkit::MultipartTranslationBalancer>& multipartTranslator() const {
    return multipartTranslator_;
  }

  // Tracks the outcome first when `trackEvent` is true (and the tracker is
  // still there), then calls back with the result unchanged.
  void translate(const std::string& text, const translationkit::Dialect& source,
                 const translationkit::Dialect& target,
                 const std::vector<translationkit::TargetAddition>& targetAdditions,
                 translationkit::TextTranslationInputType input, bool trackEvent,
                 translationkit::TextTranslationCallback callback);
  void translate(const std::string& text, const translationkit::Dialect& source,
                 const translationkit::Dialect& target,
                 const std::vector<translationkit::TargetAddition>& targetAdditions,
                 translationkit::TextTranslationInputType input,
                 translationkit::TextTranslationCallback callback) override;
  // Always tracked.
  void translate(const translationkit::MultipartTranslation::Texts& multipart,
                 const translationkit::Dialect& source, const translationkit::Dialect& target,
                 translationkit::MultipartTranslationInputType input,
                 translationkit::MultipartTranslationCallback callback) override;

  // The secure-connection switch and the two offline switches cancel what
  // runs and rebuild both translators; other keys change nothing.
  void userSettingDidChange(const foundationkit::UserSettingsKey& key) override;

 private:
  struct Built {
    std::shared_ptr<translationkit::TranslationService> primary;
    Services fallbacks;
  };

  Translator(const std::shared_ptr<sharedappkit::Environment>& environment, Endpoints endpoints);
  Built buildServices() const;
  void build(std::shared_ptr<translationkit::TranslationCache> cache,
             std::shared_ptr<translationkit::TranslationStore> store);
  bool offlineTranslation() const;

  std::shared_ptr<foundationkit::UserSettings> settings_;
  std::shared_ptr<translationkit::DialectProvider> dialects_;
  std::weak_ptr<sharedappkit::UserEventTracker> eventTracker_;
  std::shared_ptr<translationkit::TextTranslator> textTranslator_;
  std::shared_ptr<translationkit::MultipartTranslationBalancer> multipartTranslator_;
  foundationkit::DeviceInfo deviceInfo_;
  Endpoints endpoints_;
};

}  // namespace stilora
