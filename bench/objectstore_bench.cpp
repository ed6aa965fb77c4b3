// The object store against the same work done with the SQLite C API
// directly: inserting and saving 10,000 objects, an indexed sorted fetch of
// 20 out of 100,000, firstOrCreate of an existing object, and a batch delete.
// The raw side runs the statements the store runs (a transaction that
// reserves ids in the sequence table, then one prepared statement per row),
// so the difference is the store's own work.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "FoundationKit/CoreData/CoreDataFetcher.h"
#include "FoundationKit/CoreData/ModelBuilders.h"
#include "platform/objectstore/ClassRegistry.h"
#include "platform/objectstore/Container.h"

namespace {

namespace fs = std::filesystem;
namespace os = platform::objectstore;

// The class name is the link between this type and the "Note" entity: noteModel passes it to the
// entity, and openStore registers the type.
class Note : public os::ManagedObject {
 public:
  static constexpr std::string_view className = "Bench.Note";
};

// Describes the same four fields that RawStore creates as columns by hand. A field or index
// changed here has to be changed there too, or the two sides stop doing the same work.
std::shared_ptr<os::Model> noteModel() {
  auto note = os::Entity::make("Note", std::string(Note::className));
  note->addAttribute(foundationkit::attributeDescription(
      "createdAt", os::AttributeType::dateAttributeType, std::nullopt, false));
  note->addAttribute(foundationkit::attributeDescription(
      "source", os::AttributeType::stringAttributeType, std::nullopt, false, ""));
  note->addAttribute(foundationkit::attributeDescription(
      "result", os::AttributeType::stringAttributeType, std::nullopt, true));
  note->addAttribute(foundationkit::attributeDescription(
      "kind", os::AttributeType::integer16AttributeType, std::nullopt, false, 0));
  // createdAtIndex serves the sorted fetch and sourceIndex the lookup by source. Both also have to
  // be kept up to date by the inserts and deletes.
  note->indexes = {{"createdAtIndex", {"createdAt"}}, {"sourceIndex", {"source"}}};
  auto model = std::make_shared<os::Model>();
  model->entities = {note};
  return model;
}

// A fresh folder for one benchmark's files, removed afterwards.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "objectstore-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor. Declare a
  // Scratch before the stores that live in it, so that they are closed before their folder goes.
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path file(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Registers the class, then opens one store at the given path. The result is read straight after
// loadPersistentStores returns, so the callback must have run by then; ok starts as false, so an
// error or a callback that has not run ends the process.
std::unique_ptr<os::Container> openStore(const fs::path& file) {
  os::ClassRegistry::registerClass<Note>();
  auto container = std::make_unique<os::Container>("bench", noteModel());
  os::StoreDescription description;
  description.url = file;
  container->persistentStoreDescriptions = {description};
  bool ok = false;
  container->loadPersistentStores(
      [&](const os::StoreDescription&, std::optional<platform::Error> error) { ok = !error; });
  if (!ok) std::abort();
  return container;
}

// Both inserts and both lookups build their text here, so note 7919 is stored and searched for as
// "source 7919" on either side.
std::string sourceOf(int64_t i) { return "source " + std::to_string(i); }

// Adds the notes from from up to, but not including, from + count. createdAt equals the number, so
// sorting by it has no ties; source is unique per number; kind alternates between 0 and 1, which
// gives the batch delete exactly half the rows of an even count.
void insertNotes(os::Context& context, int64_t from, int64_t count) {
  for (int64_t i = from; i < from + count; ++i) {
    auto note = context.insertNewObject("Note").successValue();
    note->setValue("createdAt", os::Date{static_cast<double>(i)});
    note->setValue("source", sourceOf(i));
    note->setValue("result", "result");
    note->setValue("kind", i % 2);
  }
  // One save covers the whole range, matching the single transaction in RawStore::insert.
  if (context.save().isFailure()) std::abort();
}

// The raw side: the same table, index and pragmas as the store's.
class RawStore {
 public:
  explicit RawStore(const fs::path& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) std::abort();
    // With a write-ahead log and synchronous at NORMAL, SQLite syncs at checkpoints instead of at
    // each commit. The insert and delete figures depend on this setting, so it has to match the
    // store's.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA temp_store=MEMORY");
    exec(
        "CREATE TABLE IF NOT EXISTS \"Note\" (\"_id\" INTEGER PRIMARY KEY, \"_entity\" TEXT, "
        "\"createdAt\" REAL, \"source\" TEXT, \"result\" TEXT, \"kind\" INTEGER)");
    exec(
        "CREATE INDEX IF NOT EXISTS \"createdAtIndex\" ON \"Note\" (\"createdAt\" COLLATE "
        "BINARY)");
    exec("CREATE INDEX IF NOT EXISTS \"sourceIndex\" ON \"Note\" (\"source\" COLLATE BINARY)");
    exec(
        "CREATE TABLE IF NOT EXISTS \"_sequence\" (\"table\" TEXT PRIMARY KEY, \"last\" "
        "INTEGER NOT NULL)");
  }
  // sqlite3_close refuses to close a connection that still has unfinalized statements, so callers
  // finalize what they prepared before the RawStore goes.
  ~RawStore() { sqlite3_close(db_); }

  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
  // The caller owns the returned statement and must finalize it. A statement that does not compile
  // ends the process.
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    return statement;
  }

  // Reserves a block of ids and writes the rows in one transaction. BEGIN IMMEDIATE takes the
  // write lock at the start, before the sequence row is touched, so the reserved ids and the rows
  // that use them are committed together.
  void insert(int64_t from, int64_t count) {
    exec("BEGIN IMMEDIATE");
    // The first call inserts the row with last set to count; later calls add count to it. Either
    // way RETURNING gives the new last. Two calls of 10,000 return 10,000 and then 20,000.
    sqlite3_stmt* sequence = prepare(
        "INSERT INTO \"_sequence\" (\"table\", \"last\") VALUES ('Note', ?1) "
        "ON CONFLICT(\"table\") DO UPDATE SET \"last\" = \"last\" + ?1 RETURNING \"last\"");
    sqlite3_bind_int64(sequence, 1, count);
    if (sqlite3_step(sequence) != SQLITE_ROW) std::abort();
    const int64_t last = sqlite3_column_int64(sequence, 0);
    // Finalized once its value has been read. A write statement still in progress would make the
    // COMMIT below fail.
    sqlite3_finalize(sequence);
    sqlite3_stmt* row = prepare(
        "INSERT INTO \"Note\" (\"_id\", \"_entity\", \"createdAt\", \"source\", \"result\", "
        "\"kind\") VALUES (?, ?, ?, ?, ?, ?)");
    for (int64_t i = from; i < from + count; ++i) {
      const std::string source = sourceOf(i);
      // The block ends at last, so it starts at last - count + 1. For the second batch, with last
      // 20,000, count 10,000 and from 10,000, the first row gets id 10,001 and the final one
      // 20,000.
      sqlite3_bind_int64(row, 1, last - count + 1 + (i - from));
      sqlite3_bind_text(row, 2, "Note", -1, SQLITE_STATIC);
      sqlite3_bind_double(row, 3, static_cast<double>(i));
      // SQLITE_STATIC means that SQLite keeps the pointer and makes no copy. That holds here
      // because source lives until the row has been stepped and reset, and the next round binds a
      // new string before stepping again.
      sqlite3_bind_text(row, 4, source.c_str(), static_cast<int>(source.size()), SQLITE_STATIC);
      sqlite3_bind_text(row, 5, "result", -1, SQLITE_STATIC);
      sqlite3_bind_int64(row, 6, i % 2);
      if (sqlite3_step(row) != SQLITE_DONE) std::abort();
      // Makes the statement ready to run again. Reset leaves old bindings in place, so each round
      // binds all six parameters anew.
      sqlite3_reset(row);
    }
    sqlite3_finalize(row);
    exec("COMMIT");
  }

  // Reads every column of each row, as a fetch with values does.
  int64_t select(sqlite3_stmt* statement) {
    // Runs an already bound statement to its end and returns the row count, which callers compare
    // with the number they expect. DoNotOptimize keeps the column reads from being dropped, since
    // their values are not used.
    int64_t rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
      benchmark::DoNotOptimize(sqlite3_column_text(statement, 1));
      benchmark::DoNotOptimize(sqlite3_column_double(statement, 2));
      benchmark::DoNotOptimize(sqlite3_column_text(statement, 3));
      benchmark::DoNotOptimize(sqlite3_column_text(statement, 4));
      benchmark::DoNotOptimize(sqlite3_column_int64(statement, 5));
      ++rows;
    }
    // SQLite rejects new bindings on a statement that has been stepped and not reset, so this is
    // what lets callers bind and run it again. It is not finalized here; the caller still owns it.
    sqlite3_reset(statement);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

constexpr int64_t kInserted = 10'000;
// Must stay a multiple of kInserted. LargeStores fills up in steps of kInserted, ten of them here,
// and a last partial step would still add a full batch.
constexpr int64_t kLarge = 100'000;

// Times inserting and saving into an empty store. Opening it happens while the timer is paused, so
// creating tables and indexes does not count.
void BM_InsertAndSave10k_ObjectStore(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Scratch scratch;
    auto container = openStore(scratch.file("notes.store"));
    auto context = container->newBackgroundContext();
    state.ResumeTiming();
    insertNotes(*context, 0, kInserted);
    state.PauseTiming();
    // Drops the pointer to the context before its container, and both before scratch removes the
    // folder. This is not context->reset(), which the fetch benchmarks call to keep using the same
    // context.
    context.reset();
    container.reset();
    state.ResumeTiming();
  }
  // Turns the time into notes per second, with 10,000 notes to each iteration.
  state.SetItemsProcessed(state.iterations() * kInserted);
}
BENCHMARK(BM_InsertAndSave10k_ObjectStore)->Unit(benchmark::kMillisecond);

void BM_InsertAndSave10k_Raw(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Scratch scratch;
    auto raw = std::make_unique<RawStore>(scratch.file("notes.db"));
    state.ResumeTiming();
    // Covers the transaction, the id reservation, the preparing of both statements and the 10,000
    // rows, as a save on the other side starts from nothing too.
    raw->insert(0, kInserted);
    state.PauseTiming();
    raw.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kInserted);
}
BENCHMARK(BM_InsertAndSave10k_Raw)->Unit(benchmark::kMillisecond);

// Stores of 100,000 notes, made once for the fetch and firstOrCreate cases.
struct LargeStores {
  Scratch scratch;
  std::unique_ptr<os::Container> container;
  std::unique_ptr<RawStore> raw;
  // Fills both stores with the same notes in the same order, in ten batches with a save or commit
  // each.
  LargeStores() {
    container = openStore(scratch.file("large.store"));
    auto context = container->newBackgroundContext();
    for (int64_t from = 0; from < kLarge; from += kInserted) insertNotes(*context, from, kInserted);
    raw = std::make_unique<RawStore>(scratch.file("large.db"));
    for (int64_t from = 0; from < kLarge; from += kInserted) raw->insert(from, kInserted);
  }
  // The first benchmark to call this builds both stores. Callers do so ahead of their timed loop,
  // so the 200,000 inserts do not show up in a result.
  static LargeStores& shared() {
    static auto* stores = new LargeStores();  // kept for the process
    return *stores;
  }
};

void BM_SortedFetch20Of100k_ObjectStore(benchmark::State& state) {
  auto& stores = LargeStores::shared();
  auto context = stores.container->newBackgroundContext();
  os::FetchRequest request("Note");
  // Descending by createdAt, so the fetch returns notes 99,999 down to 99,980. The check in the
  // loop requires exactly 20.
  request.sortDescriptors = {{"createdAt", false}};
  request.fetchLimit = 20;
  for (auto _ : state) {
    auto notes = context->fetch(request);
    if (notes.isFailure() || notes.successValue().size() != 20) std::abort();
    benchmark::DoNotOptimize(notes);
    // Each round reads the rows afresh, as a new context would.
    context->reset();
  }
}
BENCHMARK(BM_SortedFetch20Of100k_ObjectStore)->Unit(benchmark::kMicrosecond);

void BM_SortedFetch20Of100k_Raw(benchmark::State& state) {
  auto& stores = LargeStores::shared();
  // Prepared once and reused for all rounds. RawStore::select reads columns 0 to 5 by position and
  // type, so the column list has to keep this order.
  sqlite3_stmt* statement = stores.raw->prepare(
      "SELECT \"_id\", \"_entity\", \"createdAt\", \"source\", \"result\", \"kind\" FROM "
      "\"Note\" ORDER BY \"createdAt\" DESC LIMIT ?");
  for (auto _ : state) {
    sqlite3_bind_int64(statement, 1, 20);
    if (stores.raw->select(statement) != 20) std::abort();
  }
  sqlite3_finalize(statement);
}
BENCHMARK(BM_SortedFetch20Of100k_Raw)->Unit(benchmark::kMicrosecond);

void BM_FirstOrCreateExisting_ObjectStore(benchmark::State& state) {
  auto& stores = LargeStores::shared();
  auto context = stores.container->newBackgroundContext();
  foundationkit::CoreDataFetcher<Note> notes(context);
  int64_t i = 0;
  for (auto _ : state) {
    // Steps through the notes out of order: 0, 7919, 15838, and in round 13, 102947 % 100000 =
    // 2947. 7919 shares no factor with 100,000, so no note repeats within the first 100,000
    // rounds, and the remainder keeps each number within the stored range.
    auto note = notes.firstOrCreate("source", sourceOf(i++ * 7919 % kLarge));
    // A note that counts as inserted was created because the lookup found nothing, which would
    // measure a different path, so it ends the run.
    if (note.isFailure() || note.successValue()->isInserted()) std::abort();
    context->reset();
  }
}
BENCHMARK(BM_FirstOrCreateExisting_ObjectStore)->Unit(benchmark::kMicrosecond);

void BM_FirstOrCreateExisting_Raw(benchmark::State& state) {
  auto& stores = LargeStores::shared();
  sqlite3_stmt* statement = stores.raw->prepare(
      "SELECT \"_id\", \"_entity\", \"createdAt\", \"source\", \"result\", \"kind\" FROM "
      "\"Note\" WHERE \"source\" = ?");
  int64_t i = 0;
  for (auto _ : state) {
    const std::string source = sourceOf(i++ * 7919 % kLarge);
    // SQLITE_TRANSIENT makes SQLite copy the text, so the binding, which outlives a reset, does
    // not point into source after the round ends.
    sqlite3_bind_text(statement, 1, source.c_str(), static_cast<int>(source.size()),
                      SQLITE_TRANSIENT);
    // Each source text occurs once in the store, so a count other than 1 means that the data or
    // the lookup is wrong.
    if (stores.raw->select(statement) != 1) std::abort();
  }
  sqlite3_finalize(statement);
}
BENCHMARK(BM_FirstOrCreateExisting_Raw)->Unit(benchmark::kMicrosecond);

// Deletes the 5,000 odd notes of 10,000.
void BM_BatchDeleteHalfOf10k_ObjectStore(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Scratch scratch;
    auto container = openStore(scratch.file("delete.store"));
    auto context = container->newBackgroundContext();
    insertNotes(*context, 0, kInserted);
    // Clears the context after the inserts, so the delete does not start with the 10,000 new
    // objects still held in it.
    context->reset();
    foundationkit::CoreDataFetcher<Note> notes(context);
    foundationkit::RequestConfig odd;
    // insertNotes stores i % 2 as kind, so kind equal to 1 selects the odd notes.
    odd.predicate =
        foundationkit::predicate("kind", os::Value(1), foundationkit::PredicateOperator::equal);
    state.ResumeTiming();
    notes.batchDelete(odd);
    state.PauseTiming();
    context.reset();
    container.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BatchDeleteHalfOf10k_ObjectStore)->Unit(benchmark::kMillisecond);

void BM_BatchDeleteHalfOf10k_Raw(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Scratch scratch;
    auto raw = std::make_unique<RawStore>(scratch.file("delete.db"));
    raw->insert(0, kInserted);
    state.ResumeTiming();
    // The timed part runs from BEGIN to COMMIT and includes preparing the statement, since a batch
    // delete through the store is also timed as one whole call.
    raw->exec("BEGIN IMMEDIATE");
    sqlite3_stmt* statement = raw->prepare("DELETE FROM \"Note\" WHERE \"kind\" = ?");
    sqlite3_bind_int64(statement, 1, 1);
    if (sqlite3_step(statement) != SQLITE_DONE) std::abort();
    // Has to come before COMMIT, so that no write statement is left open on the connection.
    sqlite3_finalize(statement);
    raw->exec("COMMIT");
    state.PauseTiming();
    raw.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BatchDeleteHalfOf10k_Raw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
