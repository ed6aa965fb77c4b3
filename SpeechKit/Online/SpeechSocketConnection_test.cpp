/*
 * Checks the bytes that a recognition request puts on its socket, and when it refuses to write. A
 * recording socket takes the place of the network: a test sends through the connection, takes
 * everything written as one string, and `read` splits it into the request head and its HTTP
 * chunks. The expected heads share one fixed boundary, which `make` hands to the connection, so
 * whole parts can be compared byte for byte. Other tests cover failed writes, ended requests, two
 * threads writing at once and the events passed back to the delegate.
 */
#include "SpeechKit/Online/SpeechSocketConnection.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SpeechKit/testing/RecordingStreamConnection.h"

namespace speechkit {
namespace {

using testing::RecordingStreamConnection;

// Namespace-scope strings in one file are built in the order of their declaration, so this one
// must stay above the heads that join it in. The expected chunk sizes count on its 32 characters.
const std::string B = "0123456789abcdef0123456789abcdef";
const SpeechSocketConfiguration kConf(443, "/NmspServlet/", "Stilora/1.0 (test)", "org.stilora.app",
                                      "app-id-1", "app-key-2", "1234", std::nullopt, true);

const std::string kHead =
    "POST /NmspServlet/ HTTP/1.1\r\n"
    "Connection: Keep-Alive\r\n"
    "Content-Type: multipart/form-data; boundary=" +
    B +
    "\r\n"
    "Host: asr.example.test\r\n"
    "Keep-Alive: timeout=100\r\n"
    "Transfer-Encoding: chunked\r\n"
    "User-Agent: Stilora/1.0 (test)\r\n"
    "\r\n";
const std::string kRequestDataHead = "--" + B +
                                     "\r\n"
                                     "Content-Disposition: form-data; name=\"RequestData\"\r\n"
                                     "Content-Transfer-Encoding: 8bit\r\n"
                                     "Content-Type: application/json; charset=utf-8\r\n\r\n";
const std::string kRequestInfoHead =
    "--" + B +
    "\r\n"
    "Content-Disposition: form-data; name=\"DictParameter\";paramName=\"REQUEST_INFO\"\r\n"
    "Content-Transfer-Encoding: 8bit\r\n"
    "Content-Type: application/json; charset=utf-8\r\n\r\n";
const std::string kAudioHead =
    "--" + B +
    "\r\n"
    "Content-Disposition: form-data; name=\"ConcludingAudioParameter\";paramName=\"AUDIO_INFO\"\r\n"
    "Content-Transfer-Encoding: binary\r\n"
    "Content-Type: audio/x-wav;codec=pcm;bit=16;rate=16000\r\n\r\n";
// Hex 26 is 38: two dashes, 32 digits, two dashes and CR LF. The next CR LF closes that chunk, and
// the zero-size chunk ends the body.
const std::string kEnd = "26\r\n--" + B + "--\r\n\r\n0\r\n\r\n";

struct Chunk {
  std::string sizeLine;
  std::string data;
};

// The request head and the chunks that follow it; fails the test on a
// framing error.
struct Request {
  std::string head;
  std::vector<Chunk> chunks;
  // Set only by a chunk of size 0, which is not added to `chunks`.
  bool ended = false;
};

// Splits the recorded bytes by the sizes they state, not by searching for delimiters, so audio may
// hold CR LF or the boundary without confusing it. Bytes with no complete head give an empty
// request with `ended` false. A size line that is not hex makes `std::stoul` throw, which fails
// the test too.
Request read(const std::string& bytes) {
  Request request;
  size_t at = bytes.find("\r\n\r\n");
  if (at == std::string::npos) return request;
  request.head = bytes.substr(0, at + 4);
  at += 4;
  while (at < bytes.size()) {
    const size_t lineEnd = bytes.find("\r\n", at);
    EXPECT_NE(lineEnd, std::string::npos);
    if (lineEnd == std::string::npos) break;
    Chunk chunk{bytes.substr(at, lineEnd - at), {}};
    const size_t size = std::stoul(chunk.sizeLine, nullptr, 16);
    chunk.data = bytes.substr(lineEnd + 2, size);
    EXPECT_EQ(bytes.substr(lineEnd + 2 + size, 2), "\r\n");
    at = lineEnd + 2 + size + 2;
    if (size == 0) {
      request.ended = true;
      EXPECT_EQ(at, bytes.size()) << "bytes after the last chunk";
      break;
    }
    request.chunks.push_back(std::move(chunk));
  }
  return request;
}

std::vector<uint8_t> audio(size_t bytes) {
  std::vector<uint8_t> out(bytes);
  // The cast keeps the value modulo 256, and as 7 is odd, 256 bytes in a row hold each byte value
  // once. Index 38 gives 266, stored as 10 (LF), and index 75 gives 525, stored as 13 (CR), so the
  // long buffers also show that such bytes go through unchanged.
  for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(i * 7);
  return out;
}

std::shared_ptr<SpeechSocketConnection> make(
    const std::shared_ptr<RecordingStreamConnection>& socket) {
  return SpeechSocketConnection::make("asr.example.test", translationkit::AsrKey::en_us, kConf,
                                      socket, B);
}

TEST(SpeechSocketConnection, WholeRequest) {
  auto socket = std::make_shared<RecordingStreamConnection>();
  auto connection = make(socket);
  EXPECT_EQ(socket->delegate(), connection);
  EXPECT_TRUE(socket->written().empty());

  connection->send(std::nullopt, false);
  for (size_t size : {3000, 3200, 400}) {
    const auto pcm = audio(size);
    connection->send(std::span<const uint8_t>(pcm), false);
  }
  connection->send(std::nullopt, true);

  const std::string bytes = socket->written();
  const Request request = read(bytes);
  EXPECT_EQ(request.head, kHead);
  // Two JSON parts, three audio parts and the closing delimiter; the zero-size chunk shows up as
  // `ended` instead.
  ASSERT_EQ(request.chunks.size(), 6u);
  EXPECT_TRUE(request.ended);

  // RequestData: thirteen keys, in any order.
  const Chunk& data = request.chunks[0];
  ASSERT_EQ(data.data.substr(0, kRequestDataHead.size()), kRequestDataHead);
  ASSERT_EQ(data.data.substr(data.data.size() - 2), "\r\n");
  const auto json = nlohmann::json::parse(
      data.data.substr(kRequestDataHead.size(), data.data.size() - kRequestDataHead.size() - 2));
  EXPECT_EQ(json, nlohmann::json::parse(R"({
    "appKey": "app-key-2", "appId": "app-id-1", "backend": "google", "uId": "1234",
    "inCodec": "PCM_16_16K", "outCodec": "PCM_16_16K", "cmdName": "NVC_ASR_CMD",
    "appName": "org.stilora.app", "appVersion": "1", "language": "en-US",
    "carrier": "Carrier Name", "deviceModel": "Phone Model",
    "cmdDict": {"nmaid": "app-id-1", "dictation_type": "dictation", "dictation_language": "en-US"}
  })"));
  EXPECT_EQ(json.size(), 13u);
  // `nlohmann::json` keeps object keys sorted and `dump()` adds no spaces, so this equality also
  // ties the written body to sorted keys, although the comparison of parsed values above does not
  // depend on order.
  EXPECT_EQ(data.data.substr(kRequestDataHead.size()), json.dump() + "\r\n") << "compact JSON";

  const Chunk& info = request.chunks[1];
  EXPECT_EQ(info.sizeLine, "14F");
  EXPECT_EQ(info.data.size(), 335u);
  EXPECT_EQ(info.data.substr(0, kRequestInfoHead.size()), kRequestInfoHead);
  // The rest still ends in the part's CR LF; the parser accepts white space after the value.
  EXPECT_EQ(nlohmann::json::parse(info.data.substr(kRequestInfoHead.size())),
            nlohmann::json::parse(R"({"start": 0, "end": 0, "text": "",
              "enable_intermediate_response": 1,
              "intermediate_response_mode": "NoUtteranceDetectionWithPartialRecognition"})"));

  // Each chunk is 216 bytes of part head, the audio and 2 bytes of CR LF: 3000 gives 3218, hex
  // C92; 3200 gives 3418, D5A; 400 gives 618, 26A.
  const struct {
    size_t size;
    std::string sizeLine;
  } parts[] = {{3000, "C92"}, {3200, "D5A"}, {400, "26A"}};
  for (size_t i = 0; i < 3; ++i) {
    const Chunk& part = request.chunks[2 + i];
    const auto pcm = audio(parts[i].size);
    EXPECT_EQ(part.sizeLine, parts[i].sizeLine);
    EXPECT_EQ(part.data, kAudioHead + std::string(pcm.begin(), pcm.end()) + "\r\n");
  }
  EXPECT_EQ(request.chunks[5].sizeLine, "26");
  EXPECT_EQ(bytes.substr(bytes.size() - kEnd.size()), kEnd);
}

TEST(SpeechSocketConnection, SendSequences) {
  const auto pcm = audio(100);
  const std::span<const uint8_t> some(pcm);
  // A present but zero-length span, unlike `std::nullopt`; both lead to no audio part.
  const std::span<const uint8_t> empty;
  using Send = std::pair<std::optional<std::span<const uint8_t>>, bool>;
  const struct {
    std::string name;
    std::vector<Send> sends;
    // Two for the JSON parts, one for each non-empty audio buffer and one for the closing
    // delimiter: audio with end gives 2 + 1 + 1 = 4. Three can mean either audio or an end, which
    // is why `ended` is checked as well.
    size_t chunks;  // after the head
    bool ended;
  } rows[] = {
      {"head once", {{std::nullopt, false}, {std::nullopt, false}}, 2, false},
      {"empty audio", {{empty, false}}, 2, false},
      {"audio with end", {{some, true}}, 4, true},
      {"end on a new connection", {{std::nullopt, true}}, 3, true},
      {"audio then empty audio", {{some, false}, {empty, false}}, 3, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto socket = std::make_shared<RecordingStreamConnection>();
    auto connection = make(socket);
    for (const auto& [bytes, end] : row.sends) connection->send(bytes, end);
    const Request request = read(socket->written());
    EXPECT_EQ(request.head, kHead);
    EXPECT_EQ(request.chunks.size(), row.chunks);
    EXPECT_EQ(request.ended, row.ended);
    if (row.chunks == 4) {
      EXPECT_EQ(request.chunks[2].data.substr(0, kAudioHead.size()), kAudioHead);
    }
  }
}

TEST(SpeechSocketConnection, AfterEndOrCloseEverySendThrowsEndOfStream) {
  for (bool byClose : {false, true}) {
    auto socket = std::make_shared<RecordingStreamConnection>();
    auto connection = make(socket);
    connection->send(std::nullopt, false);
    if (byClose) {
      connection->close();
      EXPECT_EQ(socket->closes(), 1);
    } else {
      connection->send(std::nullopt, true);
    }
    const std::string before = socket->written();
    const auto pcm = audio(10);
    for (const auto& [bytes, end] :
         std::vector<std::pair<std::optional<std::span<const uint8_t>>, bool>>{
             {std::nullopt, false}, {std::span<const uint8_t>(pcm), false}, {std::nullopt, true}}) {
      try {
        connection->send(bytes, end);
        ADD_FAILURE() << "a send went through";
      } catch (const platform::Error& error) {
        ASSERT_NE(asStreamConnectionError(error), nullptr);
        EXPECT_EQ(asStreamConnectionError(error)->code, StreamConnectionError::Code::endOfStream);
      }
    }
    EXPECT_EQ(socket->written(), before);
  }
}

TEST(SpeechSocketConnection, FailedHeadIsWrittenAgainAtTheNextSend) {
  auto socket = std::make_shared<RecordingStreamConnection>();
  auto connection = make(socket);
  // The RequestData chunk's payload write (head 1, then size, CR LF, payload).
  socket->failAtCall(3);
  EXPECT_THROW(connection->send(std::nullopt, false), platform::Error);
  // The head itself went through, yet the flag stays false, so the next `send` starts over from
  // the head.
  EXPECT_FALSE(connection->infoSent());
  socket->failAtCall(std::nullopt);
  connection->send(std::nullopt, false);
  EXPECT_TRUE(connection->infoSent());
  const std::string bytes = socket->written();
  // The first attempt left its head, a size line and a CR LF on the stream, so a search from 0
  // would find that old head. From 1 it finds the second copy, and only the bytes from there on
  // form a whole request.
  const size_t again = bytes.find(kHead, 1);
  ASSERT_NE(again, std::string::npos) << "the head was not written again";
  const Request request = read(bytes.substr(again));
  EXPECT_EQ(request.chunks.size(), 2u);
}

TEST(SpeechSocketConnection, BoundariesAreNewPerConnection) {
  auto first = SpeechSocketConnection::make("h", translationkit::AsrKey::en_us, kConf,
                                            std::make_shared<RecordingStreamConnection>());
  auto second = SpeechSocketConnection::make("h", translationkit::AsrKey::en_us, kConf,
                                             std::make_shared<RecordingStreamConnection>());
  EXPECT_NE(first->boundary(), second->boundary());
  for (const auto& boundary : {first->boundary(), second->boundary()}) {
    EXPECT_EQ(boundary.size(), 32u);
    EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef"), std::string::npos) << boundary;
  }
}

// Audio from a recorder thread while main ends the request: the end never
// lands inside an audio part, and the strict Python reader of the fake
// recognition server accepts every stream.
TEST(SpeechSocketConnection, AudioAndEndFromTwoThreadsNeverInterleave) {
  const auto pcm = audio(3000);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("speech-socket-stress-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::string files;
  for (int run = 0; run < 1000; ++run) {
    auto socket = std::make_shared<RecordingStreamConnection>();
    auto connection = make(socket);
    // Sent before the thread starts, so chunks 0 and 1 are the JSON parts in each run and the two
    // threads compete only over audio and end.
    connection->send(std::nullopt, false);
    // Holds the recorder in its loop until main is about to end the request, so that both threads
    // reach `send` at nearly the same time.
    std::atomic<bool> go{false};
    std::thread recorder([&] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < 3; ++i) {
        try {
          connection->send(std::span<const uint8_t>(pcm), false);
        } catch (const platform::Error&) {
          // Once main has ended the request, `send` throws. The error must be caught in here, as
          // an exception leaving a thread's function ends the process.
          break;
        }
      }
    });
    go = true;
    connection->send(std::nullopt, true);
    recorder.join();
    const std::string written = socket->written();
    const Request request = read(written);
    ASSERT_TRUE(request.ended) << "run " << run;
    ASSERT_EQ(request.chunks.back().sizeLine, "26") << "run " << run;
    // Between the JSON parts and the closing delimiter lie 0 to 3 audio chunks, depending on when
    // the end got in. With 3 chunks in all, the loop body does not run.
    for (size_t i = 2; i + 1 < request.chunks.size(); ++i) {
      ASSERT_EQ(request.chunks[i].sizeLine, "C92") << "run " << run;
    }
    const auto file = folder / ("request-" + std::to_string(run) + ".bin");
    std::ofstream(file, std::ios::binary) << written;
    files += " '" + file.string() + "'";
  }
  const std::string command =
      "/usr/bin/python3 '" STILORA_FAKE_RECOGNITION_SERVER "' --check" + files + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) output += line;
  // `pclose` waits for the command and gives its exit status, so the files may be removed only
  // after it.
  const int status = ::pclose(pipe);
  std::filesystem::remove_all(folder);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "1000 requests accepted\n");
}

TEST(SpeechSocketConnection, SocketEventsReachTheDelegate) {
  struct Recorder : SpeechSocketConnectionDelegate {
    std::vector<std::string> events;
    StreamConnection* socket = nullptr;
    void connection(StreamConnection& connection, const platform::Error& error) override {
      socket = &connection;
      events.push_back("error " + std::to_string(error.code()));
    }
    void connection(StreamConnection& connection, std::span<const uint8_t> bytes) override {
      socket = &connection;
      events.push_back("bytes " + std::string(bytes.begin(), bytes.end()));
    }
  };
  auto socket = std::make_shared<RecordingStreamConnection>();
  auto connection = make(socket);
  const std::string hello = "hello";
  // No delegate is set yet, so this event goes nowhere; `events` below has just the two that
  // follow.
  connection->connection(
      *socket,
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(hello.data()), hello.size()));
  // The connection holds its delegate weakly, so this pointer keeps the recorder alive for the
  // test.
  auto recorder = std::make_shared<Recorder>();
  connection->setDelegate(recorder);
  socket->delegate()->connection(
      *socket, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(hello.data()), 5));
  socket->delegate()->connection(*socket,
                                 streamConnectionError(StreamConnectionError::Code::endOfStream));
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"bytes hello", "error 2"}));
  EXPECT_EQ(recorder->socket, socket.get());
}

}  // namespace
}  // namespace speechkit
