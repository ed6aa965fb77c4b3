#include "SharedAppKit/Extensions/Reachability.h"

#include "platform/net/RouteProbe.h"

namespace sharedappkit {

Reachability::Status Reachability::status() {
  const std::optional<platform::net::RouteProbe::Result> route = platform::net::RouteProbe::probe();
  // No answer, no default route, or a link without carrier (the "connection
  // required" case) all mean not reachable.
  if (!route || !route->defaultRoute || !route->linkRunning) return Status::notReachableStatus();
  // The kernel and udev name mobile-broadband links "ww…".
  return Status::reachableStatus(route->interfaceName.rfind("ww", 0) != 0);
}

}  // namespace sharedappkit
