/*
 * Reads the host's bundle identifier from the parent controller and compares it with the
 * configured one, treating every missing piece as "not special".
 */
#include "StiloraKeyboard/HostText/HostDetection.h"

#include <string>
#include <variant>

#include "platform/host/HostApp.h"

namespace stilora {

std::optional<std::string> hostBundleIdentifier(const platform::ui::ViewController* parent) {
  // Only the system's parent controller answers key-value queries.
  const auto* host = dynamic_cast<const platform::host::HostViewController*>(parent);
  if (!host) return std::nullopt;
  const platform::ui::Value value = host->valueForKey("_hostBundleID");
  const auto* identifier = std::get_if<std::string>(&value);
  if (!identifier) return std::nullopt;
  return *identifier;
}

bool isSpecialMailHost(const platform::ui::ViewController* parent,
                       const foundationkit::Configuration& configuration) {
  const auto configured = configuration.text(specialMailHostConfigurationKey);
  // Without this check an empty entry would match a host that answers with an empty text.
  if (!configured || configured->empty()) return false;
  // An absent identifier compares unequal to any text.
  return hostBundleIdentifier(parent) == *configured;
}

}  // namespace stilora
