/*
 * Drives UrlSession over real sockets against a LocalServer on the loopback interface. The usual
 * path is a Request built from server.url(), a task whose completion feeds a Recorder through
 * into(), resume(), and a wait on the recorder before the Outcome is examined. Completions run on
 * a delegate queue away from the test thread, so results must not be read before that wait.
 * Requests to /stall are held until releaseStalls(), which gives the cancellation, listing and
 * release tests a transfer that is reliably unfinished.
 */
#include "platform/net/UrlSession.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <latch>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/testing/Threads.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/UrlError.h"
#include "platform/net/testing/DownloadFiles.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/Outcome.h"
#include "platform/net/testing/Recorder.h"
#include "platform/net/testing/TemporaryFolder.h"

namespace platform::net {
namespace {

using testing::into;
using testing::LocalServer;
using testing::Recorder;

using testing::Outcome;

// Copies the characters, so the result does not depend on the text's lifetime; a literal's
// terminating NUL is not part of it.
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Runs one task to its end and gives what its completion received.
Outcome fetch(UrlSession& session, Request request) {
  Recorder<Outcome> recorder;
  session.dataTask(std::move(request), into(recorder))->resume();
  // EXPECT rather than ASSERT, because ASSERT returns void and cannot be used in a function that
  // returns an Outcome. Execution therefore goes on after a time-out, and the bounds-checked at(0)
  // meets the empty list.
  EXPECT_TRUE(recorder.waitForCount(1));
  return recorder.entries().at(0).value;
}

class UrlSessionTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the session ends its transfers while the server
  // still exists. Keep the server declared first.
  LocalServer server;
  UrlSession session{SessionConfiguration::ephemeral()};
};

TEST_F(UrlSessionTest, EchoCarriesMethodPathQueryHeadersAndBody) {
  SessionConfiguration configuration;
  configuration.httpAdditionalHeaders.set("X-Session", "session");
  configuration.httpAdditionalHeaders.set("X-Both", "from session");
  // The test keeps its own pointer to the queue so that it can compare the address with the queue
  // the completion ran on.
  auto queue = std::make_shared<dispatch::SerialQueue>("delegate");
  UrlSession custom(configuration, queue);

  // The escapes must reach the server untouched: decoding and encoding again could turn %2B into a
  // plain +, which means something else in a query.
  Request request(server.url("/echo/a%20b?x=1&y=%2B"));
  request.setHttpMethod("POST");
  // Lower case on purpose: the session set "X-Both", and the two must be treated as one field.
  request.setValue("from request", "x-both");
  request.setValue("text/plain", "Content-Type");
  request.setHttpBody(bytes("hello body"));

  Recorder<Outcome> recorder;
  custom.dataTask(request, into(recorder))->resume();
  ASSERT_TRUE(recorder.waitForCount(1));
  const auto entry = recorder.entries().at(0);
  const Outcome& outcome = entry.value;
  // The streamed message is evaluated only when the assertion fails, so the error is not
  // dereferenced when there is none.
  ASSERT_FALSE(outcome.error) << outcome.error->message();
  EXPECT_EQ(entry.queue, queue.get());
  EXPECT_FALSE(entry.onMain);
  ASSERT_TRUE(outcome.response);
  EXPECT_EQ(outcome.response->statusCode, 200);
  EXPECT_EQ(outcome.response->url, request.url());
  EXPECT_EQ(outcome.response->allHeaderFields.value("content-type"), "application/json");

  const nlohmann::json echo = outcome.json();
  EXPECT_EQ(echo["method"], "POST");
  EXPECT_EQ(echo["path"], "/echo/a%20b");
  EXPECT_EQ(echo["query"], "x=1&y=%2B");
  EXPECT_EQ(echo["body"], "hello body");
  EXPECT_EQ(echo["headers"]["X-Session"], "session");
  // The request's own value wins over the session's, whatever the case.
  EXPECT_EQ(echo["headers"]["x-both"], "from request");
  // JSON keys are case-sensitive, so this shows that the session's spelling was replaced and not
  // sent as a second field beside the request's.
  EXPECT_FALSE(echo["headers"].contains("X-Both"));
  EXPECT_EQ(echo["headers"]["Content-Type"], "text/plain");
  // An Expect field would ask the server for an interim answer before the body is sent, which
  // costs a round trip.
  EXPECT_FALSE(echo["headers"].contains("Expect"));
}

TEST_F(UrlSessionTest, CountsTasksInFlightUntilTheirCompletionReturned) {
  // The counter is static and shared by all sessions in the process, so the test measures
  // differences from a starting value and does not assume zero.
  const int64_t before = UrlSessionTask::inFlightCount();
  // Polls every 5 ms for up to 30 s and then reads the count once more. Polling is needed because
  // a task is counted until its completion has returned, which is slightly later than the moment
  // the recorder gets its entry.
  const auto settled = [&](int64_t wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (UrlSessionTask::inFlightCount() != wanted && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return UrlSessionTask::inFlightCount() == wanted;
  };
  auto suspended = session.dataTask(Request(server.url("/echo")), [](auto, auto, auto) {});
  EXPECT_EQ(UrlSessionTask::inFlightCount(), before) << "a suspended task is not in flight";
  // Cancelling a task that was never resumed must leave the count alone; a decrement without a
  // matching increment would show here as before - 1.
  suspended->cancel();
  EXPECT_TRUE(settled(before));

  Recorder<Outcome> recorder;
  session.dataTask(Request(server.url("/stall")), into(recorder))->resume();
  auto cancelled = session.dataTask(Request(server.url("/stall")), [](auto, auto, auto) {});
  cancelled->resume();
  // Read without polling: resume() must have counted the task by the time it returns, and /stall
  // keeps both tasks from finishing first.
  EXPECT_EQ(UrlSessionTask::inFlightCount(), before + 2);
  cancelled->cancel();
  // One of the two stalled tasks ends by cancellation while the other is still held, so the count
  // goes from before + 2 to before + 1.
  EXPECT_TRUE(settled(before + 1));
  server.releaseStalls();
  ASSERT_TRUE(recorder.waitForCount(1));
  EXPECT_TRUE(settled(before));
}

TEST_F(UrlSessionTest, MethodsAndBodies) {
  struct Case {
    const char* method;
    // nullopt means that setHttpBody() is not called at all, which differs from setting an empty
    // body.
    std::optional<std::string> body;
    const char* expectedLength;  // the Content-Length the server saw, "" for none
  };
  // The lengths are byte counts: {"a":1} has 7 characters. A POST without a body still announces
  // 0, while GET, DELETE and OPTIONS without one send no length. The lower-case "post" must arrive
  // as POST.
  const Case cases[] = {
      {"GET", std::nullopt, ""},     {"DELETE", std::nullopt, ""}, {"POST", std::nullopt, "0"},
      {"PUT", "{\"a\":1}", "7"},     {"PATCH", "p", "1"},          {"post", "lower", "5"},
      {"OPTIONS", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Request request(server.url("/echo"));
    request.setHttpMethod(c.method);
    if (c.body) request.setHttpBody(bytes(*c.body));
    const Outcome outcome = fetch(session, request);
    ASSERT_FALSE(outcome.error);
    const nlohmann::json echo = outcome.json();
    std::string upper = c.method;
    // The cast to unsigned char is required: std::toupper is undefined for negative values other
    // than EOF, and char may be signed.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(echo["method"], upper);
    EXPECT_EQ(echo["body"], c.body.value_or(""));
    // value() gives "" when the server saw no such field, which matches the table's mark for none.
    EXPECT_EQ(echo["headers"].value("Content-Length", ""), c.expectedLength);
    // No form type is made up for a body whose type the caller did not give.
    EXPECT_FALSE(echo["headers"].contains("Content-Type"));
  }
}

TEST_F(UrlSessionTest, HeadGivesAnEmptyBody) {
  // A GET of this address would carry 100 bytes, so an empty result comes from the method and not
  // from the resource.
  Request request(server.url("/large?bytes=100"));
  request.setHttpMethod("HEAD");
  const Outcome outcome = fetch(session, request);
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.response->statusCode, 200);
  // Comparing with an empty Bytes also requires the data to be present; a missing value would not
  // be equal.
  EXPECT_EQ(outcome.data, Bytes());
}

TEST_F(UrlSessionTest, FailedStatusesAreAnswersNotErrors) {
  struct Case {
    const char* path;
    int64_t status;
    const char* body;
  };
  // The server decodes the body parameter, so %7B%7D comes back as {}. The last two rows have no
  // body, one because 204 forbids it and one because the path is unknown.
  const Case cases[] = {
      {"/status/404?body=missing", 404, "missing"},
      {"/status/500?body=%7B%7D", 500, "{}"},
      {"/status/204", 204, ""},
      {"/scripted/nothing-here", 404, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Outcome outcome = fetch(session, Request(server.url(c.path)));
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, c.status);
    ASSERT_TRUE(outcome.data);  // present even when empty
    EXPECT_EQ(outcome.text(), c.body);
  }
}

// A file at a path of its own answers like /files/<name>, ranges included;
// a neighbouring path stays unknown.
TEST_F(UrlSessionTest, AFileServedAtAPathOfItsOwn) {
  const std::string path = "/v4/packs/translation/en-de-v5.tar.gz";
  server.serveFileAt(path, "0123456789");
  server.serveGeneratedFileAt("/v4/packs/translation/big.tar.gz", 5000);

  Request ranged(server.url(path));
  // An open-ended range: from offset 4 to the end of the ten bytes leaves the six bytes "456789".
  ranged.setValue("bytes=4-", "Range");
  const Outcome partial = fetch(session, ranged);
  ASSERT_TRUE(partial.response);
  EXPECT_EQ(partial.response->statusCode, 206);
  EXPECT_EQ(partial.text(), "456789");

  const Outcome whole = fetch(session, Request(server.url(path)));
  EXPECT_EQ(whole.text(), "0123456789");
  const Outcome generated = fetch(session, Request(server.url("/v4/packs/translation/big.tar.gz")));
  EXPECT_EQ(generated.text(), testing::generatedContent(5000));

  const auto seen = server.fileRequests(path);
  // Two requests, in order of arrival; the one for big.tar.gz went to another path and is not
  // counted here.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].value("Range"), "bytes=4-");
  EXPECT_FALSE(seen[1].contains("Range"));

  // A route set for the path takes precedence over the content served there, so the same address
  // that answered 206 and 200 now answers 403.
  server.setFileRoute(path, testing::FileRoute{.status = 403});
  EXPECT_EQ(fetch(session, Request(server.url(path))).response->statusCode, 403);
  const Outcome other = fetch(session, Request(server.url("/v4/packs/translation/x.tar.gz")));
  ASSERT_TRUE(other.response);
  EXPECT_EQ(other.response->statusCode, 404);
  // The path starts with a slash, so this asks for /files/v4/... and shows that a file served at
  // its own path does not also appear under /files.
  EXPECT_EQ(fetch(session, Request(server.url("/files" + path))).response->statusCode, 404);
}

TEST_F(UrlSessionTest, UploadsFromBytesAndFromAFile) {
  testing::TemporaryFolder folder;
  const std::filesystem::path file = folder.path() / "body.bin";
  std::string content(300000, '\0');
  // Letters cycle from a to z, so index 26 is 'a' again. Plain ASCII also lets the content pass
  // through the JSON echo unchanged.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the upload reads it.
  std::ofstream(file, std::ios::binary) << content;

  Request request(server.url("/echo/upload"));
  request.setHttpMethod("PUT");
  request.setValue("text/plain", "Content-Type");
  // One recorder serves all four uploads. Each is awaited before the next starts, so entries[i]
  // belongs to the i-th upload.
  Recorder<Outcome> recorder;
  auto fromBytes = session.uploadTask(request, bytes("in memory"), into(recorder));
  EXPECT_EQ(fromBytes->kind(), UrlSessionTask::Kind::upload);
  fromBytes->resume();
  ASSERT_TRUE(recorder.waitForCount(1));
  session.uploadTask(request, file, into(recorder))->resume();
  ASSERT_TRUE(recorder.waitForCount(2));
  // The missing file shows up through the completion like other failures, not as an exception or a
  // null task.
  session.uploadTask(request, folder.path() / "missing.bin", into(recorder))->resume();
  ASSERT_TRUE(recorder.waitForCount(3));
  // GET carries no body: an upload of a GET request goes as POST.
  session.uploadTask(Request(server.url("/echo")), bytes("g"), into(recorder))->resume();
  ASSERT_TRUE(recorder.waitForCount(4));

  const auto entries = recorder.entries();
  EXPECT_EQ(entries[0].value.json()["body"], "in memory");
  EXPECT_EQ(entries[0].value.json()["method"], "PUT");
  EXPECT_EQ(entries[1].value.json()["body"], content);
  EXPECT_EQ(entries[2].value.code(), UrlError::Code::fileDoesNotExist);
  EXPECT_EQ(entries[3].value.json()["method"], "POST");
  EXPECT_EQ(entries[3].value.json()["body"], "g");
  // Four uploads but three answers: the one with the missing file never reached the server.
  EXPECT_EQ(server.answeredCount(), 3);
}

TEST_F(UrlSessionTest, ConnectionsAreKeptAlive) {
  const Outcome first = fetch(session, Request(server.url("/echo")));
  const Outcome second = fetch(session, Request(server.url("/echo")));
  ASSERT_FALSE(first.error);
  ASSERT_FALSE(second.error);
  // remotePort is the client's port as the server sees it, so equal values mean that the second
  // request reused the first one's connection. The requests must run one after the other, since
  // two at once could need two connections.
  EXPECT_EQ(first.json()["remotePort"], second.json()["remotePort"]);
}

TEST_F(UrlSessionTest, ManyConcurrentTasksAllComplete) {
  Recorder<Outcome> recorder;
  std::vector<std::shared_ptr<UrlSessionTask>> tasks;
  // All tasks are created before the first is resumed, so that many are under way together.
  for (int i = 0; i < 64; ++i)
    tasks.push_back(
        session.dataTask(Request(server.url("/echo?i=" + std::to_string(i))), into(recorder)));
  for (auto& task : tasks) task->resume();
  ASSERT_TRUE(recorder.waitForCount(64));
  // Each request carries its own number, so 64 distinct queries prove that no answer was delivered
  // to two tasks.
  std::set<std::string> queries;
  for (const auto& entry : recorder.entries()) {
    ASSERT_FALSE(entry.value.error);
    queries.insert(entry.value.json()["query"].get<std::string>());
  }
  EXPECT_EQ(queries.size(), 64u);
  // Read without waiting: once a completion has run, its task must already report completed.
  for (auto& task : tasks) EXPECT_EQ(task->state(), UrlSessionTask::State::completed);
}

// A client of the test server's that keeps one connection alive after its
// answer, as libcurl and browsers do, and never closes it while it lives.
class KeptConnection {
 public:
  // Failures are not reported here. They leave connected_ false, and answered() then returns
  // false.
  explicit KeptConnection(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A bound on the wait: the server keeps idle connections far longer.
    const timeval timeout{20, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~KeptConnection() { ::close(fd_); }
  // The destructor closes the descriptor, so a copy would close it twice and might hit a number
  // already reused for another socket.
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;

  // Sends a GET of /echo and reads the whole answer; false when none came.
  bool answered() {
    // HTTP/1.1 without a "Connection: close" field keeps the connection open after the answer,
    // which is what this class is for.
    const std::string request = "GET /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // MSG_NOSIGNAL turns a send on a connection the server has closed into an error; otherwise
    // SIGPIPE would end the whole test process.
    if (!connected_ || ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
                           static_cast<ssize_t>(request.size()))
      return false;
    std::string received;
    size_t headEnd = std::string::npos;
    size_t length = 0;
    char buffer[4096];
    // Reads until the head, its 4-byte blank-line end and the body are in. With headEnd at 120 and
    // a length of 85, that is 209 bytes. The npos test must come first, because npos + 4 would
    // wrap around to a small number.
    while (headEnd == std::string::npos || received.size() < headEnd + 4 + length) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      // 0 means the server closed the connection; a negative value is an error, including the 20 s
      // receive time-out.
      if (n <= 0) return false;
      received.append(buffer, static_cast<size_t>(n));
      // Searches everything received so far and not just the latest piece, because the blank line
      // can be split between two reads.
      if (headEnd == std::string::npos &&
          (headEnd = received.find("\r\n\r\n")) != std::string::npos) {
        // A match beyond headEnd lies in the body and is refused. The search is case-sensitive and
        // relies on the server's spelling.
        const size_t field = received.find("Content-Length: ");
        if (field == std::string::npos || field > headEnd) return false;
        // "Content-Length: " is 16 characters long, and stoul stops at the carriage return after
        // the digits.
        length = std::stoul(received.substr(field + 16));
      }
    }
    // The size must match exactly: surplus bytes would be taken for the start of the next answer
    // on this connection.
    return received.starts_with("HTTP/1.1 200") && received.size() == headEnd + 4 + length;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// Benchmarks keep a hundred connections or more alive against one server
// (curl --parallel, a session's pool); none of them may wait for another to
// time out before it is served.
TEST_F(UrlSessionTest, TheServerAnswersEveryConnectionWhileOthersAreKeptAlive) {
  // Held through pointers because KeptConnection can be neither copied nor moved when the vector
  // grows.
  std::vector<std::unique_ptr<KeptConnection>> connections;
  // Each connection is answered while all earlier ones stay open and idle. A server whose workers
  // were tied up by idle connections would leave a later one waiting until its receive time-out.
  for (int i = 0; i < 160; ++i) {
    connections.push_back(std::make_unique<KeptConnection>(server.port()));
    ASSERT_TRUE(connections.back()->answered()) << "connection " << i;
  }
  // The first connections are still there and still served.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(connections[i]->answered()) << "connection " << i;
  // Exactly 160, because the fixture's session has sent nothing yet and so adds no connection of
  // its own. Taking the number also restarts the count.
  EXPECT_EQ(server.takeMostConnectionsAtOnce(), 160);
  connections.clear();
  // Counted again from those open now: a closed connection ends a little
  // after the client closed it.
  EXPECT_TRUE(
      dispatch::testing::eventually([&] { return server.takeMostConnectionsAtOnce() == 0; }));
  const Outcome last = fetch(session, Request(server.url("/echo")));
  EXPECT_FALSE(last.error);
}

TEST_F(UrlSessionTest, CancelEndsATaskWithTheCancellationErrorOnce) {
  Recorder<Outcome> recorder;
  auto stalled = session.dataTask(Request(server.url("/stall")), into(recorder));
  auto suspended = session.dataTask(Request(server.url("/echo")), into(recorder));
  EXPECT_EQ(suspended->state(), UrlSessionTask::State::suspended);
  stalled->resume();
  // Waits until the server holds the request, so that cancel() meets a transfer in progress and
  // not one still to be sent.
  ASSERT_TRUE(server.waitFor([&] { return server.stallsEntered() == 1; }));
  stalled->cancel();
  // This task was never resumed, yet its completion must still be called; otherwise the wait for
  // two entries fails.
  suspended->cancel();
  ASSERT_TRUE(recorder.waitForCount(2));
  for (const auto& entry : recorder.entries())
    EXPECT_EQ(entry.value.code(), UrlError::Code::cancelled);
  EXPECT_EQ(recorder.entries()[0].value.error->domain(), UrlError::errorDomain);
  EXPECT_EQ(stalled->state(), UrlSessionTask::State::completed);

  // Neither a second cancel nor a resume after the end calls anything again.
  stalled->cancel();
  suspended->resume();
  server.releaseStalls();
  // This completion goes through the same delegate queue, so a stray callback queued earlier would
  // have been recorded before the count is read.
  const Outcome after = fetch(session, Request(server.url("/echo")));
  EXPECT_FALSE(after.error);
  EXPECT_EQ(recorder.count(), 2u);
}

TEST_F(UrlSessionTest, GetTasksListsUnfinishedTasksByKind) {
  Recorder<Outcome> recorder;
  auto data = session.dataTask(Request(server.url("/stall")), into(recorder));
  auto upload = session.uploadTask(Request(server.url("/stall")), bytes("x"), into(recorder));
  // Never resumed, to show that suspended tasks are listed along with running ones.
  auto idle = session.dataTask(Request(server.url("/echo")), into(recorder));
  data->resume();
  upload->resume();

  Recorder<UrlSession::TaskLists> lists;
  session.getTasks([&](UrlSession::TaskLists tasks) { lists.record(std::move(tasks)); });
  ASSERT_TRUE(lists.waitForCount(1));
  auto first = lists.entries()[0];
  EXPECT_EQ(first.queue, session.delegateQueue().get());
  // Compared as a set, so the test does not depend on the order in which tasks are listed.
  std::set<uint64_t> dataIds;
  for (auto& task : first.value.dataTasks) dataIds.insert(task->taskIdentifier());
  EXPECT_EQ(dataIds, (std::set<uint64_t>{data->taskIdentifier(), idle->taskIdentifier()}));
  ASSERT_EQ(first.value.uploadTasks.size(), 1u);
  EXPECT_EQ(first.value.uploadTasks[0], upload);

  server.releaseStalls();
  // Releasing the stalls does not end this one, which was never started; without the cancel, the
  // third completion would not come.
  idle->cancel();
  ASSERT_TRUE(recorder.waitForCount(3));
  // The test still holds pointers to all three tasks, so empty lists mean that the tasks finished,
  // not that they were destroyed.
  session.getTasks([&](UrlSession::TaskLists tasks) { lists.record(std::move(tasks)); });
  ASSERT_TRUE(lists.waitForCount(2));
  EXPECT_TRUE(lists.entries()[1].value.dataTasks.empty());
  EXPECT_TRUE(lists.entries()[1].value.uploadTasks.empty());
}

TEST(UrlSessionLifetime, ReleasingTheSessionCancelsItsTasks) {
  LocalServer server;
  Recorder<Outcome> recorder;
  // Also held by the test, so the queue outlives the session and can still run the completions
  // that follow its release.
  auto queue = std::make_shared<dispatch::SerialQueue>("delegate");
  std::shared_ptr<UrlSessionTask> running;
  std::shared_ptr<UrlSessionTask> suspended;
  {
    UrlSession session(SessionConfiguration::ephemeral(), queue);
    running = session.dataTask(Request(server.url("/stall")), into(recorder));
    suspended = session.dataTask(Request(server.url("/echo")), into(recorder));
    running->resume();
    // At the end of this block one task is in the middle of its transfer and the other has not
    // started; release must end both, although cancel() is never called.
    ASSERT_TRUE(server.waitFor([&] { return server.stallsEntered() == 1; }));
  }
  ASSERT_TRUE(recorder.waitForCount(2));
  for (const auto& entry : recorder.entries())
    EXPECT_EQ(entry.value.code(), UrlError::Code::cancelled);
  // A task of a released session cannot start.
  suspended->resume();
  EXPECT_EQ(suspended->state(), UrlSessionTask::State::completed);
}

// A fresh process (the death-test child re-runs only this test) maps libcurl
// when its first task runs, not when a session is made: a keyboard holds
// sessions for requests it may never send.
TEST(UrlSessionLifetimeDeathTest, LibcurlIsMappedOnlyOnceATaskRuns) {
  // This style starts the test binary again. A plain fork would inherit a libcurl that earlier
  // tests had already mapped.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code is 0 whatever happened, so the verdict lies in the line printed to stderr, which
  // must match the four expected values. _Exit ends the child at once, without running
  // destructors.
  EXPECT_EXIT(
      {
        const bool atStart = curlIsLoaded();
        { UrlSession unused(SessionConfiguration::ephemeral()); }
        const bool afterIdleSession = curlIsLoaded();
        LocalServer server;
        UrlSession session(SessionConfiguration::ephemeral());
        const Outcome answer = fetch(session, Request(server.url("/echo")));
        const bool answered = answer.response && answer.response->statusCode == 200;
        std::fprintf(stderr, "start=%d idle=%d answered=%d after=%d\n", atStart, afterIdleSession,
                     answered, curlIsLoaded());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "start=0 idle=0 answered=1 after=1");
}

// With nothing else under way, the I/O thread may run a completion itself;
// it still runs as the delegate queue's task, and what the completion does
// to its session must not wait for that thread.
TEST(UrlSessionLifetime, ACompletionMayInvalidateItsOwnSession) {
  LocalServer server;
  auto queue = std::make_shared<dispatch::SerialQueue>("delegate");
  UrlSession session(SessionConfiguration::ephemeral(), queue);
  Recorder<bool> asTheQueue;
  session
      .dataTask(Request(server.url("/echo")),
                [&](auto, auto, auto) {
                  asTheQueue.record(dispatch::SerialQueue::current() == queue.get());
                  session.invalidateAndCancel();
                })
      ->resume();
  ASSERT_TRUE(asTheQueue.waitForCount(1));
  EXPECT_TRUE(asTheQueue.entries()[0].value);
  // An invalidated session still answers a new task: its completion receives the cancellation
  // error, so callers are not left waiting.
  const Outcome after = fetch(session, Request(server.url("/echo")));
  EXPECT_EQ(after.code(), UrlError::Code::cancelled);
}

TEST(UrlSessionLifetime, ReleasingTheSessionDoesNotWaitForACompletionThatWaitsForTheReleaser) {
  LocalServer server;
  auto session = std::make_unique<UrlSession>(SessionConfiguration::ephemeral());
  std::latch entered(1);
  // Written by the test thread and read by the completion on another thread, hence atomic.
  std::atomic<bool> released{false};
  Recorder<bool> sawRelease;
  session
      ->dataTask(Request(server.url("/echo")),
                 [&](auto, auto, auto) {
                   entered.count_down();
                   // Bounded, so that a release that waits for this ends the
                   // test with a failure instead of hanging it.
                   const auto giveUpAt =
                       std::chrono::steady_clock::now() + std::chrono::seconds(20);
                   while (!released && std::chrono::steady_clock::now() < giveUpAt)
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                   // Tells which condition ended the loop: true when the release returned in time,
                   // false when the 20 s ran out.
                   sawRelease.record(released.load());
                 })
      ->resume();
  // Makes sure that the completion is running when the session is released; otherwise the release
  // might meet an idle session and prove nothing.
  entered.wait();
  // If this waited for the completion, released would stay false until the loop gave up, and the
  // recorded value would be false.
  session.reset();
  released = true;
  // The completion refers to locals of this test, so the test must not return before it has
  // recorded.
  ASSERT_TRUE(sawRelease.waitForCount(1));
  EXPECT_TRUE(sawRelease.entries()[0].value);
}

TEST(UrlSessionLifetime, ASessionMayBeReleasedByItsOwnCompletion) {
  LocalServer server;
  Recorder<bool> released;
  auto session = std::make_shared<UrlSession>(SessionConfiguration::ephemeral());
  // The completion owns a copy of the pointer, and mutable lets it reset that copy.
  auto task = session->dataTask(Request(server.url("/echo")),
                                [&released, session](auto, auto, auto) mutable {
                                  // Drops the last owner, so the session is destroyed inside its
                                  // own completion. A destructor that waited for this completion
                                  // would wait forever.
                                  session.reset();
                                  released.record(true);
                                });
  session.reset();  // only the completion holds it now
  task->resume();
  ASSERT_TRUE(released.waitForCount(1));
}

TEST_F(UrlSessionTest, IdleTimeOutEndsAStallButNotASlowDrip) {
  Request stall(server.url("/stall"));
  stall.setTimeoutInterval(1);
  const auto start = std::chrono::steady_clock::now();
  const Outcome stalled = fetch(session, stall);
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(stalled.code(), UrlError::Code::timedOut);
  EXPECT_FALSE(stalled.response);
  // Slightly under the 1 s interval, to allow for timer rounding; a much earlier failure would
  // have some other cause.
  EXPECT_GE(elapsed, 0.9);
  // Far below the 60 s default; wide because a loaded machine delays the I/O thread.
  EXPECT_LT(elapsed, 30.0);

  // Bytes keep coming, each within the time-out, for longer than it in all.
  Request drip(server.url("/drip?count=6&interval_ms=300"));
  // Six bytes 300 ms apart take at least 1.5 s in all, longer than the 1 s interval, but each gap
  // is well within it.
  drip.setTimeoutInterval(1);
  const Outcome dripped = fetch(session, drip);
  ASSERT_FALSE(dripped.error) << dripped.error->message();
  EXPECT_EQ(dripped.text(), "xxxxxx");
}

// The resource time-out bounds the whole transfer: the same steady drip that
// the idle time-out lets through fails once it runs past it.
TEST(UrlSessionLimits, ResourceTimeOutEndsASteadyDrip) {
  LocalServer server;
  SessionConfiguration configuration;
  // Half a second is less than the 1.5 s or more that the drip takes. The 300 ms gaps never reach
  // the 1 s idle limit, so the timedOut below must come from this setting.
  configuration.timeoutIntervalForResource = 0.5;
  UrlSession session(configuration);
  Request drip(server.url("/drip?count=6&interval_ms=300"));
  drip.setTimeoutInterval(1);
  const Outcome dripped = fetch(session, drip);
  ASSERT_TRUE(dripped.error);
  EXPECT_EQ(dripped.code(), UrlError::Code::timedOut);

  // A transfer within the limit is untouched.
  const Outcome quick = fetch(session, Request(server.url("/echo")));
  // Also shows that the session stays usable after one of its transfers timed out.
  EXPECT_FALSE(quick.error);
}

TEST(UrlSessionLimits, ABodyOverTheCapFails) {
  LocalServer server;
  SessionConfiguration configuration;
  configuration.maximumResponseBytes = 1024;
  UrlSession session(configuration);
  struct Case {
    const char* path;
    std::optional<UrlError::Code> code;
  };
  // The cap is inclusive: 1024 bytes pass and 1025 fail. Chunked answers announce no length, so
  // there the limit has to be found by counting the bytes as they arrive.
  const Case cases[] = {
      {"/large?bytes=1024", std::nullopt},
      {"/large?bytes=1025", UrlError::Code::dataLengthExceedsMaximum},
      {"/large?bytes=1024&chunked=1", std::nullopt},
      {"/large?bytes=70000&chunked=1", UrlError::Code::dataLengthExceedsMaximum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Outcome outcome = fetch(session, Request(server.url(c.path)));
    EXPECT_EQ(outcome.code(), c.code);
    if (c.code) {
      // A body over the cap is dropped as a whole; no truncated part is handed to the caller.
      EXPECT_FALSE(outcome.data);
    } else {
      EXPECT_EQ(outcome.data->size(), 1024u);
    }
  }
  // The default is 64 MiB: 64 shifted left by 20 bits is 67108864 bytes.
  EXPECT_EQ(SessionConfiguration().maximumResponseBytes, 64u << 20);
}

TEST(UrlSessionLimits, AClosedPortFailsToConnect) {
  // A socket bound but not listening holds the port and refuses connections.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port was left at 0, so the system picks a free one, and getsockname() below reads which.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);

  UrlSession session(SessionConfiguration::ephemeral());
  const Outcome outcome =
      fetch(session, Request("http://127.0.0.1:" + std::to_string(port) + "/echo"));
  // Closed only after the fetch, because until then the bound socket keeps other processes from
  // taking the port and answering on it.
  close(fd);
  EXPECT_EQ(outcome.code(), UrlError::Code::cannotConnectToHost);
  EXPECT_FALSE(outcome.response);
}

TEST(UrlSessionRules, OnlyHttpsLeavesTheMachine) {
  LocalServer loopback;
  // 127.0.0.2 reaches this machine too, but is not one of the names plain
  // http may go to: if the rule failed, this server would see the request.
  LocalServer other(LocalServer::Options{.address = "127.0.0.2", .tls = std::nullopt});
  UrlSession session(SessionConfiguration::ephemeral());
  const std::string port = std::to_string(loopback.port());
  struct Case {
    std::string url;
    std::optional<UrlError::Code> code;
  };
  // Scheme and host are matched without regard to case. In the redirect row the first hop is
  // allowed and the target is not, so the check has to be repeated for each hop.
  const Case cases[] = {
      {other.url("/echo"), UrlError::Code::secureConnectionRequired},
      {"http://example.com/echo", UrlError::Code::secureConnectionRequired},
      {"ftp://127.0.0.1:" + port + "/echo", UrlError::Code::unsupportedUrl},
      {"file:///etc/passwd", UrlError::Code::unsupportedUrl},
      {"", UrlError::Code::badUrl},
      {"not a url", UrlError::Code::badUrl},
      {"http://127.0.0.1:" + port + "/echo", std::nullopt},
      {"http://localhost:" + port + "/echo", std::nullopt},
      {"HTTP://LOCALHOST:" + port + "/echo", std::nullopt},
      // Redirects obey the same rule.
      {loopback.url("/redirect?to=" + other.url("/echo")),
       UrlError::Code::secureConnectionRequired},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const Outcome outcome = fetch(session, Request(c.url));
    EXPECT_EQ(outcome.code(), c.code);
    if (c.code) {
      // Holds for the redirect row too: the caller gets the error alone, not the redirect answer
      // that led to it.
      EXPECT_FALSE(outcome.response);
    }
  }
  // Neither the direct request nor the redirect got through to the second server.
  EXPECT_EQ(other.answeredCount(), 0);
}

TEST_F(UrlSessionTest, RedirectsAreFollowedWithinBounds) {
  // 303 turns a POST into a GET without a body; 307 keeps both.
  struct Case {
    int status;
    const char* method;
    const char* expectedMethod;
    const char* expectedBody;
  };
  // 301 and 303 turn the POST into a GET and drop the body, while 307 and 308 repeat method and
  // body unchanged.
  const Case cases[] = {
      {302, "GET", "GET", ""},       {303, "POST", "GET", ""},    {301, "POST", "GET", ""},
      {307, "POST", "POST", "data"}, {308, "PUT", "PUT", "data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The target's ? and = are escaped so that they stay inside the "to" value; the server decodes
    // it to /echo/target?a=1.
    Request request(server.url("/redirect?status=" + std::to_string(c.status) +
                               "&to=" + "/echo/target%3Fa%3D1"));
    request.setHttpMethod(c.method);
    if (std::string(c.method) != "GET") request.setHttpBody(bytes("data"));
    const Outcome outcome = fetch(session, request);
    ASSERT_FALSE(outcome.error) << outcome.error->message();
    // The response reports the final address, with the relative target made absolute, not the
    // address first requested.
    EXPECT_EQ(outcome.response->url, server.url("/echo/target?a=1"));
    const nlohmann::json echo = outcome.json();
    EXPECT_EQ(echo["method"], c.expectedMethod);
    EXPECT_EQ(echo["body"], c.expectedBody);
  }
  // A redirect that never ends must fail with its own error and not go on forever.
  EXPECT_EQ(fetch(session, Request(server.url("/loop"))).code(),
            UrlError::Code::httpTooManyRedirects);
}

TEST_F(UrlSessionTest, AuthorizationDoesNotFollowARedirectToAnotherHost) {
  const std::string sameHost = server.url("/echo");
  // The same server and port under another name: the host text alone makes it a different host,
  // although the connection ends at the same place.
  const std::string otherHost = "http://localhost:" + std::to_string(server.port()) + "/echo";
  for (const std::string& target : {sameHost, otherHost}) {
    Request request(server.url("/redirect?to=" + target));
    request.setValue("Bearer secret", "Authorization");
    const Outcome outcome = fetch(session, request);
    ASSERT_FALSE(outcome.error);
    // One check for both directions: the field must survive the redirect within the host and must
    // be gone after the one to the other name.
    EXPECT_EQ(outcome.json()["headers"].contains("Authorization"), target == sameHost);
  }
}

}  // namespace
}  // namespace platform::net
