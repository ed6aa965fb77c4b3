#include "platform/net/UrlSession.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/net/CurlLibrary.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "platform/dispatch/SerialQueue.h"
#include "platform/files/Files.h"
#include "platform/net/ResumeData.h"
#include "platform/net/UrlComponents.h"
#include "platform/net/UrlError.h"

namespace platform::net {
namespace detail {
namespace {

using SteadyClock = std::chrono::steady_clock;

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

// Whether any interface but loopback is up with an address: without one,
// nothing beyond this machine can be reached, whatever the name or address.
bool hasNetwork() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return true;  // unknown: do not claim "offline"
  bool found = false;
  for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_LOOPBACK) != 0 ||
        (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_RUNNING) == 0)
      continue;
    const int family = entry->ifa_addr->sa_family;
    found = family == AF_INET || family == AF_INET6;
  }
  ::freeifaddrs(list);
  return found;
}

// The error a failed transfer reports, from libcurl's result, the last
// system error of the connection and whether a status line had arrived.
// URLs are checked before a request goes out, so what libcurl calls an
// unsupported protocol afterwards is an answer that is not HTTP at all.
UrlError::Code codeForCurl(CURLcode code, long systemError, bool answerBegun) {
  const bool connectionDropped = systemError == ECONNRESET || systemError == EPIPE ||
                                 systemError == ECONNABORTED || systemError == ETIMEDOUT;
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
      return UrlError::Code::badServerResponse;
    case CURLE_URL_MALFORMAT:
      return UrlError::Code::badUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return hasNetwork() ? UrlError::Code::cannotFindHost : UrlError::Code::notConnectedToInternet;
    case CURLE_COULDNT_CONNECT:
      if (systemError == ECONNREFUSED) return UrlError::Code::cannotConnectToHost;
      if (systemError == ENETUNREACH || systemError == ENETDOWN || !hasNetwork())
        return UrlError::Code::notConnectedToInternet;
      return UrlError::Code::cannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
      return UrlError::Code::timedOut;
    case CURLE_ABORTED_BY_CALLBACK:
      return UrlError::Code::cancelled;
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
    case CURLE_RECV_ERROR:
      // Without a system error, libcurl refused what arrived (a broken
      // chunk, a header block too large) rather than lost the connection.
      return connectionDropped ? UrlError::Code::networkConnectionLost
                               : UrlError::Code::badServerResponse;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
      return UrlError::Code::networkConnectionLost;
    case CURLE_READ_ERROR:
      return UrlError::Code::fileDoesNotExist;
    case CURLE_OUT_OF_MEMORY:
      // libcurl's answer to a header field too large to hold.
      return answerBegun ? UrlError::Code::badServerResponse : UrlError::Code::unknown;
    default:
      return UrlError::Code::unknown;
  }
}

bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct FileDeleter {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileDeleter>;

// Progress of a download reaches the delegate at most this often.
constexpr int64_t kReportBytes = 64 * 1024;
constexpr auto kReportInterval = std::chrono::milliseconds(100);
// Downloads read in bigger pieces than data tasks: fewer writes per byte.
constexpr long kDownloadBufferSize = 256 * 1024;
// Debian's hashed folder of the system's certificate authorities.
constexpr const char* kSystemCaFolder = "/etc/ssl/certs";
constexpr std::string_view kPartialFilePrefix = "download-";

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A plain decimal count, as Content-Length and Content-Range carry; absent
// for anything else (signs, blanks, overflow).
std::optional<int64_t> parseCount(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// "bytes <first>-<last>/<total>"; the total may be "*" (-1).
struct ContentRange {
  int64_t first = 0;
  int64_t last = 0;
  int64_t total = -1;
};

std::optional<ContentRange> parseContentRange(std::string_view text) {
  text = trim(text);
  if (!text.starts_with("bytes ")) return std::nullopt;
  text = trim(text.substr(6));
  const size_t dash = text.find('-');
  const size_t slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash)
    return std::nullopt;
  std::optional<int64_t> first = parseCount(text.substr(0, dash));
  std::optional<int64_t> last = parseCount(text.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  ContentRange range{*first, *last, -1};
  const std::string_view total = text.substr(slash + 1);
  if (total != "*") {
    std::optional<int64_t> count = parseCount(total);
    if (!count || *count <= *last) return std::nullopt;
    range.total = *count;
  }
  return range;
}

// The status code of a status line ("HTTP/1.1 206 Partial Content").
long parseStatusLine(std::string_view line) {
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  std::string_view rest = line.substr(space + 1);
  std::optional<int64_t> code = parseCount(rest.substr(0, std::min<size_t>(3, rest.size())));
  return code ? static_cast<long>(*code) : 0;
}

}  // namespace

// What a download keeps beside the transfer: its file and its place in it.
struct DownloadState {
  enum class Body { undecided, discard, write };

  std::shared_ptr<UrlSessionDownloadTask> task;
  int fd = -1;
  std::filesystem::path path;
  // Set while the request asks for the rest of this resume data.
  std::optional<ResumeData> resumeFrom;
  Body body = Body::undecided;
  long status = 0;
  int64_t written = 0;
  int64_t expected = -1;
  int64_t reportedTotal = 0;
  bool reportedAny = false;
  SteadyClock::time_point reportedAt;
  // The answer did not continue the partial file: fetch the whole file.
  bool restart = false;
  bool writeFailed = false;
  // A 206 the request did not ask for.
  bool unaskedPartial = false;

  ~DownloadState() { closeFile(); }
  void closeFile() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  void removeFile() {
    closeFile();
    if (!path.empty()) ::unlink(path.c_str());
    path.clear();
  }
  bool truncateFile() { return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0; }
};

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

  std::unique_ptr<DownloadState> download;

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
    if (self->download) return self->writeDownload(data, n);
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
      if (self->download) self->download->status = parseStatusLine(line);
      return n;
    }
    if (line.empty()) {
      // The end of an answer's header fields.
      if (self->download && self->download->status >= 200 && !self->beginDownloadBody()) return 0;
      return n;
    }
    if (auto field = HeaderFields::parseLine(line))
      self->responseHeaders.add(field->first, field->second);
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

  // Decides what becomes of the body of the answer whose header fields just
  // ended. False stops the transfer: the file must be fetched again from the
  // start, or the answer makes no sense.
  bool beginDownloadBody() {
    DownloadState& d = *download;
    const long status = d.status;
    if (isRedirectStatus(status) && responseHeaders.contains("Location")) {
      d.body = DownloadState::Body::discard;
      return true;
    }
    d.task->setResponse(HttpUrlResponse{url, status, responseHeaders});
    if (d.resumeFrom) {
      const ResumeData& from = *d.resumeFrom;
      if (status == 206) {
        std::optional<ContentRange> range =
            parseContentRange(responseHeaders.value("Content-Range").value_or(""));
        // Only the rest of the very version recorded may be appended.
        if (range && range->first == from.bytesOnDisk && range->total == from.expectedTotal &&
            (range->total == -1 || range->last == range->total - 1)) {
          if (::lseek(d.fd, 0, SEEK_END) != from.bytesOnDisk) {
            d.writeFailed = true;
            return false;
          }
          startBody(from.bytesOnDisk, from.expectedTotal);
          return true;
        }
        d.restart = true;
        return false;
      }
      if (status == 416) {
        d.restart = true;
        return false;
      }
      // A whole answer (the file changed, or Range was ignored): it replaces
      // the partial file.
      d.resumeFrom.reset();
    } else if (status == 206) {
      d.unaskedPartial = true;
      return false;
    }
    if (!d.truncateFile()) {
      d.writeFailed = true;
      return false;
    }
    std::optional<int64_t> length;
    if (!responseHeaders.contains("Transfer-Encoding"))
      length = parseCount(trim(responseHeaders.value("Content-Length").value_or("")));
    startBody(0, length.value_or(-1));
    return true;
  }

  void startBody(int64_t written, int64_t expected) {
    DownloadState& d = *download;
    d.body = DownloadState::Body::write;
    d.written = written;
    d.expected = expected;
    d.reportedTotal = written;
    d.reportedAny = false;
    d.reportedAt = SteadyClock::now();
    d.task->setCounts(written, expected);
  }

  size_t writeDownload(const char* data, size_t n) {
    DownloadState& d = *download;
    if (d.body == DownloadState::Body::undecided && !beginDownloadBody()) return 0;
    if (d.body == DownloadState::Body::discard) return n;
    if (!writeAll(d.fd, data, n)) {
      d.writeFailed = true;
      return 0;
    }
    d.written += static_cast<int64_t>(n);
    d.task->setCounts(d.written, d.expected);
    d.task->notifyReceived(d.written);
    if (d.written - d.reportedTotal >= kReportBytes ||
        SteadyClock::now() - d.reportedAt >= kReportInterval)
      reportDownload();
    return n;
  }

  void reportDownload() {
    DownloadState& d = *download;
    d.task->postWrite(d.written - d.reportedTotal, d.written, d.expected);
    d.reportedTotal = d.written;
    d.reportedAny = true;
    d.reportedAt = SteadyClock::now();
  }
};

class SessionCore : public std::enable_shared_from_this<SessionCore> {
 public:
  SessionCore(SessionConfiguration configuration, DelegateQueue queue)
      : configuration_(std::move(configuration)), queue_(std::move(queue)) {}

  ~SessionCore() {
    stop();
    for (CURL* easy : idleEasy_) curl().easy_cleanup(easy);
    if (multi_ != nullptr) curl().multi_cleanup(multi_);
  }

  const DelegateQueue& queue() const { return queue_; }
  bool onIoThread() const { return std::this_thread::get_id() == ioThread_.load(); }
  // The I/O thread runs a completion in place of the delegate queue.
  bool completingHere() const { return completingHere_.load(); }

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
  bool cancelKeepingResumeData(std::shared_ptr<UrlSessionTask> task) {
    return post(Command{Command::cancelKeepingResumeData, std::move(task)});
  }
  bool cancelBySystem(std::shared_ptr<UrlSessionTask> task, int64_t reason) {
    return post(Command{Command::cancelBySystem, std::move(task), reason});
  }

  UrlSession::TaskLists tasks() {
    UrlSession::TaskLists lists;
    std::lock_guard lock(mutex_);
    for (auto& [id, weak] : registry_) {
      std::shared_ptr<UrlSessionTask> task = weak.lock();
      if (!task || task->state() == UrlSessionTask::State::completed) continue;
      switch (task->kind()) {
        case UrlSessionTask::Kind::data:
          lists.dataTasks.push_back(std::move(task));
          break;
        case UrlSessionTask::Kind::upload:
          lists.uploadTasks.push_back(std::move(task));
          break;
        case UrlSessionTask::Kind::download:
          lists.downloadTasks.push_back(std::static_pointer_cast<UrlSessionDownloadTask>(task));
          break;
      }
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
    // A session that never ran a task has no thread; none may start now.
    std::call_once(started_, [] {});
    if (thread_.joinable()) {
      post(Command{Command::stop, nullptr});
      // From a completion that the I/O thread runs, the thread cannot wait
      // for itself: it ends once the completion has returned, and whoever
      // releases the session last joins it.
      if (!onIoThread()) thread_.join();
    }
  }

 private:
  struct Command {
    enum Kind { start, cancel, cancelKeepingResumeData, cancelBySystem, stop } kind;
    std::shared_ptr<UrlSessionTask> task;
    int64_t reason = 0;
  };

  // The I/O thread and libcurl wait for the first task: most sessions of a
  // keyboard are made in case a request comes, and many never send one.
  void startIoThread() {
    std::call_once(started_, [this] {
      multi_ = curl().multi_init();
      thread_ = std::thread([this] {
        ioThread_.store(std::this_thread::get_id());
        run();
      });
    });
  }

  bool post(Command command) {
    if (command.kind != Command::stop) startIoThread();
    {
      std::lock_guard lock(mutex_);
      if (invalidated_ && command.kind != Command::stop) return false;
      commands_.push_back(std::move(command));
      hasCommands_.store(true);
    }
    // An I/O thread that is awake finds the command before it sleeps; only
    // one that sleeps, or is about to, needs the wake-up. (Both flags are
    // sequentially consistent: either this sees `sleeping_`, or the thread
    // sees `hasCommands_` before it polls.)
    if (sleeping_.load()) curl().multi_wakeup(multi_);
    return true;
  }

  void run() {
    std::vector<Command> commands;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        commands.swap(commands_);
        hasCommands_.store(false);
      }
      transferEnded_ = false;
      for (Command& command : commands) {
        switch (command.kind) {
          case Command::start:
            begin(std::move(command.task));
            break;
          case Command::cancel:
            end(command.task->taskIdentifier(), UrlError::make(UrlError::Code::cancelled));
            break;
          case Command::cancelKeepingResumeData:
            endKeepingResumeData(command.task->taskIdentifier());
            break;
          case Command::cancelBySystem: {
            Error error = UrlError::make(UrlError::Code::cancelled);
            error.setUserInfo(std::string(UrlError::backgroundTaskCancelledReasonKey),
                              command.reason);
            end(command.task->taskIdentifier(), std::move(error));
            break;
          }
          case Command::stop:
            while (!transfers_.empty())
              end(transfers_.begin()->first, UrlError::make(UrlError::Code::cancelled));
            return;
        }
      }
      commands.clear();

      int running = 0;
      curl().multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* message = curl().multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* transfer = nullptr;
        curl().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (transfer) finished(transfer->task->taskIdentifier(), message->data.result);
      }
      expireIdle();

      int waitMs = 1000;
      long curlWait = -1;
      curl().multi_timeout(multi_, &curlWait);
      if (curlWait >= 0) waitMs = std::min<long>(waitMs, curlWait);
      const auto now = SteadyClock::now();
      for (auto& [id, transfer] : transfers_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(transfer->idleDeadline() - now);
        waitMs = std::clamp<int>(static_cast<int>(left.count()) + 1, 0, waitMs);
      }
      // The next request often comes from the completion just delivered: a
      // short wait that yields the processor (to the delegate queue, say)
      // takes it without a sleep and a wake-up, which together cost more.
      if (transferEnded_ && transfers_.empty() && awaitFollowUp()) continue;
      sleeping_.store(true);
      if (!hasCommands_.load()) curl().multi_poll(multi_, nullptr, 0, waitMs, nullptr);
      sleeping_.store(false);
    }
  }

  bool awaitFollowUp() {
    const auto until = SteadyClock::now() + kFollowUpWait;
    do {
      if (hasCommands_.load()) return true;
      std::this_thread::yield();
    } while (SteadyClock::now() < until);
    return false;
  }

  void begin(std::shared_ptr<UrlSessionTask> task) {
    if (task->state() != UrlSessionTask::State::running) {  // cancelled before it started
      task->complete(std::nullopt, std::nullopt, UrlError::make(UrlError::Code::cancelled));
      return;
    }
    std::unique_ptr<DownloadState> download;
    if (task->kind() == UrlSessionTask::Kind::download) {
      auto downloadTask = std::static_pointer_cast<UrlSessionDownloadTask>(task);
      std::optional<Error> refused;
      download = prepareDownload(downloadTask, refused);
      if (!download) {
        task->complete(std::nullopt, std::nullopt, std::move(refused));
        return;
      }
    }
    const Request& request = task->originalRequest();
    // Taking a URL apart costs more than the rest of a request's set-up, and
    // callers mostly ask the same URL again: the last one let through is
    // not checked twice.
    if (request.url() != lastAllowedUrl_) {
      if (auto refused = refusal(request.url())) {
        if (download) download->removeFile();
        task->complete(std::nullopt, std::nullopt, UrlError::make(*refused));
        return;
      }
      lastAllowedUrl_ = request.url();
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->download = std::move(download);
    transfer->task = task;
    transfer->url = request.url();
    transfer->method = uppercase(request.httpMethod().empty() ? "GET" : request.httpMethod());
    // An upload always has a body, which GET and HEAD cannot carry.
    if (task->kind() == UrlSessionTask::Kind::upload &&
        (transfer->method == "GET" || transfer->method == "HEAD"))
      transfer->method = "POST";
    transfer->headers = request.allHttpHeaderFields();
    if (transfer->download && transfer->download->resumeFrom) {
      const ResumeData& from = *transfer->download->resumeFrom;
      transfer->headers.set("Range", "bytes=" + std::to_string(from.bytesOnDisk) + "-");
      transfer->headers.set("If-Range", from.ifRangeValidator());
    }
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
      if (transfer->download) transfer->download->removeFile();
      task->complete(std::nullopt, std::nullopt, UrlError::make(UrlError::Code::unknown));
      return;
    }
    configure(*transfer);
    const uint64_t id = task->taskIdentifier();
    curl().multi_add_handle(multi_, transfer->easy);
    transfers_.emplace(id, std::move(transfer));
  }

  // The file a download writes to: the partial file of its resume data when
  // that is still what the data describes, else a new one. Null (with the
  // reason) when the download cannot start.
  std::unique_ptr<DownloadState> prepareDownload(
      const std::shared_ptr<UrlSessionDownloadTask>& task, std::optional<Error>& error) {
    auto d = std::make_unique<DownloadState>();
    d->task = task;
    std::optional<ResumeData> resume;
    if (task->resumeData_) {
      resume = ResumeData::decode(*task->resumeData_);
      if (!resume) {
        error = UrlError::make(UrlError::Code::cannotResume);
        return nullptr;
      }
    }
    std::optional<std::filesystem::path> folder = UrlSession::downloadsFolder();
    if (!folder) {
      error = UrlError::make(UrlError::Code::cannotCreateFile);
      return nullptr;
    }
    // Only a plain name of our own folder is looked at, never a path, and a
    // link there is not followed.
    if (resume && files::isSafeName(resume->partialFileName) &&
        resume->partialFileName.starts_with(kPartialFilePrefix)) {
      const std::filesystem::path path = *folder / resume->partialFileName;
      const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
      struct stat info {};
      if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
          info.st_size == resume->bytesOnDisk) {
        d->fd = fd;
        d->path = path;
        d->resumeFrom = std::move(resume);
        return d;
      }
      if (fd >= 0) ::close(fd);
    }
    std::string pattern = (*folder / (std::string(kPartialFilePrefix) + "XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
      error = UrlError::make(UrlError::Code::cannotCreateFile);
      return nullptr;
    }
    ::fchmod(fd, 0600);
    d->fd = fd;
    d->path = pattern;
    return d;
  }

  // Resume data for a download that stops now, when the rest can later be
  // asked for safely: the answer named its version with a strong entity tag
  // or a date, did not refuse ranges, and something is on disk.
  static std::optional<ResumeData> resumeDataFor(const Transfer& t) {
    const DownloadState& d = *t.download;
    if (d.body != DownloadState::Body::write || d.written < 1) return std::nullopt;
    if (d.status != 200 && d.status != 206) return std::nullopt;
    if (d.expected >= 0 && d.written > d.expected) return std::nullopt;
    std::optional<std::string> acceptRanges = t.responseHeaders.value("Accept-Ranges");
    if (acceptRanges && lowercase(std::string(trim(*acceptRanges))) == "none") return std::nullopt;
    ResumeData data;
    data.url = d.task->originalRequest().url();
    std::optional<std::string> tag = t.responseHeaders.value("ETag");
    if (tag && isStrongEntityTag(trim(*tag))) data.entityTag = std::string(trim(*tag));
    std::optional<std::string> date = t.responseHeaders.value("Last-Modified");
    if (date && !trim(*date).empty()) data.lastModified = std::string(trim(*date));
    // A 206 was matched against the validators it was asked for.
    if (d.resumeFrom && !data.entityTag && !data.lastModified) {
      data.entityTag = d.resumeFrom->entityTag;
      data.lastModified = d.resumeFrom->lastModified;
    }
    if (!data.entityTag && !data.lastModified) return std::nullopt;
    data.bytesOnDisk = d.written;
    data.expectedTotal = d.expected;
    data.partialFileName = d.path.filename().string();
    return data;
  }

  void configure(Transfer& t) {
    CURL* easy = t.easy;
    t.touch();
    t.lastDown = t.lastUp = 0;
    t.received.clear();
    t.responseHeaders = HeaderFields();
    curl().easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl().easy_setopt(easy, CURLOPT_URL, t.url.c_str());
    curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // followed here, under our rules
    curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (configuration_.caFile) {
      curl().easy_setopt(easy, CURLOPT_CAINFO, configuration_.caFile->c_str());
      // The file adds to the system's authorities rather than replacing them.
      if (hasSystemCaFolder_) curl().easy_setopt(easy, CURLOPT_CAPATH, kSystemCaFolder);
    }
    const auto timeoutMs = static_cast<long>(t.timeout * 1000);
    curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::max(timeoutMs, 1L));
    if (const auto& limit = configuration_.timeoutIntervalForResource; limit && *limit > 0) {
      curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(static_cast<long>(*limit * 1000), 1L));
    }
    if (t.download) {
      t.download->body = DownloadState::Body::undecided;
      t.download->status = 0;
      curl().easy_setopt(easy, CURLOPT_BUFFERSIZE, kDownloadBufferSize);
    } else {
      curl().easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.cap));
    }
    curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
    curl().easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl().easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl().easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl().easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl().easy_setopt(easy, CURLOPT_XFERINFODATA, &t);

    const bool postStyle =
        t.sendsBody || t.method == "POST" || t.method == "PUT" || t.method == "PATCH";
    if (postStyle) {
      curl().easy_setopt(easy, CURLOPT_POST, 1L);
      if (t.file) {
        std::rewind(t.file.get());
        curl().easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::onRead);
        curl().easy_setopt(easy, CURLOPT_READDATA, &t);
        curl().easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Transfer::onSeek);
        curl().easy_setopt(easy, CURLOPT_SEEKDATA, &t);
        curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, t.fileSize);
      } else {
        const bool has = t.sendsBody && t.memoryBody && !t.memoryBody->empty();
        curl().easy_setopt(easy, CURLOPT_POSTFIELDS,
                           has ? reinterpret_cast<const char*>(t.memoryBody->data()) : "");
        curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                           static_cast<curl_off_t>(has ? t.memoryBody->size() : 0));
      }
      if (t.method != "POST") curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t.method.c_str());
    } else if (t.method == "HEAD") {
      curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
      curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      if (t.method != "GET") curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t.method.c_str());
    }

    curl_slist* list = nullptr;
    auto append = [&](const std::string& line) { list = curl().slist_append(list, line.c_str()); };
    const bool download = t.download != nullptr;
    auto sendable = [download](const std::string& name) {
      // libcurl computes these from the body and the URL itself. A download
      // takes the bytes as they are, so offsets in its file are offsets in
      // the resource.
      return !HeaderFields::namesEqual(name, "Content-Length") &&
             !HeaderFields::namesEqual(name, "Host") &&
             !HeaderFields::namesEqual(name, "Transfer-Encoding") &&
             !(download && HeaderFields::namesEqual(name, "Accept-Encoding"));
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
    curl().easy_setopt(easy, CURLOPT_HTTPHEADER, list);
  }

  void finished(uint64_t id, CURLcode code) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    Transfer& t = *it->second;
    if (t.download && t.download->restart) {
      restartDownload(t);
      return;
    }
    if (code != CURLE_OK) {
      long systemError = 0;
      curl().easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &systemError);
      long status = 0;
      curl().easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
      UrlError::Code error = t.overCap ? UrlError::Code::dataLengthExceedsMaximum
                                       : codeForCurl(code, systemError, status != 0);
      if (t.download && t.download->writeFailed) error = UrlError::Code::cannotWriteToFile;
      if (t.download && t.download->unaskedPartial) error = UrlError::Code::badServerResponse;
      end(id, UrlError::make(error, static_cast<int>(code)));
      return;
    }
    long status = 0;
    curl().easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl().easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
    if (isRedirectStatus(status) && location != nullptr) {
      redirect(t, status, location);
      return;
    }
    char* effective = nullptr;
    curl().easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
    HttpUrlResponse response{effective ? effective : t.url, status, std::move(t.responseHeaders)};
    if (t.download) {
      finishDownload(it, std::move(response));
      return;
    }
    Bytes body = std::move(t.received);
    std::shared_ptr<UrlSessionTask> task = t.task;
    release(it);
    if (!transfers_.empty()) {
      task->complete(std::move(body), std::move(response), std::nullopt);
      return;
    }
    // Nothing else is under way: this thread would only sleep while the
    // delegate queue's worker wakes up to run the completion, so it runs the
    // completion itself when that queue is idle. A request the completion
    // starts is then taken up as soon as it returns.
    completingHere_.store(true);
    task->completeHereIfIdle(std::move(body), std::move(response), std::nullopt);
    completingHere_.store(false);
  }

  // Asks again for the whole file, without a range, into the emptied file;
  // the totals the delegate hears start again from 0.
  void restartDownload(Transfer& t) {
    DownloadState& d = *t.download;
    d.restart = false;
    d.resumeFrom.reset();
    if (!d.truncateFile()) {
      end(t.task->taskIdentifier(), UrlError::make(UrlError::Code::cannotWriteToFile));
      return;
    }
    t.headers.remove("Range");
    t.headers.remove("If-Range");
    d.written = 0;
    d.expected = -1;
    d.task->setCounts(0, -1);
    curl().multi_remove_handle(multi_, t.easy);
    curl().easy_reset(t.easy);
    configure(t);
    curl().multi_add_handle(multi_, t.easy);
  }

  void finishDownload(std::map<uint64_t, std::unique_ptr<Transfer>>::iterator it,
                      HttpUrlResponse response) {
    Transfer& t = *it->second;
    DownloadState& d = *t.download;
    const uint64_t id = t.task->taskIdentifier();
    if (d.body != DownloadState::Body::write) {  // an answer without header fields
      end(id, UrlError::make(UrlError::Code::badServerResponse));
      return;
    }
    if (d.expected >= 0 && d.written != d.expected) {
      end(id, UrlError::make(UrlError::Code::networkConnectionLost));
      return;
    }
    if (!d.reportedAny || d.reportedTotal != d.written) t.reportDownload();
    d.closeFile();
    std::filesystem::path location = std::move(d.path);
    d.path.clear();
    std::shared_ptr<UrlSessionDownloadTask> task = d.task;
    task->setResponse(std::move(response));
    release(it);
    task->finish(std::move(location));
  }

  // Ends a download and keeps its partial file when resume data can be made
  // for it; the data travels in the cancellation error.
  void endKeepingResumeData(uint64_t id) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    Error error = UrlError::make(UrlError::Code::cancelled);
    if (it->second->download) {
      if (std::optional<ResumeData> data = resumeDataFor(*it->second)) {
        it->second->download->closeFile();
        it->second->download->path.clear();  // kept for the resume
        error.setUserInfo(std::string(UrlError::downloadResumeDataKey), data->encode());
      }
    }
    end(id, std::move(error));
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
    curl().multi_remove_handle(multi_, t.easy);
    curl().easy_reset(t.easy);
    configure(t);
    curl().multi_add_handle(multi_, t.easy);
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
    if (it->second->download) it->second->download->removeFile();
    // A reset handle still holds the system error of its last failure,
    // which would tell the next transfer's failure apart wrongly.
    release(it, /*reusable=*/false);
    task->complete(std::nullopt, std::nullopt, std::move(error));
  }

  void release(std::map<uint64_t, std::unique_ptr<Transfer>>::iterator it, bool reusable = true) {
    transferEnded_ = true;
    CURL* easy = it->second->easy;
    curl().multi_remove_handle(multi_, easy);
    transfers_.erase(it);
    // Handles are kept for the next transfers: making one costs more than
    // resetting it, and its caches stay warm.
    if (reusable && idleEasy_.size() < kIdleEasyHandles) {
      curl().easy_reset(easy);
      idleEasy_.push_back(easy);
    } else {
      curl().easy_cleanup(easy);
    }
  }

  CURL* takeEasy() {
    if (idleEasy_.empty()) return curl().easy_init();
    CURL* easy = idleEasy_.back();
    idleEasy_.pop_back();
    return easy;
  }

  const SessionConfiguration configuration_;
  const DelegateQueue queue_;
  CURLM* multi_ = nullptr;
  std::once_flag started_;
  std::thread thread_;
  std::atomic<std::thread::id> ioThread_{};
  std::atomic<uint64_t> lastIdentifier_{0};

  std::mutex mutex_;
  std::vector<Command> commands_;
  std::atomic<bool> hasCommands_{false};
  std::atomic<bool> sleeping_{false};
  std::map<uint64_t, std::weak_ptr<UrlSessionTask>> registry_;
  bool invalidated_ = false;

  // Owned by the I/O thread.
  static constexpr size_t kIdleEasyHandles = 64;
  static constexpr auto kFollowUpWait = std::chrono::microseconds(100);
  bool transferEnded_ = false;
  // Looked up once: a look per request costs a system call each.
  const bool hasSystemCaFolder_ = std::filesystem::is_directory(kSystemCaFolder);
  std::atomic<bool> completingHere_{false};
  std::string lastAllowedUrl_;
  std::map<uint64_t, std::unique_ptr<Transfer>> transfers_;
  std::vector<CURL*> idleEasy_;
};

}  // namespace detail

UrlSessionTask::UrlSessionTask(uint64_t identifier, Kind kind, Request request, UploadSource source,
                               TaskCompletion completion, DelegateQueue queue,
                               std::weak_ptr<detail::SessionCore> core)
    : identifier_(identifier),
      kind_(kind),
      request_(std::move(request)),
      source_(std::move(source)),
      completion_(std::move(completion)),
      queue_(std::move(queue)),
      core_(std::move(core)) {}

UrlSessionTask::~UrlSessionTask() = default;

UrlSessionTask::State UrlSessionTask::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

namespace {
std::atomic<int64_t> tasksInFlight{0};
}  // namespace

int64_t UrlSessionTask::inFlightCount() { return tasksInFlight.load(); }

void UrlSessionTask::resume() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::suspended) return;
    state_ = State::running;
    if (kind_ != Kind::download) {
      counted_ = true;
      ++tasksInFlight;
    }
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

bool UrlSessionTask::markCompleted() {
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::completed) return false;
    state_ = State::completed;
  }
  if (std::shared_ptr<detail::SessionCore> core = core_.lock()) core->untrack(identifier_);
  return true;
}

void UrlSessionTask::complete(std::optional<Bytes> data, std::optional<HttpUrlResponse> response,
                              std::optional<Error> error) {
  deliver(std::move(data), std::move(response), std::move(error), false);
}

void UrlSessionTask::completeHereIfIdle(std::optional<Bytes> data,
                                        std::optional<HttpUrlResponse> response,
                                        std::optional<Error> error) {
  // Downloads tell their delegate in their own way.
  if (kind_ == Kind::download)
    return complete(std::move(data), std::move(response), std::move(error));
  deliver(std::move(data), std::move(response), std::move(error), true);
}

void UrlSessionTask::deliver(std::optional<Bytes> data, std::optional<HttpUrlResponse> response,
                             std::optional<Error> error, bool hereIfIdle) {
  if (!markCompleted()) return;
  TaskCompletion completion;
  bool counted = false;
  {
    std::lock_guard lock(mutex_);
    completion = std::move(completion_);
    counted = std::exchange(counted_, false);
  }
  if (!completion) {
    if (counted) --tasksInFlight;
    return;
  }
  // A completion dropped with its queue still ends the count.
  struct Uncount {
    bool counted = false;
    ~Uncount() {
      if (counted) --tasksInFlight;
    }
  };
  auto uncount = std::make_shared<Uncount>();
  uncount->counted = counted;
  dispatch::Task run = [completion = std::move(completion), data = std::move(data),
                        response = std::move(response), error = std::move(error),
                        uncount = std::move(uncount)]() mutable {
    completion(std::move(data), std::move(response), std::move(error));
    uncount.reset();
  };
  if (hereIfIdle)
    if (auto* serial = dynamic_cast<dispatch::SerialQueue*>(queue_.get()))
      if (serial->runHereIfIdle(run)) return;
  queue_->async(std::move(run));
}

UrlSessionDownloadTask::UrlSessionDownloadTask(uint64_t identifier, Request request,
                                               std::optional<Bytes> resumeData, DelegateQueue queue,
                                               std::weak_ptr<detail::SessionCore> core,
                                               std::weak_ptr<UrlSessionDelegate> delegate)
    : UrlSessionTask(identifier, Kind::download, std::move(request), std::monostate{}, nullptr,
                     std::move(queue), std::move(core)),
      resumeData_(std::move(resumeData)),
      delegate_(std::move(delegate)) {}

UrlSessionDownloadTask::~UrlSessionDownloadTask() = default;

std::optional<HttpUrlResponse> UrlSessionDownloadTask::response() const {
  std::lock_guard lock(mutex_);
  return response_;
}

void UrlSessionDownloadTask::setResponse(HttpUrlResponse response) {
  std::lock_guard lock(mutex_);
  response_ = std::move(response);
}

void UrlSessionDownloadTask::setCounts(int64_t received, int64_t expected) {
  received_ = received;
  expected_ = expected;
}

void UrlSessionDownloadTask::setBytesReceivedObserver(std::function<void(int64_t)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = observer ? std::make_shared<const std::function<void(int64_t)>>(std::move(observer))
                       : nullptr;
}

void UrlSessionDownloadTask::notifyReceived(int64_t received) {
  std::shared_ptr<const std::function<void(int64_t)>> observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
  }
  if (observer) (*observer)(received);
}

void UrlSessionDownloadTask::postWrite(int64_t bytesWritten, int64_t totalWritten,
                                       int64_t totalExpected) {
  auto self = std::static_pointer_cast<UrlSessionDownloadTask>(shared_from_this());
  queue_->async([self, bytesWritten, totalWritten, totalExpected] {
    if (auto delegate = self->delegate_.lock())
      delegate->didWriteData(*self, bytesWritten, totalWritten, totalExpected);
  });
}

void UrlSessionDownloadTask::cancelByProducingResumeData(
    std::function<void(std::optional<Bytes>)> callback) {
  bool wasRunning = false;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::completed || state_ == State::canceling) {
      // Too late to keep anything: the task ended or is ending already.
      if (callback) queue_->async([callback = std::move(callback)] { callback(std::nullopt); });
      return;
    }
    resumeCallback_ = std::move(callback);
    wasRunning = state_ == State::running;
    if (wasRunning) state_ = State::canceling;
  }
  std::shared_ptr<detail::SessionCore> core = core_.lock();
  if (wasRunning && core && core->cancelKeepingResumeData(shared_from_this())) return;
  Error error = UrlError::make(UrlError::Code::cancelled);
  // A download that never started still has what it was made from.
  if (!wasRunning && resumeData_ && ResumeData::decode(*resumeData_))
    error.setUserInfo(std::string(UrlError::downloadResumeDataKey), *resumeData_);
  complete(std::nullopt, std::nullopt, std::move(error));
}

void UrlSessionDownloadTask::cancelBySystem(BackgroundCancelReason reason) {
  if (state() != State::running) return;
  if (std::shared_ptr<detail::SessionCore> core = core_.lock())
    core->cancelBySystem(shared_from_this(), static_cast<int64_t>(reason));
}

void UrlSessionDownloadTask::complete(std::optional<Bytes>, std::optional<HttpUrlResponse>,
                                      std::optional<Error> error) {
  if (!markCompleted()) return;
  std::function<void(std::optional<Bytes>)> resumeCallback;
  {
    std::lock_guard lock(mutex_);
    resumeCallback = std::move(resumeCallback_);
  }
  auto self = std::static_pointer_cast<UrlSessionDownloadTask>(shared_from_this());
  queue_->async([self, error = std::move(error), resumeCallback = std::move(resumeCallback)] {
    if (resumeCallback) {
      std::optional<Bytes> data;
      if (error)
        if (const Bytes* bytes = error->userInfoBytes(UrlError::downloadResumeDataKey))
          data = *bytes;
      resumeCallback(std::move(data));
    }
    if (auto delegate = self->delegate_.lock()) delegate->didCompleteWithError(*self, error);
  });
}

void UrlSessionDownloadTask::finish(std::filesystem::path location) {
  if (!markCompleted()) {
    ::unlink(location.c_str());
    return;
  }
  std::function<void(std::optional<Bytes>)> resumeCallback;
  {
    std::lock_guard lock(mutex_);
    resumeCallback = std::move(resumeCallback_);
  }
  auto self = std::static_pointer_cast<UrlSessionDownloadTask>(shared_from_this());
  queue_->async([self, location = std::move(location), resumeCallback = std::move(resumeCallback)] {
    // A cancel that came too late keeps nothing: the download is whole.
    if (resumeCallback) resumeCallback(std::nullopt);
    std::shared_ptr<UrlSessionDelegate> delegate = self->delegate_.lock();
    if (delegate) delegate->didFinishDownloadingTo(*self, location);
    ::unlink(location.c_str());
    if (delegate) delegate->didCompleteWithError(*self, std::nullopt);
  });
}

UrlSessionDelegate::~UrlSessionDelegate() = default;
void UrlSessionDelegate::didWriteData(UrlSessionDownloadTask&, int64_t, int64_t, int64_t) {}
void UrlSessionDelegate::didFinishDownloadingTo(UrlSessionDownloadTask&,
                                                const std::filesystem::path&) {}
void UrlSessionDelegate::didCompleteWithError(UrlSessionTask&, const std::optional<Error>&) {}

UrlSession::UrlSession(SessionConfiguration configuration, DelegateQueue delegateQueue)
    : UrlSession(std::move(configuration), std::weak_ptr<UrlSessionDelegate>(),
                 std::move(delegateQueue)) {}

UrlSession::UrlSession(SessionConfiguration configuration,
                       std::weak_ptr<UrlSessionDelegate> delegate, DelegateQueue delegateQueue)
    : configuration_(std::move(configuration)),
      delegate_(std::move(delegate)),
      delegateQueue_(std::move(delegateQueue)) {
  // The last holder of this queue may be one of its own completions (a task
  // captured by its handler); the queue then winds itself down.
  if (!delegateQueue_)
    delegateQueue_ = std::make_shared<dispatch::SerialQueue>("platform.net.UrlSession.delegate");
  core_ = std::make_shared<detail::SessionCore>(configuration_, delegateQueue_);
}

UrlSession::~UrlSession() {
  if (core_->onIoThread() || core_->completingHere()) {
    // Released by code the I/O thread runs (an observer of the received
    // count or a completion held the last reference): that thread cannot
    // wait for itself, so another one stops the session once that code has
    // returned. The same while the I/O thread runs a completion that may
    // itself be waiting for the thread that releases the session.
    std::thread([core = std::move(core_)] { core->stop(); }).detach();
    return;
  }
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

std::shared_ptr<UrlSessionDownloadTask> UrlSession::makeDownloadTask(
    Request request, std::optional<Bytes> resumeData) {
  std::shared_ptr<UrlSessionDownloadTask> task(
      new UrlSessionDownloadTask(core_->nextIdentifier(), std::move(request), std::move(resumeData),
                                 delegateQueue_, core_, delegate_));
  if (!core_->track(task))
    task->complete(std::nullopt, std::nullopt, UrlError::make(UrlError::Code::cancelled));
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

std::shared_ptr<UrlSessionDownloadTask> UrlSession::downloadTask(Request request) {
  return makeDownloadTask(std::move(request), std::nullopt);
}

std::shared_ptr<UrlSessionDownloadTask> UrlSession::downloadTask(const Bytes& resumeData) {
  Request request;
  if (std::optional<ResumeData> data = ResumeData::decode(resumeData)) request.setUrl(data->url);
  return makeDownloadTask(std::move(request), resumeData);
}

void UrlSession::getTasks(std::function<void(TaskLists)> callback) {
  delegateQueue_->async(
      [core = std::weak_ptr<detail::SessionCore>(core_), callback = std::move(callback)] {
        std::shared_ptr<detail::SessionCore> strong = core.lock();
        callback(strong ? strong->tasks() : TaskLists{});
      });
}

std::optional<std::filesystem::path> UrlSession::downloadsFolder() {
  std::optional<std::filesystem::path> temporary = files::temporary();
  if (!temporary) return std::nullopt;
  std::filesystem::path folder = *temporary / "downloads";
  if (!files::makeFolder(folder)) return std::nullopt;
  return folder;
}

}  // namespace platform::net
