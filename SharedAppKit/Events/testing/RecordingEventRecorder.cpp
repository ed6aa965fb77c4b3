/*
 * Implements a recorder that sends nothing and remembers what it was asked. Each operation packs
 * its arguments, in parameter order, into a JSON array and passes it with its own name to `keep`,
 * which appends the call and supplies the common answer. Tests compare the resulting list with
 * expected calls, so a changed operation name or argument order here breaks those expectations.
 */
#include "SharedAppKit/Events/testing/RecordingEventRecorder.h"

#include <ostream>

namespace sharedappkit::testing {
namespace {

// Keeps absent and empty apart: `nullopt` becomes null, while a present but empty list becomes [].
// Both branches are spelled as `json` because the conditional operator needs one common type.
template <typename T>
nlohmann::json orNull(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

// Gives the name followed directly by the arguments, such as recordTap["settings","skip",null].
void PrintTo(const RecorderCall& call, std::ostream* out) {
  *out << call.operation << call.arguments.dump();
}

// The single place where calls are added, so `calls_` holds them in the order in which they were
// made.
bool RecordingEventRecorder::keep(std::string operation, nlohmann::json arguments) {
  calls_.push_back({std::move(operation), std::move(arguments)});
  return answer_;
}

bool RecordingEventRecorder::recordFirstLaunch() {
  // An explicit empty array, since a default `json` is null and would not equal the expected [].
  return keep("recordFirstLaunch", nlohmann::json::array());
}

bool RecordingEventRecorder::recordView(const std::string& screen,
                                        const std::optional<std::string>& type,
                                        const std::optional<std::string>& position,
                                        const std::optional<AnyDictionary>& config,
                                        const std::optional<Names>& other) {
  return keep("recordView", nlohmann::json::array({screen, orNull(type), orNull(position),
                                                   orNull(config), orNull(other)}));
}

bool RecordingEventRecorder::recordAppLaunch(const std::optional<Names>& other) {
  // `json::array` matters here. A plain braced list guesses its type, and a lone element such as
  // ["a","7"], a pair that starts with a string, would be read as the object {"a":"7"}.
  return keep("recordAppLaunch", nlohmann::json::array({orNull(other)}));
}

bool RecordingEventRecorder::recordTap(const std::string& screen, const std::string& button,
                                       const std::optional<Names>& other) {
  return keep("recordTap", nlohmann::json::array({screen, button, orNull(other)}));
}

bool RecordingEventRecorder::recordTranslation(const std::string& sourceDialect,
                                               const std::string& targetDialect, bool online,
                                               const std::optional<std::string>& error) {
  return keep("recordTranslation",
              nlohmann::json::array({sourceDialect, targetDialect, online, orNull(error)}));
}

bool RecordingEventRecorder::recordStartOffline() {
  return keep("recordStartOffline", nlohmann::json::array());
}

bool RecordingEventRecorder::recordError(const std::string& type,
                                         const std::optional<std::string>& description) {
  return keep("recordError", nlohmann::json::array({type, orNull(description)}));
}

bool RecordingEventRecorder::recordCustomEvent(const std::string& eventName,
                                               const std::optional<StringDictionary>& parameters) {
  // Present parameters become a JSON object, so the recorded keys are in the map's sorted order.
  return keep("recordCustomEvent", nlohmann::json::array({eventName, orNull(parameters)}));
}

void RecordingEventRecorder::setUserProperty(const std::string& value, const std::string& key) {
  // The value comes before the key, as in the interface. The answer of `keep` is unused because
  // this operation returns nothing.
  keep("setUserProperty", nlohmann::json::array({value, key}));
}

void RecordingEventRecorder::setUserID(const std::string& id) {
  keep("setUserID", nlohmann::json::array({id}));
}

bool RecordingEventRecorder::recordNamedEvent(const std::string& name,
                                              const std::map<std::string, Trackable>& properties) {
  // Starts as an object so that an event without properties is kept as {} and not as null.
  nlohmann::json names = nlohmann::json::object();
  // Only the text of each value is kept, so a number given as a property is compared as a string.
  for (const auto& [key, value] : properties) names[key] = value.name();
  return keep("recordNamedEvent", nlohmann::json::array({name, names}));
}

void RecordingEventRecorder::track(AnalyticsEvent event, const AnyDictionary& properties) {
  // Keeps the event's name instead of its enum value: `keyboard_opened` is recorded as "Keyboard
  // opened".
  keep("track", nlohmann::json::array({std::string(name(event)), properties}));
}

bool RecordingEventRecorder::recordDownload(const std::string& languagePack,
                                            const std::string& provider) {
  return keep("recordDownload", nlohmann::json::array({languagePack, provider}));
}

}  // namespace sharedappkit::testing
