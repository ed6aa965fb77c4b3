// A history save at the record limit (latest fetch, insert, trim fetch, one
// delete, commit) through the history store, against the same statements
// run with the SQLite C API in one transaction per save. Each benchmark
// makes 1,000 saves into a history already holding 200 records.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchHome.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/History/TranslationHistoryStore.h"

namespace {

namespace fs = std::filesystem;
using namespace translationkit;

constexpr int kLimit = 200;
constexpr int kSaves = 1000;

// Builds the same English and German pair for both benchmarks, so they store equal payloads. The
// number makes each text distinct, and the JSON repeats both texts, so a record carries them
// twice.
std::shared_ptr<const TextTranslationResult> result(int n) {
  const auto& dialects = Dialect::dialects();
  const std::string text = "text number " + std::to_string(n);
  const std::string translated = "Text Nummer " + std::to_string(n);
  return std::make_shared<const TextTranslationResult>(
      TextTranslation::plain(text, dialects.at(DialectKey::en_us)),
      TextTranslation::plain(translated, dialects.at(DialectKey::de)), std::nullopt, std::nullopt,
      nlohmann::json{{"source", {{"text", text}, {"dialect", "en-US"}}},
                     {"target", {{"text", translated}, {"dialect", "de"}}}});
}

// Times lie one second apart and rise with n, so ordering by creation time is the same as ordering
// by save. The raw benchmark binds the same base plus n.
std::chrono::system_clock::time_point at(int n) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + n));
}

void BM_HistoryStoreSave(benchmark::State& state) {
  bench::home();
  static int run = 0;
  // A new prefix for each call of this function, which the library may run more than once, so a
  // run does not pick up the records of an earlier one.
  const std::string prefix = "bench" + std::to_string(run++) + "_";
  TranslationHistoryStore store(kLimit, TranslationHistoryStore::StoreType::sqlite, std::nullopt,
                                prefix);
  int n = 0;
  // Untimed fill up to the limit. n then carries on from 200, so the timed records are newer than
  // the filled ones.
  for (; n < kLimit; ++n)
    store.save(result(n), TextTranslationInputType::keyboardExtension, TranslationStoreType::text,
               at(n), nullptr);
  for (auto _ : state) {
    // The callback writes to this local by reference and the flag is tested right after save
    // returns, so the completion has to run inside save. A late one would be reported as a
    // failure.
    bool ok = false;
    store.save(result(n), TextTranslationInputType::keyboardExtension, TranslationStoreType::text,
               at(n), [&](std::optional<platform::Error> error) { ok = !error; });
    if (!ok) state.SkipWithError("save failed");
    ++n;
  }
}
BENCHMARK(BM_HistoryStoreSave)->Iterations(kSaves)->Unit(benchmark::kMicrosecond);

// Takes the results of open, exec, prepare and step alike, hence the three accepted codes.
// Anything else ends the program, so no timing is reported for a database that failed.
void check(int code, sqlite3* db) {
  if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

void BM_RawSqliteSave(benchmark::State& state) {
  static int run = 0;
  // A new file for each run, because the CREATE statements have no IF NOT EXISTS and would fail on
  // a table already there.
  const fs::path file = bench::home().path / ("raw" + std::to_string(run++) + ".sqlite");
  sqlite3* db = nullptr;
  check(sqlite3_open(file.c_str(), &db), db);
  // Each insert and delete also has to update the four indexes, and that upkeep is part of the
  // timed cost.
  check(sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL;"
                     "CREATE TABLE TranslationRecord (_id INTEGER PRIMARY KEY, _entity TEXT NOT "
                     "NULL, createdAt REAL, inputType INTEGER, source TEXT, target TEXT, "
                     "translationType INTEGER, result TEXT, text TEXT, translated TEXT, icon "
                     "BLOB, title TEXT, url TEXT);"
                     "CREATE INDEX createdAtIndex ON TranslationRecord (createdAt);"
                     "CREATE INDEX inputTypeIndex ON TranslationRecord (inputType);"
                     "CREATE INDEX sourceIndex ON TranslationRecord (source);"
                     "CREATE INDEX targetIndex ON TranslationRecord (target);",
                     nullptr, nullptr, nullptr),
        db);
  sqlite3_stmt* latest = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* all = nullptr;
  sqlite3_stmt* remove = nullptr;
  check(sqlite3_prepare_v2(db,
                           "SELECT _id, _entity, createdAt, inputType, source, target, "
                           "translationType, result, text, translated FROM TranslationRecord "
                           "WHERE _entity = 'TextRecord' ORDER BY createdAt DESC LIMIT 1",
                           -1, &latest, nullptr),
        db);
  // The four parameters are, in order, createdAt, result, text and translated; the other columns
  // are constants in the statement.
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO TranslationRecord (_entity, createdAt, inputType, source, "
                           "target, translationType, result, text, translated) VALUES "
                           "('TextRecord', ?, 10, 'en-US', 'de', 0, ?, ?, ?)",
                           -1, &insert, nullptr),
        db);
  // Has no LIMIT: the trim walks the whole history, newest first, and picks out what lies beyond
  // the limit.
  check(sqlite3_prepare_v2(db,
                           "SELECT _id, _entity, createdAt, inputType, source, target, "
                           "translationType, result, text, translated FROM TranslationRecord "
                           "WHERE _entity = 'TextRecord' ORDER BY createdAt DESC",
                           -1, &all, nullptr),
        db);
  check(sqlite3_prepare_v2(db, "DELETE FROM TranslationRecord WHERE _id = ?", -1, &remove, nullptr),
        db);

  // One save in one transaction. At the limit, the insert makes 201 rows; positions 0 to 199 stay
  // and the row at position 200, the oldest, is deleted, which leaves 200 again. During the fill
  // nothing is surplus.
  auto saveOne = [&](int n) {
    const auto r = result(n);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    // Reading the text column makes SQLite fetch the value, so the fetch costs more than finding
    // the row.
    while (sqlite3_step(latest) == SQLITE_ROW)
      benchmark::DoNotOptimize(sqlite3_column_text(latest, 8));
    sqlite3_reset(latest);
    sqlite3_bind_double(insert, 1, 1'700'000'000.0 + n);
    const std::string data = r->data().dump();
    // SQLITE_TRANSIENT has SQLite copy the text during the bind, so these pointers need not
    // outlive their calls.
    sqlite3_bind_text(insert, 2, data.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, r->source().text().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, r->target().text().c_str(), -1, SQLITE_TRANSIENT);
    check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
    // The ids are collected first and deleted after the select is reset, so rows are not removed
    // under a running scan.
    std::vector<int64_t> surplus;
    int position = 0;
    while (sqlite3_step(all) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(all, 7));
      if (position++ >= kLimit) surplus.push_back(sqlite3_column_int64(all, 0));
    }
    sqlite3_reset(all);
    for (auto id : surplus) {
      sqlite3_bind_int64(remove, 1, id);
      check(sqlite3_step(remove), db);
      // A statement that has been stepped must be reset before it can be bound again for the next
      // id.
      sqlite3_reset(remove);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  };
  int n = 0;
  for (; n < kLimit; ++n) saveOne(n);
  // Starts with n at 200, so each timed save performs exactly one delete.
  for (auto _ : state) saveOne(n++);
  // The statements are finalized first, since an open one would keep sqlite3_close from closing
  // the database.
  for (auto* statement : {latest, insert, all, remove}) sqlite3_finalize(statement);
  sqlite3_close(db);
}
BENCHMARK(BM_RawSqliteSave)->Iterations(kSaves)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
