#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/Api/ApiClient.h"
#include "FoundationKit/AppContext/TranslationApp.h"
#include "FoundationKit/Downloads/HttpDownloadClientTask.h"
#include "FoundationKit/Http/HttpResponse.h"
#include "FoundationKit/Http/HttpSession.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "platform/net/UrlSession.h"

namespace foundationkit {

// Downloads to files with progress, cancel and resume, over one session of
// its own whose delegate it is. It also serves as an ordinary HTTP client:
// `send`, `upload` and `cancelAll` go to the same session (`cancelAll`
// leaves the downloads running).
//
// The client must be owned by a `std::shared_ptr`: the session holds it
// weakly as its delegate, and a client that is gone hears nothing more.
// One mutex guards the pending list and the fields of its tasks; no lock is
// held while a callback or a delegate runs.
class HttpDownloadClient : public HttpApiClient,
                           public platform::net::UrlSessionDelegate,
                           public std::enable_shared_from_this<HttpDownloadClient> {
 public:
  // A download whose final answer is not 2xx fails with this: code = the
  // status; `apiError` when the body holds the API's error object, else the
  // start of the body under `kOriginalHttpResponseData`.
  struct StatusError {
    static constexpr std::string_view errorDomain = "com.quorvex.HttpDownloadClient";
    // How much of an error page is kept.
    static constexpr size_t maximumBodyBytes = 64 * 1024;

    int64_t statusCode = 0;
    std::optional<HttpResponse::Error> apiError;

    int64_t errorCode() const { return statusCode; }
    std::string errorMessage() const;
  };

  HttpDownloadClient(std::optional<std::map<std::string, std::string>> additionalHeaders,
                     TranslationApp application, DeviceInfo deviceInfo);
  ~HttpDownloadClient() override;

  const std::optional<std::map<std::string, std::string>>& additionalHeaders() const {
    return additionalHeaders_;
  }
  TranslationApp application() const { return application_; }
  const DeviceInfo& deviceInfo() const { return deviceInfo_; }

  // Made on the first read. Its callbacks run where that first read ran:
  // on the main run loop, on the serial queue whose task read it, or else
  // on a serial queue of the session's own.
  std::shared_ptr<HttpSession> session();
  void setSession(std::shared_ptr<HttpSession> session);

  std::shared_ptr<HttpCaller> caller() const override;

  // A GET of `url` with the session's headers, suspended: set a delegate,
  // then `resume()`.
  std::shared_ptr<HttpDownloadClientTask> downloadTaskWithURL(
      const std::string& url, HttpDownloadClientTask::Callback callback);

  // The tasks that still expect events, oldest first (cancelled ones stay,
  // so that they can be resumed).
  std::vector<std::shared_ptr<HttpDownloadClientTask>> pendingTasks() const;

  // The session's download events.
  void didWriteData(platform::net::UrlSessionDownloadTask& task, int64_t bytesWritten,
                    int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite) override;
  void didFinishDownloadingTo(platform::net::UrlSessionDownloadTask& task,
                              const std::filesystem::path& location) override;
  void didCompleteWithError(platform::net::UrlSessionTask& task,
                            const std::optional<platform::Error>& error) override;

 private:
  // The pending tasks of a transfer, in list order.
  std::vector<std::shared_ptr<HttpDownloadClientTask>> tasksOf(
      const platform::net::UrlSessionTask& transfer) const;
  void removeTasksOf(const platform::net::UrlSessionTask& transfer);
  void remove(const std::shared_ptr<HttpDownloadClientTask>& task);

  const std::optional<std::map<std::string, std::string>> additionalHeaders_;
  const TranslationApp application_;
  const DeviceInfo deviceInfo_;
  const std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
  std::vector<std::shared_ptr<HttpDownloadClientTask>> pendingTasks_;
  std::shared_ptr<HttpSession> session_;
};

}  // namespace foundationkit
