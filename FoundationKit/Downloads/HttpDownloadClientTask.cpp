/*
 * Pairs a transfer with its callback, delegate and resume data, under the mutex shared with the
 * client. Methods copy the current transfer out under the lock and start or cancel it after
 * releasing the lock. A resumable cancel stores its data later, from the transfer's own callback,
 * and the next `resume()` turns that data into a new transfer.
 */
#include "FoundationKit/Downloads/HttpDownloadClientTask.h"

#include <algorithm>

namespace foundationkit {

using platform::net::UrlSessionDownloadTask;

// `observed_` must be declared before `downloadTask_`: members are initialised in declaration
// order, and the second one moves from the parameter that the first one copies.
HttpDownloadClientTask::HttpDownloadClientTask(std::shared_ptr<UrlSessionDownloadTask> downloadTask,
                                               std::shared_ptr<HttpSession> session,
                                               Callback callback, std::shared_ptr<std::mutex> mutex)
    : mutex_(std::move(mutex)),
      session_(std::move(session)),
      observed_(downloadTask),
      downloadTask_(std::move(downloadTask)),
      callback_(std::move(callback)) {}

HttpDownloadClientTask::~HttpDownloadClientTask() { observed_->setBytesReceivedObserver(nullptr); }

// Null when no delegate was set or when its owner has let it go.
std::shared_ptr<HttpDownloadClientTaskDelegate> HttpDownloadClientTask::delegate() const {
  std::lock_guard lock(*mutex_);
  return delegate_.lock();
}

void HttpDownloadClientTask::setDelegate(std::weak_ptr<HttpDownloadClientTaskDelegate> delegate) {
  std::lock_guard lock(*mutex_);
  delegate_ = std::move(delegate);
}

bool HttpDownloadClientTask::resume() {
  std::shared_ptr<UrlSessionDownloadTask> transfer;
  {
    std::lock_guard lock(*mutex_);
    if (resumeData_) {
      // The new transfer reports to the client like the first one; the
      // progress observation stays on the first.
      downloadTask_ = session_->urlSession().downloadTask(*resumeData_);
      // Cleared so that a second `resume()` acts on the new transfer instead of making another
      // from the same data.
      resumeData_.reset();
    }
    transfer = downloadTask_;
  }
  using State = platform::net::UrlSessionTask::State;
  // Read before starting: a transfer that had completed earlier must give false, and its state
  // afterwards could not tell the two apart.
  const bool wasSuspended = transfer->state() == State::suspended;
  transfer->resume();
  // A small file may be done already: it started all the same.
  const State now = transfer->state();
  return now == State::running || (wasSuspended && now == State::completed);
}

void HttpDownloadClientTask::cancel(bool canResume) {
  std::shared_ptr<UrlSessionDownloadTask> transfer;
  {
    std::lock_guard lock(*mutex_);
    transfer = downloadTask_;
    // Set before the transfer is cancelled, so the counts are already 0 when the callback runs.
    // The flag is not set back afterwards.
    if (!canResume) {
      resumeData_.reset();
      cancelled_ = true;
    }
  }
  if (!canResume) {
    transfer->cancel();
    return;
  }
  // The data arrives on the delegate queue before the completion that
  // reports the cancel, so the callback already sees `isResumable()`.
  transfer->cancelByProducingResumeData(
      [mutex = mutex_, weak = weak_from_this()](std::optional<platform::net::Bytes> data) {
        // The task may be gone by now, and then the data is dropped. Null data leaves the task not
        // resumable.
        if (auto self = weak.lock()) {
          std::lock_guard lock(*mutex);
          self->resumeData_ = std::move(data);
        }
      });
}

bool HttpDownloadClientTask::isResumable() const {
  std::lock_guard lock(*mutex_);
  return resumeData_.has_value();
}

bool HttpDownloadClientTask::isRunning() const {
  return downloadTask()->state() == platform::net::UrlSessionTask::State::running;
}

int64_t HttpDownloadClientTask::countOfBytesReceived() const {
  std::lock_guard lock(*mutex_);
  return cancelled_ ? 0 : downloadTask_->countOfBytesReceived();
}

int64_t HttpDownloadClientTask::countOfBytesExpectedToReceive() const {
  std::lock_guard lock(*mutex_);
  return cancelled_ ? 0 : downloadTask_->countOfBytesExpectedToReceive();
}

double HttpDownloadClientTask::progress() const {
  std::lock_guard lock(*mutex_);
  if (cancelled_) return 0;
  // Asks the transfer directly, because this class's own count methods would lock the mutex a
  // second time.
  return fraction(downloadTask_->countOfBytesReceived(),
                  downloadTask_->countOfBytesExpectedToReceive());
}

double HttpDownloadClientTask::fraction(int64_t received, int64_t expected) {
  // An unknown size (-1) or an empty file would give a negative fraction or
  // 0/0; progress bars and stored states want a number in [0, 1].
  if (expected < 1) return 0;
  // 3 of 4 bytes give 0.75; 12 of 10 are held at 1.
  return std::clamp(static_cast<double>(received) / static_cast<double>(expected), 0.0, 1.0);
}

std::shared_ptr<UrlSessionDownloadTask> HttpDownloadClientTask::downloadTask() const {
  std::lock_guard lock(*mutex_);
  return downloadTask_;
}

std::optional<platform::net::Bytes> HttpDownloadClientTask::resumeData() const {
  std::lock_guard lock(*mutex_);
  return resumeData_;
}

// Null clears the data, but an empty buffer still counts as present and `resume()` will try to use
// it.
void HttpDownloadClientTask::setResumeData(std::optional<platform::net::Bytes> data) {
  std::lock_guard lock(*mutex_);
  resumeData_ = std::move(data);
}

bool HttpDownloadClientTask::cancelled() const {
  std::lock_guard lock(*mutex_);
  return cancelled_;
}

HttpDownloadClientTask::Callback HttpDownloadClientTask::callback() const {
  std::lock_guard lock(*mutex_);
  return callback_;
}

}  // namespace foundationkit
