// One keystroke of the keyboard as a person types it: the touch on the real
// key view, the host's text change and callback, the controller, the
// suggestion pipeline on the predictions queue, the text-replacement
// manager and the bar's redraw, on the virtual clock with the keys 0.15 s
// apart, so that the fixed waits (the prediction timer, the bar's
// coalescing) pass without counting. English prose from the GPL; de and es
// type the same letters into their own models.
//
// Reported per language: p50 and p99 of the whole path (target for en:
// p99 <= 5 ms), of the touch itself (main thread, synchronous) and of what
// follows it (the pipeline and the main-thread work after it), and each
// pipeline source's mean time per keystroke, run again on the same input
// outside the timed path.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchHome.h"
#include "StiloraKeyboard/Controller/PredictionScheduling.h"
#include "TimedSources.h"
#include "apps/stilora-keyboard/Simulator.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/files/Files.h"

namespace {

using stilorakeyboard::Simulator;
using stilorakeyboard::SimulatorOptions;

constexpr size_t kKeystrokes = 2000;
using Clock = std::chrono::steady_clock;

// Wall times of one part of the path, in microseconds.
struct Times {
  std::vector<double> us;
  void add(Clock::time_point from, Clock::time_point to) {
    us.push_back(std::chrono::duration<double, std::micro>(to - from).count());
  }
  void report(benchmark::State& state, const std::string& prefix) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters[prefix + "p50_us"] = us[us.size() / 2];
    state.counters[prefix + "p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  }
};

// Letters, spaces and the full stops and commas of the prose, lower case,
// without the characters that would switch pages.
std::string prose() {
  std::ifstream in("/usr/share/common-licenses/GPL-3");
  std::stringstream all;
  all << in.rdbuf();
  std::string out;
  bool space = true;
  for (char c : all.str()) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z') {
      out += c;
      space = false;
    } else if (!space) {
      out += ' ';
      space = true;
    }
    if (out.size() >= kKeystrokes + 200) break;
  }
  return out;
}

void BM_Keystroke(benchmark::State& state, const char* language) {
  bench::home();
  platform::files::setBundleIdentifier("com.quorvex.stilora.ios.keyboard");
  SimulatorOptions options;
  options.language = language;
  options.skipOnboarding = true;
  options.host.traits.autocapitalizationType = platform::host::AutocapitalizationType::none;
  Simulator simulator(options);
  if (simulator.start().isFailure()) {
    state.SkipWithError("the keyboard did not start");
    return;
  }
  const std::string text = prose();
  auto* executor = platform::dispatch::DeterministicExecutor::installed();
  auto& scheduling = stilora::PredictionScheduling::shared();
  const auto shown = [&] {
    return !scheduling.predictionTimer.isValid() &&
           executor->pendingCount(&scheduling.queue()) == 0 &&
           simulator.controller()->scanningTextProxy()->isIdle();
  };
  Times whole, touch, after;
  std::map<std::string, double> spent;
  size_t at = 0;
  for (auto _ : state) {
    simulator.pass(Simulator::kTapInterval);
    const std::string key = text[at] == ' ' ? "space" : std::string(1, text[at]);
    at = (at + 1) % text.size();
    const auto start = Clock::now();
    if (simulator.tapKey(key).isFailure()) {
      state.SkipWithError(("no key " + key).c_str());
      return;
    }
    const auto touched = Clock::now();
    executor->runUntil(shown, 1);
    const auto end = Clock::now();
    whole.add(start, end);
    touch.add(start, touched);
    after.add(touched, end);
    state.PauseTiming();
    // The sources on the same input, outside the timed path.
    auto& controller = *simulator.controller();
    const auto snapshot = controller.takeSnapshot();
    const auto sources = bench::timedSources(controller.suggestionSources(), spent);
    benchmark::DoNotOptimize(stilora::collectSuggestions(snapshot, sources));
    state.ResumeTiming();
  }
  whole.report(state, "");
  touch.report(state, "touch_");
  after.report(state, "after_touch_");
  for (const auto& [name, total] : spent) state.counters[name] = total / double(state.iterations());
}

BENCHMARK_CAPTURE(BM_Keystroke, en, "en")->Iterations(kKeystrokes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, de, "de")->Iterations(kKeystrokes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, es, "es")->Iterations(kKeystrokes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
