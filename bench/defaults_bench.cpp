// Settings reads and writes against raw SQLite with the same schema and
// statements, on a real suite file in a temp folder. The keyboard reads
// options on every keystroke, so a typed read must stay within a few
// microseconds; saves happen on user action.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "FoundationKit/Settings/LocalSettings.h"
#include "bench/BenchHome.h"
#include "platform/defaults/ValueCoding.h"
#include "platform/files/Files.h"

namespace {

using foundationkit::LocalSettings;
using foundationkit::LocalSettingsKey;
using foundationkit::LocalSettingsObserver;

using bench::home;

// Counts notifications in a plain integer. BM_SaveWithOneObserver compares the count with its
// iterations right after the loop, so a notification delivered later would count as missed.
struct CountingObserver : LocalSettingsObserver {
  void localSettingsDidChange(LocalSettingsKey) override { ++calls; }
  int64_t calls = 0;
};

// Calls home() before the static store is built. The benchmarks share this one store and values
// stay in it from one to the next, so those that need a known starting value set it themselves.
std::shared_ptr<LocalSettings> settings() {
  home();
  static auto store = std::make_shared<LocalSettings>("group.bench.settings");
  return store;
}

// The same table and statements as the defaults layer, driven directly.
class RawSuite {
 public:
  RawSuite() {
    home();
    auto file = home().path / "raw.sqlite";
    sqlite3_open(file.c_str(), &db_);
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // The table has to exist before the two statements are prepared: SQLite compiles them against
    // the schema, and a missing table would leave their handles null.
    sqlite3_exec(db_, "CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY, value BLOB)",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db_, "SELECT value FROM defaults WHERE key = ?1", -1, &select_, nullptr);
    sqlite3_prepare_v2(db_,
                       "INSERT INTO defaults (key, value) VALUES (?1, ?2) "
                       "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                       -1, &upsert_, nullptr);
  }
  ~RawSuite() {
    // Both statements go before the connection, because sqlite3_close refuses to close while a
    // prepared statement is open.
    sqlite3_finalize(select_);
    sqlite3_finalize(upsert_);
    sqlite3_close(db_);
  }

  // Gives nullopt when the key has no row. It also runs inside the transaction that increment
  // opens, so it must not begin one itself.
  std::optional<platform::defaults::Value> read(const std::string& key) {
    // SQLITE_STATIC lends the key's bytes without a copy, so they have to stay alive until the
    // step is done.
    sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    std::optional<platform::defaults::Value> value;
    if (sqlite3_step(select_) == SQLITE_ROW) {
      const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(select_, 0));
      // Decoding comes before the reset, which ends the life of the column's blob pointer.
      value = platform::defaults::decode(
          std::span<const uint8_t>(bytes, static_cast<size_t>(sqlite3_column_bytes(select_, 0))));
    }
    // The step stops at the first row and leaves the statement active; the reset ends that read
    // and lets the next call bind again.
    sqlite3_reset(select_);
    return value;
  }
  void write(const std::string& key, const platform::defaults::Value& value) {
    auto blob = platform::defaults::encode(value);
    // IMMEDIATE takes the write lock here and not at the upsert, waiting up to the 5000 ms busy
    // timeout if another connection holds it.
    sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_blob(upsert_, 2, blob->data(), static_cast<int>(blob->size()), SQLITE_STATIC);
    sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }
  int64_t increment(const std::string& key) {
    sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // Read under the write lock, so no other connection can change the value before the upsert. A
    // missing or non-integer value counts as 0: the first call stores 1, and a stored 41 becomes
    // 42.
    auto old = read(key);
    int64_t next = (old ? old->asInteger().value_or(0) : 0) + 1;
    auto blob = platform::defaults::encode(platform::defaults::Value(next));
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_blob(upsert_, 2, blob->data(), static_cast<int>(blob->size()), SQLITE_STATIC);
    sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    return next;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
};

RawSuite& raw() {
  static RawSuite suite;
  return suite;
}

void BM_TypedRead(benchmark::State& state) {
  auto store = settings();
  // Stores a value first, so the loop times the read of a key that is present, as the raw twin
  // does.
  store->setStiloraAutoCapitalization(false);
  for (auto _ : state) benchmark::DoNotOptimize(store->stiloraAutoCapitalization());
}
BENCHMARK(BM_TypedRead);

void BM_TypedReadRaw(benchmark::State& state) {
  raw().write("settings.stiloraAutoCapitalization", false);
  for (auto _ : state) {
    auto value = raw().read("settings.stiloraAutoCapitalization");
    benchmark::DoNotOptimize(value && value->asBool().value_or(true));
  }
}
BENCHMARK(BM_TypedReadRaw);

void BM_SaveWithOneObserver(benchmark::State& state) {
  auto store = settings();
  auto observer = std::make_shared<CountingObserver>();
  // Set before the observer is added, so this change is not counted. With false stored, the
  // toggling loop saves true, false, true and so on, and each save is a real change.
  store->setStiloraNumbersRow(false);
  store->addObserver(observer);
  bool value = false;
  for (auto _ : state) {
    value = !value;
    store->saveObject(value, LocalSettingsKey::stiloraNumbersRow);
  }
  store->removeObserver(observer);
  // One notification per save is expected; any other count turns the result into an error instead
  // of a time.
  if (observer->calls != static_cast<int64_t>(state.iterations())) state.SkipWithError("missed");
}
BENCHMARK(BM_SaveWithOneObserver);

void BM_SaveRaw(benchmark::State& state) {
  bool value = false;
  for (auto _ : state) {
    value = !value;
    // A save reads the stored value first to decide whether it changed.
    benchmark::DoNotOptimize(raw().read("settings.stiloraNumbersRow"));
    raw().write("settings.stiloraNumbersRow", value);
  }
}
BENCHMARK(BM_SaveRaw);

void BM_Increment(benchmark::State& state) {
  auto store = settings();
  for (auto _ : state)
    benchmark::DoNotOptimize(store->incrementKey(LocalSettingsKey::keyboardUsedSeconds, 1));
}
BENCHMARK(BM_Increment);

void BM_IncrementRaw(benchmark::State& state) {
  // The count lives in the raw file, apart from the store's own, and carries on from one run of
  // the benchmark to the next.
  for (auto _ : state)
    benchmark::DoNotOptimize(raw().increment("com.quorvex.keyboard.usedSeconds"));
}
BENCHMARK(BM_IncrementRaw);

}  // namespace

BENCHMARK_MAIN();
