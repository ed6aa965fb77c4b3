#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// The print system: HTML laid out once at the width of a page's content
// area and cut into pages, drawn into a PDF held in memory.
//
// Nothing is fetched while laying out: linked style sheets are read as
// empty, scripts never run, and images come only from the formatter's
// loader. CSS pixels are drawn as points.
namespace platform::print {

// The picture for an image source text, or nothing.
using ImageLoader = std::function<std::shared_ptr<const ui::Image>(std::string_view src)>;

class MarkupTextPrintFormatter {
 public:
  explicit MarkupTextPrintFormatter(std::string markupText) : markupText(std::move(markupText)) {}

  const std::string markupText;
  // Taken off the printable area of every page.
  ui::EdgeInsets perPageContentInsets;
  // Without one, no image is drawn.
  ImageLoader imageLoader;
};

// A PDF document written to memory. Made with empty bounds, every page is
// 612 × 792 points.
class PdfContext {
 public:
  explicit PdfContext(ui::Rect bounds = {});
  ~PdfContext();
  PdfContext(const PdfContext&) = delete;
  PdfContext& operator=(const PdfContext&) = delete;

  void beginPage();
  ui::Rect pageBounds() const { return bounds_; }
  // The drawing context of the current page; null before the first page
  // and after `close`.
  cairo_t* cairo() const { return page_ ? cairo_ : nullptr; }
  // Ends the document (with one blank page when none was begun) and gives
  // its bytes.
  std::vector<uint8_t> close();

 private:
  ui::Rect bounds_;
  std::vector<uint8_t> bytes_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cairo_ = nullptr;
  bool page_ = false;
  bool closed_ = false;
};

namespace detail {
class HtmlLayout;
}

class PrintPageRenderer {
 public:
  PrintPageRenderer();
  virtual ~PrintPageRenderer();
  PrintPageRenderer(const PrintPageRenderer&) = delete;
  PrintPageRenderer& operator=(const PrintPageRenderer&) = delete;

  ui::Rect paperRect;
  ui::Rect printableRect;
  double headerHeight = 0;
  double footerHeight = 0;

  // The formatter's content begins on that page.
  void addPrintFormatter(std::shared_ptr<MarkupTextPrintFormatter> formatter, int startingAtPage);

  // Lays the content out on first use; at least one page.
  int numberOfPages();
  // Draws one page into `rect` of the context's current page.
  void drawPage(int index, ui::Rect rect, PdfContext& context);

 private:
  struct Placed;
  Placed& placed();

  std::shared_ptr<MarkupTextPrintFormatter> formatter_;
  int startPage_ = 0;
  std::unique_ptr<Placed> placed_;
};

}  // namespace platform::print
