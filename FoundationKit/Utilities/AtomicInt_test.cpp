/*
 * Checks the counter from two sides: eight threads share 1000 increments and pool the numbers they
 * were given, and single steps from chosen starts show what happens at the range ends and around
 * zero.
 */
#include "FoundationKit/Utilities/AtomicInt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <thread>
#include <vector>

namespace foundationkit {
namespace {

TEST(AtomicInt, ConcurrentIncrementsHandOutEveryValueOnce) {
  constexpr int threads = 8;
  constexpr int total = 1000;
  AtomicInt counter(0);
  // Sized before any thread starts and never resized after, so each worker can append to its own
  // inner vector without a lock.
  std::vector<std::vector<int32_t>> seen(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    // 1000 does not divide by 8: the first threads take one more.
    const int share = total / threads + (t < total % threads ? 1 : 0);
    // t and share are copied because both change or go out of scope while the worker still runs.
    workers.emplace_back([&, t, share] {
      for (int i = 0; i < share; ++i) seen[t].push_back(counter.increment());
    });
  }
  for (auto& w : workers) w.join();

  std::vector<int32_t> all;
  for (const auto& s : seen) all.insert(all.end(), s.begin(), s.end());
  std::sort(all.begin(), all.end());
  std::vector<int32_t> expected(total);
  std::iota(expected.begin(), expected.end(), 1);
  // Sorted results must be exactly 1 to 1000, so a number handed out twice or skipped fails here.
  EXPECT_EQ(all, expected);
  EXPECT_EQ(counter.value(), total);
}

TEST(AtomicInt, StepsWrapAtTheEndsOfTheRange) {
  struct Case {
    int32_t start;
    bool up;
    int32_t expected;
  };
  const Case cases[] = {
      {INT32_MAX, true, INT32_MIN},
      {INT32_MIN, false, INT32_MAX},
      {-1, true, 0},
      {0, false, -1},
  };
  for (const auto& c : cases) {
    AtomicInt counter(c.start);
    EXPECT_EQ(c.up ? counter.increment() : counter.decrement(), c.expected) << c.start;
    EXPECT_EQ(counter.value(), c.expected);
  }
}

}  // namespace
}  // namespace foundationkit
