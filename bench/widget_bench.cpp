// The widget deliverable on its generated bundle: one timeline request of
// each widget and family (target: under 1 ms), and the layout plus PNG of
// one widget at 3 pixels per point with Pango's metrics, as the program
// draws (target: under 20 ms). The common mistakes' random ordering of the
// whole table is timed beside the timeline for reference. "p50_us" is the
// median per call.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/Percentiles.h"
#include "platform/ui/Context.h"
#include "platform/ui/render/PangoTextMeasurer.h"
#include "platform/widgets/Layout.h"
#include "platform/widgets/WidgetSizes.h"
#include "platform/widgets/render/WidgetRenderer.h"
#include "widget/StiloraWidgets.h"

namespace {

using platform::widgets::WidgetFamily;

std::unique_ptr<platform::widgets::WidgetInstance> instanceOf(const std::string& kind) {
  for (const auto& widget : widget::StiloraWidgets().body()) {
    const auto configuration = widget->body();
    if (configuration.kind() == kind) return configuration.makeInstance(R"({"interval": 15})");
  }
  return nullptr;
}

// range(0): 0 synonyms, 1 common mistakes; range(1): the family.
void BM_TimelineRequest(benchmark::State& state) {
  const auto instance = instanceOf(state.range(0) == 0 ? widget::kSynonymsWidgetKind
                                                       : widget::kCommonMistakesWidgetKind);
  platform::widgets::TimelineProviderContext context;
  context.family = static_cast<WidgetFamily>(state.range(1));
  bench::Percentiles percentiles;
  int answered = 0;
  for (auto _ : state) {
    percentiles.start();
    instance->getTimeline(context, [&](platform::widgets::AnyTimeline timeline) {
      answered += static_cast<int>(timeline.entries.size());
      benchmark::DoNotOptimize(timeline);
    });
    percentiles.stop();
  }
  if (answered != state.iterations()) state.SkipWithError("a timeline request gave no entry");
  percentiles.report(state);
}
BENCHMARK(BM_TimelineRequest)
    ->ArgNames({"commonMistakes", "family"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1});

// The whole table in random order, one row kept.
void BM_CommonMistakeBySorting(benchmark::State& state) {
  const std::string file = std::string(STILORA_WIDGET_BUNDLE_DIR) + "/common-mistakes.sqlite";
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  bench::Percentiles percentiles;
  for (auto _ : state) {
    percentiles.start();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM words ORDER BY random() LIMIT 1", -1, &statement,
                       nullptr);
    benchmark::DoNotOptimize(sqlite3_step(statement));
    sqlite3_finalize(statement);
    percentiles.stop();
  }
  percentiles.report(state);
  sqlite3_close(db);
}
BENCHMARK(BM_CommonMistakeBySorting);

// The placeholder's view of one widget and family (range(0): 0 synonyms, 1
// common mistakes; range(1): the family), with a context of the default
// phone that measures with Pango, as the program draws.
struct DrawingSetup {
  explicit DrawingSetup(const benchmark::State& state)
      : context(std::make_shared<platform::ui::Context>(
            *platform::ui::DeviceProfile::builtin("390x844@3"))),
        family(static_cast<WidgetFamily>(state.range(1))),
        size(*platform::widgets::widgetSize("390x844@3", family)) {
    context->setTextMeasurer(std::make_shared<platform::ui::render::PangoTextMeasurer>());
    previous = platform::ui::Context::install(context);
    const auto instance = instanceOf(state.range(0) == 0 ? widget::kSynonymsWidgetKind
                                                         : widget::kCommonMistakesWidgetKind);
    platform::widgets::TimelineProviderContext request;
    request.family = family;
    entry = instance->placeholder(request);
  }
  ~DrawingSetup() { platform::ui::Context::install(previous); }

  platform::widgets::ViewNode view() const {
    platform::widgets::ScopedEnvironmentValues environment({family});
    return entry.content();
  }

  std::shared_ptr<platform::ui::Context> context, previous;
  WidgetFamily family;
  platform::ui::Size size;
  platform::widgets::AnyEntry entry;
};

void BM_LayoutAndPng(benchmark::State& state) {
  const DrawingSetup setup(state);
  const auto file = std::filesystem::temp_directory_path() /
                    ("widget_bench_" + std::to_string(getpid()) + ".png");
  bench::Percentiles percentiles;
  for (auto _ : state) {
    percentiles.start();
    const auto record = platform::widgets::layout(setup.view(), setup.size, setup.family,
                                                  setup.context->textMeasurer());
    auto written = platform::widgets::render::writePng(record, file,
                                                       platform::ui::UserInterfaceStyle::light, 3);
    percentiles.stop();
    if (written.isFailure()) state.SkipWithError(written.failureError().message().c_str());
  }
  percentiles.report(state);
  std::filesystem::remove(file);
}
BENCHMARK(BM_LayoutAndPng)
    ->ArgNames({"commonMistakes", "family"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// The layout pass alone, for the share of it in the above.
void BM_Layout(benchmark::State& state) {
  const DrawingSetup setup(state);
  const auto view = setup.view();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        platform::widgets::layout(view, setup.size, setup.family, setup.context->textMeasurer()));
}
BENCHMARK(BM_Layout)
    ->ArgNames({"commonMistakes", "family"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
