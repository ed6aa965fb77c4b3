// Recording and sharing transcripts: utterances added to a store file
// against bare SQLite inserts, the latest of 10,000 transcripts, and a
// 1,000-utterance transcript PDF against weasyprint on the same markup.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "BenchHome.h"
#include "FoundationKit/CoreData/CoreDataFetcher.h"
#include "ProcStatus.h"
#include "SharedAppKit/Transcripts/PDFPrintPageRenderer.h"
#include "SharedAppKit/Transcripts/TranscriptSharer.h"
#include "SharedAppKit/Transcripts/TranscriptsStore.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "platform/text/Locale.h"

namespace {

namespace fs = std::filesystem;
using sharedappkit::TranscriptDate;
using sharedappkit::TranscriptsStore;

std::shared_ptr<translationkit::DialectDataSource> dialects() {
  // One source serves every translation and the sharer, and lives until the process ends.
  static auto source = std::make_shared<translationkit::DialectDataSource>(
      nullptr, platform::text::Locale{"en_US", "en", "US"});
  return source;
}

// The dialect lookup is dereferenced unchecked, so German must be in the table.
translationkit::TextTranslation german(std::string text) {
  return translationkit::TextTranslation::plain(
      std::move(text), *dialects()->dialectForKey(translationkit::DialectKey::de));
}

// A fresh store file in a folder of its own.
std::unique_ptr<TranscriptsStore> freshStore(const std::string& name) {
  // An existing folder of this name is deleted with its store, so a store still in use needs a
  // name of its own: "last" stays open for the rest of the process while "add" and "pdf" come and
  // go. STILORA_HOME is set before the store is constructed and keeps pointing here until the next
  // call.
  const fs::path home = bench::home().path / name;
  fs::remove_all(home);
  fs::create_directories(home);
  ::setenv("STILORA_HOME", home.c_str(), 1);
  return std::make_unique<TranscriptsStore>(std::nullopt, TranscriptsStore::StoreType::sqlite);
}

// Returns the id that the callback writes through a reference, so it relies on the callback having
// run by the time startTranscript returns. The speakers "left" and "right" are the ones the
// utterances below name in turn.
platform::objectstore::ObjectId started(TranscriptsStore& store, TranscriptDate date) {
  platform::objectstore::ObjectId id;
  store.startTranscript("bench", date, {{"Ann", "left"}, {"Jonas", "right"}},
                        [&](const auto& result) {
                          if (result.isFailure()) std::abort();
                          id = result.successValue();
                        });
  return id;
}

void BM_AddUtterances_FileStore(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Making the store and starting the transcript are left out of the timing; only the added
    // utterances count.
    state.PauseTiming();
    auto store = freshStore("add");
    const auto id = started(*store, TranscriptDate{0});
    state.ResumeTiming();
    for (int i = 0; i < n; ++i)
      store->addUtteranceToTranscript(id, i % 2 ? "left" : "right", TranscriptDate{double(i)},
                                      "en-US", "utterance " + std::to_string(i), std::nullopt,
                                      {german("Äußerung " + std::to_string(i))});
  }
  // Counting utterances as items gives a rate that compares directly with the raw SQLite run.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddUtterances_FileStore)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: one utterance row and one translation row per transaction,
// written by hand into tables with the indexes the store keeps for the
// relationships (author, transcript, utterance) and with its durability
// (WAL, synchronous=NORMAL), so that neither side pays for an index or an
// fsync the other skips.
void BM_AddUtterances_RawSqlite(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path file = bench::home().path / "raw.sqlite";
    // Starts from an empty database, since the CREATE TABLE statements would fail on tables that
    // already exist.
    fs::remove(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                 "CREATE TABLE u (id INTEGER PRIMARY KEY, date REAL, dialect TEXT, text TEXT, "
                 "translit TEXT, author INTEGER, transcript INTEGER); "
                 "CREATE TABLE t (id INTEGER PRIMARY KEY, dialect TEXT, text TEXT, translit TEXT, "
                 "utterance INTEGER); "
                 "CREATE INDEX u_author ON u (author); "
                 "CREATE INDEX u_transcript ON u (transcript); "
                 "CREATE INDEX t_utterance ON t (utterance);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* u = nullptr;
    sqlite3_stmt* t = nullptr;
    // A NULL id lets SQLite assign the row number. Both statements are prepared once, so parsing
    // them isn't part of the measured floor.
    sqlite3_prepare_v2(db, "INSERT INTO u VALUES (NULL, ?, 'en-US', ?, '', 1, 1)", -1, &u, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (NULL, 'de', ?, '', ?)", -1, &t, nullptr);
    state.ResumeTiming();
    for (int i = 0; i < n; ++i) {
      // Without the explicit transaction each INSERT would commit by itself, making two commits
      // per utterance.
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      const std::string text = "utterance " + std::to_string(i);
      sqlite3_bind_double(u, 1, i);
      // SQLITE_TRANSIENT makes SQLite take its own copy of the string.
      sqlite3_bind_text(u, 2, text.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(u);
      // A statement that has been stepped must be reset before it accepts new bindings in the next
      // round.
      sqlite3_reset(u);
      const std::string translated = "Äußerung " + std::to_string(i);
      sqlite3_bind_text(t, 1, translated.c_str(), -1, SQLITE_TRANSIENT);
      // Links the translation to its utterance. The row id has to be read before `t` is stepped,
      // because that insert replaces it.
      sqlite3_bind_int64(t, 2, sqlite3_last_insert_rowid(db));
      sqlite3_step(t);
      sqlite3_reset(t);
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.PauseTiming();
    // Statements are finalized first: sqlite3_close refuses to close a connection that still has
    // some.
    sqlite3_finalize(u);
    sqlite3_finalize(t);
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddUtterances_RawSqlite)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LastTranscriptOf10000(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count, so
  // the 10,000 rows are made only once.
  static std::unique_ptr<TranscriptsStore> store = [] {
    auto made = freshStore("last");
    auto context = made->stack().mainContext();
    foundationkit::CoreDataFetcher<sharedappkit::Transcript> transcripts(context);
    // 7919 shares no factor with 10000, so the dates are 0 to 9999, each exactly once: i = 1 gives
    // 7919, i = 2 gives 5838, and the latest, 9999, falls to i = 2321.
    for (int i = 0; i < 10000; ++i) {
      auto row = transcripts.create();
      // Out of order, so that the latest is not the last inserted.
      row.successValue()->update("t" + std::to_string(i),
                                 TranscriptDate{double((i * 7919) % 10000)}, {});
    }
    // A single save writes all rows. It must come before the reset, which drops what the context
    // holds in memory.
    if (context->save().isFailure()) std::abort();
    context->reset();
    return made;
  }();
  for (auto _ : state) {
    auto last = store->lastTranscript();
    // 9999 is the one highest date, so a quick but wrong answer stops the run instead of being
    // reported.
    if (!last || last->startDate().secondsSince1970 != 9999) std::abort();
    benchmark::DoNotOptimize(last);
  }
}
BENCHMARK(BM_LastTranscriptOf10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The markup of a finished 1,000-utterance transcript.
const std::string& longTranscriptHtml() {
  // Both PDF benchmarks render this same string. The store behind it is gone once the lambda
  // returns; only the markup is kept.
  static const std::string html = [] {
    auto store = freshStore("pdf");
    const auto id = started(*store, TranscriptDate{0});
    for (int i = 0; i < 1000; ++i)
      store->addUtteranceToTranscript(
          id, i % 2 ? "left" : "right", TranscriptDate{double(i)}, "en-US",
          "Utterance " + std::to_string(i) + ": where does the next train to the airport leave?",
          std::nullopt,
          {german("Äußerung " + std::to_string(i) + ": wo fährt der nächste Zug zum Flughafen?")});
    // The end date of 1000 lies just after the last utterance, at 999.
    store->finishTranscript(id, TranscriptDate{1000});
    sharedappkit::TranscriptSharer sharer(store->transcript(id), dialects(), std::nullopt,
                                          std::nullopt);
    return sharer.html();
  }();
  return html;
}

void BM_TranscriptPdf1000_Ours(benchmark::State& state) {
  // Fetched before the loop, so recording the transcript isn't timed.
  const std::string& html = longTranscriptHtml();
  sharedappkit::PDFPrintPageRenderer renderer;
  long peak = 0;
  for (auto _ : state) {
    // The peak is reset before the current size is read, so that VmHWM minus VmRSS is the growth
    // during this render and not an earlier high point. The largest growth of the runs is
    // reported.
    bench::resetPeakRss();
    const long before = bench::statusKiB("VmRSS:");
    auto bytes = renderer.render(html);
    peak = std::max(peak, bench::statusKiB("VmHWM:") - before);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["peak_rss_growth_MiB"] = double(peak) / 1024.0;
}
BENCHMARK(BM_TranscriptPdf1000_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TranscriptPdf1000_Weasyprint(benchmark::State& state) {
  const fs::path in = bench::home().path / "transcript.html";
  const fs::path out = bench::home().path / "weasyprint.pdf";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // weasyprint starts.
  std::ofstream(in, std::ios::binary) << longTranscriptHtml();
  long peak = 0;
  for (auto _ : state) {
    // In the child, execl returns only if it fails. _exit then ends the copy without running the
    // parent's exit handlers or flushing its buffers twice.
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl("/usr/bin/weasyprint", "weasyprint", "-q", in.c_str(), out.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    // wait4 also fills in the resource usage of this one child, which is where its peak memory
    // comes from.
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    // A weasyprint that can't be started arrives here too, as exit status 127.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("weasyprint failed");
      break;
    }
    // Linux gives ru_maxrss in KiB. It is the peak of the whole process, interpreter included,
    // whereas our own counter shows growth only.
    peak = std::max(peak, usage.ru_maxrss);
  }
  state.counters["peak_rss_MiB"] = double(peak) / 1024.0;
}
// Wall time is needed here: the work happens in another process, whose CPU time the benchmark's
// own thread doesn't show.
BENCHMARK(BM_TranscriptPdf1000_Weasyprint)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
