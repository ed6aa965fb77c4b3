/*
 * Turns the events of one background URL session into callbacks on download tasks. A task is built
 * around a suspended transfer and put on the pending list; a session event names a transfer, the
 * tasks that currently hold that transfer are looked up by pointer, and their callbacks run from a
 * copied list with the mutex released. Success and failure take a task off the list. A cancel
 * leaves it there, because resuming gives the task a new transfer whose events must still find it.
 */
#include "FoundationKit/Downloads/HttpDownloadClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "FoundationKit/AppContext/Uuid.h"
#include "FoundationKit/Json/Json.h"
#include "platform/dispatch/Executor.h"
#include "platform/net/HttpStatus.h"
#include "platform/net/UrlError.h"

namespace foundationkit {
namespace {

using platform::net::Bytes;
using platform::net::UrlSessionDownloadTask;
using Result = HttpDownloadClientTask::Result;

// At most `limit` bytes from the start of the file.
Bytes readStart(const std::filesystem::path& path, size_t limit) {
  Bytes bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  // Sized to the limit first so that `read` can write straight into the buffer, then cut to what
  // arrived: a 300-byte page with a limit of 65536 gives 300 bytes.
  bytes.resize(limit);
  size_t filled = 0;
  while (filled < limit) {
    const ssize_t n = ::read(fd, bytes.data() + filled, limit - filled);
    // A signal can interrupt the read before data arrives, so it is tried again. Another error or
    // the end of the file ends the loop and keeps what was read so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filled += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(filled);
  return bytes;
}

// The error of a download whose final answer is not 2xx; the file holds
// the answer's body (an error page, not the resource).
platform::Error statusFailure(int64_t status, const std::filesystem::path& location,
                              const platform::net::Request& request) {
  const Bytes body = readStart(location, HttpDownloadClient::StatusError::maximumBodyBytes);
  HttpDownloadClient::StatusError kind{status, std::nullopt};
  // `jsonResult` with no listed status fails with the API's error object
  // when the body holds one.
  const HttpResponse response(status, body, request);
  platform::Result<Json> judged =
      response.jsonResult(HttpDownloadClient::StatusError::errorDomain, {});
  if (judged.isFailure())
    if (const auto* api = judged.failureError().as<HttpResponse::Error>()) kind.apiError = *api;
  platform::Error error = platform::Error::from(kind);
  // The body is attached only when no API error was found in it, so the error carries one or the
  // other.
  if (!kind.apiError) error = HttpResponse::attachingBody(std::move(error), body);
  return error;
}

}  // namespace

// The API's own message wins over the standard phrase for the status.
std::string HttpDownloadClient::StatusError::errorMessage() const {
  if (apiError) return apiError->message;
  return platform::net::reasonPhrase(statusCode);
}

HttpDownloadClient::HttpDownloadClient(
    std::optional<std::map<std::string, std::string>> additionalHeaders, TranslationApp application,
    DeviceInfo deviceInfo)
    : additionalHeaders_(std::move(additionalHeaders)),
      application_(application),
      deviceInfo_(std::move(deviceInfo)) {}

HttpDownloadClient::~HttpDownloadClient() = default;

// Creation happens under the lock, so two threads reading at once get the same session. The client
// must already be owned by a `shared_ptr`, or `weak_from_this()` is empty and the session has no
// delegate. The mutex is not recursive: don't call this while holding it.
std::shared_ptr<HttpSession> HttpDownloadClient::session() {
  std::lock_guard lock(*mutex_);
  if (!session_) {
    platform::net::SessionConfiguration configuration =
        platform::net::SessionConfiguration::background(Uuid::random().uuidString());
    if (additionalHeaders_)
      for (const auto& [name, value] : *additionalHeaders_)
        configuration.httpAdditionalHeaders.set(name, value);
    // Null unless the reading code runs on the main loop or on a serial
    // queue; the session then makes its own queue.
    session_ = std::make_shared<HttpSession>(std::move(configuration), weak_from_this(),
                                             platform::dispatch::Executor::current(), true,
                                             application_, deviceInfo_);
  }
  return session_;
}

// Affects later downloads only; existing tasks keep the session they were made with. After a null,
// the next `session()` makes a new one.
void HttpDownloadClient::setSession(std::shared_ptr<HttpSession> session) {
  std::lock_guard lock(*mutex_);
  session_ = std::move(session);
}

std::shared_ptr<HttpCaller> HttpDownloadClient::caller() const {
  // The cast is needed because the first read creates the session.
  return const_cast<HttpDownloadClient*>(this)->session();
}

std::shared_ptr<HttpDownloadClientTask> HttpDownloadClient::downloadTaskWithURL(
    const std::string& url, HttpDownloadClientTask::Callback callback) {
  // Fetched before the lock further down, since `session()` takes the same mutex and would
  // deadlock under it.
  std::shared_ptr<HttpSession> session = this->session();
  std::shared_ptr<UrlSessionDownloadTask> transfer =
      session->urlSession().downloadTask(platform::net::Request(url));
  // The constructor is private and open to this class as a friend, which `make_shared` could not
  // use.
  std::shared_ptr<HttpDownloadClientTask> task(
      new HttpDownloadClientTask(transfer, session, std::move(callback), mutex_));
  // Both captures are weak: the task owns the transfer and the transfer holds this observer, so a
  // strong capture would make a cycle and the task's destructor would not run.
  transfer->setBytesReceivedObserver(
      [weak = std::weak_ptr<HttpDownloadClientTask>(task),
       observed = std::weak_ptr<UrlSessionDownloadTask>(transfer)](int64_t received) {
        std::shared_ptr<HttpDownloadClientTask> task = weak.lock();
        std::shared_ptr<UrlSessionDownloadTask> transfer = observed.lock();
        if (!task || !transfer) return;
        std::shared_ptr<HttpDownloadClientTaskDelegate> delegate = task->delegate();
        if (!delegate) return;
        // What `progress()` would say of the observed transfer.
        const double fraction = task->cancelled()
                                    ? 0
                                    : HttpDownloadClientTask::fraction(
                                          received, transfer->countOfBytesExpectedToReceive());
        // No lock is held here, so the delegate may call task methods that take the mutex.
        delegate->downloadTask(*task, fraction);
      });
  // The transfer is still suspended, so the task is listed before its first session event can
  // come.
  std::lock_guard lock(*mutex_);
  pendingTasks_.push_back(task);
  return task;
}

std::vector<std::shared_ptr<HttpDownloadClientTask>> HttpDownloadClient::pendingTasks() const {
  std::lock_guard lock(*mutex_);
  return pendingTasks_;
}

// Matches on the task's current transfer, so late events of a transfer that `resume()` replaced
// find nothing. The returned pointers keep the tasks alive while callbacks run without the lock.
std::vector<std::shared_ptr<HttpDownloadClientTask>> HttpDownloadClient::tasksOf(
    const platform::net::UrlSessionTask& transfer) const {
  std::lock_guard lock(*mutex_);
  std::vector<std::shared_ptr<HttpDownloadClientTask>> found;
  for (const auto& task : pendingTasks_)
    if (task->downloadTask_.get() == &transfer) found.push_back(task);
  return found;
}

void HttpDownloadClient::removeTasksOf(const platform::net::UrlSessionTask& transfer) {
  std::lock_guard lock(*mutex_);
  std::erase_if(pendingTasks_,
                [&](const auto& task) { return task->downloadTask_.get() == &transfer; });
}

void HttpDownloadClient::remove(const std::shared_ptr<HttpDownloadClientTask>& task) {
  std::lock_guard lock(*mutex_);
  std::erase(pendingTasks_, task);
}

// Only the running totals are passed on; the size of the single step is ignored.
void HttpDownloadClient::didWriteData(UrlSessionDownloadTask& transfer, int64_t,
                                      int64_t totalBytesWritten,
                                      int64_t totalBytesExpectedToWrite) {
  for (const auto& task : tasksOf(transfer))
    if (HttpDownloadClientTask::Callback callback = task->callback())
      callback(Result::writeData(totalBytesWritten, totalBytesExpectedToWrite));
}

void HttpDownloadClient::didFinishDownloadingTo(UrlSessionDownloadTask& transfer,
                                                const std::filesystem::path& location) {
  std::optional<Result> result;
  if (location.empty()) {
    result = Result::error(platform::Error::from(HttpDownloadClientTask::Error{}));
  } else {
    // A missing response counts as 0 and so as a failure. A resumed download answered with 206
    // passes, a 404 does not.
    const int64_t status = transfer.response() ? transfer.response()->statusCode : 0;
    // An error page is not the file: the caller would unpack it, or fail
    // later with a misleading archive error.
    if (status < 200 || status > 299)
      result = Result::error(statusFailure(status, location, transfer.originalRequest()));
    else
      result = Result::success(location);
  }
  for (const auto& task : tasksOf(transfer))
    if (HttpDownloadClientTask::Callback callback = task->callback()) callback(*result);
  // Removed last, so the tasks are still pending while their callbacks run.
  removeTasksOf(transfer);
}

void HttpDownloadClient::didCompleteWithError(platform::net::UrlSessionTask& transfer,
                                              const std::optional<platform::Error>& error) {
  if (!error) return;  // the finished file was reported already
  std::vector<std::shared_ptr<HttpDownloadClientTask>> tasks = tasksOf(transfer);
  std::reverse(tasks.begin(), tasks.end());
  for (const auto& task : tasks) {
    Result result = Result::error(*error);
    // Resume data is looked for first, so an error with both keys counts as resumable. An error
    // with neither stays a failure; a `cancel(false)` ends that way and leaves the list.
    if (error->userInfoBytes(platform::net::UrlError::downloadResumeDataKey)) {
      result = Result::cancelled(true);
    } else if (error->userInfoValue(platform::net::UrlError::backgroundTaskCancelledReasonKey)) {
      result = Result::cancelled(false);
    }
    // Noted now because the callback takes the result by move.
    const bool failed = std::holds_alternative<Result::Failed>(result.value);
    if (HttpDownloadClientTask::Callback callback = task->callback()) callback(std::move(result));
    // A cancelled task stays, so that it can be resumed and report again.
    if (failed) remove(task);
  }
}

}  // namespace foundationkit
