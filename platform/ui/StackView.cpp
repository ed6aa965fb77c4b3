/*
 * Arranges views in a row or column by measuring the shown ones along the axis, adjusting sizes or
 * gap for the distribution, then placing them one after another. The arranged list is kept beside
 * the subview list: inserting puts a view in both, and removing a subview drops it from the
 * arranged list too. Changes to the list ask for new layout. A view without an intrinsic size is
 * measured by its current frame, which an earlier layout may have set.
 */
#include "platform/ui/StackView.h"

#include <algorithm>

namespace platform::ui {
namespace {
// A view's own size along an axis: intrinsic when it has one, else its frame.
double naturalLength(const View& v, bool horizontal) {
  const Size intrinsic = v.intrinsicContentSize();
  const double own = horizontal ? intrinsic.width : intrinsic.height;
  if (own != kNoIntrinsicMetric) return own;
  return horizontal ? v.frame().width() : v.frame().height();
}
}  // namespace

StackView::StackView(const Rect& frame) : View(frame) {}

StackView::StackView(std::vector<std::shared_ptr<View>> arranged) : View() {
  for (auto& v : arranged) addArrangedSubview(v);
}

void StackView::addArrangedSubview(const std::shared_ptr<View>& view) {
  insertArrangedSubview(view, arranged_.size());
}

void StackView::insertArrangedSubview(const std::shared_ptr<View>& view, size_t index) {
  if (!view) return;
  // Erasing first turns a repeated insert into a move, and the index is clamped afterwards: with
  // three views, moving one to index 3 puts it at 2, the end.
  std::erase(arranged_, view);
  index = std::min(index, arranged_.size());
  arranged_.insert(arranged_.begin() + static_cast<std::ptrdiff_t>(index), view);
  if (view->superviewRaw() != this) addSubview(view);
  setNeedsLayout();
}

void StackView::removeArrangedSubview(const View* view) {
  std::erase_if(arranged_, [&](const auto& v) { return v.get() == view; });
  setNeedsLayout();
}

void StackView::willRemoveSubview(View* subview) {
  removeArrangedSubview(subview);
  View::willRemoveSubview(subview);
}

Size StackView::intrinsicContentSize() const {
  const bool horizontal = axis == LayoutAxis::horizontal;
  double along = 0, across = 0;
  int shown = 0;
  for (const auto& v : arranged_) {
    if (v->isHidden()) continue;
    along += naturalLength(*v, horizontal);
    across = std::max(across, naturalLength(*v, !horizontal));
    ++shown;
  }
  if (shown > 1) along += spacing * (shown - 1);
  return horizontal ? Size{along, across} : Size{across, along};
}

void StackView::layoutSubviews() {
  View::layoutSubviews();
  const bool horizontal = axis == LayoutAxis::horizontal;
  std::vector<View*> shown;
  for (const auto& v : arranged_)
    if (!v->isHidden()) shown.push_back(v.get());
  if (shown.empty()) return;
  const Rect b = bounds();
  const double length = horizontal ? b.width() : b.height();
  const double cross = horizontal ? b.height() : b.width();
  const double n = static_cast<double>(shown.size());
  std::vector<double> sizes;
  for (View* v : shown) sizes.push_back(naturalLength(*v, horizontal));
  double gap = spacing;
  double total = 0;
  for (double s : sizes) total += s;
  switch (distribution) {
    case Distribution::fillEqually: {
      const double each = std::max(0.0, (length - spacing * (n - 1)) / n);
      std::fill(sizes.begin(), sizes.end(), each);
      break;
    }
    case Distribution::equalSpacing:
      // The spare length goes into the gaps, which don't shrink below spacing; with too little
      // room the views run past the end.
      if (n > 1) gap = std::max(spacing, (length - total) / (n - 1));
      break;
    case Distribution::fillProportionally: {
      // Natural sizes 20, 30 and 40 with 180 points of room become 40, 60 and 80. A total of 0
      // leaves the sizes as they are, which avoids dividing by it.
      const double room = length - spacing * (n - 1);
      if (total > 0)
        for (double& s : sizes) s = s / total * room;
      break;
    }
    case Distribution::fill: {
      // The least hugging view takes what is left (the first of equals).
      const double extra = length - spacing * (n - 1) - total;
      size_t stretch = 0;
      for (size_t i = 1; i < shown.size(); ++i)
        if (shown[i]->contentHuggingPriority(axis) < shown[stretch]->contentHuggingPriority(axis))
          stretch = i;
      // extra is negative when the views don't fit, so this view then shrinks instead, down to 0
      // at most.
      sizes[stretch] = std::max(0.0, sizes[stretch] + extra);
      break;
    }
  }
  double at = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    View* v = shown[i];
    double crossSize = cross, crossAt = 0;
    if (alignment != Alignment::fill) {
      crossSize = std::min(cross, naturalLength(*v, !horizontal));
      if (alignment == Alignment::center) crossAt = (cross - crossSize) / 2;
      if (alignment == Alignment::trailing) crossAt = cross - crossSize;
    }
    const Rect f = horizontal ? Rect{b.minX() + at, b.minY() + crossAt, sizes[i], crossSize}
                              : Rect{b.minX() + crossAt, b.minY() + at, crossSize, sizes[i]};
    // An unchanged frame is not set again, so repeating a settled layout touches no view.
    if (v->frame() != f) v->setFrame(f);
    at += sizes[i] + gap;
  }
}

}  // namespace platform::ui
