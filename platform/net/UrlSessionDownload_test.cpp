/*
 * Drives whole downloads against a local HTTP server and checks them from three sides: the events
 * the delegate hears, the files in the downloads folder and the requests the server saw. A probe
 * logs the events under a mutex, and the test thread blocks on it, with a time limit, until a
 * task's completion is logged. A waiter hooked to the received count lets a test act while the
 * server holds an answer at a known byte; it has to be installed before the task is resumed.
 * Resume tests cancel at such a point, change what the server serves and start a second task from
 * the resume data.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/testing/Threads.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/ResumeData.h"
#include "platform/net/UrlError.h"
#include "platform/net/UrlSession.h"
#include "platform/net/testing/DownloadFiles.h"
#include "platform/net/testing/LocalServer.h"

namespace platform::net {
namespace {

using testing::FileRoute;
using testing::LocalServer;
using namespace std::chrono_literals;

using testing::filesIn;
using testing::generatedContent;
using testing::readAll;

// Records every delegate event, with where it ran. At the finished file it
// checks what only the callback can see (the file, its mode) and keeps a
// descriptor open to read after the file is gone.
class Probe : public UrlSessionDelegate {
 public:
  struct Write {
    int64_t bytesWritten, totalWritten, totalExpected;
  };
  // The defaults mark failure: mode stays 0 when the file could not be examined, and descriptor is
  // negative when it could not be opened.
  struct Finish {
    std::filesystem::path location;
    mode_t mode = 0;
    std::string content;
    int descriptor = -1;
  };
  struct Log {
    std::vector<Write> writes;
    std::optional<Finish> finish;
    // The outer optional tells whether the call came, the inner one whether it carried an error.
    // After a success *log.completion is empty; after a failure **log.completion is the error.
    std::optional<std::optional<Error>> completion;  // set once completed
    std::vector<std::string> order;
    bool allOnExpectedQueue = true;
  };

  explicit Probe(dispatch::Executor* expectedQueue = nullptr) : expectedQueue_(expectedQueue) {}
  // Log copies handed to the tests share these descriptor numbers, so a test has to read from them
  // while the probe is alive and must not close them itself.
  ~Probe() override {
    for (auto& [id, log] : logs_)
      if (log.finish && log.finish->descriptor >= 0) ::close(log.finish->descriptor);
  }

  void didWriteData(UrlSessionDownloadTask& task, int64_t bytesWritten, int64_t totalWritten,
                    int64_t totalExpected) override {
    std::lock_guard lock(mutex_);
    Log& log = logOf(task);
    log.writes.push_back({bytesWritten, totalWritten, totalExpected});
    log.order.push_back("write");
  }

  void didFinishDownloadingTo(UrlSessionDownloadTask& task,
                              const std::filesystem::path& location) override {
    // The file is examined here and not by the test thread, because it is gone once this call
    // returns. The reading happens before the lock is taken, so waiting tests are not held up by
    // it.
    Finish finish;
    finish.location = location;
    struct stat info {};
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits, so a
    // regular file with mode 0600 compares equal to 0600 and an extra bit would show.
    if (::stat(location.c_str(), &info) == 0) finish.mode = info.st_mode & 07777;
    finish.descriptor = ::open(location.c_str(), O_RDONLY | O_CLOEXEC);
    std::ifstream in(location, std::ios::binary);
    finish.content.assign(std::istreambuf_iterator<char>(in), {});
    std::lock_guard lock(mutex_);
    Log& log = logOf(task);
    log.finish = std::move(finish);
    log.order.push_back("finish");
  }

  void didCompleteWithError(UrlSessionTask& task, const std::optional<Error>& error) override {
    std::lock_guard lock(mutex_);
    Log& log = logOf(task);
    // Assigning an empty error still fills the outer optional, so a success also counts as
    // completed and wakes the waiter.
    log.completion = error;
    log.order.push_back("complete");
    changed_.notify_all();
  }

  // Waits (bounded) until the task completed; gives its log.
  Log waitForCompletion(const UrlSessionTask& task) {
    return waitForCompletion(task.taskIdentifier());
  }
  // Works from the identifier alone, for tests that have already let go of the task. After a
  // timeout it records a failure and still returns a log, possibly an empty one, so callers check
  // completion before reading the error.
  Log waitForCompletion(uint64_t identifier) {
    std::unique_lock lock(mutex_);
    const bool done = changed_.wait_for(lock, 20s, [&] {
      auto it = logs_.find(identifier);
      return it != logs_.end() && it->second.completion;
    });
    EXPECT_TRUE(done) << "task " << identifier << " did not complete";
    return logs_[identifier];
  }

  // Returns a copy of what is logged so far without waiting, which suits polling from a run loop.
  // Unlike the private overload it does not check the queue, as tests call it from their own
  // thread.
  Log logOf(uint64_t identifier) {
    std::lock_guard lock(mutex_);
    return logs_[identifier];
  }

 private:
  // The caller must hold mutex_, since the returned reference points into logs_. One event on a
  // wrong executor clears the flag for good, so a test need only look at it once at the end.
  Log& logOf(const UrlSessionTask& task) {
    Log& log = logs_[task.taskIdentifier()];
    if (expectedQueue_ && dispatch::Executor::current().get() != expectedQueue_)
      log.allOnExpectedQueue = false;
    return log;
  }

  // Compared by address and not dereferenced; null switches the queue check off.
  dispatch::Executor* expectedQueue_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint64_t, Log> logs_;
};

using Log = Probe::Log;

// Waits (bounded) until a running download has exactly `count` bytes in its
// file, through the observer of the received count.
class ReceivedWaiter {
 public:
  // Construct it before resume(). The observer hears changes only, so a waiter installed after the
  // server has paused could miss the one report it needs and run into the timeout.
  explicit ReceivedWaiter(UrlSessionDownloadTask& task) : task_(task) {
    // Shared with the observer, which the I/O thread may be running while
    // the waiter goes.
    task.setBytesReceivedObserver([state = state_](int64_t received) {
      std::lock_guard lock(state->mutex);
      state->received = received;
      state->changed.notify_all();
    });
  }
  // Reaches through the task reference, so the task must outlive the waiter.
  ~ReceivedWaiter() { task_.setBytesReceivedObserver(nullptr); }

  bool waitFor(int64_t count) {
    std::unique_lock lock(state_->mutex);
    // Tests for equality, so it is dependable only for a count at which the transfer stands still,
    // such as the server's pause. A count passed on the way can be overtaken before this thread
    // wakes. A count reached before the call is found at once.
    return state_->changed.wait_for(lock, 20s, [&] { return state_->received == count; });
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    // Starts at a value no report has, so waiting for 0 bytes does not succeed before the first
    // report.
    int64_t received = -1;
  };
  UrlSessionDownloadTask& task_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Gives nothing both for a task that has not completed and for one that succeeded, so comparing
// the result with an expected code fails in either case.
std::optional<UrlError::Code> codeOf(const Log& log) {
  if (!log.completion || !*log.completion) return std::nullopt;
  return UrlError::codeOf(**log.completion);
}

class DownloadTest : public ::testing::Test {
 protected:
  std::shared_ptr<UrlSessionDownloadTask> start(const std::string& name) {
    auto task = session.downloadTask(Request(server.url("/files/" + name)));
    task->resume();
    return task;
  }

  std::filesystem::path folder() { return *UrlSession::downloadsFolder(); }

  // Starts a download of `name` that the server holds after `pauseAt` bytes,
  // cancels it keeping resume data, and gives that data (none when the
  // session made none) with the completion's error.
  std::pair<std::optional<Bytes>, std::optional<Error>> cancelWhilePaused(const std::string& name,
                                                                          size_t pauseAt) {
    // The task is made but not resumed yet, so that the waiter sees the count from the first byte.
    auto task = session.downloadTask(Request(server.url("/files/" + name)));
    ReceivedWaiter waiter(*task);
    task->resume();
    EXPECT_TRUE(waiter.waitFor(static_cast<int64_t>(pauseAt)));
    std::optional<Bytes> handed;
    std::mutex mutex;
    bool called = false;
    // Captures locals by reference, which relies on the session's order: this callback runs before
    // didCompleteWithError, and the wait below returns normally only after that event was logged.
    task->cancelByProducingResumeData([&](std::optional<Bytes> data) {
      std::lock_guard lock(mutex);
      handed = std::move(data);
      called = true;
    });
    const Probe::Log log = probe->waitForCompletion(*task);
    std::lock_guard lock(mutex);
    // Tells a callback that was handed no data from one that was not called; handed is empty in
    // both cases.
    EXPECT_TRUE(called);
    EXPECT_FALSE(log.finish);
    // Flattens the nested optional: both a missing completion and a completion without error come
    // out as no error, so callers assert that there is one.
    return {handed, log.completion.value_or(std::nullopt)};
  }

  // Members are destroyed in reverse order, so the session goes first and ends its transfers while
  // the probe, the server and the home folder still exist. Keep this order when adding members.
  platform::files::testing::TemporaryHome home;
  LocalServer server;
  std::shared_ptr<Probe> probe = std::make_shared<Probe>();
  UrlSession session{SessionConfiguration::ephemeral(), probe, nullptr};
};

TEST_F(DownloadTest, AWholeDownloadStreamsToAPrivateFileThatGoesAfterTheCallback) {
  const std::string source = generatedContent(1 << 20);
  // 1 MiB in 1 KiB chunks makes 1024 pieces, far more than the progress calls allowed further
  // down, so missing coalescing would show.
  server.serveFile("pack", source, FileRoute{.chunkBytes = 1024});
  SessionConfiguration configuration;
  // Asks for a coding that a download must not request, next to a header that must get through.
  // The server's record at the end tells the two apart.
  configuration.httpAdditionalHeaders.set("Accept-Encoding", "gzip");
  configuration.httpAdditionalHeaders.set("X-Api-Key", "key");
  UrlSession withHeaders(configuration, probe, nullptr);

  auto task = withHeaders.downloadTask(Request(server.url("/files/pack")));
  EXPECT_EQ(task->state(), UrlSessionTask::State::suspended);
  EXPECT_EQ(task->kind(), UrlSessionTask::Kind::download);
  EXPECT_EQ(task->countOfBytesExpectedToReceive(), -1);
  const auto started = std::chrono::steady_clock::now();
  task->resume();
  const Log log = probe->waitForCompletion(*task);
  // Scales the limit on progress calls with the real duration. A transfer of 0.25 s may make
  // 1048576 / 65536 = 16 calls for size, 2 for time and 2 spare, 20 in all; a slow machine gets a
  // higher limit instead of a false failure.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  ASSERT_TRUE(log.finish);
  ASSERT_FALSE(*log.completion);
  EXPECT_EQ(log.order.back(), "complete");
  // Indexing from the end is in range because finish is set, so at least the finish and complete
  // events are in the list. Nothing may come between them.
  EXPECT_EQ(log.order[log.order.size() - 2], "finish");
  EXPECT_EQ(log.finish->content, source);
  EXPECT_EQ(log.finish->mode, 0600u);
  EXPECT_EQ(log.finish->location.parent_path(), folder());
  EXPECT_FALSE(std::filesystem::exists(log.finish->location));
  // The name is already removed, but the descriptor opened in the callback keeps the contents
  // readable.
  EXPECT_EQ(readAll(log.finish->descriptor), source);
  EXPECT_TRUE(filesIn(folder()).empty());

  ASSERT_FALSE(log.writes.empty());
  // Checks that the reports form an unbroken chain from 0: each one's bytesWritten must equal the
  // step from the total before it, so a lost or doubled report breaks the sum.
  int64_t previous = 0;
  for (const auto& write : log.writes) {
    EXPECT_EQ(write.totalWritten - previous, write.bytesWritten);
    EXPECT_GT(write.bytesWritten, 0);
    EXPECT_EQ(write.totalExpected, static_cast<int64_t>(source.size()));
    previous = write.totalWritten;
  }
  EXPECT_EQ(previous, static_cast<int64_t>(source.size()));
  // Coalesced: one per 64 KiB, or per 100 ms of a slow transfer, not one
  // per 1 KiB write.
  EXPECT_LE(log.writes.size(), source.size() / 65536 + static_cast<size_t>(seconds / 0.1) + 2);
  EXPECT_EQ(task->countOfBytesReceived(), static_cast<int64_t>(source.size()));
  EXPECT_EQ(task->response()->statusCode, 200);
  EXPECT_EQ(task->state(), UrlSessionTask::State::completed);

  const auto seen = server.fileRequests("pack");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].contains("Accept-Encoding"));
  EXPECT_FALSE(seen[0].contains("Range"));
  EXPECT_EQ(seen[0].value("X-Api-Key"), "key");
}

TEST_F(DownloadTest, ASlowTransferReportsByTimeAndAlwaysItsFinalTotals) {
  // Six one-byte chunks can give six timed reports; the check asks for four, which leaves room for
  // two to be merged when the machine is slow.
  server.serveFile("slow", "abcdef", FileRoute{.chunkBytes = 1, .dripIntervalMs = 150});
  server.serveFile("empty", "");
  server.serveFile("chunked", generatedContent(5000), FileRoute{.chunked = true});

  const Log slow = probe->waitForCompletion(*start("slow"));
  ASSERT_FALSE(*slow.completion);
  // Bytes 150 ms apart each pass the 100 ms mark.
  EXPECT_GE(slow.writes.size(), 4u);
  EXPECT_EQ(slow.writes.back().totalWritten, 6);

  const Log empty = probe->waitForCompletion(*start("empty"));
  ASSERT_FALSE(*empty.completion);
  // With no bytes to announce there is still one report, 0 of 0. It is the exception to the rule
  // that bytesWritten is above zero.
  ASSERT_EQ(empty.writes.size(), 1u);
  EXPECT_EQ(empty.writes[0].totalWritten, 0);
  EXPECT_EQ(empty.writes[0].totalExpected, 0);
  EXPECT_EQ(empty.finish->content, "");

  auto chunkedTask = start("chunked");
  const Log chunked = probe->waitForCompletion(*chunkedTask);
  ASSERT_FALSE(*chunked.completion);
  EXPECT_EQ(chunked.writes.back().totalWritten, 5000);
  // A chunked answer announces no length, so the total stays unknown even in the last report and
  // on the completed task.
  EXPECT_EQ(chunked.writes.back().totalExpected, -1);
  EXPECT_EQ(chunkedTask->countOfBytesExpectedToReceive(), -1);
}

TEST_F(DownloadTest, AnyStatusIsAnAnswerWhoseBodyIsTheFile) {
  server.serveFile("missing", "", FileRoute{.status = 404, .statusBody = "{\"error\":1}"});
  auto task = start("missing");
  const Log log = probe->waitForCompletion(*task);
  // An error status is not a transfer error: the delegate gets the file and a completion without
  // error, and has to look at response() to learn of the 404.
  ASSERT_FALSE(*log.completion);
  ASSERT_TRUE(log.finish);
  EXPECT_EQ(log.finish->content, "{\"error\":1}");
  EXPECT_EQ(task->response()->statusCode, 404);
}

TEST_F(DownloadTest, ResumeContinuesOnlyTheVersionItStoppedIn) {
  constexpr size_t kSize = 200000;
  // The pause falls after seven chunks of 10000 bytes and leaves 130000 bytes for the second
  // transfer to fetch.
  constexpr size_t kPause = 70000;
  struct Case {
    const char* name;
    FileRoute::Validators validators;
    bool change;          // a new version is served before the resume
    FileRoute resume;     // how the server answers the resume
    const char* ifRange;  // "etag", "date"
    bool appended;        // 206 continued the partial file
    int requests;         // requests the server saw in all
  };
  using V = FileRoute::Validators;
  // Where the server offers both validators, the entity tag is expected in If-Range, and the date
  // only where it is the sole one. The rows that are not appended must end with status 200 and a
  // whole file.
  const Case cases[] = {
      {"both", V::both, false, {}, "etag", true, 2},
      {"date-only",
       V::lastModifiedOnly,
       false,
       {.validators = V::lastModifiedOnly},
       "date",
       true,
       2},
      {"etag-only-changed",
       V::entityTagOnly,
       true,
       {.validators = V::entityTagOnly},
       "etag",
       false,
       2},
      {"date-only-changed",
       V::lastModifiedOnly,
       true,
       {.validators = V::lastModifiedOnly},
       "date",
       false,
       2},
      {"range-ignored", V::both, false, {.ignoreRange = true}, "etag", false, 2},
      // A 206 that does not continue at the offset is dropped and the whole
      // file asked for again, without a range.
      {"wrong-content-range", V::both, false, {.wrongContentRange = true}, "etag", false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.serveFile(
        c.name, generatedContent(kSize, 1),
        FileRoute{.validators = c.validators, .chunkBytes = 10000, .pauseAfter = kPause});
    auto [data, error] = cancelWhilePaused(c.name, kPause);
    // Lets go of the answer the server is still holding, which may happen only after the cancel;
    // otherwise the rest would arrive and the download could finish.
    server.releaseFilePauses();
    ASSERT_TRUE(data);
    ASSERT_TRUE(error);
    EXPECT_EQ(UrlError::codeOf(*error), UrlError::Code::cancelled);
    // The data travels two ways, through the callback and inside the cancellation error, and both
    // must hold the same bytes.
    ASSERT_NE(error->userInfoBytes(UrlError::downloadResumeDataKey), nullptr);
    EXPECT_EQ(*error->userInfoBytes(UrlError::downloadResumeDataKey), *data);
    const std::optional<ResumeData> resume = ResumeData::decode(*data);
    ASSERT_TRUE(resume);
    EXPECT_EQ(resume->bytesOnDisk, static_cast<int64_t>(kPause));
    EXPECT_EQ(resume->expectedTotal, static_cast<int64_t>(kSize));
    // The partial file must survive the cancel, under the very name the resume data records, and
    // nothing else may be left beside it.
    EXPECT_EQ(filesIn(folder()), std::set<std::string>{resume->partialFileName});

    if (c.change) server.changeFile(c.name, generatedContent(kSize, 2));
    // This route takes the place of the first one, so rows with a single validator repeat it, and
    // none of them pauses again, which lets the second transfer reach its end.
    server.setFileRoute(c.name, c.resume);
    auto resumed = session.downloadTask(*data);
    EXPECT_EQ(resumed->originalRequest().url(), server.url(std::string("/files/") + c.name));
    resumed->resume();
    const Log log = probe->waitForCompletion(*resumed);
    ASSERT_FALSE(*log.completion) << (*log.completion)->message();
    ASSERT_TRUE(log.finish);
    // Never a splice: the one version or the other, whole.
    EXPECT_TRUE(log.finish->content == generatedContent(kSize, c.change ? 2 : 1));
    EXPECT_EQ(resumed->response()->statusCode, c.appended ? 206 : 200);
    ASSERT_FALSE(log.writes.empty());
    if (c.appended) {
      // The first total already includes the 70000 bytes on disk, so it lies above the pause. A
      // count that began again at 0 could report less.
      EXPECT_GT(log.writes.front().totalWritten, static_cast<int64_t>(kPause));
    } else {
      // The totals start again with the whole file.
      EXPECT_LE(log.writes.front().totalWritten, static_cast<int64_t>(kSize));
      EXPECT_EQ(log.writes.front().totalWritten, log.writes.front().bytesWritten);
    }
    EXPECT_EQ(log.writes.back().totalWritten, static_cast<int64_t>(kSize));

    const auto seen = server.fileRequests(c.name);
    ASSERT_EQ(seen.size(), static_cast<size_t>(c.requests));
    // The 70000 bytes on disk are offsets 0 to 69999, so the first one missing is offset 70000,
    // and the open end asks for everything after it.
    EXPECT_EQ(seen[1].value("Range"), "bytes=" + std::to_string(kPause) + "-");
    const bool byTag = std::string(c.ifRange) == "etag";
    // If-Range makes the range conditional: a server whose validator still matches sends the rest
    // with 206, and one with a newer version sends the whole file with 200. This is what keeps two
    // versions from being joined.
    EXPECT_EQ(seen[1].value("If-Range"), byTag ? resume->entityTag : resume->lastModified);
    if (c.requests == 3) {
      EXPECT_FALSE(seen[2].contains("Range"));
    }
    EXPECT_TRUE(filesIn(folder()).empty());
  }
}

TEST_F(DownloadTest, NoResumeDataWithoutAStrongValidatorRangesOrASuccess) {
  using V = FileRoute::Validators;
  struct Case {
    const char* name;
    FileRoute route;
  };
  // A weak tag does not promise identical bytes, no validator leaves nothing to compare, and a
  // server that refuses ranges cannot continue. In each case the partial file is useless later.
  const Case cases[] = {
      {"weak-etag", {.validators = V::weakEntityTagOnly}},
      {"no-validators", {.validators = V::none}},
      {"ranges-refused", {.acceptRangesNone = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileRoute route = c.route;
    route.chunkBytes = 1000;
    route.pauseAfter = 3000;
    server.serveFile(c.name, generatedContent(10000), route);
    auto [data, error] = cancelWhilePaused(c.name, 3000);
    server.releaseFilePauses();
    // The callback still ran, as the helper checks; it was handed nothing.
    EXPECT_FALSE(data);
    ASSERT_TRUE(error);
    EXPECT_EQ(UrlError::codeOf(*error), UrlError::Code::cancelled);
    EXPECT_EQ(error->userInfoBytes(UrlError::downloadResumeDataKey), nullptr);
    // With no resume data to name it, the partial file would stay behind unowned, so the cancel
    // has to remove it.
    EXPECT_TRUE(filesIn(folder()).empty());
  }
}

TEST_F(DownloadTest, StopsWithoutResumeDataLeaveNoFile) {
  server.serveFile("cut", generatedContent(50000),
                   FileRoute{.chunkBytes = 1000, .cutAfter = 20000});
  server.serveFile("held", generatedContent(50000),
                   FileRoute{.chunkBytes = 1000, .pauseAfter = 5000});

  // The answer breaks off after 20000 of 50000 bytes. That must come out as a lost connection, not
  // as a finished file that is too short.
  const Log cut = probe->waitForCompletion(*start("cut"));
  EXPECT_EQ(codeOf(cut), UrlError::Code::networkConnectionLost);
  EXPECT_FALSE(cut.finish);

  struct Case {
    const char* name;
    bool bySystem;
  };
  for (const Case c : {Case{"cancel", false}, Case{"system", true}}) {
    SCOPED_TRACE(c.name);
    auto task = session.downloadTask(Request(server.url("/files/held")));
    ReceivedWaiter waiter(*task);
    task->resume();
    ASSERT_TRUE(waiter.waitFor(5000));
    if (c.bySystem) {
      task->cancelBySystem();
    } else {
      task->cancel();
    }
    const Log log = probe->waitForCompletion(*task);
    server.releaseFilePauses();
    // Both ways of stopping give the same code; the reason entry alone tells a system stop from
    // the program's own cancel.
    ASSERT_EQ(codeOf(log), UrlError::Code::cancelled);
    const Error& error = **log.completion;
    EXPECT_EQ(error.userInfoBytes(UrlError::downloadResumeDataKey), nullptr);
    const int64_t* reason = error.userInfoInteger(UrlError::backgroundTaskCancelledReasonKey);
    if (c.bySystem) {
      ASSERT_NE(reason, nullptr);
      EXPECT_EQ(*reason,
                static_cast<int64_t>(
                    UrlSessionDownloadTask::BackgroundCancelReason::insufficientSystemResources));
    } else {
      EXPECT_EQ(reason, nullptr);
    }
  }
  EXPECT_TRUE(filesIn(folder()).empty());
}

TEST_F(DownloadTest, UnreadableResumeDataFailsWithoutARequest) {
  ResumeData valid{server.url("/files/x"), "\"v1\"", std::nullopt, 10, 100, "download-abc123"};
  // Changes a single field of otherwise valid data, so a refusal can be put down to that field. It
  // relies on encode() writing values that decode() will reject.
  auto edited = [&](auto change) {
    ResumeData data = valid;
    change(data);
    return data.encode();
  };
  auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
  const Bytes encoded = valid.encode();
  std::string otherVersion(encoded.begin(), encoded.end());
  // The searched text is 11 characters long and must appear without spaces. If the encoding
  // changes its layout, find() gives npos and replace() throws.
  otherVersion.replace(otherVersion.find("\"version\":1"), 11, "\"version\":2");
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", Bytes()},
      {"not json", text("\x00\xff garbage")},
      {"json array", text("[1,2]")},
      {"other version", text(otherVersion)},
      {"weak tag", edited([](ResumeData& d) { d.entityTag = "W/\"v1\""; })},
      {"no validator", edited([](ResumeData& d) { d.entityTag.reset(); })},
      {"nothing on disk", edited([](ResumeData& d) { d.bytesOnDisk = 0; })},
      {"more than the total", edited([](ResumeData& d) { d.bytesOnDisk = 101; })},
      {"no url", edited([](ResumeData& d) { d.url.clear(); })},
  };
  for (const auto& [name, blob] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ResumeData::decode(blob));
    auto task = session.downloadTask(blob);
    task->resume();
    EXPECT_EQ(codeOf(probe->waitForCompletion(*task)), UrlError::Code::cannotResume);
  }
  EXPECT_EQ(ResumeData::decode(valid.encode()), valid);
  // Counted after the tasks have completed, so a request sent before the data was judged would
  // show up here.
  EXPECT_EQ(server.answeredCount(), 0);
}

TEST_F(DownloadTest, ResumeDataNamesAFileOfTheDownloadsFolderOrNothing) {
  const std::string source = generatedContent(30000);
  server.serveFile("file", source);
  const std::filesystem::path outside = home.path() / "outside";
  std::ofstream(outside) << "keep";
  std::filesystem::create_symlink(outside, folder() / "download-link");
  // Holds 5 bytes where the resume data below claims 10, so the file exists under a plausible name
  // but does not match its record.
  std::ofstream(folder() / "download-short") << "12345";

  const std::string absolute = outside.string();
  const std::string relative = "../../../outside";
  for (const std::string& name :
       {absolute, relative, std::string("download-link"), std::string("download-short"),
        std::string("download-missing"), std::string(".hidden")}) {
    SCOPED_TRACE(name);
    // Everything but the name is in order: a date as validator and 10 of 30000 bytes. The data
    // therefore decodes, and what is on trial is the file it points to. An unusable file leads to
    // a fresh download, not to cannotResume.
    ResumeData data{
        server.url("/files/file"), std::nullopt, "Tue, 14 Nov 2023 22:13:20 GMT", 10, 30000, name};
    auto task = session.downloadTask(data.encode());
    task->resume();
    const Log log = probe->waitForCompletion(*task);
    ASSERT_FALSE(*log.completion);
    // A fresh download: no range was asked for, and the file is whole.
    EXPECT_FALSE(server.fileRequests("file").back().contains("Range"));
    EXPECT_EQ(log.finish->content, source);
  }
  // The file outside the folder, reached by path or through the link, must be neither appended to
  // nor removed.
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

TEST_F(DownloadTest, DelegateCallsRunOnTheDelegateQueue) {
  server.serveFile("small", generatedContent(100000));
  auto serial = std::make_shared<dispatch::SerialQueue>("downloads");
  struct Case {
    const char* name;
    DelegateQueue queue;
  };
  const Case cases[] = {
      {"main", dispatch::RunLoop::main().shared_from_this()},
      {"serial", serial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto checking = std::make_shared<Probe>(c.queue.get());
    UrlSession onQueue(SessionConfiguration::ephemeral(), checking, c.queue);
    auto task = onQueue.downloadTask(Request(server.url("/files/small")));
    task->resume();
    // Events for the main run loop run only while this thread runs the loop. Blocking in
    // waitForCompletion straight away would keep them from running until the timeout, so the loop
    // is driven until the completion is logged.
    if (c.queue.get() == &dispatch::RunLoop::main()) {
      ASSERT_TRUE(dispatch::RunLoop::main().runUntil(
          [&] { return checking->logOf(task->taskIdentifier()).completion.has_value(); }, 20));
    }
    const Log log = checking->waitForCompletion(*task);
    ASSERT_FALSE(*log.completion);
    EXPECT_TRUE(log.allOnExpectedQueue);
  }
}

TEST_F(DownloadTest, AReleasedDelegateHearsNothingAndTheFileStillGoes) {
  server.serveFile("file", generatedContent(100000));
  auto gone = std::make_shared<Probe>();
  auto queue = std::make_shared<dispatch::SerialQueue>("delegate");
  UrlSession orphan(SessionConfiguration::ephemeral(), gone, queue);
  std::weak_ptr<Probe> watch = gone;
  // Dropped before the task is made, so the delegate is absent for the entire transfer. The weak
  // pointer later shows that neither session nor task kept it alive.
  gone.reset();
  auto task = orphan.downloadTask(Request(server.url("/files/file")));
  task->resume();
  ASSERT_TRUE(server.waitFor([&] { return server.answeredCount() == 1; }));
  // With no delegate to signal the end, the state is polled, for at least 2000 times 5 ms, or 10
  // s, before giving up.
  for (int i = 0; i < 2000 && task->state() != UrlSessionTask::State::completed; ++i)
    std::this_thread::sleep_for(5ms);
  queue->sync([] {});  // the queued events ran
  EXPECT_EQ(task->state(), UrlSessionTask::State::completed);
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(filesIn(folder()).empty());
}

TEST_F(DownloadTest, AnObserverMayReleaseTheLastReferenceToTheSession) {
  server.serveFile("released", generatedContent(200000),
                   FileRoute{.chunkBytes = 1000, .pauseAfter = 5000});
  // The extra shared box lets the observer destroy the session while the test also holds the box.
  // Later reports find it empty, and resetting it again does nothing.
  auto owner = std::make_shared<std::unique_ptr<UrlSession>>(
      std::make_unique<UrlSession>(SessionConfiguration::ephemeral(), probe, nullptr));
  auto task = (*owner)->downloadTask(Request(server.url("/files/released")));
  // Runs on the session's own I/O thread, which cannot wait for itself.
  task->setBytesReceivedObserver([owner](int64_t) { owner->reset(); });
  task->resume();
  const Log log = probe->waitForCompletion(*task);
  // Releasing the session cancels the transfer, and the probe must still hear of it although the
  // session object is gone.
  EXPECT_EQ(codeOf(log), UrlError::Code::cancelled);
  EXPECT_FALSE(log.finish);
  server.releaseFilePauses();
}

TEST_F(DownloadTest, ABareSessionReleasedWithEventsQueuedLeavesNoThreadBehind) {
  // Without a delegate queue the session makes its own; the queued events
  // hold the task, which holds that queue, so the last event to go takes
  // the queue with it.
  server.serveFile("bare", generatedContent(50000),
                   FileRoute{.chunkBytes = 5000, .pauseAfter = 5000});
  int before = 0;
  // The first round reaches the server, which has started all its threads
  // once it answers.
  for (int round = 0; round <= 100; ++round) {
    // Taken after one full round, so threads that start once and stay are part of the baseline.
    // The remaining 100 rounds must add none; one thread left per round would stand out clearly.
    if (round == 1) before = dispatch::testing::threadCount();
    // A new probe for each round, because identifiers are unique only within a session and an
    // older log could be mistaken for this round's.
    auto heard = std::make_shared<Probe>();
    auto bare = std::make_unique<UrlSession>(SessionConfiguration::ephemeral(), heard, nullptr);
    auto task = bare->downloadTask(Request(server.url("/files/bare")));
    // Saved now, since the task reference is given up before the wait.
    const uint64_t identifier = task->taskIdentifier();
    {
      // Every other round goes while the first bytes are written, the others
      // before the request is out.
      ReceivedWaiter waiter(*task);
      task->resume();
      if (round % 2 == 0) {
        ASSERT_TRUE(waiter.waitFor(5000));
      }
    }
    // The session goes first and the test's task reference second, so that queued events can be
    // the last holders of the task and its queue.
    bare.reset();
    task.reset();
    const Log log = heard->waitForCompletion(identifier);
    ASSERT_TRUE(log.completion);
    server.releaseFilePauses();
  }
  EXPECT_TRUE(dispatch::testing::threadCountFallsTo(before))
      << dispatch::testing::threadCount() << " threads, " << before << " before";
}

TEST_F(DownloadTest, GetTasksListsDownloadsApart) {
  server.serveFile("held", generatedContent(10000),
                   FileRoute{.chunkBytes = 1000, .pauseAfter = 1000});
  auto running = start("held");
  // Not resumed, yet it must be listed: a suspended task has not completed either.
  auto idle = session.downloadTask(Request(server.url("/files/held")));
  auto data = session.dataTask(Request(server.url("/echo")), nullptr);
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<UrlSession::TaskLists> lists;
  session.getTasks([&](UrlSession::TaskLists tasks) {
    std::lock_guard lock(mutex);
    lists = std::move(tasks);
    // Notifying under the lock keeps the waiting test from returning, and so destroying the
    // condition variable, before this call is done with it.
    changed.notify_all();
  });
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return lists.has_value(); }));
  std::set<uint64_t> downloads;
  for (auto& task : lists->downloadTasks) downloads.insert(task->taskIdentifier());
  EXPECT_EQ(downloads, (std::set<uint64_t>{running->taskIdentifier(), idle->taskIdentifier()}));
  ASSERT_EQ(lists->dataTasks.size(), 1u);
  EXPECT_EQ(lists->dataTasks[0], data);
  EXPECT_TRUE(lists->uploadTasks.empty());
  // Identifiers are unique across kinds within the session.
  EXPECT_EQ((std::set<uint64_t>{running->taskIdentifier(), idle->taskIdentifier(),
                                data->taskIdentifier()})
                .size(),
            3u);
  lock.unlock();
  running->cancel();
  // Waits for the cancel to be reported before the server lets the held answer go, so the download
  // cannot finish instead.
  probe->waitForCompletion(*running);
  server.releaseFilePauses();
}

}  // namespace
}  // namespace platform::net
