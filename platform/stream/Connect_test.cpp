/*
 * Runs connectToHost against a Python server in a child process. The connection is made on a
 * worker thread and events are delivered on the main run loop, so the tests turn that loop until
 * an expected event has been recorded. watch() installs handlers that fill an Events record, and
 * has() queries it from the runUntil predicates. At the end, received() on the server tells how
 * many bytes really got through.
 */
#include "platform/stream/Connect.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/net/testing/TestCertificates.h"
#include "platform/stream/testing/UpperCaseServer.h"

namespace platform::stream {
namespace {

namespace fs = std::filesystem;
using dispatch::RunLoop;

using testing::UpperCaseServer;

// Event names in order of arrival, one list per stream, and the bytes the input handler has
// drained.
struct Events {
  std::vector<std::string> input;
  std::vector<std::string> output;
  std::string read;
};

void watch(const StreamPair& pair, Events& events) {
  // The handler holds a raw pointer to its own stream, since a shared_ptr stored there would form
  // a cycle and keep the stream alive. `events` is held by reference, so it must outlive the
  // deliveries.
  pair.input->setEventHandler([&events, input = pair.input.get()](StreamEvent event) {
    events.input.emplace_back(toString(event));
    if (event == StreamEvent::hasBytesAvailable) {
      uint8_t buffer[2048];
      while (input->hasBytesAvailable()) {
        const int64_t n = input->read(buffer, sizeof buffer);
        // Stops on 0 and on -1, which must not reach the cast to size_t below.
        if (n <= 0) break;
        events.read.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
      }
    }
  });
  pair.output->setEventHandler(
      [&events](StreamEvent event) { events.output.emplace_back(toString(event)); });
}

bool has(const std::vector<std::string>& list, const std::string& event) {
  return std::find(list.begin(), list.end(), event) != list.end();
}

class ConnectTest : public ::testing::Test {
 protected:
  // The process id and test name keep test processes running side by side out of each other's
  // files.
  fs::path folder =
      fs::temp_directory_path() / ("stream-test-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { fs::create_directories(folder); }
  void TearDown() override { fs::remove_all(folder); }
};

TEST_F(ConnectTest, BytesRoundTripOverTlsThenTheEnd) {
  const auto certificates = net::testing::TestCertificates::create(folder / "certs");
  UpperCaseServer server(folder, certificates.serverCertificate.string(),
                         certificates.serverKey.string());
  ASSERT_GT(server.port(), 0);
  auto pair = connectToHost("127.0.0.1", server.port(), true, {certificates.caFile, 30});
  ASSERT_TRUE(pair);
  Events events;
  watch(*pair, events);
  ASSERT_TRUE(
      RunLoop::main().runUntil([&] { return has(events.output, "hasSpaceAvailable"); }, 60));
  EXPECT_TRUE(has(events.input, "openCompleted"));
  const std::string message = "hello stream, quit";
  size_t sent = 0;
  // The predicate also does the sending: each evaluation offers the bytes from `sent` on, because
  // a write may take fewer than given. The final "quit" makes the server answer and close, which
  // ends the wait.
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] {
        if (sent < message.size() && pair->output->hasSpaceAvailable()) {
          const int64_t n = pair->output->write(
              reinterpret_cast<const uint8_t*>(message.data()) + sent, message.size() - sent);
          if (n > 0) sent += static_cast<size_t>(n);
        }
        return has(events.input, "endEncountered");
      },
      60));
  EXPECT_EQ(events.read, "HELLO STREAM, QUIT");
  // has() can't tell one event from several, so the end is counted here.
  EXPECT_EQ(std::count(events.input.begin(), events.input.end(), "endEncountered"), 1);
  EXPECT_EQ(server.received(), static_cast<int>(message.size()));
  pair->input->close();
  pair->output->close();
}

TEST_F(ConnectTest, UnverifiedServersGetNoBytes) {
  const auto trusted = net::testing::TestCertificates::create(folder / "trusted");
  const auto other = net::testing::TestCertificates::create(folder / "other");
  // The client trusts trusted.caFile in both rows, so the first server fails on its authority and
  // the second on the name in its certificate.
  const struct {
    std::string name;
    fs::path cert;
    fs::path key;
  } rows[] = {
      {"another authority", other.serverCertificate, other.serverKey},
      {"another host name", trusted.otherHostCertificate, trusted.otherHostKey},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Built anew for each row, because the script serves one connection and then exits.
    UpperCaseServer server(folder, row.cert.string(), row.key.string());
    ASSERT_GT(server.port(), 0);
    auto pair = connectToHost("127.0.0.1", server.port(), true, {trusted.caFile, 30});
    ASSERT_TRUE(pair);
    Events events;
    watch(*pair, events);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return has(events.output, "errorOccurred"); }, 60));
    EXPECT_TRUE(has(events.input, "errorOccurred"));
    EXPECT_FALSE(pair->output->hasSpaceAvailable());
    const uint8_t byte = 'x';
    EXPECT_LE(pair->output->write(&byte, 1), 0);
    ASSERT_TRUE(pair->output->streamError());
    // A failed handshake leaves the script's count at 0, while -1 would mean that it never printed
    // its last line.
    EXPECT_EQ(server.received(), 0);
  }
}

TEST_F(ConnectTest, PlainOnlyToLoopback) {
  // "-" as the certificate makes the script skip TLS.
  UpperCaseServer server(folder, "-", "-");
  ASSERT_GT(server.port(), 0);
  auto pair = connectToHost("127.0.0.1", server.port(), false);
  ASSERT_TRUE(pair);
  Events events;
  watch(*pair, events);
  ASSERT_TRUE(
      RunLoop::main().runUntil([&] { return has(events.output, "hasSpaceAvailable"); }, 60));
  const std::string message = "quit";
  ASSERT_EQ(pair->output->write(reinterpret_cast<const uint8_t*>(message.data()), message.size()),
            4);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return has(events.input, "endEncountered"); }, 60));
  EXPECT_EQ(events.read, "QUIT");
  EXPECT_EQ(server.received(), 4);

  // Refusal shows in the return value itself, for a numeric address and for a name alike, so there
  // is no event to wait for.
  EXPECT_FALSE(connectToHost("192.0.2.1", 80, false));
  EXPECT_FALSE(connectToHost("example.test", 80, false));
}

}  // namespace
}  // namespace platform::stream
