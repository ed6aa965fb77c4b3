#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/print/Print.h"

namespace platform::print::detail {

// One drawing call of the laid-out document, with its vertical extent in
// document coordinates. Leaves are words and images: pages never break
// through them unless one is taller than a page.
struct DrawCommand;

// A document laid out once at a fixed width and recorded as a display list,
// so that each page replays only the calls that meet its slice.
class HtmlLayout {
 public:
  HtmlLayout(const MarkupTextPrintFormatter& formatter, int width, int pageHeight);
  ~HtmlLayout();
  HtmlLayout(const HtmlLayout&) = delete;
  HtmlLayout& operator=(const HtmlLayout&) = delete;

  int height() const;
  // The top of each page's slice and the end of the last, in document
  // coordinates: at least one page.
  const std::vector<int>& pageBreaks() const { return breaks_; }
  int pageCount() const { return static_cast<int>(breaks_.size()) - 1; }
  // Draws page `index` with the content's top-left corner at (x, y).
  void drawPage(int index, cairo_t* cairo, double x, double y, double clipWidth) const;

 private:
  class Container;
  std::unique_ptr<Container> container_;
  std::vector<int> breaks_;
  int width_;
};

}  // namespace platform::print::detail
