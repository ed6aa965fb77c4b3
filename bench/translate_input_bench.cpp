// Typing into the translate bar's field: 200 characters through the real
// key views and the controller's key routing into the bar's field, against
// the same 200 characters typed into the host's field, on the virtual clock
// with the keys 0.15 s apart so that the fixed waits pass without counting.
//
// Reported per run: p50 and p99 of one key's main-thread work, the touch and
// everything the main loop runs after it until the keyboard is idle again.
// Target: the translate field's p99 at most 1.2 times the host field's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchHome.h"
#include "StiloraKeyboard/Controller/PredictionScheduling.h"
#include "StiloraKeyboard/Toolbar/Bars/StiloraToolbarViewController.h"
#include "apps/stilora-keyboard/Simulator.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/files/Files.h"

namespace {

using stilorakeyboard::Simulator;
using stilorakeyboard::SimulatorOptions;
using Clock = std::chrono::steady_clock;

constexpr size_t kCharacters = 200;
constexpr double kTargetRatio = 1.2;

// The p99 of each field, for the comparison after the runs.
double hostP99 = 0;
double translateP99 = 0;

// German words in lower case, as a user writes what the bar translates.
std::string words() {
  const std::string sentence = "hallo welt wie geht es dir heute ich schreibe dir aus berlin ";
  std::string out;
  while (out.size() < kCharacters) out += sentence;
  return out.substr(0, kCharacters);
}

std::shared_ptr<stilora::StiloraToolbarViewController> toolbarOf(Simulator& simulator) {
  for (const auto& child : simulator.controller()->children())
    if (auto found = std::dynamic_pointer_cast<stilora::StiloraToolbarViewController>(child))
      return found;
  return nullptr;
}

// The toolbar opened and the translate tab chosen, as the user does.
bool openTranslateBar(Simulator& simulator) {
  auto toolbar = toolbarOf(simulator);
  if (!toolbar || !toolbar->corrections || !toolbar->corrections->moreFeatureView) return false;
  simulator.controller()->toggleToolbar();
  simulator.settle();
  toolbar->corrections->moreFeaturesViewController(*toolbar->corrections->moreFeatureView,
                                                   stilora::MoreFeature::translate);
  simulator.pass(1.0);
  simulator.settle();
  auto bar = toolbar->corrections->translateViewController;
  return bar && bar->isTranslationInputEnabled();
}

void BM_TypeInto(benchmark::State& state, bool translateField) {
  bench::home();
  platform::files::setBundleIdentifier("com.quorvex.stilora.ios.keyboard");
  SimulatorOptions options;
  options.language = "en";
  options.skipOnboarding = true;
  options.host.hasFullAccess = true;
  options.host.traits.autocapitalizationType = platform::host::AutocapitalizationType::none;
  Simulator simulator(options);
  if (simulator.start().isFailure()) {
    state.SkipWithError("the keyboard did not start");
    return;
  }
  if (translateField && !openTranslateBar(simulator)) {
    state.SkipWithError("the translate bar did not open");
    return;
  }
  auto* executor = platform::dispatch::DeterministicExecutor::installed();
  auto& scheduling = stilora::PredictionScheduling::shared();
  const auto idle = [&] {
    return !scheduling.predictionTimer.isValid() &&
           executor->pendingCount(&scheduling.queue()) == 0 &&
           simulator.controller()->scanningTextProxy()->isIdle();
  };
  const std::string text = words();
  std::vector<double> us;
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
    executor->runUntil(idle, 1);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  // The keys went where they should: the host's text is untouched while
  // the bar takes them.
  const bool hostTyped = !simulator.app().text().empty();
  if (hostTyped == translateField) {
    state.SkipWithError(translateField ? "the keys reached the host" : "the host got no text");
    return;
  }
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  const double p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  state.counters["p99_us"] = p99;
  (translateField ? translateP99 : hostP99) = p99;
}

BENCHMARK_CAPTURE(BM_TypeInto, host_field, false)
    ->Iterations(kCharacters)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TypeInto, translate_field, true)
    ->Iterations(kCharacters)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (hostP99 > 0 && translateP99 > 0) {
    const double ratio = translateP99 / hostP99;
    std::printf("translate field p99 / host field p99 = %.2f (target <= %.1f)\n", ratio,
                kTargetRatio);
    if (ratio > kTargetRatio) return 1;
  }
  return 0;
}
