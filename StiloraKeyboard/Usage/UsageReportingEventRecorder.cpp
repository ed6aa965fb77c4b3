/*
 * Turns the keyboard's user actions into events on an analytics sink and counts them for the
 * session. Views, taps, launches and errors build a name from parts, normalise it and send it each
 * time they happen. Custom and tracked events go through logEvent instead, which keeps their name
 * as given and first takes a flag in the shared defaults, so a name already flagged is dropped.
 * The counter lives in the recorder and starts at zero with each new one, whereas the flags
 * outlast it.
 */
#include "StiloraKeyboard/Usage/UsageReportingEventRecorder.h"

#include <algorithm>

#include "FoundationKit/Logging/Log.h"
#include "SharedAppKit/Environment/Environment.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"

namespace stilora {
namespace {

using platform::analytics::Parameters;
using sharedappkit::AnyDictionary;
using sharedappkit::StringDictionary;

constexpr size_t kMaxNameLength = 32;

// Appends each value in order with joined, which skips empty ones: "tap main skip" with "a", ""
// and "b" becomes "tap main skip a b". The spaces turn into underscores only when the caller
// normalises the result.
std::string joinedAll(std::string text, const std::optional<std::vector<std::string>>& values) {
  if (values)
    for (const std::string& value : *values)
      text = UsageReportingEventRecorder::joined(text, value);
  return text;
}

}  // namespace

UsageReportingEventRecorder::UsageReportingEventRecorder(
    std::optional<foundationkit::TranslationApp> app,
    std::shared_ptr<platform::analytics::AnalyticsSink> sink)
    : app_(app), sink_(std::move(sink)) {
  // The sink must not be null, as it is used at once. The parameter has been moved from by now, so
  // only the member may be used here.
  sink_->setUserProperty("true", "allow_personalized_ads");
  sink_->setAnalyticsCollectionEnabled(true);
}

std::string UsageReportingEventRecorder::normalizedName(std::string_view name) {
  std::string normalized(name);
  std::replace(normalized.begin(), normalized.end(), '-', '_');
  std::replace(normalized.begin(), normalized.end(), ' ', '_');
  if (platform::text::characterCount(normalized) <= kMaxNameLength) return normalized;
  // A cut between the two units of a surrogate pair would hand the service
  // a broken character: cut before that pair instead.
  auto end = platform::text::byteOffsetOfUtf16(normalized, kMaxNameLength);
  // No offset comes back when unit 32 falls inside a pair, and one unit earlier is then a
  // boundary. With 31 letters and an emoji of two units, the cut lands at 31 and drops the whole
  // emoji.
  if (!end) end = platform::text::byteOffsetOfUtf16(normalized, kMaxNameLength - 1);
  normalized.resize(end.value_or(normalized.size()));
  return normalized;
}

std::string UsageReportingEventRecorder::joined(std::string text,
                                                const std::optional<std::string>& value) {
  if (!value || value->empty()) return text;
  return text + " " + *value;
}

foundationkit::DefaultsStore& UsageReportingEventRecorder::sharedDefaults() {
  // Opened on first use and then kept for the recorder's lifetime, including the fallback to the
  // standard defaults, so a failed open is logged once and not retried. The unguarded check relies
  // on calls coming from one thread.
  if (!sharedDefaults_) {
    const auto& group = sharedappkit::Environment::current()->sharedAppGroupIdentifier();
    sharedDefaults_ = foundationkit::UserDefaults::open(group);
    if (!sharedDefaults_) {
      foundationkit::logError("Could not load shared user defaults for app group `" +
                              group.value_or("") + "`.");
      sharedDefaults_ = foundationkit::UserDefaults::standard();
    }
  }
  return *sharedDefaults_;
}

bool UsageReportingEventRecorder::testAndSetFlag(const std::string& name) {
  // One transaction, so that the keyboard and the container app sharing the
  // suite never both take the flag.
  bool wasSet = false;
  sharedDefaults().update(eventRecordedKey_ + "-" + name,
                          [&](const std::optional<foundationkit::DefaultsValue>& stored) {
                            // A missing value, or one that does not read as true, counts as not
                            // set. The flag is written as true either way.
                            wasSet = stored && stored->asBool() == true;
                            return std::optional<foundationkit::DefaultsValue>(true);
                          });
  return wasSet;
}

bool UsageReportingEventRecorder::logEvent(const std::string& name,
                                           const std::optional<StringDictionary>& parameters) {
  // The flag is taken before anything is sent, so of several callers with the same name only one
  // gets past this line. The rest still return true, but neither send nor count.
  if (testAndSetFlag(name)) return true;
  sink_->logEvent(name, parameters);
  if (name == "account_created") {
    // This name and keyboard_installed each send a second event under another name, and count
    // twice to match. The extra event skips the flag check because the flag of the first name
    // already covers it.
    sink_->logEvent("sign_up", std::nullopt);
    numSessionEvents_.increment();
    numSessionEvents_.increment();
  } else if (name == "keyboard_installed") {
    sink_->logEvent("keyboard_installation", parameters);
    numSessionEvents_.increment();
    numSessionEvents_.increment();
  } else {
    numSessionEvents_.increment();
  }
  return true;
}

void UsageReportingEventRecorder::logWithAndWithoutOther(const std::string& name,
                                                         const std::optional<Names>& other) {
  const std::string first = normalizedName(name);
  // Joins before normalising, so the 32-unit cut applies to the whole name. When the extra parts
  // are absent, empty or cut off entirely, both names are equal and only one event is sent.
  const std::string second = normalizedName(joinedAll(name, other));
  sink_->logEvent(first, std::nullopt);
  if (second != first) sink_->logEvent(second, std::nullopt);
  // Counts one user action, even when two names were sent for it.
  numSessionEvents_.increment();
}

int UsageReportingEventRecorder::eventCount() const { return numSessionEvents_.value(); }

int UsageReportingEventRecorder::sessionEventCount() const { return numSessionEvents_.value(); }

bool UsageReportingEventRecorder::recordFirstLaunch() { return false; }

bool UsageReportingEventRecorder::recordView(const std::string& screen,
                                             const std::optional<std::string>&,
                                             const std::optional<std::string>&,
                                             const std::optional<AnyDictionary>&,
                                             const std::optional<Names>& other) {
  logWithAndWithoutOther(joined("view", screen), other);
  return true;
}

bool UsageReportingEventRecorder::recordAppLaunch(const std::optional<Names>& other) {
  // Sends only the full name, such as "launch_cold_en", without the plain "launch" that a tap or
  // view would send beside it.
  sink_->logEvent(normalizedName(joinedAll("launch", other)), std::nullopt);
  numSessionEvents_.increment();
  return true;
}

bool UsageReportingEventRecorder::recordTap(const std::string& screen, const std::string& button,
                                            const std::optional<Names>& other) {
  logWithAndWithoutOther(joined(joined("tap", screen), button), other);
  return true;
}

bool UsageReportingEventRecorder::recordTranslation(const std::string& sourceDialect,
                                                    const std::string& targetDialect, bool online,
                                                    const std::optional<std::string>& error) {
  sink_->logEvent("translation", Parameters{{"source", sourceDialect},
                                            {"target", targetDialect},
                                            {"error", error.value_or("")},
                                            {"offline", online ? "online" : "offline"}});
  numSessionEvents_.increment();
  return true;
}

bool UsageReportingEventRecorder::recordStartOffline() { return true; }

bool UsageReportingEventRecorder::recordError(const std::string& type,
                                              const std::optional<std::string>& description) {
  // Only the type becomes part of the name and is normalised; the description travels unchanged as
  // a parameter, empty when absent.
  sink_->logEvent(normalizedName(joined("error", type)),
                  Parameters{{"description", description.value_or("")}});
  numSessionEvents_.increment();
  return true;
}

bool UsageReportingEventRecorder::recordCustomEvent(
    const std::string& eventName, const std::optional<StringDictionary>& parameters) {
  return logEvent(eventName, parameters);
}

void UsageReportingEventRecorder::setUserProperty(const std::string& value,
                                                  const std::string& key) {
  // The value comes first and the key second, as in the sink's own call. Only the key is
  // normalised.
  sink_->setUserProperty(value, normalizedName(key));
}

void UsageReportingEventRecorder::setUserID(const std::string& id) { sink_->setUserId(id); }

bool UsageReportingEventRecorder::recordNamedEvent(
    const std::string&, const std::map<std::string, sharedappkit::Trackable>&) {
  return false;
}

void UsageReportingEventRecorder::track(sharedappkit::AnalyticsEvent event,
                                        const AnyDictionary& properties) {
  StringDictionary described;
  for (const auto& [key, value] : properties)
    described[key] = sharedappkit::textualDescription(value);
  // Tracked events share the once-only flags with custom events: a later call with the same event
  // is dropped even if its properties differ.
  logEvent(std::string(sharedappkit::name(event)), described);
}

bool UsageReportingEventRecorder::recordDownload(const std::string&, const std::string&) {
  return false;
}

}  // namespace stilora
