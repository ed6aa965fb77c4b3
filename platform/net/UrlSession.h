#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Error.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/net/HeaderFields.h"
#include "platform/net/Request.h"
#include "platform/net/SessionConfiguration.h"

namespace platform::net {

// The HTTP answer of a finished transfer: the URL it finally came from (after
// redirects), the status code and the header fields.
struct HttpUrlResponse {
  std::string url;
  int64_t statusCode = 0;
  HeaderFields allHeaderFields;

  friend bool operator==(const HttpUrlResponse&, const HttpUrlResponse&) = default;
};

// Called once per task on the session's delegate queue: the body and the
// response of an HTTP answer (whatever its status), or an error.
using TaskCompletion =
    std::function<void(std::optional<Bytes> data, std::optional<HttpUrlResponse> response,
                       std::optional<Error> error)>;

namespace detail {
class SessionCore;
struct Transfer;
}  // namespace detail

// One request in a session. Tasks start suspended; `resume()` starts them.
class UrlSessionTask : public std::enable_shared_from_this<UrlSessionTask> {
 public:
  enum class Kind { data, upload };
  enum class State { running, suspended, canceling, completed };

  uint64_t taskIdentifier() const { return identifier_; }
  Kind kind() const { return kind_; }
  State state() const;
  const Request& originalRequest() const { return request_; }

  void resume();
  // Ends the task with a cancellation error (on the delegate queue); no
  // effect once it completed.
  void cancel();

  UrlSessionTask(const UrlSessionTask&) = delete;
  UrlSessionTask& operator=(const UrlSessionTask&) = delete;

 private:
  friend class UrlSession;
  friend class detail::SessionCore;
  friend struct detail::Transfer;

  using UploadSource = std::variant<std::monostate, Bytes, std::filesystem::path>;

  UrlSessionTask(uint64_t identifier, Kind kind, Request request, UploadSource source,
                 TaskCompletion completion, std::shared_ptr<dispatch::SerialQueue> queue,
                 std::weak_ptr<detail::SessionCore> core);

  // Moves to `completed` and posts the completion, exactly once.
  void complete(std::optional<Bytes> data, std::optional<HttpUrlResponse> response,
                std::optional<Error> error);

  const uint64_t identifier_;
  const Kind kind_;
  const Request request_;
  UploadSource source_;
  TaskCompletion completion_;
  const std::shared_ptr<dispatch::SerialQueue> queue_;
  std::weak_ptr<detail::SessionCore> core_;
  mutable std::mutex mutex_;
  State state_ = State::suspended;
};

// A URL session over libcurl: one multi handle driven by one I/O thread, so
// connections are kept alive and reused across the session's requests.
// Completions run on the delegate queue, never on main. Releasing the session
// cancels what is still running.
//
// Rules every transfer obeys: only http and https; plain http only to this
// machine (127.0.0.1, ::1, localhost); TLS peer and host name always
// verified; at most 10 redirects, never from https to http. Nothing here logs
// URLs, headers or bodies.
class UrlSession {
 public:
  static constexpr int maximumRedirects = 10;

  explicit UrlSession(SessionConfiguration configuration,
                      std::shared_ptr<dispatch::SerialQueue> delegateQueue = nullptr);
  ~UrlSession();
  UrlSession(const UrlSession&) = delete;
  UrlSession& operator=(const UrlSession&) = delete;

  const SessionConfiguration& configuration() const { return configuration_; }
  const std::shared_ptr<dispatch::SerialQueue>& delegateQueue() const { return delegateQueue_; }

  std::shared_ptr<UrlSessionTask> dataTask(Request request, TaskCompletion completion);
  // Uploads send the body with the request's method; GET and HEAD, which
  // carry no body, become POST.
  std::shared_ptr<UrlSessionTask> uploadTask(Request request, Bytes body,
                                             TaskCompletion completion);
  std::shared_ptr<UrlSessionTask> uploadTask(Request request, std::filesystem::path file,
                                             TaskCompletion completion);

  // The tasks that have not completed yet, by kind.
  struct TaskLists {
    std::vector<std::shared_ptr<UrlSessionTask>> dataTasks;
    std::vector<std::shared_ptr<UrlSessionTask>> uploadTasks;
  };
  // Calls `callback` later, on the delegate queue.
  void getTasks(std::function<void(TaskLists)> callback);

  // Cancels every task and refuses new ones (they complete cancelled).
  void invalidateAndCancel();

 private:
  std::shared_ptr<UrlSessionTask> makeTask(UrlSessionTask::Kind kind, Request request,
                                           UrlSessionTask::UploadSource source,
                                           TaskCompletion completion);

  SessionConfiguration configuration_;
  std::shared_ptr<dispatch::SerialQueue> delegateQueue_;
  std::shared_ptr<detail::SessionCore> core_;
};

}  // namespace platform::net
