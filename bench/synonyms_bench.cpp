// Synonym lookups on the generated English database: the provider against
// two peers on the bare SQLite API with the same SQL (a statement prepared
// per call, and one statement reset and rebound per call), the same lookups
// on a copy without the index, and the random word's full scan.
//
// Each lookup is timed on its own: "p50_us" is the median per lookup.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "StiloraKeyboard/Synonyms/SynonymProvider.h"
#include "StiloraKeyboard/Synonyms/testing/SeededHeadwords.h"
#include "bench/Percentiles.h"
#include "platform/files/Bundle.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLookup =
    "SELECT word, synonym, pos, score FROM synonyms WHERE word = ?1 ORDER BY score DESC LIMIT ?2";
constexpr std::size_t kWords = 10000;

fs::path database(const char* name) {
  const auto path = platform::files::Bundle::main().pathForResource(name, "sqlite");
  if (!path) throw std::runtime_error("build the synonym databases first");
  return *path;
}

const std::vector<std::string>& headwords() {
  static const std::vector<std::string> words = [] {
    auto chosen = stilora::testing::seededHeadwords(database("synonyms"), kWords, 1101);
    std::shuffle(chosen.begin(), chosen.end(), std::mt19937(7));
    return chosen;
  }();
  return words;
}

// Times each call of `lookup` over the headwords, round after round.
template <typename Lookup>
void timeLookups(benchmark::State& state, Lookup lookup) {
  const auto& words = headwords();
  bench::Percentiles percentiles;
  std::size_t i = 0;
  for (auto _ : state) {
    percentiles.start();
    benchmark::DoNotOptimize(lookup(words[i]));
    percentiles.stop();
    i = (i + 1) % words.size();
  }
  percentiles.report(state);
}

void BM_Provider(benchmark::State& state) {
  stilora::SynonymProvider provider;
  timeLookups(state, [&](const std::string& word) { return provider.fetchSynonyms(word, 5); });
}

// Reads the rows as the provider does, without its case rules.
std::size_t readRows(sqlite3_stmt* statement) {
  std::size_t rows = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string word(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    std::string synonym(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    std::string pos(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)));
    benchmark::DoNotOptimize(sqlite3_column_double(statement, 3));
    rows += !word.empty() + !synonym.empty() + !pos.empty();
  }
  return rows;
}

sqlite3* openReadOnly(const fs::path& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(("file:" + path.string() + "?immutable=1").c_str(), &db,
                  SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  return db;
}

void BM_BarePreparedPerCall(benchmark::State& state) {
  sqlite3* db = openReadOnly(database("synonyms"));
  timeLookups(state, [&](const std::string& word) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, kLookup, -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, word.data(), static_cast<int>(word.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, 5);
    const std::size_t rows = readRows(statement);
    sqlite3_finalize(statement);
    return rows;
  });
  sqlite3_close(db);
}

void BM_BareResetAndRebind(benchmark::State& state) {
  sqlite3* db = openReadOnly(database("synonyms"));
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, kLookup, -1, &statement, nullptr);
  timeLookups(state, [&](const std::string& word) {
    sqlite3_bind_text(statement, 1, word.data(), static_cast<int>(word.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, 5);
    const std::size_t rows = readRows(statement);
    sqlite3_reset(statement);
    return rows;
  });
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

// The provider over a copy of the file without its index, in a bundle of
// its own.
void BM_ProviderWithoutIndex(benchmark::State& state) {
  const fs::path folder =
      fs::temp_directory_path() / ("synonyms-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::copy_file(database("synonyms"), folder / "synonyms.sqlite",
                fs::copy_options::overwrite_existing);
  sqlite3* db = nullptr;
  sqlite3_open((folder / "synonyms.sqlite").c_str(), &db);
  sqlite3_exec(db, "DROP INDEX synonyms_word; VACUUM", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  const char* previous = std::getenv("STILORA_BUNDLE");
  const std::string saved = previous ? previous : "";
  setenv("STILORA_BUNDLE", folder.c_str(), 1);
  {
    stilora::SynonymProvider provider;
    timeLookups(state, [&](const std::string& word) { return provider.fetchSynonyms(word, 5); });
  }
  if (previous)
    setenv("STILORA_BUNDLE", saved.c_str(), 1);
  else
    unsetenv("STILORA_BUNDLE");
  fs::remove_all(folder);
}

void BM_RandomWord(benchmark::State& state, bool filtered) {
  stilora::SynonymProvider provider(filtered);
  for (auto _ : state) benchmark::DoNotOptimize(provider.fetchRandomWord(std::nullopt, 5));
}

}  // namespace

BENCHMARK(BM_Provider)->Iterations(kWords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarePreparedPerCall)->Iterations(kWords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareResetAndRebind)->Iterations(kWords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProviderWithoutIndex)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RandomWord, synonyms, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RandomWord, synonyms_filtered, true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
