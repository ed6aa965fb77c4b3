/*
 * Converts widget families to and from text, keeps the environment values of the current thread,
 * and answers a configuration's questions about its texts and families. A scope object swaps the
 * environment in and puts the former one back when it ends.
 */
#include "platform/widgets/Widget.h"

#include <algorithm>

#include "platform/files/Bundle.h"

namespace platform::widgets {

std::string_view toString(WidgetFamily family) {
  switch (family) {
    case WidgetFamily::systemSmall:
      return "systemSmall";
    case WidgetFamily::systemMedium:
      return "systemMedium";
    case WidgetFamily::systemLarge:
      return "systemLarge";
  }
  return "";
}

std::optional<WidgetFamily> widgetFamilyFromString(std::string_view text) {
  // A new family belongs in this list and in `toString`; without a name there, `substr(6)` would
  // throw on the empty string.
  for (WidgetFamily f :
       {WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::systemLarge}) {
    const std::string_view name = toString(f);
    if (text == name) return f;
    // "small" for "systemSmall": the name without "system", first letter lower.
    const std::string_view rest = name.substr(6);
    // "small" matches "Small" by its lowered first letter and equal "mall"; "Small" itself is
    // refused.
    if (text.size() == rest.size() && !text.empty() &&
        text[0] == static_cast<char>(rest[0] - 'A' + 'a') && text.substr(1) == rest.substr(1))
      return f;
  }
  return std::nullopt;
}

namespace {
// Per thread, so a scope opened on one thread is not seen by another.
thread_local EnvironmentValues currentEnvironment;
}

const EnvironmentValues& EnvironmentValues::current() { return currentEnvironment; }

// Saves the old values before overwriting them. Nested scopes must end in reverse order and on the
// thread that opened them.
ScopedEnvironmentValues::ScopedEnvironmentValues(EnvironmentValues values)
    : previous_(currentEnvironment) {
  currentEnvironment = values;
}

ScopedEnvironmentValues::~ScopedEnvironmentValues() { currentEnvironment = previous_; }

std::string IntentConfiguration::displayName() const {
  return files::Bundle::main().localizedString(displayName_, displayName_);
}

std::string IntentConfiguration::description() const {
  return files::Bundle::main().localizedString(description_, description_);
}

// False for every family until `supportedFamilies` has been given some.
bool IntentConfiguration::supports(WidgetFamily family) const {
  return std::find(families_.begin(), families_.end(), family) != families_.end();
}

}  // namespace platform::widgets
