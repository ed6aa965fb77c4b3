#pragma once

#include <atomic>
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
#include "platform/dispatch/Executor.h"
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

// Where a session runs its completions and delegate calls: a serial queue or
// the main run loop (`dispatch::Executor::current()` gives the one the caller
// runs on).
using DelegateQueue = std::shared_ptr<dispatch::Executor>;

namespace detail {
class SessionCore;
struct Transfer;
}  // namespace detail

class UrlSessionDelegate;

// One request in a session. Tasks start suspended; `resume()` starts them.
class UrlSessionTask : public std::enable_shared_from_this<UrlSessionTask> {
 public:
  enum class Kind { data, upload, download };
  enum class State { running, suspended, canceling, completed };

  virtual ~UrlSessionTask();

  uint64_t taskIdentifier() const { return identifier_; }
  Kind kind() const { return kind_; }
  State state() const;
  const Request& originalRequest() const { return request_; }

  void resume();
  // Ends the task with a cancellation error (on the delegate queue); no
  // effect once it completed.
  void cancel();

  // Data and upload tasks of every session in the process that were resumed
  // and whose completion has not returned yet. A program that moves its own
  // clock waits on it for answers travelling on real threads.
  static int64_t inFlightCount();

  UrlSessionTask(const UrlSessionTask&) = delete;
  UrlSessionTask& operator=(const UrlSessionTask&) = delete;

 protected:
  using UploadSource = std::variant<std::monostate, Bytes, std::filesystem::path>;

  UrlSessionTask(uint64_t identifier, Kind kind, Request request, UploadSource source,
                 TaskCompletion completion, DelegateQueue queue,
                 std::weak_ptr<detail::SessionCore> core);

  // Moves to `completed` and posts the completion, exactly once.
  virtual void complete(std::optional<Bytes> data, std::optional<HttpUrlResponse> response,
                        std::optional<Error> error);
  // The same, but runs the completion on the calling thread instead when the
  // delegate queue is a serial queue with nothing running or due.
  void completeHereIfIdle(std::optional<Bytes> data, std::optional<HttpUrlResponse> response,
                          std::optional<Error> error);
  // Moves to `completed`; false when it already was.
  bool markCompleted();
  void deliver(std::optional<Bytes> data, std::optional<HttpUrlResponse> response,
               std::optional<Error> error, bool hereIfIdle);

  const uint64_t identifier_;
  const Kind kind_;
  const Request request_;
  UploadSource source_;
  TaskCompletion completion_;
  const DelegateQueue queue_;
  std::weak_ptr<detail::SessionCore> core_;
  mutable std::mutex mutex_;
  State state_ = State::suspended;
  // Counted in `inFlightCount()` until the completion returned.
  bool counted_ = false;

 private:
  friend class UrlSession;
  friend class detail::SessionCore;
  friend struct detail::Transfer;
};

// A download to a file. It reports to the session's delegate (held weakly)
// instead of a completion: `didWriteData` now and then, then either
// `didFinishDownloadingTo` and `didCompleteWithError` without an error, or
// `didCompleteWithError` with one. Whatever the status of the answer, its
// body is what lands in the file; `response()` tells the status.
//
// Files are written with mode 0600 in `downloads/` under the program's
// temporary folder. The finished file is removed as soon as
// `didFinishDownloadingTo` returns: move it or open it there (an open
// descriptor keeps reading afterwards).
class UrlSessionDownloadTask final : public UrlSessionTask {
 public:
  // Why the system ended a transfer the program did not cancel, as carried
  // by the error under `UrlError::backgroundTaskCancelledReasonKey`.
  enum class BackgroundCancelReason : int64_t {
    userForceQuitApplication = 0,
    backgroundUpdatesDisabled = 1,
    insufficientSystemResources = 2,
  };

  ~UrlSessionDownloadTask() override;

  // Bytes in the file so far (a resumed download counts what was on disk),
  // and the size the file will have; -1 while unknown.
  int64_t countOfBytesReceived() const { return received_.load(); }
  int64_t countOfBytesExpectedToReceive() const { return expected_.load(); }

  // The answer's status and header fields once they arrived.
  std::optional<HttpUrlResponse> response() const;

  // Called on the session's I/O thread with `countOfBytesReceived()` each
  // time it changes; keep it short. Replaces the earlier observer; an empty
  // function removes it.
  void setBytesReceivedObserver(std::function<void(int64_t received)> observer);

  // Cancels, and keeps what arrived so far when it can be resumed safely:
  // `callback` gets the resume data (or none) on the delegate queue, before
  // the delegate hears `didCompleteWithError` with the cancellation error,
  // which carries the same data under `UrlError::downloadResumeDataKey`.
  void cancelByProducingResumeData(std::function<void(std::optional<Bytes>)> callback);

  // Test seam: ends a running transfer the way the system ends background
  // transfers it will not finish (the error carries `reason`).
  void cancelBySystem(
      BackgroundCancelReason reason = BackgroundCancelReason::insufficientSystemResources);

 private:
  friend class UrlSession;
  friend class detail::SessionCore;
  friend struct detail::Transfer;

  UrlSessionDownloadTask(uint64_t identifier, Request request, std::optional<Bytes> resumeData,
                         DelegateQueue queue, std::weak_ptr<detail::SessionCore> core,
                         std::weak_ptr<UrlSessionDelegate> delegate);

  void complete(std::optional<Bytes> data, std::optional<HttpUrlResponse> response,
                std::optional<Error> error) override;
  // The end of a transfer that wrote a whole answer: the delegate gets the
  // file, which is removed afterwards, then the completion without error.
  void finish(std::filesystem::path location);
  // Posts the progress event; called by the I/O thread.
  void postWrite(int64_t bytesWritten, int64_t totalWritten, int64_t totalExpected);
  void setCounts(int64_t received, int64_t expected);
  void setResponse(HttpUrlResponse response);
  void notifyReceived(int64_t received);

  // The resume data the task was made from, or none for a fresh download.
  const std::optional<Bytes> resumeData_;
  const std::weak_ptr<UrlSessionDelegate> delegate_;
  std::atomic<int64_t> received_{0};
  std::atomic<int64_t> expected_{-1};
  std::optional<HttpUrlResponse> response_;
  std::shared_ptr<const std::function<void(int64_t)>> observer_;
  std::function<void(std::optional<Bytes>)> resumeCallback_;
};

// What a session tells about its download tasks, on its delegate queue, in
// this order per transfer. Held weakly: a delegate that is gone hears nothing.
class UrlSessionDelegate {
 public:
  virtual ~UrlSessionDelegate();

  // Progress, coalesced to at most one call per 64 KiB or 100 ms; the final
  // totals of a finished transfer always arrive. `bytesWritten` counts since
  // the previous call; `totalBytesExpectedToWrite` is -1 while unknown. When
  // a resumed download has to start over, the totals start again from 0.
  virtual void didWriteData(UrlSessionDownloadTask& task, int64_t bytesWritten,
                            int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite);
  virtual void didFinishDownloadingTo(UrlSessionDownloadTask& task,
                                      const std::filesystem::path& location);
  virtual void didCompleteWithError(UrlSessionTask& task, const std::optional<Error>& error);
};

// A URL session over libcurl: one multi handle driven by one I/O thread, so
// connections are kept alive and reused across the session's requests.
// Completions and delegate calls run on the delegate queue. Releasing the
// session cancels what is still running.
//
// Rules every transfer obeys: only http and https; plain http only to this
// machine (127.0.0.1, ::1, localhost); TLS peer and host name always
// verified; at most 10 redirects, never from https to http. Nothing here logs
// URLs, headers or bodies.
//
// Downloads stream to their file, so the body cap of the configuration does
// not apply to them, and they ask for no content coding, so that byte
// offsets in the file are offsets in the resource.
class UrlSession {
 public:
  static constexpr int maximumRedirects = 10;

  // Without a delegate queue the session makes a serial queue of its own.
  explicit UrlSession(SessionConfiguration configuration, DelegateQueue delegateQueue = nullptr);
  UrlSession(SessionConfiguration configuration, std::weak_ptr<UrlSessionDelegate> delegate,
             DelegateQueue delegateQueue);
  ~UrlSession();
  UrlSession(const UrlSession&) = delete;
  UrlSession& operator=(const UrlSession&) = delete;

  const SessionConfiguration& configuration() const { return configuration_; }
  const DelegateQueue& delegateQueue() const { return delegateQueue_; }
  std::shared_ptr<UrlSessionDelegate> delegate() const { return delegate_.lock(); }

  std::shared_ptr<UrlSessionTask> dataTask(Request request, TaskCompletion completion);
  // Uploads send the body with the request's method; GET and HEAD, which
  // carry no body, become POST.
  std::shared_ptr<UrlSessionTask> uploadTask(Request request, Bytes body,
                                             TaskCompletion completion);
  std::shared_ptr<UrlSessionTask> uploadTask(Request request, std::filesystem::path file,
                                             TaskCompletion completion);

  // A download of the request.
  std::shared_ptr<UrlSessionDownloadTask> downloadTask(Request request);
  // A download that continues from resume data. Its request is a GET of the
  // recorded URL with the session's headers. Data that cannot be read makes
  // the task fail with `UrlError::Code::cannotResume` as soon as it is
  // resumed, without a request.
  std::shared_ptr<UrlSessionDownloadTask> downloadTask(const Bytes& resumeData);

  // The tasks that have not completed yet, by kind.
  struct TaskLists {
    std::vector<std::shared_ptr<UrlSessionTask>> dataTasks;
    std::vector<std::shared_ptr<UrlSessionTask>> uploadTasks;
    std::vector<std::shared_ptr<UrlSessionDownloadTask>> downloadTasks;
  };
  // Calls `callback` later, on the delegate queue.
  void getTasks(std::function<void(TaskLists)> callback);

  // Cancels every task and refuses new ones (they complete cancelled).
  void invalidateAndCancel();

  // The folder download files are written to: `downloads/` in the program's
  // temporary folder, made (0700) when missing; absent when it cannot be.
  static std::optional<std::filesystem::path> downloadsFolder();

 private:
  std::shared_ptr<UrlSessionTask> makeTask(UrlSessionTask::Kind kind, Request request,
                                           UrlSessionTask::UploadSource source,
                                           TaskCompletion completion);
  std::shared_ptr<UrlSessionDownloadTask> makeDownloadTask(Request request,
                                                           std::optional<Bytes> resumeData);

  SessionConfiguration configuration_;
  std::weak_ptr<UrlSessionDelegate> delegate_;
  DelegateQueue delegateQueue_;
  std::shared_ptr<detail::SessionCore> core_;
};

}  // namespace platform::net
