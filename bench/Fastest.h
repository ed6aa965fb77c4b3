#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace stilora::bench {

// The machine is shared: the fastest of the repetitions is the figure least
// disturbed by other work.
inline double fastest(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

// Wall time in milliseconds, the fastest of five runs: for work that runs
// in other processes or on other threads.
inline void wallTimeFastestOfFive(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Repetitions(5)
      ->ComputeStatistics("min", fastest);
}

}  // namespace stilora::bench
