/*
 * Asks the Linux kernel over rtnetlink whether an IPv4 default route exists, and if so whether its
 * interface is up and what it is called. `probe()` first finds the interface index in the route
 * dump, then requests that one link; both steps go through `ask`, which owns the socket and walks
 * the reply. A seam set for testing replaces the whole lookup and sits in a process-wide slot
 * under its own mutex.
 */
#include "platform/net/RouteProbe.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <mutex>

namespace platform::net {
namespace {

struct SeamSlot {
  std::mutex mutex;
  RouteProbe::Seam seam;
};

SeamSlot& seamSlot() {
  static SeamSlot slot;
  return slot;
}

// One rtnetlink request and the messages of its answer, handed to `visit`
// until the dump ends. False on any socket or protocol failure.
template <typename Request, typename Visit>
bool ask(Request request, Visit visit) {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // A zero port id, left by the initialiser, addresses the kernel itself.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0)
    return false;
  std::array<char, 32768> buffer;
  for (;;) {
    const ssize_t received = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (received <= 0) return false;
    // Signed, because `NLMSG_NEXT` subtracts the aligned message length and may take the count
    // below zero, which `NLMSG_OK` must see as the end.
    int remaining = static_cast<int>(received);
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(message, remaining);
         message = NLMSG_NEXT(message, remaining)) {
      if (message->nlmsg_type == NLMSG_DONE) return true;
      if (message->nlmsg_type == NLMSG_ERROR) {
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
        return error->error == 0;
      }
      visit(message);
      // A message without the multi flag is a whole answer; no end marker follows, and another
      // `recv` would wait for one.
      if (!(message->nlmsg_flags & NLM_F_MULTI)) return true;
    }
  }
}

struct RouteRequest {
  nlmsghdr header;
  rtmsg route;
};

struct LinkRequest {
  nlmsghdr header;
  ifinfomsg link;
};

// The output interface of the first default route of the main table.
std::optional<std::optional<int>> defaultRouteInterface() {
  RouteRequest request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.route.rtm_family = AF_INET;
  std::optional<int> found;
  const bool answered = ask(request, [&](const nlmsghdr* message) {
    // Later routes are skipped rather than ending the visit, since `ask` reads on to the end of
    // the dump.
    if (message->nlmsg_type != RTM_NEWROUTE || found) return;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
    if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST) return;
    // The header's table field has eight bits; the RTA_TABLE attribute, when present, carries the
    // full number and takes its place.
    unsigned table = route->rtm_table;
    std::optional<int> interface;
    int length = static_cast<int>(RTM_PAYLOAD(message));
    for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
      if (attribute->rta_type == RTA_TABLE)
        table = *static_cast<const uint32_t*>(RTA_DATA(attribute));
      if (attribute->rta_type == RTA_OIF) interface = *static_cast<const int*>(RTA_DATA(attribute));
    }
    if (table == RT_TABLE_MAIN && interface) found = interface;
  });
  // Two levels of absence: the outer one means the kernel could not be asked, the inner one that
  // it reported no such route.
  if (!answered) return std::nullopt;
  return found;
}

}  // namespace

std::optional<RouteProbe::Result> RouteProbe::probe() {
  {
    SeamSlot& slot = seamSlot();
    std::lock_guard lock(slot.mutex);
    // The seam runs with the mutex held, so it must not call `probe()` or `setProbeForTesting`
    // itself.
    if (slot.seam) return slot.seam();
  }
  const std::optional<std::optional<int>> interface = defaultRouteInterface();
  if (!interface) return std::nullopt;
  Result result;
  if (!*interface) return result;
  result.defaultRoute = true;

  LinkRequest request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
  request.header.nlmsg_type = RTM_GETLINK;
  // No dump flag here: the index picks a single link, and the answer is one message.
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.link.ifi_family = AF_UNSPEC;
  request.link.ifi_index = **interface;
  const bool answered = ask(request, [&](const nlmsghdr* message) {
    if (message->nlmsg_type != RTM_NEWLINK) return;
    const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
    result.linkRunning = (link->ifi_flags & IFF_UP) && (link->ifi_flags & IFF_RUNNING);
    int length = static_cast<int>(IFLA_PAYLOAD(message));
    for (const rtattr* attribute = IFLA_RTA(link); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
      if (attribute->rta_type == IFLA_IFNAME)
        result.interfaceName = static_cast<const char*>(RTA_DATA(attribute));
    }
  });
  if (!answered) return std::nullopt;
  return result;
}

void RouteProbe::setProbeForTesting(Seam seam) {
  SeamSlot& slot = seamSlot();
  std::lock_guard lock(slot.mutex);
  // A seam that tests false brings the real lookup back.
  slot.seam = std::move(seam);
}

}  // namespace platform::net
