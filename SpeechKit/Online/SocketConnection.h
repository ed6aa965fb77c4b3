#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "SpeechKit/Online/StreamConnection.h"
#include "platform/stream/Stream.h"

namespace speechkit {

// A stream connection over a socket's stream pair. Writes come from any
// thread and never wait for the network: what the socket cannot take yet
// waits in an output buffer that drains when the socket reports room.
// Events, reads and delegate calls happen on the main loop.
class SocketConnection : public StreamConnection,
                         public std::enable_shared_from_this<SocketConnection> {
 public:
  // Past this many waiting bytes a write fails with `socketError`.
  static constexpr size_t kMaxBufferedBytes = 8 * 1024 * 1024;

  // Becomes the handler of both streams. Ids count the connections of the
  // process from 1.
  static std::shared_ptr<SocketConnection> make(std::string label,
                                                platform::stream::StreamPair streams);
  // Connects to `host`:`port` (TLS unless `useSSL` is false, which only a
  // loopback host gets); none when no stream pair can be made. Trusts the
  // configured "net.caFile" besides the system's authorities and gives up
  // connecting after "speechRecognition.connectTimeout" seconds (30).
  static std::shared_ptr<SocketConnection> connect(std::string label, const std::string& host,
                                                   int64_t port, bool useSSL);
  ~SocketConnection() override;

  const std::string& label() const { return label_; }
  int32_t id() const { return id_; }

  std::shared_ptr<StreamConnectionDelegate> delegate() const override;
  void setDelegate(std::weak_ptr<StreamConnectionDelegate> delegate) override;
  // Closes both streams once; waiting bytes are never sent.
  void close() override;
  using StreamConnection::write;
  // Appends to the buffer and flushes; gives what went to the socket now.
  int64_t write(std::span<const uint8_t> bytes) override;

 private:
  SocketConnection(std::string label, platform::stream::StreamPair streams);
  int64_t flush();
  void handle(bool fromInput, platform::stream::StreamEvent event);

  const std::string label_;
  const int32_t id_;
  const platform::stream::StreamPair streams_;
  mutable std::mutex delegateMutex_;
  std::weak_ptr<StreamConnectionDelegate> delegate_;
  std::mutex bufferLock_;
  std::string buffer_;
  size_t bufferOffset_ = 0;
  std::atomic<int> closed_{0};
};

}  // namespace speechkit
