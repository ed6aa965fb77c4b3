#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include "SharedAppKit/Events/ButtonName.h"
#include "SharedAppKit/Events/ScreenName.h"
#include "platform/core/Error.h"

namespace translationkit {
class Dialect;
struct LanguagePack;
}  // namespace translationkit

namespace sharedappkit {

// The text under which a value is reported in a usage event. One overload
// per kind of value that events describe; a type becomes trackable by
// adding one.
inline std::string trackableName(std::string_view text) { return std::string(text); }
inline std::string trackableName(const std::string& text) { return text; }
inline std::string trackableName(const char* text) { return text; }
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) std::string trackableName(T number) {
  return std::to_string(number);
}
// The dialect code in lower case: "en-US" is reported "en-us".
std::string trackableName(const translationkit::Dialect& dialect);
// The pack's identifier: the German pack is reported "de-en".
std::string trackableName(const translationkit::LanguagePack& pack);
// The error's localized description.
inline std::string trackableName(const platform::Error& error) { return error.message(); }
inline std::string trackableName(ScreenName screen) { return std::string(toString(screen)); }
inline std::string trackableName(ButtonName button) { return std::string(toString(button)); }

template <typename T>
concept UserEventTrackable = requires(const T& value) {
  { trackableName(value) } -> std::convertible_to<std::string>;
};

// A trackable value as events carry it: its name, taken when the event is
// made.
class Trackable {
 public:
  template <UserEventTrackable T>
  requires(!std::same_as<std::remove_cvref_t<T>, Trackable>) Trackable(const T& value)
      : name_(trackableName(value)) {}

  const std::string& name() const { return name_; }

  friend bool operator==(const Trackable&, const Trackable&) = default;

 private:
  std::string name_;
};

}  // namespace sharedappkit
