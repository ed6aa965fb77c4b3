#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "FoundationKit/AppContext/TranslationApp.h"
#include "SpeechKit/Online/SpeechSocketConfiguration.h"
#include "TranslationKit/History/TranslationFavoritesStore.h"
#include "platform/files/Bundle.h"

namespace foundationkit {
class Configuration;
}

namespace sharedappkit {

// App-wide constants and the identity of the running app.
//
// The service keys and links are deployment settings: they come from the
// configuration file ("global.*"), never from the binary, and the keys are
// masked in every log line.
struct Global {
  Global() = delete;

  // Which app of the maker's family is running, found from its bundle
  // identifier; each case answers the identifiers the environment needs.
  class App {
   public:
    enum Case : uint8_t {
      // The family's other apps: what an identifier outside the table
      // yields, so that an unknown program never passes for this product.
      familyApp,
      // This product: its container app and its keyboard extension.
      stilora,
    };

    constexpr App(Case value) : value_(value) {}

    // The case of the bundle's identifier; an identifier outside the table
    // (matching is exact and case-sensitive) or none yields `familyApp`.
    explicit App(const platform::files::Bundle& bundle);
    static App fromBundleIdentifier(const std::optional<std::string>& identifier);

    constexpr Case value() const { return value_; }
    constexpr operator Case() const { return value_; }

    std::optional<std::string> sharedKeychainAccessGroup() const;
    std::string localAppGroupIdentifier() const;
    std::string sharedAppGroupIdentifier() const;
    std::string filePrefix() const;
    // The favourites file the app opens; neither case opens one.
    std::optional<translationkit::TranslationFavoritesStore::FavoriteStoreFile> favoriteStoreFile()
        const;
    foundationkit::TranslationApp translationApp() const;

   private:
    Case value_;
  };

  // The privacy-policy version a user must have accepted; 9 unless set.
  static int64_t currentPrivacyPolicyVersion();
  static void setCurrentPrivacyPolicyVersion(int64_t version);

  // The app group the family's other apps share.
  static std::string sharedAppGroupIdentifier();

  // Keys of the online speech services, read once per process; empty when
  // not configured or not valid UTF-8.
  static const std::string& speechAsrApiId();
  static const std::string& speechAsrApiKey();
  static const std::string& quorvexTTSChecksumSalt();

  // The online recognition socket of this app: port 443, "/NmspServlet/",
  // the current environment's user agent and bundle identifier, the speech
  // keys, user id "1234", no default host, TLS on. Needs a current
  // environment.
  static speechkit::SpeechSocketConfiguration asrConfiguration();

  static std::string youtubeKeyboardTutorialURL();
  static std::string youtubeWatchTutorialURL();
  static std::string termsOfServiceURL();
  static std::string safariTutrialURL();
  static std::string writeReviewURL();

  // The service keys as one configuration holds them. Reading registers
  // them (names and values) with the log redaction.
  struct ServiceKeys {
    std::string speechAsrApiId;
    std::string speechAsrApiKey;
    std::string quorvexTTSChecksumSalt;

    static ServiceKeys read(const foundationkit::Configuration& configuration);
    friend bool operator==(const ServiceKeys&, const ServiceKeys&) = default;
  };
};

}  // namespace sharedappkit

template <>
struct std::hash<sharedappkit::Global::App> {
  std::size_t operator()(sharedappkit::Global::App app) const noexcept {
    return std::hash<int>{}(app.value());
  }
};
