#include "SharedAppKit/DebugMenu/DebugMenuServices.h"

#include "FoundationKit/AppContext/Device.h"

namespace sharedappkit::debugmenu {

std::optional<std::string> DefaultDebugMenuServices::identifierForVendor() {
  if (!device_) return std::nullopt;
  auto id = device_->identifierForVendor();
  if (!id) return std::nullopt;
  return id->uuidString();
}

}  // namespace sharedappkit::debugmenu
