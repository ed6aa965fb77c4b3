#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace platform::dispatch::testing {

// The threads of this process now.
inline int threadCount() {
  std::error_code error;
  int count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
       it.increment(error))
    ++count;
  return count;
}

// Waits, for a bounded time, until `condition` holds on real threads;
// tells whether it did.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds within = std::chrono::seconds(20)) {
  const auto giveUpAt = std::chrono::steady_clock::now() + within;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= giveUpAt) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Waits until the process runs at most `count` threads: a thread that ends
// does so a little after the code that let it go returned.
inline bool threadCountFallsTo(int count,
                               std::chrono::milliseconds within = std::chrono::seconds(20)) {
  return eventually([count] { return threadCount() <= count; }, within);
}

}  // namespace platform::dispatch::testing
