// The keyboard controller's share of a keystroke: the main-thread work of
// one text change in a 64-character window (timers re-armed, no layout
// rebuild; target p99 <= 0.5 ms), and one run of the local suggestion
// pipeline on the en resources with the time of each source.

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "BenchHome.h"
#include "Percentiles.h"
#include "SharedAppKit/Environment/Environment.h"
#include "StiloraKeyboard/Controller/KeyboardExtensionViewController.h"
#include "StiloraKeyboard/Controller/PredictionScheduling.h"
#include "TimedSources.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/host/HostApp.h"
#include "platform/ui/Context.h"
#include "platform/ui/DeviceProfile.h"

namespace {

using stilora::KeyboardExtensionViewController;

// The keyboard shown over a field, on the real clock, once the models of
// its first set-up have loaded.
struct Shown {
  Shown() {
    bench::home();
    sharedappkit::Environment::setApp(sharedappkit::Global::App::stilora);
    platform::ui::Context::install(
        std::make_shared<platform::ui::Context>(platform::ui::DeviceProfile::defaultProfile()));
    KeyboardExtensionViewController::registerStoryboard();
    platform::host::HostConfig config;
    config.hasFullAccess = true;
    app = std::make_unique<platform::host::HostApp>(config);
    app->setText("The quick brown fox jumps over the lazy dog while the cat slee");
    controller = std::dynamic_pointer_cast<KeyboardExtensionViewController>(app->showKeyboard());
    platform::dispatch::RunLoop::main().runUntil(
        [] { return stilora::PredictionScheduling::shared().predictionsReady.load(); }, 60);
    platform::dispatch::RunLoop::main().runUntil(
        [&] { return controller->scanningTextProxy()->isIdle(); }, 10);
  }
  std::unique_ptr<platform::host::HostApp> app;
  std::shared_ptr<KeyboardExtensionViewController> controller;
};

Shown& shown() {
  static Shown* s = new Shown();
  return *s;
}

void BM_TextChangeMainThread(benchmark::State& state) {
  Shown& s = shown();
  bench::Percentiles times;
  const std::string base = "The quick brown fox jumps over the lazy dog while the cat sle";
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.app->setText(base + std::string(1, char('a' + (i++ % 26))) + "p");
    state.ResumeTiming();
    times.start();
    s.controller->textDidChange(nullptr);
    times.stop();
  }
  times.report(state);
}
BENCHMARK(BM_TextChangeMainThread)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_CollectSuggestions(benchmark::State& state) {
  Shown& s = shown();
  s.app->setText("I would like to go to the stati");
  s.controller->textDidChange(nullptr);
  std::map<std::string, double> spent;
  bench::Percentiles times;
  const auto snapshot = s.controller->takeSnapshot();
  for (auto _ : state) {
    const stilora::SuggestionSources sources =
        bench::timedSources(s.controller->suggestionSources(), spent);
    times.start();
    auto out = stilora::collectSuggestions(snapshot, sources);
    times.stop();
    benchmark::DoNotOptimize(out);
  }
  for (const auto& [name, total] : spent) state.counters[name] = total / double(state.iterations());
  times.report(state);
}
BENCHMARK(BM_CollectSuggestions)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
