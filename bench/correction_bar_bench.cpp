// The corrections bar rebuilding its row of chips, at a row 390 points wide
// (one chip per page), on virtual time so that the scroll and fade
// animations it starts cost no wall time.
//
// Targets:
// - a rebuild in which all 20 corrections are unchanged (every chip is
//   reused, none loaded): p99 under 1 ms (counter p99_us);
// - a rebuild of 200 new corrections (200 chips loaded from their nib):
//   p99 under 50 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "StiloraKeyboard/Toolbar/Bars/CorrectionsStackViewController.h"
#include "bench/BenchHome.h"
#include "bench/Percentiles.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/ui/Context.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

namespace {

using stilora::CorrectionsStackViewController;
using stilora::TextReplacement;

std::vector<TextReplacement> corrections(int count, int salt) {
  std::vector<TextReplacement> out;
  for (int i = 0; i < count; ++i) {
    const std::string word = "w" + std::to_string(salt) + "-" + std::to_string(i);
    const int64_t at = 10 * i;
    out.emplace_back(
        stilora::Range<stilora::CharacterPosition>(at, at + static_cast<int64_t>(word.size())),
        stilora::TextReplacementAnchor::relativeToKnownText, word, word + "s",
        stilora::TextReplacementType::serverCorrection("grammar"), 0.9f);
  }
  return out;
}

struct Bar {
  Bar() {
    bench::home();
    platform::ui::Context::install(context);
    stilora::registerCorrectionsStackStoryboard();
    bar = std::dynamic_pointer_cast<CorrectionsStackViewController>(
        platform::ui::Storyboard::named("CorrectionsStackViewController")
            .instantiateInitialViewController());
    window->addSubview(bar->view());
    bar->view()->setFrame(platform::ui::Rect(0, 0, 390 + 54, 54));
    bar->view()->layoutIfNeeded();
  }
  ~Bar() {
    bar.reset();
    window.reset();
    time.runUntilIdle();
    platform::ui::Context::install(nullptr);
  }
  // What the rebuild left behind: its animations and the log of them.
  void settle() {
    time.advance(1.0);
    context->animationLog().clear();
  }
  // One timed rebuild, then the untimed settling.
  void timedReload(benchmark::State& state, bench::Percentiles& times) {
    times.start();
    bar->reloadCorrectionButtons();
    times.stop();
    state.PauseTiming();
    settle();
    state.ResumeTiming();
  }

  platform::dispatch::ScopedVirtualTime time;
  std::shared_ptr<platform::ui::Context> context =
      std::make_shared<platform::ui::Context>(*platform::ui::DeviceProfile::builtin("390x844@3"));
  std::shared_ptr<platform::ui::Window> window =
      std::make_shared<platform::ui::Window>(platform::ui::Rect(0, 0, 390, 844));
  std::shared_ptr<CorrectionsStackViewController> bar;
};

void BM_ReloadReusedChips(benchmark::State& state) {
  Bar setup;
  setup.bar->errors = corrections(static_cast<int>(state.range(0)), 0);
  setup.bar->reloadCorrectionButtons();
  setup.settle();
  bench::Percentiles times;
  for (auto _ : state) setup.timedReload(state, times);
  times.report(state);
}
BENCHMARK(BM_ReloadReusedChips)->Arg(20)->Iterations(500)->Unit(benchmark::kMicrosecond);

void BM_ReloadNewChips(benchmark::State& state) {
  Bar setup;
  bench::Percentiles times;
  int salt = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setup.bar->errors = {};
    setup.bar->reloadCorrectionButtons();
    setup.settle();
    setup.bar->errors = corrections(static_cast<int>(state.range(0)), ++salt);
    state.ResumeTiming();
    setup.timedReload(state, times);
  }
  times.report(state);
}
BENCHMARK(BM_ReloadNewChips)->Arg(200)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
