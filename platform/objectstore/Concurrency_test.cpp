// Contexts on several threads, and several processes, writing one store.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <thread>

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/testing/Threads.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/objectstore/Container.h"
#include "platform/objectstore/testing/Fixtures.h"

namespace platform::objectstore {
namespace {

using testing::sqlite3;
namespace fs = std::filesystem;

// `writer` tells the sources apart and `n` numbers the rows of each, so lost or repeated rows show
// up in simple counts.
std::shared_ptr<Model> counterModel() {
  auto entry = Entity::make("Entry");
  entry->addAttribute(testing::makeAttribute("writer", AttributeType::stringAttributeType, false));
  entry->addAttribute(testing::makeAttribute("n", AttributeType::integer64AttributeType, false));
  auto model = std::make_shared<Model>();
  model->entities = {entry};
  return model;
}

// Inserts `count` entries in batches, saving after each batch.
bool writeEntries(Context& context, const std::string& writer, int count, int batch) {
  for (int i = 0; i < count; ++i) {
    auto entry = context.insertNewObject("Entry");
    if (entry.isFailure()) return false;
    entry.successValue()->setValue("writer", writer);
    entry.successValue()->setValue("n", i);
    // With a count of 300 and a batch of 20 this saves after i = 19, 39 and so on up to 299,
    // fifteen times.
    if ((i + 1) % batch == 0 && context.save().isFailure()) return false;
  }
  // Saves what is left of an unfinished batch; when `count` is a multiple of `batch`, no new entry
  // is pending here.
  return context.save().isSuccess();
}

TEST(ConcurrencyTest, BackgroundContextsAndTheViewContextSaveAtOnce) {
  files::testing::TemporaryHome home;
  const fs::path file = home.path() / "entries.store";
  auto container = testing::loadedContainer(counterModel(), file);
  constexpr int kEach = 300;
  // Three parties: two background contexts and the test thread. None writes before all have
  // arrived, so that their saves overlap.
  std::latch start(3);
  std::atomic<int> finished = 0;
  std::atomic<bool> ok = true;
  std::vector<std::shared_ptr<Context>> contexts = {container->newBackgroundContext(),
                                                    container->newBackgroundContext()};
  for (size_t k = 0; k < contexts.size(); ++k) {
    // `k` is copied because the loop goes on changing it while the block waits to run.
    contexts[k]->perform([&, k] {
      start.arrive_and_wait();
      ok = writeEntries(*contexts[k], "background" + std::to_string(k), kEach, 20) && ok;
      // Counted after `ok` is set, so once both blocks are counted their results are in.
      ++finished;
    });
  }
  // Both blocks must be queued by now, since this holds the test thread until they arrive.
  start.arrive_and_wait();
  ok = writeEntries(*container->viewContext(), "view", kEach, 20) && ok;
  ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return finished == 2; }, 60));
  EXPECT_TRUE(ok);
  // Three writers of 300 rows make 900, and as many distinct `_id` values show that no identifier
  // was given out twice.
  EXPECT_EQ(sqlite3(file, "SELECT count(*), count(DISTINCT _id) FROM Entry;"), "900|900\n");
  EXPECT_EQ(sqlite3(file, "SELECT writer, count(*) FROM Entry GROUP BY writer ORDER BY writer;"),
            "background0|300\nbackground1|300\nview|300\n");
  // Every context sees the others' rows: nothing merges, but fetches read
  // the file.
  contexts[0]->performAndWait(
      [&] { EXPECT_EQ(contexts[0]->count(FetchRequest("Entry")).successValue(), 900); });
}

TEST(ConcurrencyTest, BackgroundTasksLeaveNoThreadBehind) {
  // Each task's context owns the queue the task runs on, and the task holds
  // the only reference to that context.
  files::testing::TemporaryHome home;
  const fs::path file = home.path() / "entries.store";
  auto container = testing::loadedContainer(counterModel(), file);
  // Taken after loading, so threads that loading started are not mistaken for leftovers of the
  // tasks.
  const int before = dispatch::testing::threadCount();
  constexpr int kTasks = 100;
  std::atomic<int> done = 0;
  for (int i = 0; i < kTasks; ++i) {
    container->performBackgroundTask([&, i](const std::shared_ptr<Context>& context) {
      // A failed write leaves `done` short of 100, so the wait below runs into its limit and the
      // assertion fails.
      if (writeEntries(*context, "task" + std::to_string(i), 1, 1)) ++done;
    });
  }
  ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return done == kTasks; }, 60));
  // `done` counts finished writes, not released contexts, so the last threads may still be ending
  // at this point.
  EXPECT_TRUE(dispatch::testing::threadCountFallsTo(before))
      << dispatch::testing::threadCount() << " threads, " << before << " before";
  EXPECT_EQ(sqlite3(file, "SELECT count(*) FROM Entry;"), "100\n");
}

TEST(ConcurrencyTest, TwoProcessesInsertIntoOneFile) {
  files::testing::TemporaryHome home;
  const fs::path file = home.path() / "entries.store";
  // Leaves the file and its tables for the children. The returned container is not kept, because
  // an SQLite connection must not be carried across a fork.
  testing::loadedContainer(counterModel(), file);
  constexpr int kEach = 1000;
  std::vector<pid_t> children;
  for (const char* writer : {"first", "second"}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child opens the file on its own and leaves without running the
      // parent's test machinery.
      Container container("entries", counterModel());
      StoreDescription description;
      description.url = file;
      container.persistentStoreDescriptions = {description};
      bool loaded = false;
      container.loadPersistentStores(
          [&](const StoreDescription&, std::optional<Error> error) { loaded = !error; });
      // A child cannot report through the parent's test assertions, so its result travels as exit
      // status 0 or 1.
      const bool ok = loaded && writeEntries(*container.viewContext(), writer, kEach, 50);
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // With identifiers counted from 1, 2000 distinct values and a maximum of 2000 leave no gap and
  // no overlap between the processes.
  EXPECT_EQ(sqlite3(file, "SELECT count(*), count(DISTINCT _id), max(_id) FROM Entry;"),
            "2000|2000|2000\n");
  // Each writer's `n` runs from 0 to 999, so 1000 distinct values mean that none of its rows is
  // missing.
  EXPECT_EQ(
      sqlite3(file, "SELECT writer, count(DISTINCT n) FROM Entry GROUP BY writer ORDER BY writer;"),
      "first|1000\nsecond|1000\n");
  EXPECT_EQ(sqlite3(file, "PRAGMA integrity_check;"), "ok\n");
}

}  // namespace
}  // namespace platform::objectstore
