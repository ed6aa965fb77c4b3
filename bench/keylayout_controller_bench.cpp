// The key-layout controller's work on the main thread. Targets: a tap
// through the controller (highlight, preview, appearance refresh, report)
// at most 100 µs at the 99th percentile; a shift-condition change, which
// relays out and configures every key of the en layout, at most 1 ms, since
// it runs on every shift.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "KeyboardKit/KeyLayoutController/ControllerScript.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/ui/Context.h"
#include "platform/ui/EventSimulator.h"

namespace {

using namespace keyboardkit;
using namespace platform::ui;

struct Keyboard {
  std::shared_ptr<Context> previous =
      Context::install(std::make_shared<Context>(*DeviceProfile::builtin("375x667@2")));
  platform::dispatch::ScopedVirtualTime time;
  KeyboardScene scene = *makeKeyboardScene("en");
  ~Keyboard() {
    scene = {};
    Context::install(previous);
  }
};

void BM_TapThroughTheController(benchmark::State& state) {
  Keyboard keyboard;
  EventSimulator events(keyboard.scene.window);
  auto& keys = *keyboard.scene.controller->keyLayoutView();
  const Point g = keys.convertPointToView(keys.keyRects->at("g").center(), nullptr);
  std::vector<double> micros;
  micros.reserve(size_t(state.max_iterations));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    events.down(1, g);
    events.up(1);
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
    state.PauseTiming();
    keyboard.scene.recorder->lines.clear();
    // Lets the preview hide, as between real taps.
    keyboard.time.advance(0.1);
    state.ResumeTiming();
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty())
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
BENCHMARK(BM_TapThroughTheController)->Unit(benchmark::kMicrosecond);

void BM_ShiftConditionChange(benchmark::State& state) {
  Keyboard keyboard;
  auto& controller = *keyboard.scene.controller;
  bool shifted = false;
  for (auto _ : state) {
    shifted = !shifted;
    controller.setShiftCondition(shifted ? ShiftCondition::shift : ShiftCondition::regular);
  }
}
BENCHMARK(BM_ShiftConditionChange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
