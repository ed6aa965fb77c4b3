#include "platform/net/testing/LocalServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

namespace platform::net::testing {

struct LocalServer::Impl {
  Options options;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mutex;
  std::condition_variable changed;
  bool stallsReleased = false;
  bool stopping = false;
  std::map<std::string, ScriptedResponse> scripted;
  std::atomic<int> answered{0};
  std::atomic<int> stalls{0};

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
  // Enough workers for every connection a benchmark keeps open, and no cap
  // on requests per connection, so keep-alive is what the client makes of it.
  s.new_task_queue = [] { return new httplib::ThreadPool(96); };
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

void LocalServer::releaseStalls() {
  std::lock_guard lock(impl_->mutex);
  impl_->stallsReleased = true;
  impl_->changed.notify_all();
}

int LocalServer::answeredCount() const { return impl_->answered; }
int LocalServer::stallsEntered() const { return impl_->stalls; }

bool LocalServer::waitFor(const std::function<bool()>& predicate,
                          std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, limit, predicate);
}

}  // namespace platform::net::testing
