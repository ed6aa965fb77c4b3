/*
 * Opens a TCP or TLS connection through curl and presents it as an input and an output stream that
 * share one `Connection`. A detached thread does the blocking connect; after that the descriptor
 * source reports readiness on main, and reads and writes call curl under the connection's mutex.
 * An event that is delivered while no handler is set is dropped, so handlers must be in place
 * before main runs the queued events. Read and write interest is spent when it fires and renewed
 * by further reads or incomplete writes.
 */
#include "platform/stream/Connect.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include "platform/net/CurlLibrary.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/dispatch/FdSources.h"
#include "platform/dispatch/RunLoop.h"

namespace platform::stream {

namespace {

using dispatch::FdSources;
using dispatch::RunLoop;

constexpr const char* kSystemCaFolder = "/etc/ssl/certs";
constexpr std::string_view kErrorDomain = "StreamError";

bool isLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// One socket's state, shared by its two streams, the connect thread and the
// descriptor source. Every call into the curl handle runs under `mutex`.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // `failed` is set only when connecting fails; an error during a later transfer sets `failed_`
  // and leaves the phase `open`.
  enum class Phase { connecting, open, failed };

  // Cannot run during the connect, because that thread holds a shared pointer. The source goes
  // first, since cleaning up the handle closes the socket it watches.
  ~Connection() {
    if (token_) FdSources::remove(*token_);
    if (easy_) net::curl().easy_cleanup(easy_);
  }

  bool start(const std::string& host, int64_t port, bool useTls, const ConnectOptions& options) {
    easy_ = net::curl().easy_init();
    if (!easy_) return false;
    // An IPv6 address needs brackets to keep its colons apart from the port: "::1" with port 8080
    // gives "[::1]:8080".
    const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    const std::string url =
        std::string(useTls ? "https://" : "http://") + shownHost + ":" + std::to_string(port) + "/";
    net::curl().easy_setopt(easy_, CURLOPT_URL, url.c_str());
    // Makes `easy_perform` stop once the connection, with TLS if asked for, is up. No HTTP request
    // is sent, and the raw bytes then go through `easy_send` and `easy_recv`.
    net::curl().easy_setopt(easy_, CURLOPT_CONNECT_ONLY, 1L);
    net::curl().easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    net::curl().easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    net::curl().easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.caFile) {
      caFile_ = options.caFile->string();
      net::curl().easy_setopt(easy_, CURLOPT_CAINFO, caFile_.c_str());
      // Names the system folder as well, so its certificates still count beside those in the
      // caller's file.
      net::curl().easy_setopt(easy_, CURLOPT_CAPATH, kSystemCaFolder);
    }
    // Seconds become milliseconds, 0.25 giving 250. The floor of 1 matters because curl reads 0 as
    // its own default timeout.
    net::curl().easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                            std::max(1L, static_cast<long>(options.connectTimeoutSeconds * 1000)));
    // The captured pointer keeps the object alive until the connect ends, even if both streams are
    // dropped. `shared_from_this` needs an existing shared owner, so this cannot move into a
    // constructor.
    std::thread([self = shared_from_this()] { self->connect(); }).detach();
    return true;
  }

  void setHandler(bool input, Stream::EventHandler handler) {
    std::lock_guard lock(mutex_);
    (input ? inputHandler_ : outputHandler_) = std::move(handler);
  }

  // Each side closes by itself; the source is removed only when both are closed. The socket stays
  // open until the `Connection` is destroyed.
  void close(bool input) {
    std::lock_guard lock(mutex_);
    (input ? inputClosed_ : outputClosed_) = true;
    if (inputClosed_ && outputClosed_ && token_) {
      FdSources::remove(*token_);
      token_.reset();
    }
  }

  bool isClosed(bool input) const {
    std::lock_guard lock(mutex_);
    return input ? inputClosed_ : outputClosed_;
  }

  std::optional<Error> error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }

  // Gives the byte count, 0 when nothing is there yet, and -1 after a failed transfer, but only
  // once the bytes already received are used up. With 10 bytes held and a `maxLength` of 4 it
  // returns 4 and keeps 6, without asking curl.
  int64_t read(uint8_t* buffer, size_t maxLength) {
    std::unique_lock lock(mutex_);
    if (lookahead_.empty() && !receiveLocked(maxLength)) return failed_ ? -1 : 0;
    const size_t n = std::min(maxLength, lookahead_.size());
    std::memcpy(buffer, lookahead_.data(), n);
    lookahead_.erase(0, n);
    return static_cast<int64_t>(n);
  }

  // Finds out by receiving: what comes is kept in `lookahead_` for the next `read`. The call can
  // therefore also post the end or an error event.
  bool hasBytesAvailable() {
    std::lock_guard lock(mutex_);
    return !lookahead_.empty() || receiveLocked(16 * 1024);
  }

  int64_t write(const uint8_t* bytes, size_t length) {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::open || outputClosed_) return phase_ == Phase::failed ? -1 : 0;
    size_t sent = 0;
    const CURLcode result = net::curl().easy_send(easy_, bytes, length, &sent);
    // If 600 of 1000 bytes are taken, 600 is returned and write interest is set, so a
    // `hasSpaceAvailable` event tells the caller when to send the other 400. A complete send sets
    // no interest and brings no such event.
    if (result == CURLE_AGAIN || (result == CURLE_OK && sent < length)) {
      wantWrite_ = true;
      rearmLocked();
    } else if (result != CURLE_OK) {
      failLocked(result, false);
      return -1;
    }
    return static_cast<int64_t>(sent);
  }

  // Tells only that the stream is open, not that the socket has room; a `write` may still return
  // 0.
  bool hasSpaceAvailable() const {
    std::lock_guard lock(mutex_);
    return phase_ == Phase::open && !outputClosed_;
  }

 private:
  void connect() {
    // Runs without the lock, so handlers can be set meanwhile. Reads and writes stay off the
    // handle because they return early while the phase is `connecting`.
    const CURLcode result = net::curl().easy_perform(easy_);
    std::lock_guard lock(mutex_);
    if (result != CURLE_OK) {
      phase_ = Phase::failed;
      error_ = Error(std::string(kErrorDomain), result, net::curl().easy_strerror(result));
      post(true, StreamEvent::errorOccurred);
      post(false, StreamEvent::errorOccurred);
      return;
    }
    curl_socket_t socket = CURL_SOCKET_BAD;
    net::curl().easy_getinfo(easy_, CURLINFO_ACTIVESOCKET, &socket);
    // Voice traffic: expedited forwarding where the system lets us mark it.
    const int expedited = 0xB8;
    ::setsockopt(socket, IPPROTO_IP, IP_TOS, &expedited, sizeof expedited);
    phase_ = Phase::open;
    // The source holds only a weak pointer; a shared one would keep the connection alive and its
    // destructor would never remove the source.
    std::weak_ptr<Connection> weak = weak_from_this();
    token_ = FdSources::add(socket, [weak](bool readable, bool writable) {
      if (auto self = weak.lock()) self->ready(readable, writable);
    });
    wantRead_ = true;
    rearmLocked();
    post(true, StreamEvent::openCompleted);
    post(false, StreamEvent::openCompleted);
    post(false, StreamEvent::hasSpaceAvailable);
  }

  // On main.
  void ready(bool readable, bool writable) {
    bool toInput = false;
    bool toOutput = false;
    {
      std::lock_guard lock(mutex_);
      // Interest is cleared before delivery, so there is no second event until a receive sets it
      // again. A handler that does not read gets no further `hasBytesAvailable`.
      if (readable && wantRead_) {
        wantRead_ = false;
        toInput = true;
      }
      if (writable && wantWrite_) {
        wantWrite_ = false;
        toOutput = true;
      }
      rearmLocked();
    }
    // Delivered after the lock is released, because handlers call `read` and `write`, which take
    // the same non-recursive mutex.
    if (toInput) deliver(true, StreamEvent::hasBytesAvailable);
    if (toOutput) deliver(false, StreamEvent::hasSpaceAvailable);
  }

  // Tops up `lookahead_`; false when nothing came. Reports the end or a
  // failure once.
  bool receiveLocked(size_t maxLength) {
    if (phase_ != Phase::open || inputClosed_) return false;
    // At least one byte is asked for, so a successful receive of 0 bytes means that the peer has
    // closed.
    std::string scratch(std::max<size_t>(maxLength, 1), '\0');
    size_t received = 0;
    const CURLcode result = net::curl().easy_recv(easy_, scratch.data(), scratch.size(), &received);
    if (result == CURLE_AGAIN) {
      wantRead_ = true;
      rearmLocked();
      return false;
    }
    if (result != CURLE_OK) {
      failLocked(result, true);
      return false;
    }
    // Read interest is not renewed here, since a socket at its end stays readable and would keep
    // firing.
    if (received == 0) {
      if (!endSeen_) {
        endSeen_ = true;
        post(true, StreamEvent::endEncountered);
      }
      return false;
    }
    lookahead_.append(scratch.data(), received);
    wantRead_ = true;
    rearmLocked();
    return true;
  }

  // Only the side that hit the error gets the event, but `error_` is shared, so both streams
  // report it.
  void failLocked(CURLcode result, bool input) {
    failed_ = true;
    error_ = Error(std::string(kErrorDomain), result, net::curl().easy_strerror(result));
    post(input, StreamEvent::errorOccurred);
  }

  void rearmLocked() {
    if (token_) FdSources::setInterest(*token_, wantRead_, wantWrite_);
  }

  // Queues even when already on main, so no handler runs inside a call that holds the lock. The
  // event is dropped if the connection is gone by then.
  void post(bool input, StreamEvent event) {
    std::weak_ptr<Connection> weak = weak_from_this();
    RunLoop::main().async([weak, input, event] {
      if (auto self = weak.lock()) self->deliver(input, event);
    });
  }

  // On main; the handler runs without the lock.
  void deliver(bool input, StreamEvent event) {
    Stream::EventHandler handler;
    {
      std::lock_guard lock(mutex_);
      // Checked at delivery, so events queued before a `close` are dropped too.
      if (input ? inputClosed_ : outputClosed_) return;
      // The copy stays valid if the handler replaces itself through `setHandler` while it runs.
      handler = input ? inputHandler_ : outputHandler_;
    }
    if (handler) handler(event);
  }

  mutable std::mutex mutex_;
  CURL* easy_ = nullptr;
  std::string caFile_;
  Phase phase_ = Phase::connecting;
  std::optional<FdSources::Token> token_;
  bool wantRead_ = false;
  bool wantWrite_ = false;
  std::string lookahead_;
  bool endSeen_ = false;
  bool failed_ = false;
  std::optional<Error> error_;
  Stream::EventHandler inputHandler_;
  Stream::EventHandler outputHandler_;
  bool inputClosed_ = false;
  bool outputClosed_ = false;
};

// Each stream shares ownership, so the connection lasts while either of the two is held.
class Input final : public InputStream {
 public:
  explicit Input(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
  void setEventHandler(EventHandler handler) override {
    connection_->setHandler(true, std::move(handler));
  }
  void close() override { connection_->close(true); }
  bool isClosed() const override { return connection_->isClosed(true); }
  std::optional<Error> streamError() const override { return connection_->error(); }
  int64_t read(uint8_t* buffer, size_t maxLength) override {
    return connection_->read(buffer, maxLength);
  }
  bool hasBytesAvailable() const override { return connection_->hasBytesAvailable(); }

 private:
  std::shared_ptr<Connection> connection_;
};

class Output final : public OutputStream {
 public:
  explicit Output(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
  void setEventHandler(EventHandler handler) override {
    connection_->setHandler(false, std::move(handler));
  }
  void close() override { connection_->close(false); }
  bool isClosed() const override { return connection_->isClosed(false); }
  std::optional<Error> streamError() const override { return connection_->error(); }
  int64_t write(const uint8_t* bytes, size_t length) override {
    return connection_->write(bytes, length);
  }
  bool hasSpaceAvailable() const override { return connection_->hasSpaceAvailable(); }

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace

// Returns before the connection is up. An absent result means refused arguments or no curl handle;
// network and certificate failures arrive later as `errorOccurred`.
std::optional<StreamPair> connectToHost(const std::string& host, int64_t port, bool useTls,
                                        const ConnectOptions& options) {
  if (host.empty() || port <= 0 || port > 65535) return std::nullopt;
  // Without TLS only loopback names pass, so "example.org" with `useTls` false is refused before a
  // connection is made.
  if (!useTls && !isLoopback(host)) return std::nullopt;
  auto connection = std::make_shared<Connection>();
  if (!connection->start(host, port, useTls, options)) return std::nullopt;
  return StreamPair{std::make_shared<Input>(connection), std::make_shared<Output>(connection)};
}

}  // namespace platform::stream
