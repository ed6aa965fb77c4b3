// The built-in dialect table: building it, reading keys from text, and
// looking dialects up. Targets: build (names decode included) under 10 ms,
// DialectKey from text under 200 ns, lookup by key under 50 ns.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Dialects/LanguageNames.h"
#include "TranslationKit/Dialects/detail/LanguageNamesTable.h"

namespace {

using namespace translationkit;

void BM_DecodeLanguageNames(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(detail::decodeLanguageNames(languageNamesJson()));
}
BENCHMARK(BM_DecodeLanguageNames)->Unit(benchmark::kMillisecond);

void BM_BuildDialectTable(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(buildDialectTable("en"));
}
BENCHMARK(BM_BuildDialectTable)->Unit(benchmark::kMillisecond);

// What the first read of Dialect::dialects() costs: the names decode and the
// 102 rows.
void BM_BuildDialectTableWithNamesDecode(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(detail::decodeLanguageNames(languageNamesJson()));
    benchmark::DoNotOptimize(buildDialectTable("en"));
  }
}
BENCHMARK(BM_BuildDialectTableWithNamesDecode)->Unit(benchmark::kMillisecond);

void BM_DialectKeyFromString(benchmark::State& state) {
  std::vector<std::string> texts;
  for (DialectKey key : allCases<DialectKey>()) texts.emplace_back(rawValue(key));
  texts.emplace_back("en-GB");  // a miss
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fromString<DialectKey>(texts[i]));
    i = (i + 1) % texts.size();
  }
}
BENCHMARK(BM_DialectKeyFromString);

void BM_DialectLookup(benchmark::State& state) {
  const DialectTable& table = Dialect::dialects();
  const auto keys = allCases<DialectKey>();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&table.at(keys[i]));
    i = (i + 1) % keys.size();
  }
}
BENCHMARK(BM_DialectLookup);

}  // namespace

BENCHMARK_MAIN();
