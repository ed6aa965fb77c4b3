/*
 * Checks SocketConnection at three levels: against scripted streams whose room, failures and
 * events the test controls, against a local TLS server over real sockets, and in a child process
 * for the absolute ids. A recorder turns delegate calls into text, so a test can compare whole
 * event sequences. The scripted tests raise events by hand, while the TLS tests must run the main
 * loop for anything to arrive.
 */
#include "SpeechKit/Online/SocketConnection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <string>
#include <vector>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/testing/TestCertificates.h"
#include "platform/stream/testing/ScriptedStreamPair.h"
#include "platform/stream/testing/UpperCaseServer.h"

namespace speechkit {
namespace {

using platform::stream::StreamEvent;
using platform::stream::testing::ScriptedStreamPair;

// Keeps calls in arrival order as text such as "bytes(abc)" or "error(2)". An error of another
// kind than a stream connection error is recorded as "error(-1)", so it cannot pass for an
// expected code.
class Recorder : public StreamConnectionDelegate {
 public:
  std::vector<std::string> events;
  void connection(StreamConnection&, std::span<const uint8_t> bytes) override {
    events.push_back("bytes(" + std::string(bytes.begin(), bytes.end()) + ")");
  }
  void connection(StreamConnection&, const platform::Error& error) override {
    events.push_back("error(" +
                     std::to_string(asStreamConnectionError(error)
                                        ? asStreamConnectionError(error)->errorCode()
                                        : -1) +
                     ")");
  }
};

// The span borrows the string's memory. A literal passed as `bytes("abc")` makes a temporary that
// lives until the end of the full expression, long enough for a write call but not for keeping the
// span in a variable.
std::span<const uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class SocketConnectionTest : public ::testing::Test {
 protected:
  // Members are initialized in this order, so the pair exists before the connection takes its
  // streams. The fixture has to own the recorder, because the connection holds its delegate
  // weakly.
  ScriptedStreamPair streams;
  std::shared_ptr<SocketConnection> connection = SocketConnection::make("test", streams.pair());
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  void SetUp() override { connection->setDelegate(recorder); }
};

// The scripted pair starts without room, so both writes return 0 and stay buffered. Opening alone
// sends nothing; the space event triggers the flush, which passes both appends on together.
TEST_F(SocketConnectionTest, WritesBeforeOpenWaitAndGoOutInOrder) {
  EXPECT_EQ(connection->write(bytes("first ")), 0);
  EXPECT_EQ(connection->write(bytes("second")), 0);
  EXPECT_EQ(streams.written(), "");
  streams.raiseOutput(StreamEvent::openCompleted);
  EXPECT_EQ(streams.written(), "");
  streams.setSpace(true);
  streams.raiseOutput(StreamEvent::hasSpaceAvailable);
  EXPECT_EQ(streams.written(), "first second");
}

TEST_F(SocketConnectionTest, PartialWritesKeepTheRestForTheNextFlush) {
  streams.setSpace(true);
  streams.setBytesPerWrite(4);
  // Of ten bytes four are taken, which moves the offset to 4. The next space event sends the
  // remaining six, starting at "4", so nothing is repeated or lost.
  EXPECT_EQ(connection->write(bytes("0123456789")), 4);
  EXPECT_EQ(streams.written(), "0123");
  streams.setBytesPerWrite(100);
  streams.raiseOutput(StreamEvent::hasSpaceAvailable);
  EXPECT_EQ(streams.written(), "0123456789");
}

// The first event comes with nothing queued and still yields an empty report. The 5000 bytes
// exceed the 2048-byte scratch array, so they need at least three reads, yet they arrive as one
// report.
TEST_F(SocketConnectionTest, ReadsEverythingAndReportsEvenNothing) {
  streams.raiseInput(StreamEvent::hasBytesAvailable);
  const std::string big(5000, 'r');
  streams.queueForReading(big);
  streams.raiseInput(StreamEvent::hasBytesAvailable);
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"bytes()", "bytes(" + big + ")"}));
}

// Code 2 stands for the end of the stream and 1 for a socket error. Each row builds its own pair,
// since a stream closed by one row would spoil the checks of the next.
TEST_F(SocketConnectionTest, EndAndErrorCloseTheStreamThatSentThem) {
  const struct {
    bool input;
    StreamEvent event;
    std::string reported;
  } rows[] = {
      {true, StreamEvent::endEncountered, "error(2)"},
      {false, StreamEvent::endEncountered, "error(2)"},
      {true, StreamEvent::errorOccurred, "error(1)"},
      {false, StreamEvent::errorOccurred, "error(1)"},
  };
  for (const auto& row : rows) {
    ScriptedStreamPair pair;
    auto socket = SocketConnection::make("t", pair.pair());
    auto events = std::make_shared<Recorder>();
    socket->setDelegate(events);
    row.input ? pair.raiseInput(row.event) : pair.raiseOutput(row.event);
    EXPECT_EQ(events->events, (std::vector<std::string>{row.reported}));
    EXPECT_EQ(pair.inputClosed(), row.input);
    EXPECT_EQ(pair.outputClosed(), !row.input) << "the other stream stays open";
  }
}

TEST_F(SocketConnectionTest, WithoutADelegateTheFirstEventClosesItsStream) {
  // An empty weak pointer removes the delegate. The queued byte is not read: handle closes the
  // input before it looks at the event type.
  connection->setDelegate({});
  streams.queueForReading("x");
  streams.raiseInput(StreamEvent::hasBytesAvailable);
  EXPECT_TRUE(streams.inputClosed());
  EXPECT_FALSE(streams.outputClosed());
}

TEST_F(SocketConnectionTest, CloseActsOnce) {
  connection->close();
  connection->close();
  // Dropping the last pointer runs the destructor, which calls close a third time. The counts
  // below still have to be 1.
  connection.reset();
  EXPECT_EQ(streams.inputCloses(), 1);
  EXPECT_EQ(streams.outputCloses(), 1);
}

// The append happens before the flush, so a write that throws has already buffered its bytes. That
// is why "abc" goes out with the next space event without being written again.
TEST_F(SocketConnectionTest, RefusedWritesAndTheBufferLimit) {
  streams.setSpace(true);
  streams.failWrites(platform::Error("Socket", 104, "reset"));
  try {
    connection->write(bytes("abc"));
    ADD_FAILURE() << "the refused write did not fail";
  } catch (const platform::Error& error) {
    EXPECT_EQ(asStreamConnectionError(error)->code, StreamConnectionError::Code::socketError);
  }
  streams.failWrites(std::nullopt);
  streams.raiseOutput(StreamEvent::hasSpaceAvailable);
  EXPECT_EQ(streams.written(), "abc") << "the refused bytes stay buffered";

  streams.setSpace(false);
  // The buffer is empty here, so exactly the limit fits and the write returns 0 for lack of room.
  // The eight bytes after it go past the limit and throw.
  const std::vector<uint8_t> big(SocketConnection::kMaxBufferedBytes, 0);
  EXPECT_EQ(connection->write(std::span<const uint8_t>(big)), 0);
  EXPECT_THROW(connection->write(bytes("one more")), platform::Error);
}

// Compares ids with the first one rather than with 1, because tests that ran earlier in this
// process have already used up some.
TEST(SocketConnectionIds, CountUpByOne) {
  ScriptedStreamPair a, b, c;
  auto first = SocketConnection::make("a", a.pair());
  auto second = SocketConnection::make("b", b.pair());
  auto third = SocketConnection::make("c", c.pair());
  EXPECT_EQ(second->id(), first->id() + 1);
  EXPECT_EQ(third->id(), first->id() + 2);
  EXPECT_EQ(first->label(), "a");
}

// Real sockets: a TLS server on 127.0.0.1 trusted through "net.caFile".
TEST(SocketConnectionOverTls, BytesBothWaysThenTheEnd) {
  // Declared first and so destroyed last, after the configuration and the server that were given
  // paths inside it.
  platform::files::testing::TemporaryHome home;
  const auto certificates = platform::net::testing::TestCertificates::create(home.path() / "certs");
  // Must be in place before connect, which reads the CA file setting at the time of the call.
  foundationkit::testing::ScopedConfiguration configuration(
      home.path() / "config", {{"net", {{"caFile", certificates.caFile.string()}}}});
  platform::stream::testing::UpperCaseServer server(home.path() / "server",
                                                    certificates.serverCertificate.string(),
                                                    certificates.serverKey.string());
  ASSERT_GT(server.port(), 0);
  auto connection = SocketConnection::connect("tls", "127.0.0.1", server.port(), true);
  ASSERT_TRUE(connection);
  auto recorder = std::make_shared<Recorder>();
  connection->setDelegate(recorder);
  // Written before the socket is open: kept and sent once it is.
  EXPECT_EQ(connection->write(bytes("first, ")), 0);
  connection->write(bytes("second, quit"));
  std::string received;
  // Handlers run only while the main loop is being run, so this drives the whole exchange. It
  // stops once the latest event is the end of the stream, or after 60 seconds.
  ASSERT_TRUE(platform::dispatch::RunLoop::main().runUntil(
      [&] { return !recorder->events.empty() && recorder->events.back() == "error(2)"; }, 60));
  // The reply may come in several pieces, so they are joined before comparing. Six characters of
  // prefix and one closing parenthesis are cut: "bytes(AB)" has nine characters and leaves two.
  for (const std::string& event : recorder->events) {
    if (event.rfind("bytes(", 0) == 0) received += event.substr(6, event.size() - 7);
  }
  EXPECT_EQ(received, "FIRST, SECOND, QUIT");
  EXPECT_EQ(std::count(recorder->events.begin(), recorder->events.end(), "error(2)"), 1);
  // Seven bytes of the first write plus twelve of the second.
  EXPECT_EQ(server.received(), 19);
  connection->close();

  // Without TLS a host other than loopback is refused, so there is no connection object at all.
  EXPECT_FALSE(SocketConnection::connect("plain", "192.0.2.1", 80, false));
}

TEST(SocketConnectionOverTls, AResetIsASocketError) {
  platform::files::testing::TemporaryHome home;
  const auto certificates = platform::net::testing::TestCertificates::create(home.path() / "certs");
  foundationkit::testing::ScopedConfiguration configuration(
      home.path() / "config", {{"net", {{"caFile", certificates.caFile.string()}}}});
  platform::stream::testing::UpperCaseServer server(home.path() / "server",
                                                    certificates.serverCertificate.string(),
                                                    certificates.serverKey.string());
  ASSERT_GT(server.port(), 0);
  auto connection = SocketConnection::connect("tls", "127.0.0.1", server.port(), true);
  ASSERT_TRUE(connection);
  auto recorder = std::make_shared<Recorder>();
  connection->setDelegate(recorder);
  connection->write(bytes("please reset"));
  // Waits for an error of either code, so a wrong one fails the check below at once instead of
  // running into the timeout.
  ASSERT_TRUE(platform::dispatch::RunLoop::main().runUntil(
      [&] { return !recorder->events.empty() && recorder->events.back().rfind("error(", 0) == 0; },
      60));
  EXPECT_EQ(recorder->events.back(), "error(1)");
  EXPECT_EQ(server.received(), 12);
}

// Ids count from 1 in a process: checked in a new run of this program.
TEST(SocketConnectionIds, OneTwoThreeInAFreshProcess) {
  // The child branch: the variable is set by the command further down, which keeps the child from
  // starting another process. `&&` evaluates left to right, so the ids are handed out in the order
  // a, b, c.
  if (std::getenv("STILORA_SOCKET_IDS_CHILD")) {
    platform::stream::testing::ScriptedStreamPair a, b, c;
    const bool fresh = SocketConnection::make("a", a.pair())->id() == 1 &&
                       SocketConnection::make("b", b.pair())->id() == 2 &&
                       SocketConnection::make("c", c.pair())->id() == 3;
    std::printf(fresh ? "ids 1 2 3\n" : "ids differ\n");
    return;
  }
  // readlink adds no terminator; the zeroed array and the one byte held back provide it.
  char self[4096] = {};
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  // The filter limits the child to this test, so no other test takes an id first. The quotes keep
  // a path with spaces in one piece.
  const std::string command = "STILORA_SOCKET_IDS_CHILD=1 '" + std::string(self) +
                              "' --gtest_filter=SocketConnectionIds.OneTwoThreeInAFreshProcess";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) output += line;
  // The status is 0 only if the child's own test run passed. Its output also holds the test
  // runner's lines, hence a search instead of an exact comparison.
  EXPECT_EQ(::pclose(pipe), 0);
  EXPECT_NE(output.find("ids 1 2 3"), std::string::npos) << output;
}

}  // namespace
}  // namespace speechkit
