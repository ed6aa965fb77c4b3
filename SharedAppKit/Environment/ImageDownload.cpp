/*
 * Downloads an image file and decodes it under fixed limits. The client's reports pass through one
 * callback that drops progress, lets the first final outcome through and decodes only after a
 * success.
 */
#include "SharedAppKit/Environment/ImageDownload.h"

#include <atomic>
#include <fstream>

#include "FoundationKit/Logging/Log.h"

namespace sharedappkit {

std::shared_ptr<platform::ui::Image> decodeDownloadedImage(const std::filesystem::path& file) {
  // Opened only to log an unreadable file; a file that opens but does not decode gives null
  // without a log line here.
  if (!std::ifstream(file, std::ios::binary)) {
    foundationkit::logError("Could not load contents of " + file.string());
    return nullptr;
  }
  return platform::ui::Image::decodeFile(file.string(), kDownloadedImageLimits)
      .resolveOrNull()
      .value_or(nullptr);
}

std::shared_ptr<foundationkit::HttpDownloadClientTask> downloadImage(
    foundationkit::HttpDownloadClient& client, const std::string& url,
    ImageDownloadCompletion completion) {
  using Result = foundationkit::HttpDownloadClientTask::Result;
  // A cancelled task can be resumed and report again: the completion still
  // runs only for the first outcome.
  auto completed = std::make_shared<std::atomic<bool>>(false);
  auto task = client.downloadTaskWithURL(url, [completed, completion](Result result) {
    // Has to come before the flag is set, or the first progress report would use it up and the
    // real outcome would be lost.
    if (std::holds_alternative<Result::WriteData>(result.value)) return;
    if (completed->exchange(true)) return;
    std::shared_ptr<platform::ui::Image> image;
    if (const auto* success = std::get_if<Result::Success>(&result.value))
      image = decodeDownloadedImage(success->url);
    completion(result, std::move(image));
  });
  task->resume();
  return task;
}

}  // namespace sharedappkit
