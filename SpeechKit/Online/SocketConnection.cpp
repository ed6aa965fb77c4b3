/*
 * Moves bytes between a socket's pair of streams and a delegate. Outgoing bytes are appended to
 * one buffer by write, and flush hands them to the output stream, both right after the append and
 * again when that stream reports room. Incoming bytes are drained in handle and given to the
 * delegate as one span. The delegate must be set before the first event arrives, because an event
 * that finds none closes its stream.
 */
#include "SpeechKit/Online/SocketConnection.h"

#include <array>
#include <utility>
#include <vector>

#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Utilities/AtomicInt.h"
#include "platform/stream/Connect.h"

namespace speechkit {

using platform::stream::StreamEvent;

namespace {

// Allocated once and not deleted, so the counter stays usable while other statics are being
// destroyed at exit.
foundationkit::AtomicInt& connectionIds() {
  static foundationkit::AtomicInt* ids = new foundationkit::AtomicInt(0);
  return *ids;
}

}  // namespace

std::shared_ptr<SocketConnection> SocketConnection::make(std::string label,
                                                         platform::stream::StreamPair streams) {
  std::shared_ptr<SocketConnection> connection(
      new SocketConnection(std::move(label), std::move(streams)));
  // The connection owns the streams and the streams hold these handlers, so capturing a shared
  // pointer would form a cycle and the destructor would not run. Locking inside the handler keeps
  // the object alive for the whole event, even if the delegate drops the last other pointer.
  std::weak_ptr<SocketConnection> weak = connection;
  connection->streams_.input->setEventHandler([weak](StreamEvent event) {
    if (auto self = weak.lock()) self->handle(true, event);
  });
  connection->streams_.output->setEventHandler([weak](StreamEvent event) {
    if (auto self = weak.lock()) self->handle(false, event);
  });
  return connection;
}

std::shared_ptr<SocketConnection> SocketConnection::connect(std::string label,
                                                            const std::string& host, int64_t port,
                                                            bool useSSL) {
  platform::stream::ConnectOptions options;
  if (const auto configuration = foundationkit::Configuration::current()) {
    if (auto caFile = configuration->text("net.caFile"); caFile && !caFile->empty()) {
      options.caFile = *caFile;
    }
    // Only a positive number replaces the default; zero, a negative value or text is ignored.
    if (const auto* timeout = configuration->value("speechRecognition.connectTimeout");
        timeout && timeout->is_number() && timeout->get<double>() > 0) {
      options.connectTimeoutSeconds = timeout->get<double>();
    }
  }
  std::optional<platform::stream::StreamPair> streams =
      platform::stream::connectToHost(host, port, useSSL, options);
  if (!streams) return nullptr;
  return make(std::move(label), std::move(*streams));
}

SocketConnection::SocketConnection(std::string label, platform::stream::StreamPair streams)
    : label_(std::move(label)), id_(connectionIds().increment()), streams_(std::move(streams)) {}

SocketConnection::~SocketConnection() { close(); }

std::shared_ptr<StreamConnectionDelegate> SocketConnection::delegate() const {
  std::lock_guard lock(delegateMutex_);
  return delegate_.lock();
}

void SocketConnection::setDelegate(std::weak_ptr<StreamConnectionDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

void SocketConnection::close() {
  int open = 0;
  // The first caller swaps 0 for 1 and goes on; later callers, the destructor among them, find 1
  // and return.
  if (!closed_.compare_exchange_strong(open, 1)) return;
  streams_.input->close();
  streams_.output->close();
}

// The inner scope releases the lock before flush, which takes the same non-recursive mutex. The
// result may count bytes left over from earlier writes, not just these.
int64_t SocketConnection::write(std::span<const uint8_t> bytes) {
  {
    std::lock_guard lock(bufferLock_);
    // Counts only unsent bytes. Reaching 8,388,608 exactly is accepted; one more byte throws
    // before anything is appended.
    if (buffer_.size() - bufferOffset_ + bytes.size() > kMaxBufferedBytes) {
      throw streamConnectionError(StreamConnectionError::Code::socketError);
    }
    buffer_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return flush();
}

// One stream write per flush, under the lock, so the appends of one writer
// reach the socket in order and two flushes never interleave.
int64_t SocketConnection::flush() {
  std::lock_guard lock(bufferLock_);
  const size_t waiting = buffer_.size() - bufferOffset_;
  if (waiting == 0 || !streams_.output->hasSpaceAvailable()) return 0;
  const int64_t taken = streams_.output->write(
      reinterpret_cast<const uint8_t*>(buffer_.data() + bufferOffset_), waiting);
  // The offset has not moved, so refused bytes stay buffered for a later flush whether this throws
  // or returns 0.
  if (taken < 0) {
    if (streams_.output->streamError()) {
      throw streamConnectionError(StreamConnectionError::Code::socketError);
    }
    return 0;
  }
  bufferOffset_ += static_cast<size_t>(taken);
  // Sent bytes are skipped by the offset instead of being erased each time. With 70,000 of 100,000
  // bytes sent, the front is erased and 30,000 move down; with 70,000 of 200,000 nothing moves
  // yet. The bytes moved are thus fewer than those dropped.
  if (bufferOffset_ == buffer_.size()) {
    buffer_.clear();
    bufferOffset_ = 0;
  } else if (bufferOffset_ > 64 * 1024 && bufferOffset_ * 2 > buffer_.size()) {
    buffer_.erase(0, bufferOffset_);
    bufferOffset_ = 0;
  }
  return taken;
}

void SocketConnection::handle(bool fromInput, StreamEvent event) {
  platform::stream::Stream& stream = fromInput
                                         ? static_cast<platform::stream::Stream&>(*streams_.input)
                                         : static_cast<platform::stream::Stream&>(*streams_.output);
  // The mutex is free again once this copy is made, so the delegate may call setDelegate from
  // inside its callback.
  std::shared_ptr<StreamConnectionDelegate> delegate = this->delegate();
  if (!delegate) {
    stream.close();
    return;
  }
  switch (event) {
    case StreamEvent::hasBytesAvailable: {
      if (!fromInput) return;
      // Gathers all that is ready into one delegate call, which is made even when nothing was
      // read.
      std::vector<uint8_t> received;
      std::array<uint8_t, 2048> scratch{};
      while (streams_.input->hasBytesAvailable()) {
        const int64_t n = streams_.input->read(scratch.data(), scratch.size());
        if (n <= 0) break;
        received.insert(received.end(), scratch.begin(), scratch.begin() + n);
      }
      delegate->connection(*this, std::span<const uint8_t>(received));
      return;
    }
    case StreamEvent::hasSpaceAvailable:
      if (fromInput) return;
      try {
        flush();
      } catch (const platform::Error&) {
        // The stream's error event tells the delegate.
      }
      return;
    case StreamEvent::endEncountered:
      delegate->connection(*this, streamConnectionError(StreamConnectionError::Code::endOfStream));
      stream.close();
      return;
    case StreamEvent::errorOccurred:
      delegate->connection(*this, streamConnectionError(StreamConnectionError::Code::socketError));
      stream.close();
      return;
    case StreamEvent::openCompleted:
      return;
  }
}

}  // namespace speechkit
