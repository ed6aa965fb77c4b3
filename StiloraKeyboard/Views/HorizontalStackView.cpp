#include "StiloraKeyboard/Views/HorizontalStackView.h"

#include <algorithm>

#include "SharedAppKit/Extensions/ViewExtensions.h"
#include "platform/ui/LayoutConstraint.h"

namespace stilora {

using platform::ui::LayoutAttribute;
using platform::ui::Rect;
using platform::ui::Size;

namespace {

// Sets the view's own constant width or height constraint, leaving one that
// already holds the value alone: replacing it would mark the stack for
// another pass after every pass.
void setOwnConstant(const HorizontalStackView::ViewPtr& view, LayoutAttribute attribute,
                    double constant) {
  int matching = 0;
  bool same = false;
  for (const auto& c : view->constraints()) {
    if (c->firstAttribute != attribute || c->secondItem()) continue;
    ++matching;
    same = c->constant() == constant && c->relation == platform::ui::LayoutRelation::equal &&
           c->multiplier == 1;
  }
  if (matching == 1 && same) return;
  if (attribute == LayoutAttribute::width)
    sharedappkit::setWidth(view, constant);
  else
    sharedappkit::setHeight(view, constant);
}

}  // namespace

void HorizontalStackView::layoutSubviews() {
  View::layoutSubviews();
  syncSubviews();
  layoutArrangedSubviews();
}

Size HorizontalStackView::intrinsicContentSize() const {
  double width = 0;
  for (const auto& [view, preferred] : preferedWidths) width += preferred;
  return {width, bounds().size.height};
}

void HorizontalStackView::syncSubviews() {
  for (const ViewPtr& view : arrangedSubviews) {
    if (view && view->superviewRaw() != this) {
      view->removeFromSuperview();
      addSubview(view);
    }
  }
  // A copy: removing changes the list being walked.
  const std::vector<ViewPtr> current = subviews();
  for (const ViewPtr& view : current) {
    if (std::find(arrangedSubviews.begin(), arrangedSubviews.end(), view) == arrangedSubviews.end())
      view->removeFromSuperview();
  }
}

void HorizontalStackView::layoutArrangedSubviews() {
  const double height = bounds().size.height;
  double x = 0;
  for (size_t i = 0; i < arrangedSubviews.size(); ++i) {
    const ViewPtr& view = arrangedSubviews[i];
    if (!view) continue;
    const auto preferred = preferedWidths.find(view);
    const bool hasPreferred = preferred != preferedWidths.end();
    const double width = hasPreferred ? preferred->second : view->bounds().size.width;
    // An unchanged frame is left alone: setting it would mark the stack again.
    if (const Rect frame{{x, 0}, {width, height}}; view->frame() != frame) view->setFrame(frame);
    setOwnConstant(view, LayoutAttribute::width,
                   hasPreferred ? preferred->second : view->bounds().size.width);
    setOwnConstant(view, LayoutAttribute::height, height);
    view->setNeedsLayout();
    // The view alone: its constraints have marked the stack, whose pass
    // this is.
    view->layoutSubtreeIfNeeded();
    if (i + 1 < arrangedSubviews.size()) x += view->bounds().size.width + spacing;
  }
}

}  // namespace stilora
