/*
 * Tests the cached size class, the idiom query and the reachability status. Device cases swap the
 * context's profile and reset the cache around each measurement. Reachability is checked first
 * with a stubbed route probe, then against real kernel routes in a forked child that reports
 * through a pipe, so the parent's own network stays untouched.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "SharedAppKit/Extensions/Device.h"
#include "SharedAppKit/Extensions/Reachability.h"
#include "platform/net/RouteProbe.h"
#include "platform/ui/Context.h"
#include "platform/ui/testing/UiTest.h"

namespace sharedappkit {
namespace {

using platform::net::RouteProbe;
using platform::ui::DeviceProfile;
using DeviceTest = platform::ui::testing::UiTest;

TEST_F(DeviceTest, SizeClassesFromTheScreenHeightComputedOnce) {
  // The heights sit on both sides of each threshold, 599 and 600, 699 and 700, so turning a "<"
  // into "<=" would fail.
  const struct {
    double height;
    Device::Size size;
  } cases[] = {{599, Device::Size::small},
               {600, Device::Size::medium},
               {699, Device::Size::medium},
               {700, Device::Size::large}};
  for (const auto& c : cases) {
    DeviceProfile profile = *DeviceProfile::builtin("390x844@3");
    profile.screenSize = {390, c.height};
    context().setProfile(profile);
    // The reset has to come before size() is called for the new profile, since a cached value from
    // the previous row would be returned otherwise.
    Device::resetSizeForTesting();
    EXPECT_EQ(Device::size(), c.size) << c.height;
    // A later change of the screen is not seen until the reset.
    profile.screenSize = {390, 1000};
    context().setProfile(profile);
    EXPECT_EQ(Device::size(), c.size) << c.height;
  }
  // The last profile is still 1000 points high, so a fresh computation gives large. The second
  // reset leaves no cached size behind for later tests.
  Device::resetSizeForTesting();
  EXPECT_TRUE(Device::isLarge());
  Device::resetSizeForTesting();

  context().setProfile(*DeviceProfile::builtin("pad-810x1080@2"));
  EXPECT_TRUE(Device::isPad());
  context().setProfile(*DeviceProfile::builtin("390x844@3"));
  EXPECT_FALSE(Device::isPad());
}

TEST(ReachabilityTest, StatusFromTheRouteProbe) {
  using Status = Reachability::Status;
  // With a running default route the interface name decides: eth0 is expected as not cellular,
  // wwan0 as cellular. A probe that yields no result counts as not reachable.
  const struct {
    const char* name;
    std::optional<RouteProbe::Result> probe;
    Status expected;
  } cases[] = {
      {"no default route", RouteProbe::Result{false, false, ""}, Status::notReachableStatus()},
      {"link not running", RouteProbe::Result{true, false, "eth0"}, Status::notReachableStatus()},
      {"eth0 running", RouteProbe::Result{true, true, "eth0"}, Status::reachableStatus(true)},
      {"wwan0 running", RouteProbe::Result{true, true, "wwan0"}, Status::reachableStatus(false)},
      {"netlink error", std::nullopt, Status::notReachableStatus()},
  };
  for (const auto& c : cases) {
    // The stub refers to the current table row, so it must not outlive the table; the null probe
    // set after the loop replaces it.
    RouteProbe::setProbeForTesting([&] { return c.probe; });
    EXPECT_EQ(Reachability::status(), c.expected) << c.name;
  }
  RouteProbe::setProbeForTesting(nullptr);
  EXPECT_FALSE(Status::reachableStatus(true) == Status::reachableStatus(false));
  EXPECT_TRUE((Status{false, true} == Status::notReachableStatus()));
}

// The real kernel, in a network namespace of a child process: each step's
// status is written as one letter (n: not reachable, c: reachable over
// cellular, o: reachable otherwise) to the child's exit pipe.
TEST(ReachabilityTest, TheKernelsRoutesInANetworkNamespace) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    // Creating a network namespace can be refused. The child then sends a lone "-" and exits with
    // 0, which the parent turns into a skipped test instead of a failure.
    if (::unshare(CLONE_NEWNET) != 0) {
      ::write(fds[1], "-", 1);
      ::_exit(0);
    }
    auto report = [&] {
      const Reachability::Status status = Reachability::status();
      const char letter = !status.reachable ? 'n' : status.notCellular ? 'o' : 'c';
      ::write(fds[1], &letter, 1);
    };
    auto run = [](const char* command) { return std::system(command) == 0; };
    report();  // only lo, down
    // The two ends of a veth pair depend on each other: lan0 has a carrier only while its peer
    // lan1 is up. Both ends and a default route are needed for the expected "o".
    const bool made =
        run("ip link add lan0 type veth peer name lan1 && ip link set lan1 up && "
            "ip addr add 192.0.2.2/24 dev lan0 && ip link set lan0 up && "
            "ip route add default via 192.0.2.1");
    // Exit code 2 lets the parent tell a failed setup from a wrong status letter. Leaving through
    // _exit keeps the child from running the exit handlers it inherited.
    if (!made) ::_exit(2);
    report();
    // Taking the link down drops its route, so the default route is added again after the rename.
    // The link is otherwise the same, so the new name alone turns "o" into "c".
    run("ip link set lan0 down && ip link set lan0 name wwan0 && ip link set wwan0 up && "
        "ip route add default via 192.0.2.1");
    report();
    run("ip link set lan1 down");  // the peer goes: no carrier
    report();
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent has closed its own write end, so read returns 0 once the child exits; with that end
  // open the loop would wait forever.
  std::string letters;
  char letter;
  while (::read(fds[0], &letter, 1) == 1) letters += letter;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (letters == "-") GTEST_SKIP() << "network namespaces are refused here";
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "ip could not set up the links";
  // One letter for each report in order: only loopback, lan0 up, the link renamed to wwan0, and
  // the peer down.
  EXPECT_EQ(letters, "nocn");
}

}  // namespace
}  // namespace sharedappkit
