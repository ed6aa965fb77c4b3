/*
 * Turns HTML into PDF bytes and writes them to a file. exportPDF stores its arguments in the
 * object, calls render, writes the result and reports through the callback, all before it returns.
 * While laying out, the formatter asks the image loader for each picture; the default one accepts
 * only inline PNG data and so reaches neither network nor disk.
 */
#include "SharedAppKit/Transcripts/PDFPrintPageRenderer.h"

#include "FoundationKit/Utilities/Base64.h"
#include "platform/files/AtomicFile.h"

namespace sharedappkit {

namespace print = platform::print;
using platform::ui::Rect;

std::shared_ptr<const platform::ui::Image> dataUriImage(std::string_view src) {
  constexpr std::string_view prefix = "data:image/png;base64,";
  constexpr size_t maxBytes = 1024 * 1024;
  if (src.substr(0, prefix.size()) != prefix) return nullptr;
  src.remove_prefix(prefix.size());
  // Bounds the text before decoding: 1048576 bytes need at most 349526 groups of four, or 1398104
  // characters. Rounding lets up to two extra bytes through, which the decoder's own limit
  // catches.
  if (src.size() > (maxBytes + 2) / 3 * 4) return nullptr;
  auto bytes = foundationkit::base64Decode(src);
  if (!bytes || bytes->empty()) return nullptr;
  platform::ui::ImageDecodeLimits limits;
  limits.maxBytes = maxBytes;
  limits.maxWidth = 1024;
  limits.maxHeight = 1024;
  auto image = platform::ui::Image::decode(*bytes, limits);
  if (image.isFailure()) return nullptr;
  return image.successValue();
}

PDFPrintPageRenderer::PDFPrintPageRenderer() {
  paperRect = Rect(0, 0, A4PageWidth, A4PageHeight);
  printableRect = Rect(10, 0, A4PageWidth - 20, A4PageHeight);
  headerHeight = 5;
  footerHeight = 5;
}

// The layout uses the rectangles set here, not those of this object. Insets inside the printable
// area leave x from 60 to 535.2 and y from 120 to 721.8 for content.
std::vector<uint8_t> PDFPrintPageRenderer::render(const std::string& html) const {
  auto formatter = std::make_shared<print::MarkupTextPrintFormatter>(html);
  formatter->perPageContentInsets = {100, 10, 100, 10};
  formatter->imageLoader = imageLoader;
  print::PrintPageRenderer renderer;
  renderer.addPrintFormatter(formatter, 0);
  renderer.paperRect = Rect(0, 0, A4PageWidth, A4PageHeight);
  renderer.printableRect = Rect(50, 20, A4PageWidth - 100, A4PageHeight - 40);
  print::PdfContext context;
  const int pages = renderer.numberOfPages();
  for (int page = 0; page < pages; ++page) {
    context.beginPage();
    renderer.drawPage(page, context.pageBounds(), context);
  }
  return context.close();
}

void PDFPrintPageRenderer::exportPDF(std::string html, std::filesystem::path target,
                                     Callback done) {
  htmlString = std::move(html);
  url = std::move(target);
  callback = std::move(done);
  const auto bytes = render(*htmlString);
  auto written = platform::files::writeFileAtomically(
      *url, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // An empty callback is allowed; the file is written all the same.
  if (callback)
    callback(written.isFailure() ? std::optional<platform::Error>(written.failureError())
                                 : std::nullopt);
}

}  // namespace sharedappkit
