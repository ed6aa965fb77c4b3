// The widget's data providers on the databases generated for its bundle:
// random words by rowid against the random ordering of the whole table,
// synonym lookups against a bare SQLite statement reset and rebound per
// call, and one random common mistake. "p50_us" is the median per call.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/Percentiles.h"
#include "widget/Data/CommonMistakesProvider.h"
#include "widget/Data/SynonymProvider.h"

namespace {

// The widget's resources are a bundle of their own.
const bool kBundle = [] { return setenv("STILORA_BUNDLE", STILORA_WIDGET_BUNDLE_DIR, 1) == 0; }();

// Only the two bare SQLite benchmarks open this path themselves; the providers are built without
// being told it.
const std::string kDatabase = std::string(STILORA_WIDGET_BUNDLE_DIR) + "/synonyms-filtered.sqlite";

// The provider is built before the loop, so its construction stays out of the samples. The first
// argument, 6 or 16, is also the word length limit given to BM_RandomWordBySorting, which lets the
// runs be compared in pairs.
void BM_RandomWord(benchmark::State& state) {
  widget::SynonymProvider provider;
  bench::Percentiles percentiles;
  for (auto _ : state) {
    percentiles.start();
    benchmark::DoNotOptimize(provider.fetchRandomWord(state.range(0), state.range(1), 12));
    percentiles.stop();
  }
  percentiles.report(state);
}

// The random ordering of every qualifying row, as a file without the side
// table is served.
void BM_RandomWordBySorting(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(kDatabase.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  bench::Percentiles percentiles;
  for (auto _ : state) {
    percentiles.start();
    sqlite3_stmt* statement = nullptr;
    // Preparing and finalizing sit inside the timed part, so each sample carries the cost of
    // parsing and planning too. The random order is known only once the table has been scanned, so
    // the single step below does all of that work before it returns its one row.
    sqlite3_prepare_v2(db,
                       "SELECT * FROM synonyms WHERE length(word) <= ?1 ORDER BY random() LIMIT 1",
                       -1, &statement, nullptr);
    sqlite3_bind_int64(statement, 1, state.range(0));
    benchmark::DoNotOptimize(sqlite3_step(statement));
    sqlite3_finalize(statement);
    percentiles.stop();
  }
  percentiles.report(state);
  sqlite3_close(db);
}

// Built on the first call and returned by reference, so the timed loops do not copy the list.
const std::vector<std::string>& words() {
  static const std::vector<std::string> list = {"big",   "happy",  "fast", "bright", "small",
                                                "quick", "strong", "cold", "old",    "new"};
  return list;
}

void BM_Synonyms(benchmark::State& state) {
  widget::SynonymProvider provider;
  bench::Percentiles percentiles;
  std::size_t i = 0;
  for (auto _ : state) {
    percentiles.start();
    // The index wraps round the ten words: the eleventh call has i = 10 and asks for "big" again.
    // The 6 and 12 are the same limits that the bare statement binds below.
    benchmark::DoNotOptimize(provider.fetchSynonyms(words()[i++ % words().size()], 6, 12));
    percentiles.stop();
  }
  percentiles.report(state);
}

void BM_SynonymsBareResetAndRebind(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(kDatabase.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  // Prepared once, outside the loop, so a sample covers binding, stepping, copying the rows and
  // resetting, but no parsing.
  sqlite3_prepare_v2(db,
                     "SELECT word, synonym FROM synonyms WHERE word = ?1 AND length(synonym) <= ?3 "
                     "LIMIT ?2",
                     -1, &statement, nullptr);
  bench::Percentiles percentiles;
  std::size_t i = 0;
  for (auto _ : state) {
    percentiles.start();
    const std::string& word = words()[i++ % words().size()];
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text at once. The byte length is
    // passed, so no terminator is searched for.
    sqlite3_bind_text(statement, 1, word.data(), static_cast<int>(word.size()), SQLITE_TRANSIENT);
    // Parameters are bound by number and not by their place in the text: 2 is the row limit and 3
    // the longest synonym, though ?3 comes first in the SQL.
    sqlite3_bind_int64(statement, 2, 6);
    sqlite3_bind_int64(statement, 3, 12);
    // The text pointers of a row hold only until the next step or reset, so each row is copied
    // into strings before moving on.
    std::vector<std::pair<std::string, std::string>> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    }
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the next
    // round depends on this call.
    sqlite3_reset(statement);
    benchmark::DoNotOptimize(rows);
    percentiles.stop();
  }
  percentiles.report(state);
  // The statement goes first: sqlite3_close fails with SQLITE_BUSY while one is still open.
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

void BM_CommonMistake(benchmark::State& state) {
  widget::CommonMistakesProvider provider;
  bench::Percentiles percentiles;
  for (auto _ : state) {
    percentiles.start();
    benchmark::DoNotOptimize(
        provider.fetchCommonMistakesFromDB(widget::CommonMistakeType::words, 1));
    percentiles.stop();
  }
  percentiles.report(state);
}

}  // namespace

BENCHMARK(BM_RandomWord)->Args({6, 3})->Args({16, 6})->Unit(benchmark::kMicrosecond);
// Reported in milliseconds, while BM_RandomWord uses microseconds: 1 ms here equals 1,000 us
// there.
BENCHMARK(BM_RandomWordBySorting)->Arg(6)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Synonyms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SynonymsBareResetAndRebind)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommonMistake)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
