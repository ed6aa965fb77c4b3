/*
 * Runs the download client against a local HTTP server with real files in a temporary home, and
 * checks the outcomes a task can report. The fixture first reads the session on a serial queue, so
 * callbacks land there and `drain()` can wait for them. `Events` records what a task's callback
 * gets and `Progress` what its delegate gets, both with bounded waits. Tests that cancel serve a
 * file that pauses at a known byte, cancel there, and release the pause only after the outcome has
 * come.
 */
#include "FoundationKit/Downloads/HttpDownloadClient.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "FoundationKit/Utilities/Digests.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/ResumeData.h"
#include "platform/net/UrlError.h"
#include "platform/net/testing/DownloadFiles.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/Recorder.h"

namespace foundationkit {
namespace {

using platform::dispatch::RunLoop;
using platform::dispatch::SerialQueue;
using platform::net::UrlError;
using platform::net::UrlSession;
using platform::net::testing::FileRoute;
using platform::net::testing::LocalServer;
using Result = HttpDownloadClientTask::Result;
using namespace std::chrono_literals;

using platform::net::testing::filesIn;
using platform::net::testing::generatedContent;
using platform::net::testing::readAll;

// Progress reports may come many times, so waits and counts of outcomes leave them out.
bool isTerminal(const Result& result) {
  return !std::holds_alternative<Result::WriteData>(result.value);
}

// Everything one task's callback was given, with where it ran. At `success`
// it reads the file and keeps a descriptor open, to read after the file is
// gone; at every outcome it notes whether the task was resumable then.
class Events {
 public:
  struct Event {
    Result result = Result::cancelled(false);
    SerialQueue* queue = nullptr;
    bool onMain = false;
    bool resumable = false;
    std::string content;
    int descriptor = -1;
  };

  // Closes the files opened at success; -1 marks an event without one.
  ~Events() {
    for (const Event& event : events_)
      if (event.descriptor >= 0) ::close(event.descriptor);
  }

  // The callback keeps a plain `this`, so the recorder must outlive the last call.
  HttpDownloadClientTask::Callback callback() {
    return [this](Result result) {
      Event event;
      event.result = std::move(result);
      event.queue = SerialQueue::current();
      event.onMain = RunLoop::isMainThread();
      // Read inside the callback, because a later read could not tell whether the resume data came
      // before the report or after it.
      if (auto task = task_.lock()) event.resumable = task->isResumable();
      if (const auto* success = std::get_if<Result::Success>(&event.result.value)) {
        // An open descriptor keeps the content readable after the file's name is removed, which
        // lets a test compare the bytes later.
        event.descriptor = ::open(success->url.c_str(), O_RDONLY | O_CLOEXEC);
        std::ifstream in(success->url, std::ios::binary);
        event.content.assign(std::istreambuf_iterator<char>(in), {});
      }
      // Taken only once the file has been read, so waiting tests are not held up by the disk.
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
      changed_.notify_all();
    };
  }
  // Call this before the transfer starts, or early events are recorded as not resumable. The
  // pointer is weak so that recording does not keep a task alive, which the release test depends
  // on.
  void track(const std::shared_ptr<HttpDownloadClientTask>& task) { task_ = task; }

  // Waits (bounded) for the `count`-th outcome other than `writeData`.
  bool waitForTerminal(size_t count = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return terminalCount() >= count; });
  }
  // The same while pumping the main loop, for callbacks that run there.
  bool pumpUntilTerminal(size_t count = 1) {
    // The condition takes the lock for itself at each check. Holding it across the pump would
    // deadlock, because the callbacks that record events run on this same thread.
    return RunLoop::main().runUntil(
        [&] {
          std::lock_guard lock(mutex_);
          return terminalCount() >= count;
        },
        20);
  }

  std::vector<const Event*> all() {
    std::lock_guard lock(mutex_);
    std::vector<const Event*> out;
    for (const Event& event : events_) out.push_back(&event);
    return out;
  }
  std::vector<Result::WriteData> writes() {
    std::lock_guard lock(mutex_);
    std::vector<Result::WriteData> out;
    for (const Event& event : events_)
      if (const auto* write = std::get_if<Result::WriteData>(&event.result.value))
        out.push_back(*write);
    return out;
  }
  std::vector<const Event*> terminals() {
    std::vector<const Event*> out;
    for (const Event* event : all())
      if (isTerminal(event->result)) out.push_back(event);
    return out;
  }

 private:
  // The caller must hold `mutex_`; this method does not lock.
  size_t terminalCount() const {
    size_t count = 0;
    for (const Event& event : events_) count += isTerminal(event.result) ? 1 : 0;
    return count;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Event> events_;  // stable addresses for `all()`
  std::weak_ptr<HttpDownloadClientTask> task_;
};

// Records the fractions a task's delegate is given and lets the test wait
// for a count of received bytes.
class Progress : public HttpDownloadClientTaskDelegate {
 public:
  void downloadTask(HttpDownloadClientTask& task, double progress) override {
    std::lock_guard lock(mutex_);
    fractions_.push_back(progress);
    // This takes the client's mutex while holding the recorder's own, which works because the
    // client calls the delegate with no lock held.
    received_ = task.countOfBytesReceived();
    changed_.notify_all();
  }
  bool waitForReceived(int64_t count) {
    std::unique_lock lock(mutex_);
    // Waits for the exact count, not for at least that many, so the server has to pause precisely
    // there. A count that is passed without a stop may be missed.
    return changed_.wait_for(lock, 20s, [&] { return received_ == count; });
  }
  std::vector<double> fractions() {
    std::lock_guard lock(mutex_);
    return fractions_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<double> fractions_;
  // Starts at -1 so that a wait for 0 bytes is not met before the first report.
  int64_t received_ = -1;
};

// Null when the event is of another kind, which the tests use as their check.
const Result::Failed* failedOf(const Events::Event* event) {
  return std::get_if<Result::Failed>(&event->result.value);
}
const Result::Cancelled* cancelledOf(const Events::Event* event) {
  return std::get_if<Result::Cancelled>(&event->result.value);
}

class DownloadClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Its callbacks run on `queue`: the session is first read there.
    queue->sync([&] { client->session(); });
  }

  // With `start` false the task stays suspended, so a test can set a delegate or resume data
  // first. Tracking comes before the start so that no event is missed.
  std::shared_ptr<HttpDownloadClientTask> download(const std::string& name, Events& events,
                                                   bool start = true) {
    auto task = client->downloadTaskWithURL(server.url("/files/" + name), events.callback());
    events.track(task);
    if (start) {
      EXPECT_TRUE(task->resume());
    }
    return task;
  }

  // Starts a download of `name` (served with a pause after `pausedAt`
  // bytes) with `progress` as its delegate; returns once the pause is
  // reached, or null when it is not.
  std::shared_ptr<HttpDownloadClientTask> downloadUntilPaused(
      const std::string& name, Events& events, const std::shared_ptr<Progress>& progress,
      int64_t pausedAt) {
    auto task = download(name, events, false);
    // Set before the start, so the report that reaches the pause cannot slip by unseen.
    task->setDelegate(progress);
    task->resume();
    if (!progress->waitForReceived(pausedAt)) return nullptr;
    return task;
  }

  // Drains the delegate queue, so that whatever was still to come has come.
  void drain() {
    // The queue is serial, so this empty block runs only after the blocks queued before it, and
    // `sync` returns after that.
    queue->sync([] {});
  }

  bool pending(const std::shared_ptr<HttpDownloadClientTask>& task) {
    auto tasks = client->pendingTasks();
    return std::find(tasks.begin(), tasks.end(), task) != tasks.end();
  }

  std::filesystem::path folder() { return *UrlSession::downloadsFolder(); }

  // Members are destroyed in reverse order: the client goes first, then the queue and the server,
  // and the temporary home last, while nothing of theirs still uses its files.
  platform::files::testing::TemporaryHome home;
  LocalServer server;
  std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("test.downloads");
  std::shared_ptr<HttpDownloadClient> client = std::make_shared<HttpDownloadClient>(
      std::map<std::string, std::string>{{"X-Api-Key", "pack-key"}}, TranslationApp::stilora,
      testing::testDeviceInfo());
};

// Follows one download from suspended to finished. At 4096 bytes a chunk, 600000 bytes take 147
// chunks, which leaves room for progress reports before the success.
TEST_F(DownloadClientTest, AWholeDownloadEndsInOneSuccessWithTheFile) {
  const std::string source = generatedContent(600000);
  server.serveFile("pack", source, FileRoute{.chunkBytes = 4096});
  Events events;
  auto task = download("pack", events, false);
  EXPECT_TRUE(pending(task));
  EXPECT_FALSE(task->isRunning());
  EXPECT_TRUE(task->resume());
  ASSERT_TRUE(events.waitForTerminal());
  // The success wakes the wait at once; draining lets a stray later event arrive, so that the
  // check for nothing after it means something.
  drain();

  const auto all = events.all();
  const auto terminals = events.terminals();
  ASSERT_EQ(terminals.size(), 1u);
  // Both lists point at the same stored events, so equal pointers mean that the outcome is also
  // the last event.
  ASSERT_EQ(terminals[0], all.back()) << "nothing after the success";
  const auto* success = std::get_if<Result::Success>(&terminals[0]->result.value);
  ASSERT_TRUE(success);
  EXPECT_EQ(sha256(terminals[0]->content), sha256(source));
  // The file goes once the callback returned; what was opened there reads on.
  EXPECT_FALSE(std::filesystem::exists(success->url));
  EXPECT_EQ(readAll(terminals[0]->descriptor), source);
  EXPECT_TRUE(filesIn(folder()).empty());

  const auto writes = events.writes();
  ASSERT_FALSE(writes.empty());
  // Equal neighbours are allowed; only a count that goes down fails.
  for (size_t i = 1; i < writes.size(); ++i)
    EXPECT_GE(writes[i].bytesWritten, writes[i - 1].bytesWritten);
  EXPECT_EQ(writes.back().bytesWritten, static_cast<int64_t>(source.size()));
  EXPECT_EQ(writes.back().totalBytesExpected, static_cast<int64_t>(source.size()));
  for (const auto* event : all) {
    EXPECT_EQ(event->queue, queue.get());
    EXPECT_FALSE(event->onMain);
  }

  EXPECT_FALSE(pending(task));
  // The finished transfer keeps its counts, so 600000 of 600000 still reads as 1 after the task
  // has left the pending list.
  EXPECT_DOUBLE_EQ(task->progress(), 1.0);
  // The session's headers (the API key, the identity) went with it.
  const auto seen = server.fileRequests("pack");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].value("X-Api-Key"), "pack-key");
  EXPECT_EQ(seen[0].value("GUDID"), testing::testDeviceInfo().identifier);
}

// Events are matched by transfer, not by address, so each recorder must see exactly one success
// and the server two requests.
TEST_F(DownloadClientTest, TwoTasksForOneUrlAreSeparate) {
  const std::string source = generatedContent(100000);
  server.serveFile("shared", source);
  Events first;
  Events second;
  auto a = download("shared", first);
  auto b = download("shared", second);
  EXPECT_NE(a->downloadTask()->taskIdentifier(), b->downloadTask()->taskIdentifier());
  ASSERT_TRUE(first.waitForTerminal());
  ASSERT_TRUE(second.waitForTerminal());
  drain();
  for (Events* events : {&first, &second}) {
    ASSERT_EQ(events->terminals().size(), 1u);
    EXPECT_EQ(events->terminals()[0]->content, source);
    EXPECT_EQ(events->writes().back().bytesWritten, static_cast<int64_t>(source.size()));
  }
  EXPECT_TRUE(client->pendingTasks().empty());
  EXPECT_EQ(server.fileRequests("shared").size(), 2u);
}

// Cancels at 60000 of 200000 bytes, then resumes against a server that behaves differently in each
// row. An unchanged file can continue from byte 60000; a changed file, an ignored range or a wrong
// range must still end in one whole version.
TEST_F(DownloadClientTest, AResumableCancelKeepsTheTaskAndResumeFinishesTheSameFile) {
  constexpr size_t kSize = 200000;
  // A multiple of the 10000-byte chunk, so the received count lands on it exactly. It is also
  // where the resumed request must begin.
  constexpr size_t kPause = 60000;
  using V = FileRoute::Validators;
  struct Case {
    const char* name;
    V validators;
    bool change;       // a new version is served before the resume
    bool ignoreRange;  // the resume gets the whole file with 200
    bool wrongRange;   // the resume gets a 206 that does not continue
    const char* ifRange;
  };
  // Where both validators are served, the tag is expected in `If-Range`; the date is expected only
  // in the row that serves no tag.
  const Case cases[] = {
      {"unchanged", V::both, false, false, false, "etag"},
      {"changed-etag-only", V::entityTagOnly, true, false, false, "etag"},
      {"changed-date-only", V::lastModifiedOnly, true, false, false, "date"},
      {"range-ignored", V::both, false, true, false, "etag"},
      {"wrong-content-range", V::both, false, false, true, "etag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.serveFile(
        c.name, generatedContent(kSize, 1),
        FileRoute{.validators = c.validators, .chunkBytes = 10000, .pauseAfter = kPause});
    Events events;
    auto progress = std::make_shared<Progress>();
    auto task = downloadUntilPaused(c.name, events, progress, kPause);
    ASSERT_TRUE(task);
    task->cancel(true);
    ASSERT_TRUE(events.waitForTerminal());
    // Released only after the cancel was reported, or the first transfer might run to its end
    // instead.
    server.releaseFilePauses();

    const auto* cancelled = cancelledOf(events.terminals()[0]);
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->canResume);
    // The data was there before the callback heard of the cancel.
    EXPECT_TRUE(events.terminals()[0]->resumable);
    EXPECT_TRUE(task->isResumable());
    EXPECT_TRUE(pending(task));
    // Kept to show below that resuming made a new transfer and did not restart the old one.
    const auto firstTransfer = task->downloadTask()->taskIdentifier();

    if (c.change) server.changeFile(c.name, generatedContent(kSize, 2));
    // The new route has no pause, so the resumed transfer can run to the end.
    server.setFileRoute(c.name, FileRoute{.validators = c.validators,
                                          .ignoreRange = c.ignoreRange,
                                          .wrongContentRange = c.wrongRange});
    EXPECT_TRUE(task->resume());
    // Resuming uses the data up, so the task is not resumable again until another cancel.
    EXPECT_FALSE(task->isResumable());
    EXPECT_NE(task->downloadTask()->taskIdentifier(), firstTransfer);
    // The cancel was the first outcome, so the result of the resumed transfer is the second.
    ASSERT_TRUE(events.waitForTerminal(2));
    drain();

    const auto* finished = events.terminals()[1];
    ASSERT_TRUE(std::get_if<Result::Success>(&finished->result.value))
        << (failedOf(finished) ? failedOf(finished)->error.message() : "");
    // One version or the other, whole: never a splice of both.
    EXPECT_EQ(sha256(finished->content), sha256(generatedContent(kSize, c.change ? 2 : 1)));
    EXPECT_FALSE(pending(task));
    EXPECT_TRUE(filesIn(folder()).empty());

    const auto seen = server.fileRequests(c.name);
    // At least two, which leaves room for another request when the answer to the ranged one cannot
    // be continued.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[1].value("Range"), "bytes=" + std::to_string(kPause) + "-");
    EXPECT_TRUE(seen[1].contains("If-Range"));
    const bool byTag = std::string(c.ifRange) == "etag";
    // A strong entity tag begins with a quote and an HTTP date does not, so the first character
    // tells which validator was sent.
    EXPECT_EQ(seen[1].value("If-Range")->starts_with("\""), byTag);
    EXPECT_EQ(seen[1].value("X-Api-Key"), "pack-key");
  }
}

// `If-Range` needs a strong validator. With a weak tag or none there is no resume data, so even
// `cancel(true)` is reported as a failure with the cancelled code, and the task leaves the pending
// list.
TEST_F(DownloadClientTest, ACancelThatCannotBeResumedEndsAsError) {
  using V = FileRoute::Validators;
  struct Case {
    const char* name;
    FileRoute route;
  };
  const Case cases[] = {
      {"weak-etag", {.validators = V::weakEntityTagOnly}},
      {"no-validators", {.validators = V::none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileRoute route = c.route;
    // Three chunks of 1000 reach the pause at 3000 of 10000 bytes, so the cancel comes with a
    // partial file on disk.
    route.chunkBytes = 1000;
    route.pauseAfter = 3000;
    server.serveFile(c.name, generatedContent(10000), route);
    Events events;
    auto progress = std::make_shared<Progress>();
    auto task = downloadUntilPaused(c.name, events, progress, 3000);
    ASSERT_TRUE(task);
    task->cancel(true);
    ASSERT_TRUE(events.waitForTerminal());
    server.releaseFilePauses();
    drain();
    const auto* failed = failedOf(events.terminals()[0]);
    ASSERT_TRUE(failed);
    EXPECT_EQ(UrlError::codeOf(failed->error), UrlError::Code::cancelled);
    EXPECT_FALSE(task->isResumable());
    EXPECT_FALSE(pending(task));
    EXPECT_TRUE(filesIn(folder()).empty());
  }
}

// At the pause 5000 of 50000 bytes have come, a progress of 0.1, so the zeros after the cancel are
// a real change.
TEST_F(DownloadClientTest, ANonResumableCancelDropsEverythingAtOnce) {
  server.serveFile("big", generatedContent(50000),
                   FileRoute{.chunkBytes = 1000, .pauseAfter = 5000});
  Events events;
  auto progress = std::make_shared<Progress>();
  auto task = downloadUntilPaused("big", events, progress, 5000);
  ASSERT_TRUE(task);
  EXPECT_GT(task->progress(), 0.0);
  task->cancel(false);
  // Read before waiting for the callback: the zeros come from the task's own flag, not from the
  // end of the transfer.
  EXPECT_EQ(task->progress(), 0.0);
  EXPECT_EQ(task->countOfBytesReceived(), 0);
  EXPECT_EQ(task->countOfBytesExpectedToReceive(), 0);
  // There is no resume data and the transfer is already cancelled, so nothing can start.
  EXPECT_FALSE(task->resume());
  ASSERT_TRUE(events.waitForTerminal());
  server.releaseFilePauses();
  drain();
  const auto* failed = failedOf(events.terminals()[0]);
  ASSERT_TRUE(failed);
  EXPECT_EQ(UrlError::codeOf(failed->error), UrlError::Code::cancelled);
  EXPECT_FALSE(pending(task));
  EXPECT_FALSE(task->isRunning());
}

// Covers a connection cut after 4000 of 10000 bytes, an error page holding the API's error object,
// and an error page without one. The first is a transport error passed on as it came; the other
// two become a `StatusError`.
TEST_F(DownloadClientTest, FailuresAndFailedStatusesAreErrors) {
  struct Case {
    const char* name;
    FileRoute route;
    std::optional<int64_t> status;                // a status error
    std::optional<HttpResponse::Error> apiError;  // carried by it
    std::string body;                             // kept under the body key
  };
  const std::string page(100000, 'x');  // longer than what is kept
  const Case cases[] = {
      {"cut", {.chunkBytes = 1000, .cutAfter = 4000}, std::nullopt, std::nullopt, ""},
      {"not-found",
       {.status = 404, .statusBody = R"({"error":{"code":44,"message":"no such pack"}})"},
       404,
       HttpResponse::Error(44, "no such pack"),
       ""},
      {"server-error",
       {.status = 500, .statusBody = page},
       500,
       std::nullopt,
       page.substr(0, HttpDownloadClient::StatusError::maximumBodyBytes)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.serveFile(c.name, generatedContent(10000), c.route);
    Events events;
    auto task = download(c.name, events);
    ASSERT_TRUE(events.waitForTerminal());
    drain();
    ASSERT_EQ(events.terminals().size(), 1u);
    const auto* failed = failedOf(events.terminals()[0]);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(task->isResumable());
    EXPECT_FALSE(pending(task));
    EXPECT_TRUE(filesIn(folder()).empty());
    // No status expected means that the transfer itself failed, so the checks on the status error
    // below do not apply.
    if (!c.status) {
      EXPECT_EQ(UrlError::codeOf(failed->error), UrlError::Code::networkConnectionLost);
      continue;
    }
    EXPECT_EQ(failed->error.domain(), "com.quorvex.HttpDownloadClient");
    // The code is the HTTP status even when the API sends a number of its own: the not-found row
    // gives 404, and 44 stays inside `apiError`.
    EXPECT_EQ(failed->error.code(), *c.status);
    const auto* kind = failed->error.as<HttpDownloadClient::StatusError>();
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->apiError, c.apiError);
    const auto* body = failed->error.userInfoBytes(kOriginalHttpResponseData);
    // An empty expected body marks the row whose page was read as an API error: the bytes are then
    // not attached, and the message is the API's.
    if (c.body.empty()) {
      EXPECT_EQ(body, nullptr);
      EXPECT_EQ(failed->error.message(), "no such pack");
    } else {
      ASSERT_NE(body, nullptr);
      EXPECT_EQ(std::string(body->begin(), body->end()), c.body);
    }
  }
}

// This error carries a cancel reason but no resume data, so it is reported as `cancelled(false)`
// and the task stays pending. A caller's own `cancel(false)` ends as a failure instead and removes
// the task.
TEST_F(DownloadClientTest, ASystemCancelIsANonResumableCancel) {
  server.serveFile("system", generatedContent(50000),
                   FileRoute{.chunkBytes = 1000, .pauseAfter = 2000});
  Events events;
  auto progress = std::make_shared<Progress>();
  auto task = downloadUntilPaused("system", events, progress, 2000);
  ASSERT_TRUE(task);
  task->downloadTask()->cancelBySystem();
  ASSERT_TRUE(events.waitForTerminal());
  server.releaseFilePauses();
  const auto* cancelled = cancelledOf(events.terminals()[0]);
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(cancelled->canResume);
  EXPECT_TRUE(pending(task));  // cancelled tasks stay
}

// Hands resume data to tasks that never ran. Bytes that cannot be decoded must fail with
// `cannotResume`, while well-formed data naming a file outside the downloads folder must lead to a
// normal full download.
TEST_F(DownloadClientTest, UnreadableResumeDataFailsAndNamesNoOutsideFile) {
  const std::filesystem::path outside = home.path() / "outside-x";
  platform::net::ResumeData foreign;
  foreign.url = server.url("/files/plain");
  foreign.entityTag = "\"v1\"";
  // Claims 3 of 10 bytes on disk; if that were believed, the result would lack its true beginning.
  foreign.bytesOnDisk = 3;
  foreign.expectedTotal = 10;
  foreign.partialFileName = outside.string();
  server.serveFile("plain", "0123456789");
  struct Case {
    const char* name;
    platform::net::Bytes blob;
    bool fails;
  };
  const Case cases[] = {
      {"garbage", {'n', 'o', 'p', 'e'}, true},
      {"empty", {}, true},
      {"outside-path", foreign.encode(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Events events;
    auto task = download("plain", events, false);
    // Even the empty buffer counts as present, so `resume()` builds a transfer from it and leaves
    // the one made at creation unused.
    task->setResumeData(c.blob);
    task->resume();
    ASSERT_TRUE(events.waitForTerminal());
    const auto* terminal = events.terminals()[0];
    if (c.fails) {
      const auto* failed = failedOf(terminal);
      ASSERT_TRUE(failed);
      EXPECT_EQ(UrlError::codeOf(failed->error), UrlError::Code::cannotResume);
    } else {
      // A partial file outside the downloads folder is never used: a fresh
      // download of the whole file.
      ASSERT_TRUE(std::get_if<Result::Success>(&terminal->result.value));
      EXPECT_EQ(terminal->content, "0123456789");
    }
    // The file never existed, so finding it now would mean that the download had written to the
    // named path.
    EXPECT_FALSE(std::filesystem::exists(outside));
  }
}

// A chunked answer has no known size and an empty file has size 0; both must read as 0 instead of
// a negative number or 0/0. Only the normal file climbs to 1.
TEST_F(DownloadClientTest, ProgressIsAFractionInZeroToOne) {
  struct Case {
    const char* name;
    std::string content;
    FileRoute route;
  };
  const Case cases[] = {
      {"unknown-total", generatedContent(300000), {.chunked = true, .chunkBytes = 10000}},
      {"empty", "", {}},
      {"normal", generatedContent(300000), {.chunkBytes = 10000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.serveFile(c.name, c.content, c.route);
    Events events;
    auto progress = std::make_shared<Progress>();
    auto task = download(c.name, events, false);
    task->setDelegate(progress);
    task->resume();
    ASSERT_TRUE(events.waitForTerminal());
    drain();
    for (double fraction : progress->fractions()) {
      EXPECT_FALSE(std::isnan(fraction));
      EXPECT_GE(fraction, 0.0);
      EXPECT_LE(fraction, 1.0);
    }
    // A transfer without bytes may give the delegate no report at all, and then 0 stands for the
    // last fraction.
    const double last = progress->fractions().empty() ? 0 : progress->fractions().back();
    EXPECT_EQ(last, std::string(c.name) == "normal" ? 1.0 : 0.0);
    EXPECT_EQ(task->progress(), std::string(c.name) == "normal" ? 1.0 : 0.0);
    if (std::string(c.name) == "unknown-total") {
      EXPECT_EQ(events.writes().back().totalBytesExpected, -1);
      // The delegate is still told of each change when the size is unknown, although the fraction
      // stays 0.
      EXPECT_FALSE(progress->fractions().empty());
    }
  }
  // These pin the edges directly: unknown size, empty file, and more bytes than announced.
  EXPECT_EQ(HttpDownloadClientTask::fraction(5, -1), 0.0);
  EXPECT_EQ(HttpDownloadClientTask::fraction(0, 0), 0.0);
  EXPECT_EQ(HttpDownloadClientTask::fraction(12, 10), 1.0);
}

TEST_F(DownloadClientTest, AReleasedDelegateHearsNothing) {
  server.serveFile("quiet", generatedContent(200000), FileRoute{.chunkBytes = 1000});
  Events events;
  auto task = download("quiet", events, false);
  {
    // The task holds its delegate weakly, so this block is the only owner and the delegate is gone
    // before the transfer starts.
    auto progress = std::make_shared<Progress>();
    task->setDelegate(progress);
  }
  EXPECT_EQ(task->delegate(), nullptr);
  task->resume();
  ASSERT_TRUE(events.waitForTerminal());
  EXPECT_TRUE(std::get_if<Result::Success>(&events.terminals()[0]->result.value));
}

// Drops the client and then the task while the server is paused at 2000 of 50000 bytes, and
// expects no further callback, not even an error for the cancelled transfer.
TEST_F(DownloadClientTest, ReleasingClientAndTaskMidTransferIsQuiet) {
  server.serveFile("orphan", generatedContent(50000),
                   FileRoute{.chunkBytes = 1000, .pauseAfter = 2000});
  Events events;
  auto progress = std::make_shared<Progress>();
  auto task = downloadUntilPaused("orphan", events, progress, 2000);
  ASSERT_TRUE(task);
  const size_t before = events.all().size();
  // The last holder of the session goes with the task: the transfer is
  // cancelled, and the client, gone first, is told nothing.
  client.reset();
  // The client's pending list owned the task too, so only with both gone can the task and its
  // session be freed.
  task.reset();
  server.releaseFilePauses();
  // Gives a stray callback the chance to land before the events are counted again.
  drain();
  EXPECT_EQ(events.all().size(), before);
}

// Runs a stalled data request and a paused download on the same session, so that `cancelAll()`
// meets both in mid-flight and has to tell them apart.
TEST_F(DownloadClientTest, CancelAllCancelsDataTasksAndLeavesDownloads) {
  server.serveFile("running", generatedContent(30000),
                   FileRoute{.chunkBytes = 1000, .pauseAfter = 2000});
  Events events;
  auto progress = std::make_shared<Progress>();
  auto task = downloadUntilPaused("running", events, progress, 2000);
  ASSERT_TRUE(task);

  platform::net::testing::Recorder<platform::Result<HttpResponse>> data;
  client->send(platform::net::Request(server.url("/stall")),
               [&](platform::Result<HttpResponse> result) { data.record(std::move(result)); });
  // Waits until the server holds the request, so that the cancel hits one that is truly under way.
  ASSERT_TRUE(server.waitFor([&] { return server.stallsEntered() == 1; }));
  client->cancelAll();
  ASSERT_TRUE(data.waitForCount(1));
  EXPECT_EQ(UrlError::codeOf(data.entries()[0].value.failureError()), UrlError::Code::cancelled);
  EXPECT_EQ(data.entries()[0].queue, queue.get());

  // Checked while the pause still holds, so the download cannot have finished; the release then
  // lets it run to its normal end.
  EXPECT_TRUE(task->isRunning());
  server.releaseFilePauses();
  server.releaseStalls();
  ASSERT_TRUE(events.waitForTerminal());
  EXPECT_EQ(events.terminals()[0]->content, generatedContent(30000));
}

// The three cases read the session first on the main thread, on a serial queue and on a plain
// thread, then check where the callbacks run.
TEST(DownloadClientQueues, CallbacksRunWhereTheSessionWasFirstRead) {
  platform::files::testing::TemporaryHome home;
  LocalServer server;
  server.serveFile("file", "abc");
  auto ownQueue = std::make_shared<SerialQueue>("test.reader");
  enum class Where { main, serialQueue, ownQueue };
  for (Where where : {Where::main, Where::serialQueue, Where::ownQueue}) {
    SCOPED_TRACE(static_cast<int>(where));
    auto client = std::make_shared<HttpDownloadClient>(std::nullopt, TranslationApp::stilora,
                                                       testing::testDeviceInfo());
    switch (where) {
      case Where::main:
        client->session();
        break;
      case Where::serialQueue:
        ownQueue->sync([&] { client->session(); });
        break;
      case Where::ownQueue:
        // A plain thread has no current executor, so the session makes its own queue. The join
        // ensures that the session exists before the main thread asks for it.
        std::thread([&] { client->session(); }).join();
        break;
    }
    Events events;
    // This reads the session again, from the main thread in all three cases, but it exists by now
    // and keeps its queue.
    auto task = client->downloadTaskWithURL(server.url("/files/file"), events.callback());
    task->resume();
    // Callbacks for main run only while its loop is pumped, so a blocking wait here would time
    // out.
    ASSERT_TRUE(where == Where::main ? events.pumpUntilTerminal() : events.waitForTerminal());
    for (const auto* event : events.all()) {
      EXPECT_EQ(event->onMain, where == Where::main);
      if (where == Where::serialQueue) {
        EXPECT_EQ(event->queue, ownQueue.get());
      }
      if (where == Where::ownQueue) {
        EXPECT_NE(event->queue, nullptr);
        EXPECT_NE(event->queue, ownQueue.get());
        // Compared as pointers to the shared base class, since the session gives its queue as an
        // executor.
        EXPECT_EQ(static_cast<platform::dispatch::Executor*>(event->queue),
                  client->session()->urlSession().delegateQueue().get());
      }
    }
    EXPECT_EQ(events.terminals()[0]->content, "abc");
  }
}

}  // namespace
}  // namespace foundationkit
