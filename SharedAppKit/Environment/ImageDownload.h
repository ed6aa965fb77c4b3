#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "FoundationKit/Downloads/HttpDownloadClient.h"
#include "platform/ui/Image.h"

namespace sharedappkit {

// What a downloaded image may be: it comes from outside, so its size is
// checked before it is read and its dimensions before it is decoded.
inline constexpr platform::ui::ImageDecodeLimits kDownloadedImageLimits{
    .maxBytes = 20 * 1024 * 1024, .maxWidth = 8192, .maxHeight = 8192};

// The PNG or JPEG image in a downloaded file; null when the file cannot be
// read, is larger than the limits allow, or is not an image.
std::shared_ptr<platform::ui::Image> decodeDownloadedImage(const std::filesystem::path& file);

// Gets the result of an image download: the final outcome, with the image
// when the download succeeded and its file decoded within the limits.
using ImageDownloadCompletion = std::function<void(
    const foundationkit::HttpDownloadClientTask::Result&, std::shared_ptr<platform::ui::Image>)>;

// Downloads `url` with `client`, decodes the file and hands both to
// `completion`, once, on the thread where the client reports (no hop to the
// main queue). Progress is not reported; a cancelled or failed download
// completes without an image. Returns the started task.
std::shared_ptr<foundationkit::HttpDownloadClientTask> downloadImage(
    foundationkit::HttpDownloadClient& client, const std::string& url,
    ImageDownloadCompletion completion);

}  // namespace sharedappkit
