/*
 * Writes PDF pages through cairo into a byte vector and places laid-out HTML on them. A renderer
 * builds its layout when a page count or a drawing is first asked for, from the formatter and
 * printableRect of that moment, and keeps it until another formatter is added. Begin a page on the
 * PdfContext before drawPage, since the layout draws nothing on a null cairo context.
 */
#include "platform/print/Print.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>

#include "platform/print/detail/HtmlLayout.h"

namespace platform::print {

namespace {

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(closure);
  bytes->insert(bytes->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

PdfContext::PdfContext(ui::Rect bounds) {
  bounds_ = bounds.size.width <= 0 || bounds.size.height <= 0 ? ui::Rect(0, 0, 612, 792) : bounds;
  // Cairo keeps the address of bytes_ and hands it to append as output is produced, so the member
  // must stay in place until the surface is finished.
  surface_ =
      cairo_pdf_surface_create_for_stream(append, &bytes_, bounds_.size.width, bounds_.size.height);
  cairo_ = cairo_create(surface_);
}

PdfContext::~PdfContext() {
  if (cairo_) cairo_destroy(cairo_);
  if (surface_) cairo_surface_destroy(surface_);
}

void PdfContext::beginPage() {
  if (closed_) return;
  // Showing a page emits the one before; the last page is emitted by close.
  if (page_) cairo_show_page(cairo_);
  page_ = true;
}

std::vector<uint8_t> PdfContext::close() {
  if (closed_) return bytes_;
  if (!page_) beginPage();
  cairo_show_page(cairo_);
  cairo_destroy(cairo_);
  cairo_ = nullptr;
  // Finishing writes the end of the document through append, so bytes_ is complete only after
  // this.
  cairo_surface_finish(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  page_ = false;
  closed_ = true;
  return bytes_;
}

struct PrintPageRenderer::Placed {
  std::unique_ptr<detail::HtmlLayout> layout;
  ui::Rect content;
};

PrintPageRenderer::PrintPageRenderer() = default;
PrintPageRenderer::~PrintPageRenderer() = default;

void PrintPageRenderer::addPrintFormatter(std::shared_ptr<MarkupTextPrintFormatter> formatter,
                                          int startingAtPage) {
  formatter_ = std::move(formatter);
  startPage_ = std::max(startingAtPage, 0);
  placed_.reset();
}

PrintPageRenderer::Placed& PrintPageRenderer::placed() {
  if (!placed_) {
    placed_ = std::make_unique<Placed>();
    if (formatter_) {
      const auto& insets = formatter_->perPageContentInsets;
      placed_->content =
          ui::Rect(printableRect.origin.x + insets.left, printableRect.origin.y + insets.top,
                   printableRect.size.width - insets.left - insets.right,
                   printableRect.size.height - insets.top - insets.bottom);
      // The layout works in whole pixels.
      const int width = std::max(1, static_cast<int>(std::floor(placed_->content.size.width)));
      const int height = std::max(1, static_cast<int>(std::floor(placed_->content.size.height)));
      placed_->layout = std::make_unique<detail::HtmlLayout>(*formatter_, width, height);
    }
  }
  return *placed_;
}

int PrintPageRenderer::numberOfPages() {
  auto& p = placed();
  // With startPage_ 2 and three laid-out pages this gives 5. Without a formatter there is no
  // layout and the count is 1.
  return p.layout ? startPage_ + p.layout->pageCount() : 1;
}

void PrintPageRenderer::drawPage(int index, ui::Rect rect, PdfContext& context) {
  auto& p = placed();
  if (!p.layout || index < startPage_) return;
  // With startPage_ 2, index 3 draws the layout's page 1.
  p.layout->drawPage(index - startPage_, context.cairo(), rect.origin.x + p.content.origin.x,
                     rect.origin.y + p.content.origin.y, p.content.size.width);
}

}  // namespace platform::print
