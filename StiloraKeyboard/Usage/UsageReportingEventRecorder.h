#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "FoundationKit/AppContext/TranslationApp.h"
#include "FoundationKit/Settings/DefaultsStore.h"
#include "FoundationKit/Utilities/AtomicInt.h"
#include "SharedAppKit/Events/UserEventRecorder.h"
#include "StiloraKeyboard/Usage/UsageReportingSink.h"
#include "platform/analytics/AnalyticsSink.h"

namespace stilora {

// The keyboard's recorder for the usage-reporting service. Names built from
// parts are normalised ("-" and spaces become "_", at most 32 UTF-16 units);
// events sent by name (custom and analytics events) are logged at most once
// per shared settings suite, ever, remembered by a flag per name in the
// shared app group's defaults, which the container app shares.
//
// Used on the thread that tracks events (the main thread); the counts may be
// read from any thread.
class UsageReportingEventRecorder : public sharedappkit::UserEventRecorder {
 public:
  static constexpr std::string_view kEventRecordedKey = "com.quorvex.UsageReportingEventRecorder";

  // Sets the user property "allow_personalized_ads" to "true" and enables
  // collection. `app` is kept for the caller; nothing here reads it.
  explicit UsageReportingEventRecorder(
      std::optional<foundationkit::TranslationApp> app,
      std::shared_ptr<platform::analytics::AnalyticsSink> sink = usageReportingSink());

  const std::optional<foundationkit::TranslationApp>& app() const { return app_; }

  // Logs `name` unchanged, unless its once-only flag is set already; sets
  // the flag in the same step. Always true.
  bool logEvent(const std::string& name,
                const std::optional<sharedappkit::StringDictionary>& parameters);

  int eventCount() const override;
  int sessionEventCount() const override;
  bool recordFirstLaunch() override;
  bool recordView(const std::string& screen, const std::optional<std::string>& type,
                  const std::optional<std::string>& position,
                  const std::optional<sharedappkit::AnyDictionary>& config,
                  const std::optional<Names>& other) override;
  bool recordAppLaunch(const std::optional<Names>& other) override;
  bool recordTap(const std::string& screen, const std::string& button,
                 const std::optional<Names>& other) override;
  bool recordTranslation(const std::string& sourceDialect, const std::string& targetDialect,
                         bool online, const std::optional<std::string>& error) override;
  bool recordStartOffline() override;
  bool recordError(const std::string& type, const std::optional<std::string>& description) override;
  bool recordCustomEvent(const std::string& eventName,
                         const std::optional<sharedappkit::StringDictionary>& parameters) override;
  void setUserProperty(const std::string& value, const std::string& key) override;
  void setUserID(const std::string& id) override;
  bool recordNamedEvent(const std::string& name,
                        const std::map<std::string, sharedappkit::Trackable>& properties) override;
  void track(sharedappkit::AnalyticsEvent event,
             const sharedappkit::AnyDictionary& properties) override;
  bool recordDownload(const std::string& languagePack, const std::string& provider) override;

  // "-" and spaces become "_"; a name of more than 32 characters is cut to
  // at most 32 UTF-16 units, never inside a code point.
  static std::string normalizedName(std::string_view name);
  // `text`, then one space and `value` when it is present and not empty.
  static std::string joined(std::string text, const std::optional<std::string>& value);

 private:
  foundationkit::DefaultsStore& sharedDefaults();
  // Logs the normalised `name`, then, when it differs, the normalised name
  // joined with each of `other`; counts one event.
  void logWithAndWithoutOther(const std::string& name, const std::optional<Names>& other);
  // Sets the flag of `name`; whether it was set already.
  bool testAndSetFlag(const std::string& name);

  const std::optional<foundationkit::TranslationApp> app_;
  foundationkit::AtomicInt numSessionEvents_{0};
  const std::string eventRecordedKey_{kEventRecordedKey};
  std::shared_ptr<foundationkit::DefaultsStore> sharedDefaults_;
  const std::shared_ptr<platform::analytics::AnalyticsSink> sink_;
};

}  // namespace stilora
