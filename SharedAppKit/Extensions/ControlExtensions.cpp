/*
 * Gives controls their visual effects: press scaling, a spreading highlight circle, an animated
 * icon change, bold markup in labels, scrolling to an edge and search bar colours. These are free
 * functions without shared state. The closures passed to View::animate hold shared pointers, which
 * keeps the captured views alive as long as the closures exist.
 */
#include "SharedAppKit/Extensions/ControlExtensions.h"

#include <algorithm>

#include "SharedAppKit/Extensions/StringExtensions.h"
#include "SharedAppKit/Extensions/ViewExtensions.h"
#include "platform/ui/ImageView.h"

namespace sharedappkit {

using namespace platform::ui;

void applyBasicHighlightScale(const std::shared_ptr<Control>& control, bool animated) {
  // The target is fixed from the highlight state at the time of the call, so call this after the
  // state has changed; the closure does not look again.
  const double target = control->isHighlighted() ? 0.95 : 1.0;
  View::animate(animated ? 0.2 : 0, 0, 1, 0, kStandardAnimationOptions,
                [control, target] { applyScale(control, target); });
}

void showHighlight(const std::shared_ptr<Button>& button, const Color& color) {
  showHighlight(button, color, 0.2);
}

void showHighlight(const std::shared_ptr<Button>& button, const Color& color, double duration) {
  const Rect b = button->bounds();
  // The longer side sets the circle's size: a 100 by 40 button gets a 100 by 100 circle with
  // corner radius 50.
  const double side = std::max(b.width(), b.height());
  auto circle = std::make_shared<View>(Rect{b.origin, {side, side}});
  circle->layer()->setCornerRadius(side / 2);
  circle->layer()->cornerCurve = CornerCurve::continuous;
  circle->setClipsToBounds(true);
  circle->setBackgroundColor(color);
  // The circle becomes a sibling of the button, so the button's centre can be used unchanged. It
  // replaces the position that came from the bounds origin.
  circle->setCenter(button->center());
  if (auto parent = button->superview()) parent->insertSubviewBelow(circle, button.get());
  // The circle grows to 1.8 times its size while fading out, and the completion removes it, so
  // repeated calls do not pile up views under the button.
  View::animate(
      duration, 0, 1, 0, kStandardAnimationOptions,
      [circle] {
        circle->setTransform(AffineTransform::makeScale(1.8, 1.8));
        circle->setAlpha(0);
      },
      [circle](bool) { circle->removeFromSuperview(); });
}

void changeIconAnimated(const std::shared_ptr<Button>& button, ImagePtr image) {
  auto contents = std::make_shared<BasicAnimation>("contents");
  contents->duration = 0.3;
  // The old image must be read before setImage below, or the animation would start from the new
  // icon.
  const ImagePtr old = button->image(ControlState::normal);
  contents->fromValue = old ? Value(old) : Value();
  contents->toValue = image ? Value(image) : Value();
  contents->isRemovedOnCompletion = false;
  contents->fillMode = FillMode::forwards;
  auto scale = std::make_shared<BasicAnimation>("transform.scale");
  scale->duration = 0.15;
  scale->fromValue = 1.0;
  scale->toValue = 0.5;
  // Shrinking takes 0.15 seconds and the reverse run another 0.15, which together fill the group's
  // 0.3 seconds.
  scale->autoreverses = true;
  scale->fillMode = FillMode::forwards;
  AnimationGroup group;
  group.animations = {contents, scale};
  group.duration = 0.3;
  button->imageView()->layer()->add(group, "changeImage");
  button->setImage(std::move(image), ControlState::normal);
}

void setAttributedText(Label& label, const std::string& text) {
  label.setAttributedText(
      attributedStringConvertingMarkdownBoldStyleWithSize(text, label.font().pointSize));
}

void scrollToTop(ScrollView& scrollView, bool animated) {
  scrollView.setContentOffset({0, 0}, animated);
}

void scrollToBottom(ScrollView& scrollView, bool animated) {
  // The largest offset that still shows the end of the content and its inset: content 1000, inset
  // 20 and height 600 give 420. Content shorter than the view would give a negative offset, so it
  // is held at 0.
  const double y = std::max(0.0, scrollView.contentSize().height + scrollView.contentInset.bottom -
                                     scrollView.bounds().height());
  scrollView.setContentOffset({0, y}, animated);
}

void scrollToRight(ScrollView& scrollView, bool) {
  const Rect b = scrollView.bounds();
  // The rectangle is one view wide and ends at the content's right edge: content 900 wide in a
  // view of 300 starts it at x = 600.
  scrollView.scrollRectToVisible(
      {scrollView.contentSize().width - b.width(), 0, b.width(), b.height()}, true);
}

std::shared_ptr<TextField> textField(const SearchBar& searchBar) {
  return searchBar.searchTextField();
}

void setColors(SearchBar& searchBar, const Color& background, const Color& text,
               const Color& caret) {
  searchBar.searchBarStyle = SearchBar::Style::minimal;
  searchBar.setTintColor(Color::whiteColor());
  searchBar.barTintColor = Color::whiteColor();
  // The cast gives null when the key holds no text field; the bar's own colours are then already
  // set and the rest is skipped.
  auto field = std::dynamic_pointer_cast<TextField>(searchBar.valueForKey("searchField"));
  if (!field) return;
  field->textColor = text;
  field->setTintColor(caret);
  // Calling front() on an empty list is undefined. A field without subviews keeps its new text and
  // caret colours but gets no background.
  if (field->subviews().empty()) return;
  const auto& first = field->subviews().front();
  first->setBackgroundColor(background);
  first->layer()->setCornerRadius(10);
  first->layer()->cornerCurve = CornerCurve::continuous;
  first->setClipsToBounds(true);
}

}  // namespace sharedappkit
