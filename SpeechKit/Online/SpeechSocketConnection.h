#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "SpeechKit/Online/SpeechSocketConfiguration.h"
#include "SpeechKit/Online/StreamConnection.h"
#include "TranslationKit/Dialects/AsrKey.h"

namespace speechkit {

// Receives what the socket of a recognition request reports; the first
// argument is the socket.
class SpeechSocketConnectionDelegate {
 public:
  virtual ~SpeechSocketConnectionDelegate() = default;
  virtual void connection(StreamConnection& connection,
                          const platform::Error& didFailWithError) = 0;
  virtual void connection(StreamConnection& connection, std::span<const uint8_t> didReceive) = 0;
};

// Writes one recognition request on its socket: a chunked multipart POST
// whose head and two JSON parts go first, then one part per audio buffer,
// then the closing delimiter and the last chunk. Everything the socket
// reports goes on to the delegate.
//
// `send` may come from any thread. Every write, the audio parts included,
// happens under one lock, so the end of the request can never land inside
// an audio part written from another thread.
class SpeechSocketConnection : public StreamConnectionDelegate,
                               public std::enable_shared_from_this<SpeechSocketConnection> {
 public:
  // Becomes the socket's delegate; nothing is written yet. `boundary` is for
  // tests; by default a new random one: 32 lower-case hex digits.
  static std::shared_ptr<SpeechSocketConnection> make(
      std::string host, translationkit::AsrKey asrKey, SpeechSocketConfiguration conf,
      std::shared_ptr<StreamConnection> conn, std::optional<std::string> boundary = std::nullopt);

  const std::string& boundary() const { return boundary_; }
  const std::string& host() const { return host_; }
  bool infoSent() const;

  std::shared_ptr<SpeechSocketConnectionDelegate> delegate() const;
  void setDelegate(std::weak_ptr<SpeechSocketConnectionDelegate> delegate);

  // Writes the head and both JSON parts once, then `audio` as one part when
  // it holds a byte, then the end of the request when `end`. After the end
  // or `close()` it throws `endOfStream`; a failed write is thrown as it is.
  void send(std::optional<std::span<const uint8_t>> audio, bool end);
  // Closes the socket; every later `send` throws.
  void close();

  void connection(StreamConnection& connection, std::span<const uint8_t> didReceive) override;
  void connection(StreamConnection& connection, const platform::Error& didFailWithError) override;

 private:
  SpeechSocketConnection(std::string host, translationkit::AsrKey asrKey,
                         SpeechSocketConfiguration conf, std::shared_ptr<StreamConnection> conn,
                         std::string boundary);
  void writeInfo();
  void writeAudio(std::span<const uint8_t> audio);
  void writeEnd();

  const std::string boundary_;
  const std::string host_;
  const translationkit::AsrKey asrKey_;
  const SpeechSocketConfiguration conf_;
  const std::shared_ptr<StreamConnection> conn_;
  mutable std::mutex lock_;
  bool infoSent_ = false;
  bool closed_ = false;
  bool eof_ = false;
  mutable std::mutex delegateMutex_;
  std::weak_ptr<SpeechSocketConnectionDelegate> delegate_;
};

}  // namespace speechkit
