// The keys' tap areas after a keystroke: the adjustments for the word
// before the cursor over the English table and a full letter layout
// (target p99 <= 20 us; it runs after every keystroke), and the load of
// the English table (target <= 5 ms).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "KeyboardKit/KeyLayouts/CharKeyLayout.h"
#include "KeyboardKit/KeyLayouts/PhoneCharLayouter.h"
#include "Percentiles.h"
#include "StiloraKeyboard/TapAreas/TapAreaAdaptation.h"

namespace {

std::vector<std::string> letterKeys() {
  const auto layout = keyboardkit::CharKeyLayout::load<keyboardkit::PhoneCharLayouter>(
      "en", "qwerty", platform::host::KeyboardType::defaultType, true, true, false);
  return layout ? layout->requiredKeyIdentifiers() : std::vector<std::string>{};
}

void BM_UpdateTapAreaAdjustments(benchmark::State& state) {
  stilora::TapAreaAdaptation adaptation;
  if (!adaptation.load(platform::files::Bundle::main(), "en")) {
    state.SkipWithError("no English table in the bundle");
    return;
  }
  const auto keys = letterKeys();
  if (keys.empty()) {
    state.SkipWithError("no English letter layout");
    return;
  }
  // A sentence typed letter by letter, as the keyboard sees it.
  const std::string sentence = "The quick brown fox jumps over the lazy dog, then thinks. ";
  bench::Percentiles times;
  size_t i = 1;
  for (auto _ : state) {
    const std::string before = sentence.substr(0, i);
    times.start();
    auto adjustments = adaptation.adjustmentsFor(before, std::nullopt, keys, 2.0);
    times.stop();
    benchmark::DoNotOptimize(adjustments);
    i = i % sentence.size() + 1;
  }
  times.report(state);
  state.counters["keys"] = double(keys.size());
}
BENCHMARK(BM_UpdateTapAreaAdjustments)->Iterations(20000);

void BM_LoadEnglishTable(benchmark::State& state) {
  bench::Percentiles times;
  for (auto _ : state) {
    stilora::TapAreaAdaptation adaptation;
    times.start();
    const bool loaded = adaptation.load(platform::files::Bundle::main(), "en");
    times.stop();
    if (!loaded) state.SkipWithError("no English table in the bundle");
    benchmark::DoNotOptimize(adaptation);
  }
  times.report(state);
}
BENCHMARK(BM_LoadEnglishTable)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
