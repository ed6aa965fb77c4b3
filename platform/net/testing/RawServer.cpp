/*
 * Runs one background thread that accepts loopback connections one at a time and sends each the
 * stored answer. The constructor opens the listening socket and the stop pipe before it starts the
 * thread, so clients can connect as soon as it returns. The destructor writes to the pipe, which
 * wakes the thread's poll, and joins the thread before any descriptor is closed.
 */
#include "platform/net/testing/RawServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace platform::net::testing {

struct RawServer::Impl {
  std::string answer;
  Ending ending;
  int listener = -1;
  uint16_t port = 0;
  int stopPipe[2] = {-1, -1};
  std::thread thread;

  void serve(int connection) {
    // The request's header block, so that the answer does not race it.
    std::string request;
    char buffer[4096];
    // The whole string is searched each round, so a blank line split across two reads is still
    // found. A request body is not waited for.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    std::string_view rest = answer;
    while (!rest.empty()) {
      // send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL
      // makes a closed peer an error return instead of a SIGPIPE that ends the test.
      const ssize_t n = ::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    if (ending == Ending::reset) {
      // Lingering for zero seconds makes close send an RST.
      linger abort{1, 0};
      ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    } else {
      ::shutdown(connection, SHUT_WR);
      // Lets the client read everything before the socket goes.
      while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
      }
    }
    ::close(connection);
  }

  void run() {
    for (;;) {
      pollfd fds[2] = {{listener, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      // Checked before the listener, so a waiting connection does not put off the stop.
      if (fds[1].revents != 0) return;
      const int connection = ::accept(listener, nullptr, nullptr);
      if (connection >= 0) serve(connection);
    }
  }
};

RawServer::RawServer(std::string answer, Ending ending) : impl_(std::make_unique<Impl>()) {
  impl_->answer = std::move(answer);
  impl_->ending = ending;
  impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the kernel picks a free one, and getsockname reads it back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (impl_->listener < 0 ||
      ::bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(impl_->listener, 16) != 0 ||
      ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(impl_->stopPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("the raw test server cannot listen");
  impl_->port = ntohs(address.sin_port);
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

RawServer::~RawServer() {
  (void)!::write(impl_->stopPipe[1], "x", 1);
  impl_->thread.join();
  ::close(impl_->listener);
  ::close(impl_->stopPipe[0]);
  ::close(impl_->stopPipe[1]);
}

uint16_t RawServer::port() const { return impl_->port; }

std::string RawServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

}  // namespace platform::net::testing
