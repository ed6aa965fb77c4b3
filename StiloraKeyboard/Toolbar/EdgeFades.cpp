/*
 * Chooses which edges of a scrolling text fade and sizes the three mask parts to match. The state
 * comes from the scroll offset, and the layout then gives an unfaded side zero width so the middle
 * covers it. The mask builder colours only the middle, so the fades' look is up to the caller.
 */
#include "StiloraKeyboard/Toolbar/EdgeFades.h"

namespace stilora {

using platform::ui::Rect;

EdgeFadeState edgeFadeState(const platform::ui::ScrollView& scroller,
                            const platform::ui::View& container) {
  const double contentWidth = scroller.contentSize().width;
  const double width = scroller.bounds().size.width;
  // Phrased as a negation so that a NaN width also ends in `none`, as does a view not yet laid
  // out.
  if (!(contentWidth > width && width > 0)) return EdgeFadeState::none;
  const double offset = scroller.contentOffset().x;
  // With content 300 and both widths 100, offsets up to 3 give `left` and those from 197 give
  // `right`. The start is tested first, so it wins when a tiny overflow satisfies both.
  if (offset <= kEdgeFadeSlack) return EdgeFadeState::left;
  if (offset >= contentWidth - container.bounds().size.width - kEdgeFadeSlack)
    return EdgeFadeState::right;
  return EdgeFadeState::both;
}

void layoutEdgeFades(EdgeFadeState state, platform::ui::Size container, platform::ui::View& left,
                     platform::ui::View& middle, platform::ui::View& right) {
  const double w = container.width;
  const double h = container.height;
  const double f = kEdgeFadeWidth;
  switch (state) {
    case EdgeFadeState::none:
      left.setFrame(Rect(0, 0, 0, h));
      middle.setFrame(Rect(0, 0, w, h));
      right.setFrame(Rect(w, 0, 0, h));
      break;
    case EdgeFadeState::both:
      left.setFrame(Rect(0, 0, f, h));
      // At width 100 the middle spans 16 to 84, leaving 16 for each fade.
      middle.setFrame(Rect(f, 0, w - 2 * f, h));
      right.setFrame(Rect(w - f, 0, f, h));
      break;
    case EdgeFadeState::left:
      left.setFrame(Rect(0, 0, 0, h));
      middle.setFrame(Rect(0, 0, w - f, h));
      right.setFrame(Rect(w - f, 0, f, h));
      break;
    case EdgeFadeState::right:
      left.setFrame(Rect(0, 0, f, h));
      middle.setFrame(Rect(f, 0, w - f, h));
      right.setFrame(Rect(w, 0, 0, h));
      break;
  }
}

std::shared_ptr<platform::ui::View> makeEdgeFadeMask(
    const std::shared_ptr<platform::ui::View>& left,
    const std::shared_ptr<platform::ui::View>& right,
    const std::shared_ptr<platform::ui::View>& middle) {
  auto mask = std::make_shared<platform::ui::View>();
  mask->addSubview(left);
  mask->addSubview(right);
  mask->addSubview(middle);
  middle->setBackgroundColor(platform::ui::Color::black());
  return mask;
}

}  // namespace stilora
