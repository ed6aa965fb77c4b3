// The synonyms panel over 200 sentences that each hold an adjective, laid
// out in a 390-point window: a selection reset (clearSelection(), after a
// word was chosen) against one rebuild of the pages (buildSentencePages()).
// A reset rebuilds every page once, not once per page. Target: the reset
// within 1.5x one rebuild. The program prints the ratio of the fastest
// runs and exits non-zero when the target is missed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "StiloraKeyboard/Synonyms/SynonymsDetailViewController.h"
#include "bench/BenchHome.h"
#include "platform/ui/Context.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/Window.h"

namespace {

constexpr int kSentences = 200;
const char* const kAdjectives[] = {"big", "small", "happy", "old", "quick", "bright", "quiet"};

std::string text() {
  std::string out;
  for (int i = 0; i < kSentences; ++i)
    out += "Sentence " + std::to_string(i + 1) + " has a " + kAdjectives[i % 7] + " dog. ";
  return out;
}

struct Panel {
  std::shared_ptr<platform::ui::Context> context =
      std::make_shared<platform::ui::Context>(*platform::ui::DeviceProfile::builtin("390x844@3"));
  std::shared_ptr<platform::ui::Window> window;
  std::shared_ptr<stilora::SynonymsDetailViewController> panel;

  Panel() {
    bench::home();
    platform::ui::Context::install(context);
    panel = std::make_shared<stilora::SynonymsDetailViewController>();
    panel->languageCode = [] { return std::string("en"); };
    panel->setText(text());
    window = std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, 390, 260});
    window->setRootViewController(panel);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    panel->reloadSentences();
    window->layoutIfNeeded();
  }
  ~Panel() {
    window->setRootViewController(nullptr);
    panel.reset();
    window.reset();
    platform::ui::Context::install(nullptr);
  }
  // A word chosen on the first page, as a tap chooses it.
  void choose() {
    const auto& page = panel->sentencesWithAdjectives.front();
    const auto& word = page->words().front();
    page->selectWord(static_cast<int64_t>(word.range.location),
                     static_cast<int64_t>(page->text().size()));
  }
};

Panel& scene() {
  static Panel made;
  return made;
}

void BM_PageRebuild(benchmark::State& state) {
  auto& s = scene();
  for (auto _ : state) s.panel->buildSentencePages();
  state.counters["pages"] = static_cast<double>(s.panel->sentencesWithAdjectives.size());
}
BENCHMARK(BM_PageRebuild)->Unit(benchmark::kMillisecond);

void BM_SelectionReset(benchmark::State& state) {
  auto& s = scene();
  for (auto _ : state) {
    state.PauseTiming();
    s.choose();
    state.ResumeTiming();
    s.panel->clearSelection();
  }
}
BENCHMARK(BM_SelectionReset)->Unit(benchmark::kMillisecond);

template <typename Before, typename Work>
double fastestSeconds(Before before, Work work) {
  double best = 1e9;
  for (int i = 0; i < 15; ++i) {
    before();
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto& s = scene();
  const std::size_t pages = s.panel->sentencesWithAdjectives.size();
  if (pages != kSentences) {
    std::printf("the panel found %zu sentences with adjectives, not %d\n", pages, kSentences);
    return 1;
  }
  const double rebuild = fastestSeconds([] {}, [&] { s.panel->buildSentencePages(); });
  const double reset = fastestSeconds([&] { s.choose(); }, [&] { s.panel->clearSelection(); });
  const double ratio = reset / rebuild;
  std::printf(
      "selection reset %.2f ms, one page rebuild %.2f ms over %zu pages: %.2fx (target 1.5x) "
      "%s\n",
      reset * 1e3, rebuild * 1e3, pages, ratio, ratio <= 1.5 ? "met" : "MISSED");
  return ratio <= 1.5 ? 0 : 1;
}
