#pragma once

#include <gtest/gtest.h>

#include "platform/dispatch/VirtualTime.h"

namespace platform::dispatch::testing {

// A test fixture that runs the test on virtual time: the main loop and all
// serial queues run on the test's thread, and time moves only through
// `advance`. Removed after the test, so nothing leaks into the next one.
class VirtualTimeTest : public ::testing::Test {
 public:
  void advance(double seconds) { time_.advance(seconds); }
  void runUntilIdle() { time_.runUntilIdle(); }
  double now() const { return time_.now(); }
  DeterministicExecutor& executor() { return time_.executor(); }

 private:
  ScopedVirtualTime time_;
};

}  // namespace platform::dispatch::testing
