#pragma once

// Per-iteration times of a benchmark, for targets stated as a percentile:
// the median and the 99th percentile, in microseconds, as counters.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

class Percentiles {
 public:
  void start() { start_ = std::chrono::steady_clock::now(); }
  void stop() {
    times_.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start_)
            .count());
  }
  void report(benchmark::State& state) {
    if (times_.empty()) return;
    std::sort(times_.begin(), times_.end());
    state.counters["p50_us"] = times_[times_.size() / 2];
    state.counters["p99_us"] = times_[std::min(times_.size() - 1, times_.size() * 99 / 100)];
  }

 private:
  std::chrono::steady_clock::time_point start_;
  std::vector<double> times_;
};

}  // namespace bench
