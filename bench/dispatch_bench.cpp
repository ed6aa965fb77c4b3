// Latency of the main-thread hop that network and worker completions take,
// and the cost of arming and cancelling timers (re-armed on every keystroke).
#include <benchmark/benchmark.h>

#include <atomic>

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Timer.h"

namespace {
using namespace platform::dispatch;

// Serial queue -> main -> back to the queue, with main pumping its loop. The
// round trip ends with one more hop to main, which is what wakes the pump.
void BM_HopQueueToMainAndBack(benchmark::State& state) {
  SerialQueue queue("bench.hop");
  for (auto _ : state) {
    bool done = false;
    queue.async([&] {
      RunLoop::main().async(
          [&] { queue.async([&] { RunLoop::main().async([&] { done = true; }); }); });
    });
    RunLoop::main().runUntil([&] { return done; }, 10.0);
  }
}
BENCHMARK(BM_HopQueueToMainAndBack)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

void BM_TimerArmAndCancel(benchmark::State& state) {
  Timer timer = Timer::scheduled(RunLoop::main(), 1.0, false, [] {});
  for (auto _ : state) {
    timer.rearm(1.0);
  }
  timer.invalidate();
}
BENCHMARK(BM_TimerArmAndCancel);

void BM_TimerCreateAndDestroy(benchmark::State& state) {
  for (auto _ : state) {
    Timer timer = Timer::scheduled(RunLoop::main(), 1.0, false, [] {});
    benchmark::DoNotOptimize(timer);
  }
}
BENCHMARK(BM_TimerCreateAndDestroy);

}  // namespace

BENCHMARK_MAIN();
