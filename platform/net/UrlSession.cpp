#include "platform/net/UrlSession.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <thread>

#include "platform/net/UrlComponents.h"
#include "platform/net/UrlError.h"

namespace platform::net {
namespace detail {
namespace {

using SteadyClock = std::chrono::steady_clock;

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lowercase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string uppercase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool isLoopbackHost(const std::string& host) {
  const std::string h = lowercase(host);
  return h == "127.0.0.1" || h == "localhost" || h == "[::1]" || h == "::1";
}

// Where a URL may be fetched from at all. Plain http is for local test
// servers only: anything that leaves the machine goes over verified TLS.
std::optional<UrlError::Code> refusal(const std::string& url, UrlComponents* out = nullptr) {
  if (url.empty()) return UrlError::Code::badUrl;
  std::optional<UrlComponents> components = UrlComponents::parse(url);
  if (!components) return UrlError::Code::badUrl;
  const std::string scheme = lowercase(components->scheme());
  if (scheme != "http" && scheme != "https") return UrlError::Code::unsupportedUrl;
  if (components->host().empty()) return UrlError::Code::badUrl;
  if (scheme == "http" && !isLoopbackHost(components->host()))
    return UrlError::Code::secureConnectionRequired;
  if (out) *out = std::move(*components);
  return std::nullopt;
}

UrlError::Code codeForCurl(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return UrlError::Code::unsupportedUrl;
    case CURLE_URL_MALFORMAT:
      return UrlError::Code::badUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return UrlError::Code::cannotFindHost;
    case CURLE_COULDNT_CONNECT:
      return UrlError::Code::cannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
      return UrlError::Code::timedOut;
    case CURLE_FILESIZE_EXCEEDED:
      return UrlError::Code::dataLengthExceedsMaximum;
    case CURLE_TOO_MANY_REDIRECTS:
      return UrlError::Code::httpTooManyRedirects;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ISSUER_ERROR:
      return UrlError::Code::serverCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
      return UrlError::Code::secureConnectionFailed;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
      return UrlError::Code::networkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
      return UrlError::Code::badServerResponse;
    case CURLE_READ_ERROR:
      return UrlError::Code::fileDoesNotExist;
    default:
      return UrlError::Code::unknown;
  }
}

bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct FileDeleter {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileDeleter>;

}  // namespace

// One running task on the I/O thread: its easy handle and what has arrived.
struct Transfer {
  std::shared_ptr<UrlSessionTask> task;
  CURL* easy = nullptr;
  Slist headerList;

  // What is sent now; changes when a redirect is followed.
  std::string url;
  std::string method;
  HeaderFields headers;
  bool sendsBody = false;
  const Bytes* memoryBody = nullptr;
  File file;
  curl_off_t fileSize = 0;
  int redirects = 0;

  Bytes received;
  HeaderFields responseHeaders;
  size_t cap = 0;
  bool overCap = false;

  double timeout = Request::defaultTimeoutInterval;
  SteadyClock::time_point lastActivity;
  curl_off_t lastDown = 0;
  curl_off_t lastUp = 0;

  void touch() { lastActivity = SteadyClock::now(); }
  SteadyClock::time_point idleDeadline() const {
    return lastActivity + std::chrono::duration_cast<SteadyClock::duration>(
                              std::chrono::duration<double>(timeout));
  }

  static size_t onWrite(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const size_t n = size * count;
    self->touch();
    if (self->received.size() + n > self->cap) {
      self->overCap = true;
      return 0;  // makes libcurl stop with a write error
    }
    self->received.insert(self->received.end(), data, data + n);
    return n;
  }

  static size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const size_t n = size * count;
    self->touch();
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      // A new answer begins (after "100 Continue"): forget the previous one.
      self->responseHeaders = HeaderFields();
      return n;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return n;
    std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    self->responseHeaders.add(name, value);
    return n;
  }

  static size_t onRead(char* buffer, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    self->touch();
    const size_t n = std::fread(buffer, 1, size * count, self->file.get());
    if (n == 0 && std::ferror(self->file.get())) return CURL_READFUNC_ABORT;
    return n;
  }

  static int onSeek(void* user, curl_off_t offset, int origin) {
    auto* self = static_cast<Transfer*>(user);
    if (std::fseek(self->file.get(), static_cast<long>(offset), origin) != 0)
      return CURL_SEEKFUNC_CANTSEEK;
    return CURL_SEEKFUNC_OK;
  }

  static int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t,
                        curl_off_t uploaded) {
    auto* self = static_cast<Transfer*>(user);
    if (downloaded != self->lastDown || uploaded != self->lastUp) {
      self->lastDown = downloaded;
      self->lastUp = uploaded;
      self->touch();
    }
    return 0;
  }
};

class SessionCore : public std::enable_shared_from_this<SessionCore> {
 public:
  SessionCore(SessionConfiguration configuration, std::shared_ptr<dispatch::SerialQueue> queue)
      : configuration_(std::move(configuration)), queue_(std::move(queue)) {
    initCurlOnce();
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { run(); });
  }

  ~SessionCore() {
    stop();
    for (CURL* easy : idleEasy_) curl_easy_cleanup(easy);
    curl_multi_cleanup(multi_);
  }

  const std::shared_ptr<dispatch::SerialQueue>& queue() const { return queue_; }

  uint64_t nextIdentifier() { return ++lastIdentifier_; }

  // Returns false when the session is invalidated and the task cannot run.
  bool track(const std::shared_ptr<UrlSessionTask>& task) {
    std::lock_guard lock(mutex_);
    if (invalidated_) return false;
    registry_.emplace(task->taskIdentifier(), task);
    return true;
  }

  void untrack(uint64_t identifier) {
    std::lock_guard lock(mutex_);
    registry_.erase(identifier);
  }

  // Both return false once the session is invalidated: the I/O thread may
  // be gone, so the caller ends the task itself.
  bool start(std::shared_ptr<UrlSessionTask> task) {
    return post(Command{Command::start, std::move(task)});
  }
  bool cancel(std::shared_ptr<UrlSessionTask> task) {
    return post(Command{Command::cancel, std::move(task)});
  }

  UrlSession::TaskLists tasks() {
    UrlSession::TaskLists lists;
    std::lock_guard lock(mutex_);
    for (auto& [id, weak] : registry_) {
      std::shared_ptr<UrlSessionTask> task = weak.lock();
      if (!task || task->state() == UrlSessionTask::State::completed) continue;
      (task->kind() == UrlSessionTask::Kind::upload ? lists.uploadTasks : lists.dataTasks)
          .push_back(std::move(task));
    }
    return lists;
  }

  // Refuses new tasks, cancels every task it knows and stops the I/O thread.
  void stop() {
    std::vector<std::shared_ptr<UrlSessionTask>> waiting;
    {
      std::lock_guard lock(mutex_);
      if (!invalidated_) {
        invalidated_ = true;
        for (auto& [id, weak] : registry_)
          if (auto task = weak.lock()) waiting.push_back(std::move(task));
      }
    }
    // Suspended tasks never reach the I/O thread; running ones are ended
    // there as it stops. Either way each completes once, cancelled.
    for (auto& task : waiting)
      if (task->state() == UrlSessionTask::State::suspended)
        task->complete(std::nullopt, std::nullopt, UrlError::make(UrlError::Code::cancelled));
    if (thread_.joinable()) {
      post(Command{Command::stop, nullptr});
      thread_.join();
    }
  }

 private:
  struct Command {
    enum Kind { start, cancel, stop } kind;
    std::shared_ptr<UrlSessionTask> task;
  };

  bool post(Command command) {
    {
      std::lock_guard lock(mutex_);
      if (invalidated_ && command.kind != Command::stop) return false;
      commands_.push_back(std::move(command));
    }
    curl_multi_wakeup(multi_);
    return true;
  }

  void run() {
    for (;;) {
      std::deque<Command> commands;
      {
        std::lock_guard lock(mutex_);
        commands.swap(commands_);
      }
      for (Command& command : commands) {
        switch (command.kind) {
          case Command::start:
            begin(std::move(command.task));
            break;
          case Command::cancel:
            end(command.task->taskIdentifier(), UrlError::make(UrlError::Code::cancelled));
            break;
          case Command::stop:
            while (!transfers_.empty())
              end(transfers_.begin()->first, UrlError::make(UrlError::Code::cancelled));
            return;
        }
      }

      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (transfer) finished(transfer->task->taskIdentifier(), message->data.result);
      }
      expireIdle();

      int waitMs = 1000;
      long curlWait = -1;
      curl_multi_timeout(multi_, &curlWait);
      if (curlWait >= 0) waitMs = std::min<long>(waitMs, curlWait);
      const auto now = SteadyClock::now();
      for (auto& [id, transfer] : transfers_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(transfer->idleDeadline() - now);
        waitMs = std::clamp<int>(static_cast<int>(left.count()) + 1, 0, waitMs);
      }
      curl_multi_poll(multi_, nullptr, 0, waitMs, nullptr);
    }
  }

  void begin(std::shared_ptr<UrlSessionTask> task) {
    if (task->state() != UrlSessionTask::State::running) {  // cancelled before it started
      task->complete(std::nullopt, std::nullopt, UrlError::make(UrlError::Code::cancelled));
      return;
    }
    const Request& request = task->originalRequest();
    if (auto refused = refusal(request.url())) {
      task->complete(std::nullopt, std::nullopt, UrlError::make(*refused));
      return;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->task = task;
    transfer->url = request.url();
    transfer->method = uppercase(request.httpMethod().empty() ? "GET" : request.httpMethod());
    // An upload always has a body, which GET and HEAD cannot carry.
    if (task->kind() == UrlSessionTask::Kind::upload &&
        (transfer->method == "GET" || transfer->method == "HEAD"))
      transfer->method = "POST";
    transfer->headers = request.allHttpHeaderFields();
    transfer->cap = configuration_.maximumResponseBytes;
    transfer->timeout =
        request.timeoutInterval() > 0 ? request.timeoutInterval() : Request::defaultTimeoutInterval;
    if (const auto* bytes = std::get_if<Bytes>(&task->source_)) {
      transfer->sendsBody = true;
      transfer->memoryBody = bytes;
    } else if (const auto* path = std::get_if<std::filesystem::path>(&task->source_)) {
      transfer->file.reset(std::fopen(path->c_str(), "rb"));
      struct stat info {};
      if (!transfer->file || fstat(fileno(transfer->file.get()), &info) != 0 ||
          !S_ISREG(info.st_mode)) {
        task->complete(std::nullopt, std::nullopt,
                       UrlError::make(UrlError::Code::fileDoesNotExist));
        return;
      }
      transfer->sendsBody = true;
      transfer->fileSize = info.st_size;
    } else if (request.httpBody()) {
      transfer->sendsBody = true;
      transfer->memoryBody = &*request.httpBody();
    }
    transfer->easy = takeEasy();
    if (!transfer->easy) {
      task->complete(std::nullopt, std::nullopt, UrlError::make(UrlError::Code::unknown));
      return;
    }
    configure(*transfer);
    const uint64_t id = task->taskIdentifier();
    curl_multi_add_handle(multi_, transfer->easy);
    transfers_.emplace(id, std::move(transfer));
  }

  void configure(Transfer& t) {
    CURL* easy = t.easy;
    t.touch();
    t.lastDown = t.lastUp = 0;
    t.received.clear();
    t.responseHeaders = HeaderFields();
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(easy, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // followed here, under our rules
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (configuration_.caFile)
      curl_easy_setopt(easy, CURLOPT_CAINFO, configuration_.caFile->c_str());
    const auto timeoutMs = static_cast<long>(t.timeout * 1000);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::max(timeoutMs, 1L));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.cap));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);

    const bool postStyle =
        t.sendsBody || t.method == "POST" || t.method == "PUT" || t.method == "PATCH";
    if (postStyle) {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      if (t.file) {
        std::rewind(t.file.get());
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::onRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, &t);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Transfer::onSeek);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, &t);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, t.fileSize);
      } else {
        const bool has = t.sendsBody && t.memoryBody && !t.memoryBody->empty();
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                         has ? reinterpret_cast<const char*>(t.memoryBody->data()) : "");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(has ? t.memoryBody->size() : 0));
      }
      if (t.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t.method.c_str());
    } else if (t.method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      if (t.method != "GET") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t.method.c_str());
    }

    curl_slist* list = nullptr;
    auto append = [&](const std::string& line) { list = curl_slist_append(list, line.c_str()); };
    auto sendable = [](const std::string& name) {
      // libcurl computes these from the body and the URL itself.
      return !HeaderFields::namesEqual(name, "Content-Length") &&
             !HeaderFields::namesEqual(name, "Host") &&
             !HeaderFields::namesEqual(name, "Transfer-Encoding");
    };
    for (const auto& [name, value] : t.headers)
      if (sendable(name)) append(value.empty() ? name + ";" : name + ": " + value);
    for (const auto& [name, value] : configuration_.httpAdditionalHeaders)
      if (!t.headers.contains(name) && sendable(name))
        append(value.empty() ? name + ";" : name + ": " + value);
    // No "Expect: 100-continue" round trip, and no form type the caller did
    // not ask for.
    append("Expect:");
    if (!t.headers.contains("Content-Type") &&
        !configuration_.httpAdditionalHeaders.contains("Content-Type"))
      append("Content-Type:");
    t.headerList.reset(list);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
  }

  void finished(uint64_t id, CURLcode code) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    Transfer& t = *it->second;
    if (code != CURLE_OK) {
      const UrlError::Code error =
          t.overCap ? UrlError::Code::dataLengthExceedsMaximum : codeForCurl(code);
      end(id, UrlError::make(error, static_cast<int>(code)));
      return;
    }
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
    if (isRedirectStatus(status) && location != nullptr) {
      redirect(t, status, location);
      return;
    }
    char* effective = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
    HttpUrlResponse response{effective ? effective : t.url, status, std::move(t.responseHeaders)};
    Bytes body = std::move(t.received);
    std::shared_ptr<UrlSessionTask> task = t.task;
    release(it);
    task->complete(std::move(body), std::move(response), std::nullopt);
  }

  void redirect(Transfer& t, long status, const std::string& location) {
    const uint64_t id = t.task->taskIdentifier();
    if (++t.redirects > UrlSession::maximumRedirects) {
      end(id, UrlError::make(UrlError::Code::httpTooManyRedirects));
      return;
    }
    UrlComponents from;
    UrlComponents to;
    refusal(t.url, &from);
    if (auto refused = refusal(location, &to)) {
      end(id, UrlError::make(*refused));
      return;
    }
    if (lowercase(from.scheme()) == "https" && lowercase(to.scheme()) == "http") {
      end(id, UrlError::make(UrlError::Code::secureConnectionRequired));
      return;
    }
    // Credentials go only to the host they were meant for.
    if (lowercase(from.host()) != lowercase(to.host()) || from.port() != to.port() ||
        lowercase(from.scheme()) != lowercase(to.scheme())) {
      t.headers.remove("Authorization");
      t.headers.remove("Cookie");
    }
    const bool becomesGet = (status == 303 && t.method != "HEAD") ||
                            ((status == 301 || status == 302) && t.method == "POST");
    if (becomesGet) {
      t.method = "GET";
      t.sendsBody = false;
      t.memoryBody = nullptr;
      t.file.reset();
      t.headers.remove("Content-Type");
    }
    t.url = location;
    curl_multi_remove_handle(multi_, t.easy);
    curl_easy_reset(t.easy);
    configure(t);
    curl_multi_add_handle(multi_, t.easy);
  }

  void expireIdle() {
    const auto now = SteadyClock::now();
    std::vector<uint64_t> expired;
    for (auto& [id, transfer] : transfers_)
      if (now >= transfer->idleDeadline()) expired.push_back(id);
    for (uint64_t id : expired) end(id, UrlError::make(UrlError::Code::timedOut));
  }

  // Ends a transfer that is running with an error; unknown ids are ignored.
  void end(uint64_t id, Error error) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    std::shared_ptr<UrlSessionTask> task = it->second->task;
    release(it);
    task->complete(std::nullopt, std::nullopt, std::move(error));
  }

  void release(std::map<uint64_t, std::unique_ptr<Transfer>>::iterator it) {
    CURL* easy = it->second->easy;
    curl_multi_remove_handle(multi_, easy);
    transfers_.erase(it);
    // Handles are kept for the next transfers: making one costs more than
    // resetting it, and its caches stay warm.
    if (idleEasy_.size() < kIdleEasyHandles) {
      curl_easy_reset(easy);
      idleEasy_.push_back(easy);
    } else {
      curl_easy_cleanup(easy);
    }
  }

  CURL* takeEasy() {
    if (idleEasy_.empty()) return curl_easy_init();
    CURL* easy = idleEasy_.back();
    idleEasy_.pop_back();
    return easy;
  }

  const SessionConfiguration configuration_;
  const std::shared_ptr<dispatch::SerialQueue> queue_;
  CURLM* multi_ = nullptr;
  std::thread thread_;
  std::atomic<uint64_t> lastIdentifier_{0};

  std::mutex mutex_;
  std::deque<Command> commands_;
  std::map<uint64_t, std::weak_ptr<UrlSessionTask>> registry_;
  bool invalidated_ = false;

  // Owned by the I/O thread.
  static constexpr size_t kIdleEasyHandles = 64;
  std::map<uint64_t, std::unique_ptr<Transfer>> transfers_;
  std::vector<CURL*> idleEasy_;
};

}  // namespace detail

UrlSessionTask::UrlSessionTask(uint64_t identifier, Kind kind, Request request, UploadSource source,
                               TaskCompletion completion,
                               std::shared_ptr<dispatch::SerialQueue> queue,
                               std::weak_ptr<detail::SessionCore> core)
    : identifier_(identifier),
      kind_(kind),
      request_(std::move(request)),
      source_(std::move(source)),
      completion_(std::move(completion)),
      queue_(std::move(queue)),
      core_(std::move(core)) {}

UrlSessionTask::State UrlSessionTask::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void UrlSessionTask::resume() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::suspended) return;
    state_ = State::running;
  }
  std::shared_ptr<detail::SessionCore> core = core_.lock();
  if (!core || !core->start(shared_from_this()))
    complete(std::nullopt, std::nullopt, UrlError::make(UrlError::Code::cancelled));
}

void UrlSessionTask::cancel() {
  bool wasRunning = false;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::completed || state_ == State::canceling) return;
    wasRunning = state_ == State::running;
    if (wasRunning) state_ = State::canceling;
  }
  std::shared_ptr<detail::SessionCore> core = core_.lock();
  if (!wasRunning || !core || !core->cancel(shared_from_this()))
    complete(std::nullopt, std::nullopt, UrlError::make(UrlError::Code::cancelled));
}

void UrlSessionTask::complete(std::optional<Bytes> data, std::optional<HttpUrlResponse> response,
                              std::optional<Error> error) {
  TaskCompletion completion;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::completed) return;
    state_ = State::completed;
    completion = std::move(completion_);
  }
  if (std::shared_ptr<detail::SessionCore> core = core_.lock()) core->untrack(identifier_);
  if (!completion) return;
  queue_->async([completion = std::move(completion), data = std::move(data),
                 response = std::move(response), error = std::move(error)]() mutable {
    completion(std::move(data), std::move(response), std::move(error));
  });
}

UrlSession::UrlSession(SessionConfiguration configuration,
                       std::shared_ptr<dispatch::SerialQueue> delegateQueue)
    : configuration_(std::move(configuration)), delegateQueue_(std::move(delegateQueue)) {
  if (!delegateQueue_) {
    // The last holder of this queue may be one of its own completions (a
    // task captured by its handler); a queue cannot wait for itself, so then
    // another thread winds it down once that completion has returned.
    delegateQueue_ = std::shared_ptr<dispatch::SerialQueue>(
        new dispatch::SerialQueue("platform.net.UrlSession.delegate"),
        [](dispatch::SerialQueue* queue) {
          if (dispatch::SerialQueue::current() == queue) {
            std::thread([queue] { delete queue; }).detach();
          } else {
            delete queue;
          }
        });
  }
  core_ = std::make_shared<detail::SessionCore>(configuration_, delegateQueue_);
}

UrlSession::~UrlSession() {
  invalidateAndCancel();
  core_.reset();
}

void UrlSession::invalidateAndCancel() { core_->stop(); }

std::shared_ptr<UrlSessionTask> UrlSession::makeTask(UrlSessionTask::Kind kind, Request request,
                                                     UrlSessionTask::UploadSource source,
                                                     TaskCompletion completion) {
  std::shared_ptr<UrlSessionTask> task(
      new UrlSessionTask(core_->nextIdentifier(), kind, std::move(request), std::move(source),
                         std::move(completion), delegateQueue_, core_));
  if (!core_->track(task)) {
    // An invalidated session makes no requests; the task ends at once.
    task->complete(std::nullopt, std::nullopt, UrlError::make(UrlError::Code::cancelled));
  }
  return task;
}

std::shared_ptr<UrlSessionTask> UrlSession::dataTask(Request request, TaskCompletion completion) {
  return makeTask(UrlSessionTask::Kind::data, std::move(request), std::monostate{},
                  std::move(completion));
}

std::shared_ptr<UrlSessionTask> UrlSession::uploadTask(Request request, Bytes body,
                                                       TaskCompletion completion) {
  return makeTask(UrlSessionTask::Kind::upload, std::move(request), std::move(body),
                  std::move(completion));
}

std::shared_ptr<UrlSessionTask> UrlSession::uploadTask(Request request, std::filesystem::path file,
                                                       TaskCompletion completion) {
  return makeTask(UrlSessionTask::Kind::upload, std::move(request), std::move(file),
                  std::move(completion));
}

void UrlSession::getTasks(std::function<void(TaskLists)> callback) {
  delegateQueue_->async(
      [core = std::weak_ptr<detail::SessionCore>(core_), callback = std::move(callback)] {
        std::shared_ptr<detail::SessionCore> strong = core.lock();
        callback(strong ? strong->tasks() : TaskLists{});
      });
}

}  // namespace platform::net
