/*
 * Sends one speech recognition request as a chunked multipart POST over a StreamConnection and
 * relays what comes back. The first send writes the HTTP head and two JSON parts, each send with
 * audio adds an audio part, and the one marked as the end writes the closing boundary and the
 * final chunk. One lock covers these steps and the flags behind them, so parts from different
 * threads do not mix. Incoming bytes and errors go to the delegate as they are, with no HTTP
 * parsing here.
 */
#include "SpeechKit/Online/SpeechSocketConnection.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>
#include <vector>

#include "FoundationKit/AppContext/Uuid.h"

namespace speechkit {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// Drops the hyphens and lowers the letters, so "AB-1C" would become "ab1c". The cast to unsigned
// char is needed because tolower is undefined for negative values other than EOF.
std::string newBoundary() {
  std::string text = foundationkit::Uuid::random().uuidString();
  std::string out;
  for (char c : text) {
    if (c != '-') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Fields sorted by name, "name: value" joined by CR LF, ended by the empty
// line.
std::string headerBlock(const std::map<std::string, std::string>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += kCrLf;
    out += name + ": " + value;
  }
  // The first CR LF ends the last field and the second is the empty line, so callers append the
  // body directly.
  return out + "\r\n\r\n";
}

// The trailing CR LF is required by multipart: the next boundary has to start on a new line.
std::string jsonText(const nlohmann::json& object) { return object.dump() + "\r\n"; }

}  // namespace

std::shared_ptr<SpeechSocketConnection> SpeechSocketConnection::make(
    std::string host, translationkit::AsrKey asrKey, SpeechSocketConfiguration conf,
    std::shared_ptr<StreamConnection> conn, std::optional<std::string> boundary) {
  std::shared_ptr<SpeechSocketConnection> connection(
      new SpeechSocketConnection(std::move(host), asrKey, std::move(conf), std::move(conn),
                                 boundary ? std::move(*boundary) : newBoundary()));
  // This waits until a shared pointer exists, since weak_from_this is empty during construction.
  // The connection below refers back weakly, so the two do not keep each other alive.
  connection->conn_->setDelegate(connection->weak_from_this());
  return connection;
}

SpeechSocketConnection::SpeechSocketConnection(std::string host, translationkit::AsrKey asrKey,
                                               SpeechSocketConfiguration conf,
                                               std::shared_ptr<StreamConnection> conn,
                                               std::string boundary)
    : boundary_(std::move(boundary)),
      host_(std::move(host)),
      asrKey_(asrKey),
      conf_(std::move(conf)),
      conn_(std::move(conn)) {}

bool SpeechSocketConnection::infoSent() const {
  std::lock_guard lock(lock_);
  return infoSent_;
}

std::shared_ptr<SpeechSocketConnectionDelegate> SpeechSocketConnection::delegate() const {
  std::lock_guard lock(delegateMutex_);
  return delegate_.lock();
}

void SpeechSocketConnection::setDelegate(std::weak_ptr<SpeechSocketConnectionDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

// A first call with audio and `end` set writes the head, both JSON parts, the audio part and the
// ending, in that order. A first call with neither still sends the head and the JSON parts. Empty
// audio adds no part. After the end or a close, further calls throw endOfStream, even with nothing
// to send.
void SpeechSocketConnection::send(std::optional<std::span<const uint8_t>> audio, bool end) {
  std::lock_guard lock(lock_);
  if (closed_ || eof_) throw streamConnectionError(StreamConnectionError::Code::endOfStream);
  if (!infoSent_) {
    writeInfo();
    infoSent_ = true;
  }
  if (audio && !audio->empty()) writeAudio(*audio);
  if (end && !eof_) {
    writeEnd();
    eof_ = true;
  }
}

// Waits for a send in progress, then marks the state so later sends throw. The lock is released
// before the streams are closed.
void SpeechSocketConnection::close() {
  {
    std::lock_guard lock(lock_);
    closed_ = true;
  }
  conn_->close();
}

void SpeechSocketConnection::writeInfo() {
  const std::string language(translationkit::rawValue(asrKey_));
  std::string head = "POST " + conf_.uri() + " HTTP/1.1\r\n";
  head += headerBlock({{"Connection", "Keep-Alive"},
                       {"Content-Type", "multipart/form-data; boundary=" + boundary_},
                       {"Host", host_},
                       {"Keep-Alive", "timeout=100"},
                       {"Transfer-Encoding", "chunked"},
                       {"User-Agent", conf_.userAgent()}});
  // Written plainly, not as a chunk: chunk framing applies to the body, which starts with the next
  // write.
  conn_->write(std::string_view(head));

  // The braces become a JSON object because each entry is a pair starting with a string; an entry
  // of another shape would turn the whole list into an array. The text holds the app's key and id,
  // so it must stay out of logs.
  const nlohmann::json requestData = {
      {"appKey", conf_.appKey()},
      {"appId", conf_.appID()},
      {"backend", "google"},
      {"uId", conf_.userID()},
      {"inCodec", "PCM_16_16K"},
      {"outCodec", "PCM_16_16K"},
      {"cmdName", "NVC_ASR_CMD"},
      {"appName", conf_.appName()},
      {"appVersion", "1"},
      {"language", language},
      {"carrier", "Carrier Name"},
      {"deviceModel", "Phone Model"},
      {"cmdDict",
       {{"nmaid", conf_.appID()},
        {"dictation_type", "dictation"},
        {"dictation_language", language}}},
  };
  conn_->writeChunk(
      std::string_view("--" + boundary_ + "\r\n" +
                       headerBlock({{"Content-Disposition", "form-data; name=\"RequestData\""},
                                    {"Content-Transfer-Encoding", "8bit"},
                                    {"Content-Type", "application/json; charset=utf-8"}}) +
                       jsonText(requestData)));

  const nlohmann::json requestInfo = {
      {"start", 0},
      {"end", 0},
      {"text", ""},
      {"enable_intermediate_response", 1},
      {"intermediate_response_mode", "NoUtteranceDetectionWithPartialRecognition"},
  };
  // The view points into a temporary string that lives until this statement ends, so it is valid
  // for the duration of the call.
  conn_->writeChunk(std::string_view(
      "--" + boundary_ + "\r\n" +
      headerBlock(
          {{"Content-Disposition", "form-data; name=\"DictParameter\";paramName=\"REQUEST_INFO\""},
           {"Content-Transfer-Encoding", "8bit"},
           {"Content-Type", "application/json; charset=utf-8"}}) +
      jsonText(requestInfo)));
}

// One chunk written as four socket writes: size line, CR LF, payload, CR LF.
void SpeechSocketConnection::writeAudio(std::span<const uint8_t> audio) {
  const std::string partHead =
      "--" + boundary_ + "\r\n" +
      headerBlock({{"Content-Disposition",
                    "form-data; name=\"ConcludingAudioParameter\";paramName=\"AUDIO_INFO\""},
                   {"Content-Transfer-Encoding", "binary"},
                   {"Content-Type", "audio/x-wav;codec=pcm;bit=16;rate=16000"}});
  // Head, samples and CR LF are joined first so that the part travels as a single chunk. The
  // samples are not converted: callers must supply the 16-bit, 16 kHz PCM that the head declares,
  // which is 32,000 bytes a second for one channel.
  std::vector<uint8_t> payload(partHead.begin(), partHead.end());
  payload.insert(payload.end(), audio.begin(), audio.end());
  // Belongs to the multipart body and precedes the next boundary; the chunk's own CR LF comes on
  // top of it.
  payload.insert(payload.end(), kCrLf.begin(), kCrLf.end());
  conn_->writeChunk(std::span<const uint8_t>(payload));
}

// The boundary with two trailing hyphens closes the multipart body. The zero-size chunk then ends
// the HTTP body, and it goes through write because writeChunk would frame it as payload.
void SpeechSocketConnection::writeEnd() {
  conn_->writeChunk(std::string_view("--" + boundary_ + "--\r\n"));
  conn_->write(std::string_view("0\r\n\r\n"));
}

// Hands on the underlying connection, not this object. Without a delegate the bytes are dropped.
void SpeechSocketConnection::connection(StreamConnection& connection,
                                        std::span<const uint8_t> didReceive) {
  if (auto delegate = this->delegate()) delegate->connection(connection, didReceive);
}

// Only reports the error; the flags stay unchanged, so a later send is not refused on its account.
void SpeechSocketConnection::connection(StreamConnection& connection,
                                        const platform::Error& didFailWithError) {
  if (auto delegate = this->delegate()) delegate->connection(connection, didFailWithError);
}

}  // namespace speechkit
