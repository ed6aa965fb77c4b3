/*
 * Drives the online recognition service against recorded sockets, so what it sends, and how it
 * reacts to replies and failures, can be checked without a network. The fixture hands the service
 * a socket factory that logs the requested address and keeps the socket it returns; tests then
 * push reply bytes or errors through that socket's delegate. Delegate callbacks become short
 * strings in one ordered log, which tests compare whole, so an extra, absent or misplaced callback
 * fails a test. A socket exists only after startRecognition, so that call must come before receive
 * or fail.
 */
#include "SpeechKit/Online/QuorvexOnlineSpeechRecognitionService.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "SpeechKit/testing/RecordingStreamConnection.h"
#include "platform/dispatch/NotificationCenter.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/files/testing/TemporaryHome.h"

namespace speechkit {
namespace {

using testing::RecordingStreamConnection;
using translationkit::Asr;
using translationkit::AsrKey;
using translationkit::Dialect;
using translationkit::DialectKey;
using Log = std::vector<std::string>;

const std::string kBoundary = "Bd-7c1e";

// The apple entry is present either way, so with `online` false the dialect still supports speech
// recognition, just not through this service.
Dialect dialect(bool online) {
  translationkit::AsrMap asr{{Asr::Provider::apple, {AsrKey::en_us, Asr::Provider::apple}}};
  if (online) asr[Asr::Provider::quorvexOnline] = {AsrKey::en_us, Asr::Provider::quorvexOnline};
  return Dialect(DialectKey::en_us, std::nullopt, std::nullopt, asr, 0, "English", "English", {});
}

// An absent host is a case of its own: the service then takes the host from the configuration
// file. The 443 and the final `true` come back in the socket request as "443|tls".
SpeechSocketConfiguration config(std::optional<std::string> host) {
  return SpeechSocketConfiguration(443, "/NmspServlet/", "agent", "app", "id", "key", "1234",
                                   std::move(host), true);
}

// Frames data as one HTTP chunk: the length in hex, CR LF, the data, CR LF. 26 bytes, for example,
// get the size line "1A".
std::string chunk(const std::string& data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zX", data.size());
  return size + std::string("\r\n") + data + "\r\n";
}

// The part opens with its delimiter but ends in a bare CR LF. Only when the next piece begins with
// "--Bd-7c1e" is the CR LF plus delimiter sequence complete that lets the parser cut this part
// off.
std::string resultPart(const std::string& json) {
  return "--" + kBoundary +
         "\r\nContent-Disposition: form-data; name=\"QueryResult\"\r\nContent-Type: "
         "application/json\r\n\r\n" +
         json + "\r\n";
}

const std::string kResponseHead =
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: multipart/form-data; "
    "boundary=" +
    kBoundary + "\r\n\r\n";

// Writes the three callbacks as text into one log, so their relative order is checked along with
// their content.
class Recorder : public SpeechRecognitionServiceDelegate {
 public:
  Log log;
  void speechRecognitionService(SpeechRecognitionService&, const ASRError& error) override {
    std::string entry = std::string("error(") +
                        (error.isRecoverable() ? "recoverable" : "unrecoverable") + ":" +
                        std::to_string(error.underlyingError().code());
    // The domain of the underlying error is added only when there is one, which gives two shapes:
    // "error(recoverable:6)" and "error(recoverable:0:Other)".
    if (const auto* kind = error.underlyingError().as<SpeechRecognitionServiceError>()) {
      if (kind->underlyingError()) entry += ":" + kind->underlyingError()->domain();
    }
    log.push_back(entry + ")");
  }
  void speechRecognitionService(SpeechRecognitionService&, const Transcription& t) override {
    char confidence[16];
    // Three decimals match the server's thousandths, so a confidence of 875 is logged as 0.875
    // without float noise.
    std::snprintf(confidence, sizeof confidence, "%.3f", t.confidence);
    log.push_back("received(" + t.text + "," + confidence + ")");
  }
  void speechRecognitionServiceSessionComplete(SpeechRecognitionService&,
                                               const std::optional<Transcription>& best,
                                               const TranslationResultPtr& translation) override {
    log.push_back("complete(" + (best ? best->text : std::string("none")) +
                  (translation ? "+" + translation->target().text() : "") + ")");
  }
};

class OnlineServiceTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  platform::files::testing::TemporaryHome home;
  // Sockets stay here after the service has closed or replaced them, so tests can still read what
  // was written and count the closes.
  std::vector<std::shared_ptr<RecordingStreamConnection>> sockets;
  std::vector<std::string> asked;
  bool refuseSockets = false;
  bool failNextHead = false;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  int notifications = 0;
  platform::dispatch::NotificationCenter::Token token = 0;

  void SetUp() override {
    // The observer captures this fixture and the default center outlives it, so TearDown has to
    // remove the token; otherwise a later test's start would call into a destroyed object.
    token = platform::dispatch::NotificationCenter::defaultCenter()->addObserver(
        quorvexOnlineSpeechRecognitionServiceStartedRecognition(), nullptr,
        [this](const platform::dispatch::Notification&) { ++notifications; });
  }
  void TearDown() override {
    platform::dispatch::NotificationCenter::defaultCenter()->removeObserver(token);
  }

  std::shared_ptr<QuorvexOnlineSpeechRecognitionService> make(
      std::optional<std::string> host = std::string("asr.example.test")) {
    auto service = QuorvexOnlineSpeechRecognitionService::make(
        dialect(true), config(std::move(host)),
        [this](const std::string& label, const std::string& host, int64_t port,
               bool tls) -> std::shared_ptr<StreamConnection> {
          // Logged before the refusal check, so refused requests appear in `asked` too.
          asked.push_back(label + "|" + host + "|" + std::to_string(port) + "|" +
                          (tls ? "tls" : "plain"));
          if (refuseSockets) return nullptr;
          sockets.push_back(std::make_shared<RecordingStreamConnection>());
          // The exchange clears the flag as it reads it, so just one socket fails and later ones
          // in the same test work normally.
          if (std::exchange(failNextHead, false)) sockets.back()->failAtCall(0);
          return sockets.back();
        });
    service->setRecognitionServiceDelegate(recorder);
    return service;
  }

  // Speaks for the newest socket and needs one to exist. The local copy keeps that socket alive
  // while its delegate runs. A failed ASSERT leaves this helper only; the calling test continues.
  void receive(const std::string& bytes) {
    auto socket = sockets.back();
    ASSERT_TRUE(socket->delegate());
    socket->delegate()->connection(
        *socket,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  void fail(const platform::Error& error) {
    auto socket = sockets.back();
    ASSERT_TRUE(socket->delegate());
    socket->delegate()->connection(*socket, error);
  }
};

TEST_F(OnlineServiceTest, DialectWithoutOnlineEntryIsNotSupported) {
  try {
    // The null factory does no harm here because the dialect is expected to be rejected by an
    // exception first.
    QuorvexOnlineSpeechRecognitionService::make(dialect(false), config("h"), nullptr);
    FAIL() << "made a service";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.code(), 2);
  }
}

TEST_F(OnlineServiceTest, HostFromTheConfigurationRecordOrTheConfigurationFile) {
  EXPECT_EQ(make("asr.example.test")->host(), "asr.example.test");
  foundationkit::testing::ScopedConfiguration file(
      home.path() / "config", {{"speechRecognition", {{"host", "file.test"}}}});
  // The file has to be in place before this call, as the host is checked straight after
  // construction and before any start.
  auto service = make(std::nullopt);
  EXPECT_EQ(service->host(), "file.test");
  EXPECT_EQ(service->serviceType(), SpeechRecognitionServiceType::quorvexOnline);
  service->startRecognition();
  // Two services were made but one was started, and there is one entry: constructing a service
  // opens no socket.
  EXPECT_EQ(asked, (Log{"quorvex-en|file.test|443|tls"}));
}

TEST_F(OnlineServiceTest, AudioBeforeAnyStartIsIgnored) {
  auto service = make();
  auto buffer = platform::audio::PcmBuffer::make(platform::audio::PcmFormat::pcm16k(), 1600);
  buffer->setFrameLength(1600);
  service->appendAudioPCMBuffer(*buffer);
  EXPECT_TRUE(asked.empty());
}

TEST_F(OnlineServiceTest, StartWritesTheHeadAndAudioGoesInParts) {
  auto service = make();
  // Fixing the boundary makes the written bytes predictable, so the searches below can look for
  // exact text.
  service->setNextBoundary("0123456789abcdef0123456789abcdef");
  service->startRecognition();
  ASSERT_EQ(sockets.size(), 1u);
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(sockets[0]->written().rfind("POST /NmspServlet/ HTTP/1.1\r\n", 0), 0u);

  // What the recorder hands over: 0.2 s of 16 kHz mono float samples.
  auto buffer = platform::audio::PcmBuffer::make(
      platform::audio::PcmFormat{16000, 1, platform::audio::CommonFormat::float32, false}, 3200);
  buffer->setFrameLength(3200);
  service->appendAudioPCMBuffer(*buffer);
  const std::string written = sockets[0]->written();
  // 6400 PCM bytes as parts of 3000, 3000 and 400.
  const std::string part = "\r\n--0123456789abcdef0123456789abcdef\r\n";
  // C92 is 3218 in hex: 3000 audio bytes plus 218 bytes of delimiters and part headers. The last
  // part has 400 audio bytes and the same 218, which makes 618, or 26A.
  size_t full = 0;
  for (size_t at = written.find("\r\nC92" + part); at != std::string::npos;
       at = written.find("\r\nC92" + part, at + 1))
    ++full;
  EXPECT_EQ(full, 2u);
  EXPECT_NE(written.find("\r\n26A" + part), std::string::npos);

  // A second start closes the first connection and opens another.
  service->startRecognition();
  ASSERT_EQ(sockets.size(), 2u);
  EXPECT_GE(sockets[0]->closes(), 1);
  EXPECT_EQ(notifications, 2);
  // The boundary set by hand served one start; the second start uses another.
  EXPECT_NE(service->connection()->boundary(), "0123456789abcdef0123456789abcdef");
}

TEST_F(OnlineServiceTest, ResultsReachTheDelegateAndTheFinalChunkCompletes) {
  auto service = make();
  service->startRecognition();
  service->speechDetected();
  // Of the confidences 300, 875 and 500 the middle one is highest, so "b" at 0.875 is what the
  // delegate should get from this part.
  receive(
      kResponseHead +
      chunk(resultPart(
          R"({"transcriptions":["a","b","c"],"confidences":[300,875,500],"final_response":0})")));
  EXPECT_EQ(recorder->log, (Log{}));  // a part is read once the next delimiter arrives
  receive(chunk(resultPart(
      R"({"transcriptions":["b c"],"confidences":[900],"final_response":1,"translation":{"source":{"text":"b c"},"target":{"text":"B C"}}})")));
  EXPECT_EQ(recorder->log, (Log{"received(b,0.875)"}));
  // The closing delimiter releases the second result and the chunk of size 0 ends the response, so
  // this one call yields both the last "received" and the completion.
  receive(chunk("--" + kBoundary + "--\r\n") + "0\r\n\r\n");
  EXPECT_EQ(recorder->log, (Log{"received(b,0.875)", "received(b c,0.900)", "complete(b c+B C)"}));
  EXPECT_TRUE(service->done());
  EXPECT_EQ(sockets[0]->closes(), 1);
  EXPECT_EQ(service->connection()->delegate(), nullptr);
  // The request was ended before the completion.
  const std::string written = sockets[0]->written();
  EXPECT_EQ(written.substr(written.size() - 5), "0\r\n\r\n");
}

TEST_F(OnlineServiceTest, BytesAfterCancelAreIgnored) {
  auto service = make();
  service->startRecognition();
  auto socket = sockets[0];
  // Taken before cancel so that the bytes can be delivered even if cancelling detaches the
  // delegate from the socket. They form a whole valid reply, which a running session would have
  // logged.
  auto delegate = socket->delegate();
  service->cancel();
  const std::string bytes =
      kResponseHead +
      chunk(resultPart(R"({"transcriptions":["x"],"confidences":[1],"final_response":1})")) +
      chunk("--" + kBoundary + "--\r\n") + "0\r\n\r\n";
  ASSERT_TRUE(delegate);
  delegate->connection(*socket, std::span<const uint8_t>(
                                    reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(recorder->log, (Log{}));
}

// End of stream cancels the session without telling the delegate. The other errors are reported
// once as recoverable with code 0 and keep their own domain as the underlying error.
TEST_F(OnlineServiceTest, ConnectionFailures) {
  const struct {
    std::string name;
    platform::Error error;
    Log log;
  } rows[] = {
      {"end of stream", streamConnectionError(StreamConnectionError::Code::endOfStream), {}},
      {"socket error",
       streamConnectionError(StreamConnectionError::Code::socketError),
       {"error(recoverable:0:SpeechKit.StreamConnectionError)"}},
      {"other error", platform::Error("Other", 4, "x"), {"error(recoverable:0:Other)"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    recorder->log.clear();
    auto service = make();
    service->startRecognition();
    fail(row.error);
    EXPECT_EQ(recorder->log, row.log);
    EXPECT_TRUE(service->cancelled());
  }
}

TEST_F(OnlineServiceTest, ReplyWithoutBoundaryFailsRecoverably) {
  auto service = make();
  service->startRecognition();
  receive("HTTP/1.1 401 Unauthorized\r\nContent-Type: text/plain\r\n\r\nno");
  // A text/plain reply names no boundary, so the parser gives up; its reason arrives as an
  // underlying error in the domain "Text".
  EXPECT_EQ(recorder->log, (Log{"error(recoverable:0:Text)"}));
  EXPECT_TRUE(service->cancelled());
}

// Without a socket or a host the start ends with code 6 and no notification. When writing the head
// fails, the notification has already gone out, so the count is 1 and the code differs.
TEST_F(OnlineServiceTest, StartFailures) {
  const struct {
    std::string name;
    bool refuse;
    std::string host;
    bool failHead;
    Log log;
    int notifications;
  } rows[] = {
      {"no socket", true, "asr.example.test", false, {"error(recoverable:6)"}, 0},
      {"empty host", false, "", false, {"error(recoverable:6)"}, 0},
      {"head fails", false, "asr.example.test", true, {"error(recoverable:1)"}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    recorder->log.clear();
    // Each row shares the fixture, so the count and the log are set back before its service
    // starts.
    notifications = 0;
    refuseSockets = row.refuse;
    failNextHead = row.failHead;
    auto service = make(row.host);
    service->startRecognition();
    EXPECT_EQ(recorder->log, row.log);
    EXPECT_EQ(notifications, row.notifications);
    EXPECT_TRUE(service->cancelled());
    // Finishing a failed session sends nothing and reports nothing more.
    service->finish();
    EXPECT_EQ(recorder->log, row.log);
  }
}

}  // namespace
}  // namespace speechkit
