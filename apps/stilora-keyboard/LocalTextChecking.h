#pragma once
// A text-checking service inside the program, so that the demo shows server
// corrections, synonyms and moods without a network: an HTTP server on
// 127.0.0.1, on a port the system picks, that speaks the request and answer
// formats of the three text-checking routes.
// - autocorrect: a spelling edit for every word the platform spell checker
//   of the request's language rejects (its first guess), and subject-verb
//   agreement edits from a small table of pronoun-verb pairs;
// - contextual synonyms: the word at start ..< end (in characters) looked up
//   lower-cased in the bundle's English synonym database, best first, with
//   scores 0.95, 0.85, ...;
// - mood: moods from a small keyword table ("happy" gives joy 0.92), a text
//   without a keyword is neutral, and optimism 0.3 always trails below the
//   bar the keyboard shows.
// It stores nothing and logs nothing; it only counts requests.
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
  static std::optional<std::string> synonymsAnswer(const std::string& body);
  static std::optional<std::string> moodAnswer(const std::string& body);

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<int> active_{0};
};

}  // namespace stilorakeyboard
