#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "SharedAppKit/Events/ButtonName.h"
#include "SharedAppKit/Events/UserEventTrackable.h"

namespace sharedappkit {

// A dictionary whose values may be anything; its values reach the back ends
// as text (see `textualDescription`).
using AnyDictionary = std::map<std::string, nlohmann::json>;
using StringDictionary = std::map<std::string, std::string>;
// A list whose absent elements are left out when the event is recorded.
using OptionalTrackables = std::vector<std::optional<Trackable>>;

// The cases of a usage event. They carry the names of what they talk about,
// never a reported event name of their own: each recorder builds that.
namespace userevent {

struct AppLaunch {
  std::optional<std::vector<Trackable>> other{};
  friend bool operator==(const AppLaunch&, const AppLaunch&) = default;
};
struct RecordCustomEvent {
  std::string eventName;
  std::optional<StringDictionary> parameters{};
  friend bool operator==(const RecordCustomEvent&, const RecordCustomEvent&) = default;
};
struct Tap {
  Trackable screen;
  ButtonName button;
  std::optional<OptionalTrackables> other{};
  friend bool operator==(const Tap&, const Tap&) = default;
};
struct Error {
  Trackable type;
  std::optional<Trackable> description{};
  friend bool operator==(const Error&, const Error&) = default;
};
struct Translation {
  Trackable sourceDialect;
  Trackable targetDialect;
  bool online = false;
  std::optional<Trackable> error{};
  friend bool operator==(const Translation&, const Translation&) = default;
};
struct View {
  Trackable screen;
  std::optional<Trackable> type{};
  std::optional<Trackable> position{};
  std::optional<AnyDictionary> config{};
  std::optional<OptionalTrackables> other{};
  friend bool operator==(const View&, const View&) = default;
};
// An event sent under a given name with described properties.
struct NamedEvent {
  std::string name;
  std::map<std::string, Trackable> properties{};
  friend bool operator==(const NamedEvent&, const NamedEvent&) = default;
};
struct Downloaded {
  Trackable languagePack;
  Trackable provider;
  friend bool operator==(const Downloaded&, const Downloaded&) = default;
};
struct RecordStartOffline {
  friend bool operator==(const RecordStartOffline&, const RecordStartOffline&) = default;
};
struct FirstLaunch {
  friend bool operator==(const FirstLaunch&, const FirstLaunch&) = default;
};

}  // namespace userevent

using UserEvent =
    std::variant<userevent::AppLaunch, userevent::RecordCustomEvent, userevent::Tap,
                 userevent::Error, userevent::Translation, userevent::View, userevent::NamedEvent,
                 userevent::Downloaded, userevent::RecordStartOffline, userevent::FirstLaunch>;

// The text of an "any" value: a string's own text without quotes, numbers
// and Booleans as their text, anything else as its JSON.
std::string textualDescription(const nlohmann::json& value);

}  // namespace sharedappkit
