#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"
#include "platform/print/Print.h"

namespace sharedappkit {

// The picture of a "data:image/png;base64," source: strict Base64, then a
// PNG of at most 1 MiB and 1024 × 1024 pixels. Anything else (another
// scheme, a placeholder left in the markup) gives nothing.
std::shared_ptr<const platform::ui::Image> dataUriImage(std::string_view src);

// Lays HTML out for A4 and writes it as a PDF file: the content area is the
// A4 paper less 50 points left and right, 20 at top and bottom, and 100/10
// of content insets; the PDF's pages are 612 × 792 points.
class PDFPrintPageRenderer : public platform::print::PrintPageRenderer {
 public:
  using Callback = std::function<void(const std::optional<platform::Error>&)>;

  static constexpr double A4PageWidth = 595.2;
  static constexpr double A4PageHeight = 841.8;

  PDFPrintPageRenderer();

  Callback callback;
  std::optional<std::filesystem::path> url;
  std::optional<std::string> htmlString;
  // How the markup's images are found.
  platform::print::ImageLoader imageLoader = dataUriImage;

  // Renders before returning, replaces the file at `url` atomically and
  // calls `callback` once: with no error when the file was written, else
  // with the error (the previous file, if any, stays).
  void exportPDF(std::string htmlString, std::filesystem::path url, Callback callback);

  // The PDF bytes of the markup.
  std::vector<uint8_t> render(const std::string& html) const;
};

}  // namespace sharedappkit
