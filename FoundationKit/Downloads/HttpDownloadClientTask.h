#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "FoundationKit/Http/HttpSession.h"
#include "platform/core/Error.h"
#include "platform/net/Request.h"
#include "platform/net/UrlSession.h"

namespace foundationkit {

class HttpDownloadClient;
class HttpDownloadClientTask;

// Told how far a download has come, as a fraction in [0, 1]. Called on the
// session's I/O thread, where the received count changes: keep it short and
// hop to the queue the adopter works on.
class HttpDownloadClientTaskDelegate {
 public:
  virtual ~HttpDownloadClientTaskDelegate() = default;
  virtual void downloadTask(HttpDownloadClientTask& task, double progressUpdated) = 0;
};

// One download handed out by `HttpDownloadClient`. It is made suspended:
// set the delegate, then `resume()`. Every outcome reaches the callback on
// the client's delegate queue; a cancelled task stays with the client and
// can report again after `resume()`.
class HttpDownloadClientTask : public std::enable_shared_from_this<HttpDownloadClientTask> {
 public:
  // What the callback gets.
  struct Result {
    struct Cancelled {
      bool canResume = false;
      friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    struct Failed {
      platform::Error error;
    };
    struct WriteData {
      // -1 expected while the size is unknown.
      int64_t bytesWritten = 0;
      int64_t totalBytesExpected = -1;
      friend bool operator==(const WriteData&, const WriteData&) = default;
    };
    struct Success {
      // The downloaded file; it is removed once the callback returns, so
      // move it or open it there.
      std::filesystem::path url;
    };

    std::variant<Cancelled, Failed, WriteData, Success> value;

    static Result cancelled(bool canResume) { return {Cancelled{canResume}}; }
    static Result error(platform::Error error) { return {Failed{std::move(error)}}; }
    static Result writeData(int64_t bytesWritten, int64_t totalBytesExpected) {
      return {WriteData{bytesWritten, totalBytesExpected}};
    }
    static Result success(std::filesystem::path url) { return {Success{std::move(url)}}; }
  };

  struct Error {
    enum class Code { emptyResponse = 0 };
    static constexpr std::string_view errorDomain = "HttpDownloadClientTask.Error";
    Code code = Code::emptyResponse;
    int64_t errorCode() const { return static_cast<int64_t>(code); }
    std::string errorMessage() const { return "The download finished without a file."; }
  };

  using Callback = std::function<void(Result)>;

  ~HttpDownloadClientTask();
  HttpDownloadClientTask(const HttpDownloadClientTask&) = delete;
  HttpDownloadClientTask& operator=(const HttpDownloadClientTask&) = delete;

  std::shared_ptr<HttpDownloadClientTaskDelegate> delegate() const;
  void setDelegate(std::weak_ptr<HttpDownloadClientTaskDelegate> delegate);

  // Starts the transfer, or, after a resumable cancel, a new transfer from
  // the resume data (which is used up). True when a transfer now runs.
  bool resume();
  // With `canResume`, what arrived is kept when the server named its
  // version, and `isResumable()` turns true before the callback hears
  // `cancelled(canResume: true)`. Without it, everything is dropped: the
  // counts read 0 at once and `resume()` does nothing.
  void cancel(bool canResume);

  bool isResumable() const;
  bool isRunning() const;
  // The current transfer's counts, or 0 once cancelled without resume.
  int64_t countOfBytesReceived() const;
  int64_t countOfBytesExpectedToReceive() const;
  // In [0, 1]: 0 when cancelled or while the size is unknown (or 0).
  double progress() const;

  std::shared_ptr<platform::net::UrlSessionDownloadTask> downloadTask() const;
  std::shared_ptr<HttpSession> session() const { return session_; }
  std::optional<platform::net::Bytes> resumeData() const;
  void setResumeData(std::optional<platform::net::Bytes> data);
  bool cancelled() const;

  // The fraction the delegate and `progress()` give for these counts.
  static double fraction(int64_t received, int64_t expected);

 private:
  friend class HttpDownloadClient;

  HttpDownloadClientTask(std::shared_ptr<platform::net::UrlSessionDownloadTask> downloadTask,
                         std::shared_ptr<HttpSession> session, Callback callback,
                         std::shared_ptr<std::mutex> mutex);

  Callback callback() const;

  // The client's mutex: it guards the client's pending list and these
  // fields alike.
  const std::shared_ptr<std::mutex> mutex_;
  const std::shared_ptr<HttpSession> session_;
  // The transfer made at creation, whose received count is observed for
  // the life of this object.
  const std::shared_ptr<platform::net::UrlSessionDownloadTask> observed_;
  std::weak_ptr<HttpDownloadClientTaskDelegate> delegate_;
  std::shared_ptr<platform::net::UrlSessionDownloadTask> downloadTask_;
  std::optional<platform::net::Bytes> resumeData_;
  Callback callback_;
  bool cancelled_ = false;
};

}  // namespace foundationkit
