#include "platform/dispatch/Clock.h"

#include "platform/dispatch/VirtualTime.h"

namespace platform::dispatch {

double RealClock::now() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Clock::WallTime RealClock::wallNow() const { return std::chrono::system_clock::now(); }

const RealClock& RealClock::instance() {
  // Never destroyed: queue workers still winding down while the process
  // exits read it after static destruction has begun.
  static const RealClock& clock = *new RealClock;
  return clock;
}

const Clock& Clock::current() {
  if (DeterministicExecutor* executor = DeterministicExecutor::installed())
    return executor->clock();
  return RealClock::instance();
}

}  // namespace platform::dispatch
