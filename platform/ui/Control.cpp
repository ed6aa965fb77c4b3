/*
 * Turns touches into control events and implements the button, switch, stepper, page control and
 * activity indicator. Control tracks a touch from touchesBegan to its end or cancellation, and
 * each step calls sendActions, which runs the stored actions whose event mask matches. Switch,
 * Stepper and PageControl extend touchesEnded: they note whether a touch was tracked, let Control
 * finish it, then change their value and send valueChanged. Button keeps its content in maps keyed
 * by state; refresh() copies the entries for the current state into its subviews, and
 * layoutSubviews places them.
 */
#include "platform/ui/Control.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Event.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextMeasurer.h"

namespace platform::ui {

// Control --------------------------------------------------------------------

void Control::setEnabled(bool enabled) {
  enabled_ = enabled;
  setNeedsDisplay();
}
void Control::setSelected(bool selected) {
  selected_ = selected;
  setNeedsDisplay();
}
void Control::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  setNeedsDisplay();
}

unsigned Control::state() const {
  unsigned s = ControlState::normal;
  if (highlighted_) s |= ControlState::highlighted;
  if (!enabled_) s |= ControlState::disabled;
  if (selected_) s |= ControlState::selected;
  return s;
}

// The address is kept beside the weak pointer so that an entry can still be matched after its
// target has died. hasTarget tells an entry added without a target, which runs regardless, from
// one whose target is gone, which is skipped. Adding the same action twice makes two entries, and
// both run.
void Control::addTarget(std::weak_ptr<void> target, std::string actionName, Action action,
                        uint64_t events) {
  const void* identity = target.lock().get();
  const bool hasTarget = identity != nullptr;
  targets_.push_back(Target{std::move(target), identity, hasTarget, std::move(actionName),
                            std::move(action), events});
}

// A null target or an empty name matches every entry. Only the given event bits are cleared: an
// entry for touchDown and touchUpInside stays registered for touchUpInside when touchDown is
// removed, and is dropped once no bits are left.
void Control::removeTarget(const void* target, const std::string& actionName, uint64_t events) {
  for (auto& t : targets_) {
    if (target && t.identity != target) continue;
    if (!actionName.empty() && t.name != actionName) continue;
    t.events &= ~events;
  }
  std::erase_if(targets_, [](const Target& t) { return t.events == 0; });
}

// Unlike in removeTarget, a null target is no wildcard here; it finds the entries added without a
// target.
std::vector<std::string> Control::actions(const void* target, uint64_t event) const {
  std::vector<std::string> out;
  for (const auto& t : targets_)
    if (t.identity == target && (t.events & event)) out.push_back(t.name);
  return out;
}

void Control::sendActions(uint64_t events, const Event* event) {
  // An action may release this control or change its targets. The shared pointer keeps the view
  // alive until the loop ends, and the copied list keeps the iteration valid: an entry added by an
  // action waits for the next send, and one removed by an action still runs in this one.
  auto keep = sharedView();
  const auto targets = targets_;
  for (const auto& t : targets) {
    // An entry runs once per send, even when several of its bits match.
    if (!(t.events & events)) continue;
    if (t.hasTarget && t.target.expired()) continue;
    if (t.action) t.action(*this, event);
  }
}

std::shared_ptr<View> Control::hitTest(Point point, const Event* event) {
  // A disabled control lets touches through to what lies behind it.
  if (!enabled_) return nullptr;
  return View::hitTest(point, event);
}

bool Control::isInsideForTracking(Point p) const {
  // Negative insets widen the bounds by the margin on each side, so a finger that slips slightly
  // off the control still counts as inside.
  return bounds().insetBy(-kTrackingMargin, -kTrackingMargin).contains(p);
}

void Control::touchesBegan(const TouchSet& touches, const Event* event) {
  if (touches.empty()) return;
  // The state is set before the actions are sent, so they already see a tracked, highlighted
  // control.
  tracking_ = true;
  touchInside_ = true;
  setHighlighted(true);
  uint64_t events = ControlEvents::touchDown;
  // The repeat bit joins the same send, so an action registered for both events runs once for a
  // double tap.
  if (touches.front()->tapCount > 1) events |= ControlEvents::touchDownRepeat;
  sendActions(events, event);
}

void Control::touchesMoved(const TouchSet& touches, const Event* event) {
  if (!tracking_ || touches.empty()) return;
  // The event comes from the old and the new position together, so touchInside_ may be overwritten
  // only after it is chosen. Moving out gives touchDragExit, a further move outside
  // touchDragOutside, and coming back touchDragEnter.
  const bool inside = isInsideForTracking(touches.front()->location(this));
  uint64_t events;
  if (inside)
    events = touchInside_ ? ControlEvents::touchDragInside : ControlEvents::touchDragEnter;
  else
    events = touchInside_ ? ControlEvents::touchDragExit : ControlEvents::touchDragOutside;
  touchInside_ = inside;
  // Touched only on a crossing, as a highlight change makes Button refresh all its content.
  if (isHighlighted() != inside) setHighlighted(inside);
  sendActions(events, event);
}

void Control::touchesEnded(const TouchSet& touches, const Event* event) {
  if (!tracking_ || touches.empty()) return;
  const bool inside = isInsideForTracking(touches.front()->location(this));
  tracking_ = false;
  touchInside_ = inside;
  setHighlighted(false);
  sendActions(inside ? ControlEvents::touchUpInside : ControlEvents::touchUpOutside, event);
}

void Control::touchesCancelled(const TouchSet&, const Event* event) {
  if (!tracking_) return;
  tracking_ = false;
  setHighlighted(false);
  sendActions(ControlEvents::touchCancel, event);
}

// Button ---------------------------------------------------------------------

Button::Button(ButtonType type, const Rect& frame) : Button(type, frame, nullptr) {}

Button::Button(ButtonType type, const Rect& frame, std::shared_ptr<Layer> backingLayer)
    : Control(frame, std::move(backingLayer)), type_(type) {
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setFont(Font::systemFont(type == ButtonType::system ? 17 : 18));
  imageView_ = std::make_shared<ImageView>();
  // The image view goes in first, so the title lies in front of it. Both must exist before
  // refresh() uses them.
  addSubview(imageView_);
  addSubview(titleLabel_);
  refresh();
}

namespace {

// The button's background image, stretched over its bounds behind the title
// and the image. Made when a button first has one, so that buttons without
// keep their two subviews.
class ButtonBackgroundImageView final : public ImageView {};

// The view is found by its type among the subviews and not through a member; null means that no
// background has been set so far.
std::shared_ptr<ButtonBackgroundImageView> backgroundImageViewOf(const View& button) {
  for (const auto& subview : button.subviews())
    if (auto found = std::dynamic_pointer_cast<ButtonBackgroundImageView>(subview)) return found;
  return nullptr;
}

}  // namespace

// Tries the exact state, then normal. Combined states do not fall back to their parts: with
// entries for normal and selected, a button both selected and highlighted gets the normal one.
template <typename T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& values, unsigned s) const {
  if (auto it = values.find(s); it != values.end()) return it->second;
  if (auto it = values.find(ControlState::normal); it != values.end()) return it->second;
  return std::nullopt;
}

// No title removes the entry, so the state shows the normal title again. An empty string is an
// entry of its own and hides the plain title in that state.
void Button::setTitle(std::optional<std::string> title, unsigned s) {
  if (title)
    titles_[s] = *title;
  else
    titles_.erase(s);
  refresh();
}
std::optional<std::string> Button::title(unsigned s) const { return lookup(titles_, s); }

void Button::setAttributedTitle(std::optional<AttributedString> title, unsigned s) {
  if (title)
    attributedTitles_[s] = *title;
  else
    attributedTitles_.erase(s);
  refresh();
}
std::optional<AttributedString> Button::attributedTitle(unsigned s) const {
  return lookup(attributedTitles_, s);
}

void Button::setTitleColor(std::optional<Color> color, unsigned s) {
  if (color)
    titleColors_[s] = *color;
  else
    titleColors_.erase(s);
  refresh();
}
std::optional<Color> Button::titleColor(unsigned s) const { return lookup(titleColors_, s); }

void Button::setImage(ImagePtr image, unsigned s) {
  if (image)
    images_[s] = image;
  else
    images_.erase(s);
  refresh();
}
ImagePtr Button::image(unsigned s) const { return lookup(images_, s).value_or(nullptr); }

void Button::setBackgroundImage(ImagePtr image, unsigned s) {
  if (image)
    backgroundImages_[s] = image;
  else
    backgroundImages_.erase(s);
  refresh();
}
ImagePtr Button::backgroundImage(unsigned s) const {
  return lookup(backgroundImages_, s).value_or(nullptr);
}

Color Button::currentTitleColor() const {
  // titleColor falls back to the normal entry, so a colour set for normal also applies when the
  // button is disabled, and the system grey below is not reached.
  if (auto c = titleColor(state())) return *c;
  if (type_ == ButtonType::system) return isEnabled() ? tintColor() : Color::systemGray();
  return Color::whiteColor();
}

// Brings the subviews in line with the maps and the current state, so each setter that changes
// either has to end with it. An attributed title wins over a plain one, and the title colour is
// then left alone.
void Button::refresh() {
  if (auto a = currentAttributedTitle()) {
    titleLabel_->setAttributedText(*a);
  } else {
    titleLabel_->setText(currentTitle());
    titleLabel_->setTextColor(currentTitleColor());
  }
  titleLabel_->setHidden(!titleLabel_->text() || titleLabel_->text()->empty());
  imageView_->setImage(currentImage());
  imageView_->setHidden(currentImage() == nullptr);
  const ImagePtr background = currentBackgroundImage();
  auto backgroundView = backgroundImageViewOf(*this);
  // Index 0 puts the background behind the image and title. Once made, the view stays and is
  // merely hidden while the state has no background.
  if (background && !backgroundView) {
    backgroundView = std::make_shared<ButtonBackgroundImageView>();
    backgroundView->setFrame(bounds());
    insertSubview(backgroundView, 0);
  }
  if (backgroundView) {
    backgroundView->setImage(background);
    backgroundView->setHidden(background == nullptr);
  }
  if (type_ == ButtonType::system && isHighlighted()) {
    titleLabel_->setAlpha(0.2);
  } else {
    titleLabel_->setAlpha(1);
  }
  setNeedsLayout();
  setNeedsDisplay();
}

void Button::setEnabled(bool enabled) {
  // The base setter goes first because refresh() reads the flag it stores.
  Control::setEnabled(enabled);
  refresh();
}
void Button::setSelected(bool selected) {
  Control::setSelected(selected);
  refresh();
}
void Button::setHighlighted(bool highlighted) {
  Control::setHighlighted(highlighted);
  refresh();
}

void Button::tintColorDidChange() {
  Control::tintColorDidChange();
  // A system button without a colour of its own draws its title in the tint.
  refresh();
}

Size Button::titleSize() const {
  auto text = titleLabel_->text();
  if (!text || text->empty()) return {0, 0};
  const Size s = titleLabel_->sizeThatFits({0, 0});
  return s;
}

// Ignores the proposed size. A 40 by 20 title beside a 16 by 24 image, with content insets of 8
// all round, needs 40 + 16 + 16 = 72 by 24 + 16 = 40. The image and title insets do not count.
Size Button::sizeThatFits(Size) const {
  const ImagePtr image = currentImage();
  const Size t = titleSize();
  const Size i = image ? image->size() : Size{};
  return {t.width + i.width + contentEdgeInsets.left + contentEdgeInsets.right,
          std::max(t.height, i.height) + contentEdgeInsets.top + contentEdgeInsets.bottom};
}

Size Button::intrinsicContentSize() const { return sizeThatFits({}); }

void Button::layoutSubviews() {
  Control::layoutSubviews();
  const Rect content = bounds().insetBy(contentEdgeInsets);
  const ImagePtr image = currentImage();
  const Size i = image ? image->size() : Size{};
  Size t = titleSize();
  // The title alone gives way when space is short: with 100 of content and an image of 30, a title
  // of 90 is cut to 70. The inner max keeps the width from going negative when the image is wider
  // than the content.
  t.width = std::min(t.width, std::max(0.0, content.width() - i.width));
  const double total = i.width + t.width;
  double x0;
  double shift;  // how far an inset moves the piece it belongs to
  switch (contentHorizontalAlignment) {
    case ContentHorizontalAlignment::left:
    case ContentHorizontalAlignment::leading:
      x0 = content.minX();
      shift = 1;
      break;
    case ContentHorizontalAlignment::right:
    case ContentHorizontalAlignment::trailing:
      x0 = content.maxX() - total;
      shift = -1;
      break;
    default:
      // Centres the pair: a total of 60 in a content width of 100 starts 20 in.
      x0 = content.minX() + (content.width() - total) / 2;
      shift = 0.5;
      break;
  }
  auto yFor = [&](double h) {
    switch (contentVerticalAlignment) {
      case ContentVerticalAlignment::top:
        return content.minY();
      case ContentVerticalAlignment::bottom:
        return content.maxY() - h;
      default:
        return content.minY() + (content.height() - h) / 2;
    }
  };
  // At the left the left inset pushes right, at the right the right inset pushes left, and centred
  // pieces move by half the difference: 10 and 2 give 4. Vertically it is half the difference for
  // every alignment.
  auto dx = [&](const EdgeInsets& in) {
    return shift == 1 ? in.left : shift == -1 ? -in.right : (in.left - in.right) / 2;
  };
  const Rect imageFrame{x0 + dx(imageEdgeInsets),
                        yFor(i.height) + (imageEdgeInsets.top - imageEdgeInsets.bottom) / 2,
                        i.width, i.height};
  const Rect titleFrame{x0 + i.width + dx(titleEdgeInsets),
                        yFor(t.height) + (titleEdgeInsets.top - titleEdgeInsets.bottom) / 2,
                        t.width, t.height};
  // Unchanged frames are not set again, so repeating a layout with the same sizes writes nothing.
  if (imageView_->frame() != imageFrame) imageView_->setFrame(imageFrame);
  if (titleLabel_->frame() != titleFrame) titleLabel_->setFrame(titleFrame);
  if (auto background = backgroundImageViewOf(*this); background && background->frame() != bounds())
    background->setFrame(bounds());
}

// Switch, Stepper, PageControl, ActivityIndicatorView ---------------------------

Switch::Switch(const Rect& frame)
    : Control(frame.isEmpty() ? Rect{frame.origin, {51, 31}} : frame) {}

// The second argument has no effect. Setting the value in code sends no valueChanged; a touch does
// that.
void Switch::setOn(bool on, bool) {
  on_ = on;
  setNeedsDisplay();
}

void Switch::touchesEnded(const TouchSet& touches, const Event* event) {
  // Read before the base call, which ends the tracking. The base sends touchUpInside while on_
  // still has the old value; valueChanged follows with the new one.
  const bool wasTracking = isTracking();
  const bool inside = !touches.empty() && isInsideForTracking(touches.front()->location(this));
  Control::touchesEnded(touches, event);
  if (wasTracking && inside) {
    setOn(!on_);
    sendActions(ControlEvents::valueChanged, event);
  }
}

Stepper::Stepper(const Rect& frame)
    : Control(frame.isEmpty() ? Rect{frame.origin, {94, 32}} : frame) {}

void Stepper::setValue(double value) {
  // std::clamp needs minimumValue to be no greater than maximumValue.
  value_ = std::clamp(value, minimumValue, maximumValue);
  setNeedsDisplay();
}

void Stepper::touchesEnded(const TouchSet& touches, const Event* event) {
  const bool wasTracking = isTracking();
  Control::touchesEnded(touches, event);
  if (!wasTracking || touches.empty()) return;
  const Point p = touches.front()->location(this);
  // Uses the plain bounds, so a release in the margin around them sends touchUpInside but makes no
  // step.
  if (!bounds().contains(p)) return;
  const double old = value_;
  double next = p.x < bounds().midX() ? value_ - stepValue : value_ + stepValue;
  // With a range of 0 to 10, a step of 3 and a value of 9, stepping up gives 12, which wraps to 0;
  // without wraps setValue holds it at 10. Another step up from there changes nothing and sends no
  // event.
  if (wraps) {
    if (next > maximumValue) next = minimumValue;
    if (next < minimumValue) next = maximumValue;
  }
  setValue(next);
  if (value_ != old) sendActions(ControlEvents::valueChanged, event);
}

PageControl::PageControl(const Rect& frame) : Control(frame) {}

void PageControl::setNumberOfPages(int pages) {
  pages_ = std::max(0, pages);
  // Going from 5 pages to 2 moves current page 4 to 1. The inner max keeps the range valid when
  // there are no pages.
  current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
  setHidden(hidesForSinglePage && pages_ <= 1);
  setNeedsDisplay();
}

void PageControl::setCurrentPage(int page) {
  current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
  setNeedsDisplay();
}

void PageControl::touchesEnded(const TouchSet& touches, const Event* event) {
  const bool wasTracking = isTracking();
  Control::touchesEnded(touches, event);
  if (!wasTracking || touches.empty() || pages_ == 0) return;
  const Point p = touches.front()->location(this);
  if (!bounds().contains(p)) return;
  // Dots sit 16 points apart, centred.
  const double dotX = bounds().midX() + (current_ - (pages_ - 1) / 2.0) * 16;
  const int old = current_;
  // With 3 pages in a width of 100 and page 0 current, its dot is at 50 - 16 = 34. A tap at 60
  // goes to page 1; a tap at 20 asks for -1, is clamped to 0 and sends nothing.
  setCurrentPage(p.x > dotX ? current_ + 1 : current_ - 1);
  if (current_ != old) sendActions(ControlEvents::valueChanged, event);
}

// Starts hidden whatever hidesWhenStopped says; startAnimating shows it.
ActivityIndicatorView::ActivityIndicatorView(Style s) : View(), style(s) {
  const double side = s == Style::large ? 37 : 20;
  setFrame({0, 0, side, side});
  setHidden(true);
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped) setHidden(true);
}

Size ActivityIndicatorView::intrinsicContentSize() const {
  const double side = style == Style::large ? 37 : 20;
  return {side, side};
}

}  // namespace platform::ui
