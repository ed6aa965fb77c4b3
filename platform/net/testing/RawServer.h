#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform::net::testing {

// A TCP server on 127.0.0.1 that answers every connection with the same
// bytes, whatever was asked, and then ends the connection as told: for
// answers no HTTP server library would send (broken status lines, lies
// about lengths, connections reset halfway).
class RawServer {
 public:
  enum class Ending {
    // An orderly close after the answer.
    close,
    // A reset (RST) after the answer.
    reset,
  };

  RawServer(std::string answer, Ending ending);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  uint16_t port() const;
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path = "/") const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::net::testing
