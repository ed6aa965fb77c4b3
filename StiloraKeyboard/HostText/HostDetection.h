#pragma once
// The one host app that needs the keyboard to hold back some automatic
// behaviour (the live check, the current-word button, the space
// prediction), recognised by its bundle identifier. Separate from the
// scanning proxy's lagging-host mode, which comes from how any host answers
// cursor moves.
#include <optional>
#include <string>
#include <string_view>

#include "FoundationKit/Configuration/Configuration.h"
#include "platform/ui/ViewController.h"

namespace stilora {

// The configuration entry that holds that host's bundle identifier; empty
// or missing means no host is special.
inline constexpr std::string_view specialMailHostConfigurationKey =
    "hosts.specialMailBundleIdentifier";

// True exactly when the keyboard's parent controller answers "_hostBundleID"
// with a text equal (case-sensitively) to the configured identifier. No
// parent, no answer, an answer of another type or an empty configuration
// give false. Computed afresh at every call.
// What the keyboard's parent controller answers for "_hostBundleID" when
// that is a text; absent for no parent, no answer or another type.
std::optional<std::string> hostBundleIdentifier(const platform::ui::ViewController* parent);

bool isSpecialMailHost(const platform::ui::ViewController* parent,
                       const foundationkit::Configuration& configuration);

}  // namespace stilora
