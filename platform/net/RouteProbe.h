#pragma once

// The one-shot reachability probe: the kernel's main IPv4 routing table over
// rtnetlink. It asks for a default route (prefix length 0) and then for that
// route's output link: its name and whether it is up and has a carrier.
// Nothing is sent on the network.

#include <functional>
#include <optional>
#include <string>

namespace platform::net {

class RouteProbe {
 public:
  struct Result {
    bool defaultRoute = false;
    bool linkRunning = false;
    std::string interfaceName;
    bool operator==(const Result&) const = default;
  };

  // Absent when the kernel could not be asked (a netlink failure).
  static std::optional<Result> probe();

  // Tests hand in the answer; an empty function puts the kernel back.
  using Seam = std::function<std::optional<Result>()>;
  static void setProbeForTesting(Seam seam);
};

}  // namespace platform::net
