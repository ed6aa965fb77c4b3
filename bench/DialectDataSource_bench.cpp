// Dialect lookups and lists of the dialect data source, and a read of the
// recents from a real suite file. Targets: dialectsForString under 1 µs for
// a dialect key and under 5 µs for a locale identifier; languages and
// popularDialects under 200 µs each; a recents read under 10 µs.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "TranslationKit/Dialects/DialectDataSource.h"
#include "bench/BenchHome.h"

namespace {

using namespace translationkit;

DialectDataSource& source() {
  bench::home();
  static DialectDataSource instance(
      std::make_shared<DialectSettings>(std::string_view("group.bench")),
      platform::text::Locale{"en_US", "en", "US"});
  return instance;
}

void BM_DialectsForDialectKey(benchmark::State& state) {
  DialectDataSource& data = source();
  for (auto _ : state) benchmark::DoNotOptimize(data.dialectsForString("pt-BR"));
}
BENCHMARK(BM_DialectsForDialectKey);

void BM_DialectsForLocaleIdentifier(benchmark::State& state) {
  DialectDataSource& data = source();
  for (auto _ : state) benchmark::DoNotOptimize(data.dialectsForString("pt_BR"));
}
BENCHMARK(BM_DialectsForLocaleIdentifier);

void BM_DialectForLocaleIdentifier(benchmark::State& state) {
  DialectDataSource& data = source();
  for (auto _ : state) benchmark::DoNotOptimize(data.dialectForLocaleIdentifier("es_AR"));
}
BENCHMARK(BM_DialectForLocaleIdentifier);

void BM_Languages(benchmark::State& state) {
  DialectDataSource& data = source();
  for (auto _ : state) benchmark::DoNotOptimize(data.languages());
}
BENCHMARK(BM_Languages)->Unit(benchmark::kMicrosecond);

void BM_PopularDialects(benchmark::State& state) {
  DialectDataSource& data = source();
  for (auto _ : state)
    benchmark::DoNotOptimize(data.popularDialects(DialectDataSource::PopolarityRule::targetFirst));
}
BENCHMARK(BM_PopularDialects)->Unit(benchmark::kMicrosecond);

void BM_RecentsRead(benchmark::State& state) {
  DialectDataSource& data = source();
  for (const char* key : {"de", "fr-FR", "it", "ja", "en-US"})
    data.defaults()->appendRecentDialect(fromString<DialectKey>(key).value(),
                                         TranslationApp::stilora);
  for (auto _ : state) benchmark::DoNotOptimize(data.recentlyUsedDialects(TranslationApp::stilora));
}
BENCHMARK(BM_RecentsRead)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
