#include "platform/net/testing/LocalServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace platform::net::testing {

namespace {

// Generated files repeat a table of pseudo-random bytes whose length is not a
// power of two; each version starts at another place in it, so that a splice
// of two versions, or a copy shifted by any round amount, shows.
const std::string& generatedTable() {
  static const std::string table = [] {
    std::string bytes((1 << 20) + 4099, '\0');
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (char& c : bytes) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      c = static_cast<char>(x >> 56);
    }
    return bytes;
  }();
  return table;
}

uint64_t generatedOffset(uint64_t index, int version) {
  return (index + static_cast<uint64_t>(version) * 104729) % generatedTable().size();
}

// The server's connection workers. httplib serves a connection on one worker
// for as long as the client keeps it alive, so a fixed pool is exhausted by
// as many idle keep-alive connections as it has threads, and every further
// connection waits, unanswered, until one of those times out. Here a
// connection that finds no idle worker gets a new thread; workers stay for
// the next connection once theirs closes, and all but one end after a short
// while without one, so that a burst of connections leaves no crowd of
// threads behind.
class ConnectionWorkers final : public httplib::TaskQueue {
 public:
  // Connections open now, and the most at once.
  struct Counts {
    std::atomic<int> open{0};
    std::atomic<int> most{0};
  };
  explicit ConnectionWorkers(Counts& counts) : counts_(counts) {}
  ConnectionWorkers(const ConnectionWorkers&) = delete;
  ConnectionWorkers& operator=(const ConnectionWorkers&) = delete;
  ~ConnectionWorkers() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    reapLocked();
    jobs_.push_back(std::move(fn));
    if (jobs_.size() > idle_) {
      const uint64_t id = nextId_++;
      threads_.emplace(id, std::thread([this, id] { work(id); }));
    } else {
      ready_.notify_one();
    }
  }

  // Runs what was accepted, then joins every worker.
  void shutdown() override {
    std::map<uint64_t, std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      threads.swap(threads_);
      ended_.clear();
    }
    ready_.notify_all();
    for (auto& [id, thread] : threads) thread.join();
  }

 private:
  static constexpr auto kIdleLife = std::chrono::milliseconds(500);

  void work(uint64_t id) {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      const bool woken =
          ready_.wait_for(lock, kIdleLife, [&] { return !jobs_.empty() || stopping_; });
      --idle_;
      if (!woken) {
        if (threads_.size() - ended_.size() <= 1) continue;
        // Joined by the next enqueue or by shutdown; it only returns now.
        ended_.push_back(id);
        return;
      }
      if (jobs_.empty()) return;
      std::function<void()> fn = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      const int open = ++counts_.open;
      for (int most = counts_.most;
           open > most && !counts_.most.compare_exchange_weak(most, open);) {
      }
      fn();  // serves one connection until it closes
      --counts_.open;
      fn = nullptr;  // what the job held goes before the lock is taken again
      lock.lock();
    }
  }

  // Joins the workers that ended for want of connections.
  void reapLocked() {
    for (uint64_t id : ended_) {
      auto it = threads_.find(id);
      if (it == threads_.end()) continue;
      it->second.join();
      threads_.erase(it);
    }
    ended_.clear();
  }

  Counts& counts_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::map<uint64_t, std::thread> threads_;
  std::vector<uint64_t> ended_;
  uint64_t nextId_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace

struct LocalServer::Impl {
  Options options;
  ConnectionWorkers::Counts connections;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mutex;
  std::condition_variable changed;
  bool stallsReleased = false;
  bool stopping = false;
  std::map<std::string, ScriptedResponse> scripted;
  std::map<std::string, LocalServer::Handler> handlers;
  std::atomic<int> answered{0};
  std::atomic<int> stalls{0};

  struct ServedFile {
    std::shared_ptr<const std::string> content;  // null for a generated file
    uint64_t generatedSize = 0;
    int version = 1;
    FileRoute route;
    std::vector<HeaderFields> requests;

    uint64_t size() const { return content ? content->size() : generatedSize; }
    std::string entityTag() const {
      return "\"v" + std::to_string(version) + "-" + std::to_string(size()) + "\"";
    }
    std::string lastModified() const {
      // One day later for every version, so dates differ in whole seconds.
      const std::time_t when = 1'700'000'000 + static_cast<std::time_t>(version) * 86400;
      std::tm tm{};
      gmtime_r(&when, &tm);
      char text[64];
      std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
      return text;
    }
  };
  // Keyed by name for /files/<name>, by the whole path for a file served
  // at a path of its own (listed in `filePaths`).
  std::map<std::string, ServedFile> files;
  std::set<std::string> filePaths;
  // Bumped by every release: an answer goes on once it changed since it
  // paused.
  uint64_t pauseGeneration = 0;
  std::atomic<int> filePauses{0};

  // Holds a file answer at its pause; false when the server is stopping.
  bool pause() {
    std::unique_lock lock(mutex);
    const uint64_t generation = pauseGeneration;
    ++filePauses;
    changed.notify_all();
    changed.wait(lock, [&] { return stopping || pauseGeneration != generation; });
    return !stopping;
  }

  // Waits until `until` holds or `seconds` passed; returns whether it held.
  bool hold(double seconds, bool Impl::*until) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::duration<double>(seconds),
                            [&] { return this->*until; });
  }

  void count(std::atomic<int>& counter) {
    std::lock_guard lock(mutex);
    ++counter;
    changed.notify_all();
  }

  // The answer of /files/<name>: the file, a range of it, or what its route
  // switches make of them.
  void serveFileRoute(const httplib::Request& req, httplib::Response& res, const std::string& key) {
    // The library would cut ranges out of the answer on its own; this route
    // does that itself, so that it can do it wrongly on purpose.
    const_cast<httplib::Request&>(req).ranges.clear();
    ServedFile file;
    {
      std::lock_guard lock(mutex);
      auto it = files.find(key);
      if (it == files.end()) {
        res.status = 404;
        return;
      }
      HeaderFields seen;
      for (const auto& [name, value] : req.headers)
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
            name != "LOCAL_PORT")
          seen.add(name, value);
      it->second.requests.push_back(std::move(seen));
      file = it->second;
      file.requests.clear();
    }
    const FileRoute& route = file.route;
    if (route.status) {
      res.status = *route.status;
      if (!route.statusBody.empty()) res.set_content(route.statusBody, "application/json");
      return;
    }

    const std::string tag = file.entityTag();
    const std::string date = file.lastModified();
    using V = FileRoute::Validators;
    if (route.validators == V::both || route.validators == V::entityTagOnly)
      res.set_header("ETag", tag);
    if (route.validators == V::weakEntityTagOnly) res.set_header("ETag", "W/" + tag);
    if (route.validators == V::both || route.validators == V::lastModifiedOnly)
      res.set_header("Last-Modified", date);
    res.set_header("Accept-Ranges", route.acceptRangesNone ? "none" : "bytes");

    const uint64_t size = file.size();
    uint64_t first = 0;
    uint64_t last = size == 0 ? 0 : size - 1;
    bool partial = false;
    const std::string range = req.get_header_value("Range");
    if (!range.empty() && !route.ignoreRange && range.starts_with("bytes=")) {
      // If-Range: the range holds only for the version the client names, by
      // strong entity tag or exact date.
      const std::string ifRange = req.get_header_value("If-Range");
      const bool tagServed = route.validators == V::both || route.validators == V::entityTagOnly;
      const bool dateServed =
          route.validators == V::both || route.validators == V::lastModifiedOnly;
      const bool current =
          ifRange.empty() || (tagServed && ifRange == tag) || (dateServed && ifRange == date);
      const std::string spec = range.substr(6);
      const size_t dash = spec.find('-');
      if (current && dash != std::string::npos && dash > 0) {
        first = std::stoull(spec.substr(0, dash));
        if (dash + 1 < spec.size())
          last = std::min<uint64_t>(last, std::stoull(spec.substr(dash + 1)));
        if (first >= size || first > last) {
          res.status = 416;
          res.set_header("Content-Range", "bytes */" + std::to_string(size));
          return;
        }
        partial = true;
      }
    }
    if (partial) {
      res.status = 206;
      const uint64_t shownFirst = route.wrongContentRange ? first + 1 : first;
      res.set_header("Content-Range", "bytes " + std::to_string(shownFirst) + "-" +
                                          std::to_string(last) + "/" + std::to_string(size));
    } else {
      res.status = 200;
    }
    const uint64_t length = size == 0 ? 0 : last - first + 1;
    if (length == 0 && !route.chunked) {
      res.set_header("Content-Length", "0");
      return;
    }

    // Writes the next piece of the body, with the route's pauses and cut;
    // gives the bytes written, or -1 to drop the connection.
    auto body = [this, file = std::move(file), first, length](uint64_t offset, size_t room,
                                                              httplib::DataSink& sink) -> int64_t {
      const FileRoute& route = file.route;
      if (route.cutAfter && offset >= *route.cutAfter) return -1;
      if (route.pauseAfter && offset == *route.pauseAfter) {
        if (!pause()) return -1;
      } else if (route.dripIntervalMs > 0 && offset > 0) {
        if (hold(route.dripIntervalMs / 1000.0, &Impl::stopping)) return -1;
      }
      uint64_t n = std::min<uint64_t>({room, route.chunkBytes, length - offset});
      if (route.pauseAfter && offset < *route.pauseAfter)
        n = std::min<uint64_t>(n, *route.pauseAfter - offset);
      if (route.cutAfter) n = std::min<uint64_t>(n, *route.cutAfter - offset);
      bool ok = false;
      if (file.content) {
        ok = sink.write(file.content->data() + first + offset, n);
      } else {
        // Straight from the table, a run at a time, as fast as a file read.
        const std::string& table = generatedTable();
        uint64_t done = 0;
        ok = true;
        while (ok && done < n) {
          const uint64_t at = generatedOffset(first + offset + done, file.version);
          const uint64_t run = std::min<uint64_t>(n - done, table.size() - at);
          ok = sink.write(table.data() + at, run);
          done += run;
        }
      }
      return ok ? static_cast<int64_t>(n) : -1;
    };
    if (route.chunked) {
      auto offset = std::make_shared<uint64_t>(0);
      res.set_chunked_content_provider("application/octet-stream",
                                       [body, offset, length](size_t, httplib::DataSink& sink) {
                                         if (*offset >= length) {
                                           sink.done();
                                           return true;
                                         }
                                         const int64_t n = body(*offset, length - *offset, sink);
                                         if (n < 0) return false;
                                         *offset += static_cast<uint64_t>(n);
                                         return true;
                                       });
    } else {
      res.set_content_provider(length, "application/octet-stream",
                               [body](size_t offset, size_t room, httplib::DataSink& sink) {
                                 return body(offset, room, sink) >= 0;
                               });
    }
  }

  void routes() {
    httplib::Server& s = *server;
    auto any = [&](const std::string& pattern, httplib::Server::Handler handler) {
      s.Get(pattern, handler);
      s.Post(pattern, handler);
      s.Put(pattern, handler);
      s.Patch(pattern, handler);
      s.Delete(pattern, handler);
      s.Options(pattern, handler);
    };

    any("/echo.*", [](const httplib::Request& req, httplib::Response& res) {
      nlohmann::json headers = nlohmann::json::object();
      for (const auto& [name, value] : req.headers) {
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT")
          continue;  // added by the server itself
        headers[name] = value;
      }
      const size_t q = req.target.find('?');
      nlohmann::json out = {
          {"method", req.method},
          {"path", req.target.substr(0, q)},
          {"query", q == std::string::npos ? nlohmann::json(nullptr)
                                           : nlohmann::json(req.target.substr(q + 1))},
          {"headers", headers},
          {"body", req.body},
          {"remotePort", req.remote_port},
      };
      res.set_content(out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                      "application/json");
    });

    any(R"(/scripted/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      ScriptedResponse scriptedResponse;
      {
        std::lock_guard lock(mutex);
        auto it = scripted.find(req.matches[1]);
        if (it == scripted.end()) {
          res.status = 404;
          return;
        }
        scriptedResponse = it->second;
      }
      res.status = scriptedResponse.status;
      for (const auto& [name, value] : scriptedResponse.headers) res.set_header(name, value);
      if (!scriptedResponse.body.empty())
        res.set_content(scriptedResponse.body, scriptedResponse.contentType);
    });

    any(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      if (req.has_param("body")) res.set_content(req.get_param_value("body"), "application/json");
    });

    any("/stall", [this](const httplib::Request& req, httplib::Response& res) {
      count(stalls);
      const double seconds =
          req.has_param("seconds") ? std::stod(req.get_param_value("seconds")) : 30.0;
      hold(seconds, &Impl::stallsReleased);
      res.set_content("late", "text/plain");
    });

    any("/drip", [this](const httplib::Request& req, httplib::Response& res) {
      const int count = req.has_param("count") ? std::stoi(req.get_param_value("count")) : 5;
      const int intervalMs =
          req.has_param("interval_ms") ? std::stoi(req.get_param_value("interval_ms")) : 100;
      auto sent = std::make_shared<int>(0);
      res.set_chunked_content_provider(
          "text/plain", [this, count, intervalMs, sent](size_t, httplib::DataSink& sink) {
            if (*sent >= count) {
              sink.done();
              return true;
            }
            if (*sent > 0 && hold(intervalMs / 1000.0, &Impl::stopping)) {
              // The server is stopping: end the body early.
              sink.done();
              return true;
            }
            ++*sent;
            return sink.write("x", 1);
          });
    });

    any("/large", [](const httplib::Request& req, httplib::Response& res) {
      const size_t bytes = req.has_param("bytes") ? std::stoul(req.get_param_value("bytes")) : 0;
      auto body = std::make_shared<std::string>(bytes, 'a');
      if (req.get_param_value("chunked") == "1") {
        auto offset = std::make_shared<size_t>(0);
        res.set_chunked_content_provider(
            "application/octet-stream", [body, offset](size_t, httplib::DataSink& sink) {
              if (*offset >= body->size()) {
                sink.done();
                return true;
              }
              const size_t n = std::min<size_t>(16384, body->size() - *offset);
              const bool ok = sink.write(body->data() + *offset, n);
              *offset += n;
              return ok;
            });
      } else {
        res.set_content(*body, "application/octet-stream");
      }
    });

    any("/redirect", [](const httplib::Request& req, httplib::Response& res) {
      res.status = req.has_param("status") ? std::stoi(req.get_param_value("status")) : 302;
      res.set_header("Location", req.get_param_value("to"));
    });

    any("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/loop");
    });

    any(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      serveFileRoute(req, res, req.matches[1]);
    });

    // Registered last, so the fixed routes above win.
    any(".*", [this](const httplib::Request& req, httplib::Response& res) {
      LocalServer::Handler handler;
      {
        std::unique_lock lock(mutex);
        if (filePaths.count(req.path)) {
          lock.unlock();
          serveFileRoute(req, res, req.path);
          return;
        }
        auto it = handlers.find(req.path);
        if (it == handlers.end()) {
          res.status = 404;
          return;
        }
        handler = it->second;
      }
      ReceivedRequest received;
      received.method = req.method;
      received.path = req.path;
      const size_t q = req.target.find('?');
      if (q != std::string::npos) received.query = req.target.substr(q + 1);
      for (const auto& [name, value] : req.headers) {
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT")
          continue;  // added by the server itself
        received.headers.emplace_back(name, value);
      }
      received.body = req.body;
      const ScriptedResponse answer = handler(received);
      res.status = answer.status;
      for (const auto& [name, value] : answer.headers) res.set_header(name, value);
      if (!answer.body.empty()) res.set_content(answer.body, answer.contentType);
    });

    s.set_logger([this](const httplib::Request&, const httplib::Response&) { count(answered); });
  }
};

namespace {

// The library listens with a backlog of 5, so a burst of new connections (a
// benchmark opening 32 at once) loses SYNs and waits a second for each
// retry. Listening again on the same socket only changes the backlog.
void widenBacklog(int port) {
  for (int fd = 3; fd < 4096; ++fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
    int listening = 0;
    socklen_t size = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) continue;
    int boundPort = -1;
    if (address.ss_family == AF_INET)
      boundPort = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
      boundPort = ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    if (boundPort == port) listen(fd, 1024);
  }
}

}  // namespace

LocalServer::LocalServer() : LocalServer(Options{}) {}

LocalServer::LocalServer(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (impl_->options.tls) {
    impl_->server = std::make_unique<httplib::SSLServer>(impl_->options.tls->first.c_str(),
                                                         impl_->options.tls->second.c_str());
    if (!impl_->server->is_valid()) throw std::runtime_error("LocalServer: bad certificate");
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  httplib::Server& s = *impl_->server;
  // A worker for every open connection, and no cap on requests per
  // connection, so keep-alive is what the client makes of it.
  s.new_task_queue = [this] { return new ConnectionWorkers(impl_->connections); };
  s.set_keep_alive_max_count(1000000);
  s.set_keep_alive_timeout(30);
  // Answers are written in pieces; without this, Nagle's algorithm and the
  // client's delayed ACK add 40 ms to every request.
  s.set_tcp_nodelay(true);
  impl_->routes();
  impl_->port = s.bind_to_any_port(impl_->options.address);
  if (impl_->port <= 0) throw std::runtime_error("LocalServer: cannot bind");
  widenBacklog(impl_->port);
  impl_->thread = std::thread([this] { impl_->server->listen_after_bind(); });
  // stop() is a no-op until the accept loop runs, so wait for it.
  while (!impl_->server->is_running()) std::this_thread::yield();
}

LocalServer::~LocalServer() { stop(); }

void LocalServer::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    impl_->stallsReleased = true;
    impl_->changed.notify_all();
  }
  if (impl_->thread.joinable()) {
    impl_->server->stop();
    impl_->thread.join();
  }
}

uint16_t LocalServer::port() const { return static_cast<uint16_t>(impl_->port); }

std::string LocalServer::baseUrl() const {
  const std::string& address = impl_->options.address;
  const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
  return std::string(impl_->options.tls ? "https" : "http") + "://" + host + ":" +
         std::to_string(impl_->port);
}

std::string LocalServer::url(std::string_view pathAndQuery) const {
  return baseUrl() + std::string(pathAndQuery);
}

void LocalServer::script(const std::string& name, ScriptedResponse response) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripted[name] = std::move(response);
}

void LocalServer::handle(const std::string& path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handlers[path] = std::move(handler);
}

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  auto lower = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  for (const auto& [key, value] : headers)
    if (lower(key) == lower(name)) return value;
  return std::nullopt;
}

void LocalServer::releaseStalls() {
  std::lock_guard lock(impl_->mutex);
  impl_->stallsReleased = true;
  impl_->changed.notify_all();
}

void LocalServer::serveFile(const std::string& name, std::string content, FileRoute route) {
  std::lock_guard lock(impl_->mutex);
  Impl::ServedFile& file = impl_->files[name];
  file.content = std::make_shared<const std::string>(std::move(content));
  file.generatedSize = 0;
  file.version = 1;
  file.route = std::move(route);
}

void LocalServer::serveGeneratedFile(const std::string& name, uint64_t size, FileRoute route) {
  std::lock_guard lock(impl_->mutex);
  Impl::ServedFile& file = impl_->files[name];
  file.content = nullptr;
  file.generatedSize = size;
  file.version = 1;
  file.route = std::move(route);
}

void LocalServer::serveFileAt(const std::string& path, std::string content, FileRoute route) {
  serveFile(path, std::move(content), std::move(route));
  std::lock_guard lock(impl_->mutex);
  impl_->filePaths.insert(path);
}

void LocalServer::serveGeneratedFileAt(const std::string& path, uint64_t size, FileRoute route) {
  serveGeneratedFile(path, size, std::move(route));
  std::lock_guard lock(impl_->mutex);
  impl_->filePaths.insert(path);
}

void LocalServer::setFileRoute(const std::string& name, FileRoute route) {
  std::lock_guard lock(impl_->mutex);
  impl_->files.at(name).route = std::move(route);
}

void LocalServer::changeFile(const std::string& name, std::string content) {
  std::lock_guard lock(impl_->mutex);
  Impl::ServedFile& file = impl_->files.at(name);
  file.content = std::make_shared<const std::string>(std::move(content));
  ++file.version;
}

void LocalServer::changeGeneratedFile(const std::string& name) {
  std::lock_guard lock(impl_->mutex);
  ++impl_->files.at(name).version;
}

uint8_t LocalServer::generatedByte(uint64_t index, int version) {
  const std::string& table = generatedTable();
  return static_cast<uint8_t>(table[generatedOffset(index, version)]);
}

std::vector<HeaderFields> LocalServer::fileRequests(const std::string& name) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->files.find(name);
  return it == impl_->files.end() ? std::vector<HeaderFields>{} : it->second.requests;
}

void LocalServer::releaseFilePauses() {
  std::lock_guard lock(impl_->mutex);
  ++impl_->pauseGeneration;
  impl_->changed.notify_all();
}

int LocalServer::filePausesEntered() const { return impl_->filePauses; }

int LocalServer::answeredCount() const { return impl_->answered; }
int LocalServer::stallsEntered() const { return impl_->stalls; }

int LocalServer::takeMostConnectionsAtOnce() {
  return impl_->connections.most.exchange(impl_->connections.open.load());
}

bool LocalServer::waitFor(const std::function<bool()>& predicate,
                          std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, limit, predicate);
}

}  // namespace platform::net::testing
