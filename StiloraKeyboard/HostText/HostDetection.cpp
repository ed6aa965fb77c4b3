#include "StiloraKeyboard/HostText/HostDetection.h"

#include <string>
#include <variant>

#include "platform/host/HostApp.h"

namespace stilora {

bool isSpecialMailHost(const platform::ui::ViewController* parent,
                       const foundationkit::Configuration& configuration) {
  // Only the system's parent controller answers key-value queries.
  const auto* host = dynamic_cast<const platform::host::HostViewController*>(parent);
  if (!host) return false;
  const auto configured = configuration.text(specialMailHostConfigurationKey);
  if (!configured || configured->empty()) return false;
  const platform::ui::Value value = host->valueForKey("_hostBundleID");
  const auto* identifier = std::get_if<std::string>(&value);
  return identifier && *identifier == *configured;
}

}  // namespace stilora
