#pragma once
// A text-checking service inside the program, so that the demo shows server
// corrections without a network: an HTTP server on 127.0.0.1, on a port the
// system picks, that speaks the autocorrect request and answer formats. It
// answers each text with a spelling edit for every word the platform spell
// checker of the request's language rejects (its first guess), and with
// subject-verb agreement edits from a small table of pronoun-verb pairs. It
// stores nothing and logs nothing; it only counts requests.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/Result.h"

namespace httplib {
class Server;
}

namespace stilorakeyboard {

class LocalTextChecking {
 public:
  LocalTextChecking();
  ~LocalTextChecking();
  LocalTextChecking(const LocalTextChecking&) = delete;
  LocalTextChecking& operator=(const LocalTextChecking&) = delete;

  platform::Result<void> start();
  // "http://127.0.0.1:PORT", for "textChecking.base".
  std::string baseUrl() const;
  int requestCount() const { return requests_.load(); }
  // A request is being answered now.
  bool busy() const { return active_.load() > 0; }

  // The answer to one request body (JSON), as JSON text; absent for a body
  // that is not a request.
  static std::optional<std::string> answer(const std::string& body);

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<int> active_{0};
};

}  // namespace stilorakeyboard
