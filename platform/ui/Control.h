/*
 * Views that turn touches into event bits and hand those to registered callbacks. Control
 * overrides the touch handlers, keeps the enabled, selected, highlighted and tracking flags, and
 * delivers events to its target list through sendActions. Button picks its title, colours and
 * images by the mask that state() returns, while Switch, Stepper and PageControl change a value
 * when a touch ends and report valueChanged. ActivityIndicatorView derives from View directly, so
 * it has no targets.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform::ui {

class ImageView;

// Control events and states with the platform's raw values.
namespace ControlEvents {
// Single events are one bit each, so callers can OR several into a mask. The shifts are done in
// int and then widened; a bit above 30 would need a 64-bit left operand.
inline constexpr uint64_t touchDown = 1 << 0;
inline constexpr uint64_t touchDownRepeat = 1 << 1;
inline constexpr uint64_t touchDragInside = 1 << 2;
inline constexpr uint64_t touchDragOutside = 1 << 3;
inline constexpr uint64_t touchDragEnter = 1 << 4;
inline constexpr uint64_t touchDragExit = 1 << 5;
inline constexpr uint64_t touchUpInside = 1 << 6;
inline constexpr uint64_t touchUpOutside = 1 << 7;
inline constexpr uint64_t touchCancel = 1 << 8;
inline constexpr uint64_t valueChanged = 1 << 12;
inline constexpr uint64_t primaryActionTriggered = 1 << 13;
inline constexpr uint64_t editingDidBegin = 1 << 16;
inline constexpr uint64_t editingChanged = 1 << 17;
inline constexpr uint64_t editingDidEnd = 1 << 18;
// Covers bits 0 to 11, so touchCancel (bit 8) is included and valueChanged (bit 12) is not.
inline constexpr uint64_t allTouchEvents = 0x0fff;
inline constexpr uint64_t allEvents = 0xffffffff;
}  // namespace ControlEvents

namespace ControlState {
// States are bits as well: highlighted and selected together give 1 | 4 = 5. Normal is the absence
// of bits, so test for it with == rather than &.
inline constexpr unsigned normal = 0;
inline constexpr unsigned highlighted = 1;
inline constexpr unsigned disabled = 2;
inline constexpr unsigned selected = 4;
}  // namespace ControlState

enum class ContentHorizontalAlignment {
  center = 0,
  left = 1,
  right = 2,
  fill = 3,
  leading = 4,
  trailing = 5
};
enum class ContentVerticalAlignment { center = 0, top = 1, bottom = 2, fill = 3 };

// Targets are held weakly; an action whose target is gone is skipped.
class Control : public View {
 public:
  using Action = std::function<void(Control& sender, const Event* event)>;
  // While tracking, "inside" means the bounds grown by this much.
  static constexpr double kTrackingMargin = 70;

  using View::View;
  std::string className() const override { return "Control"; }

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  unsigned state() const;
  bool isTracking() const { return tracking_; }
  bool isTouchInside() const { return touchInside_; }
  ContentHorizontalAlignment contentHorizontalAlignment = ContentHorizontalAlignment::center;
  ContentVerticalAlignment contentVerticalAlignment = ContentVerticalAlignment::center;

  // The mask lets one registration serve several events. An empty target is allowed and its action
  // still runs; only a target that was given and has since died silences the action.
  void addTarget(std::weak_ptr<void> target, std::string actionName, Action action,
                 uint64_t events);
  // Registers without a name. Since removeTarget reads an empty name as all actions, an entry
  // added this way cannot be singled out by name for removal.
  void addTarget(std::weak_ptr<void> target, Action action, uint64_t events) {
    addTarget(std::move(target), "", std::move(action), events);
  }
  // Removes the target's entries for these events (all actions when the
  // name is empty); a null target removes every target's.
  void removeTarget(const void* target, const std::string& actionName, uint64_t events);
  // The action names registered for a target and event.
  std::vector<std::string> actions(const void* target, uint64_t event) const;
  // The event pointer is null unless the caller passes one, so an action has to check it before
  // use.
  void sendActions(uint64_t events, const Event* event = nullptr);

  // A disabled control is not hit, so the touch can land on what lies behind it, such as the
  // window.
  std::shared_ptr<View> hitTest(Point point, const Event* event) override;
  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;

 protected:
  // Tests against the bounds grown by kTrackingMargin: a button whose right edge is at x 200 still
  // counts 260 as inside, but not 280.
  bool isInsideForTracking(Point point) const;

 private:
  struct Target {
    std::weak_ptr<void> target;
    // The target's address, for matching against the raw pointers that removeTarget and actions
    // take.
    const void* identity;
    // Tells an entry registered without a target from one whose target has died, because the weak
    // pointer yields null in both cases.
    bool hasTarget;
    std::string name;
    Action action;
    uint64_t events;
  };
  std::vector<Target> targets_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  // Enter and exit are sent when a move changes the inside result, so the previous result has to
  // survive between moves.
  bool touchInside_ = false;
};

class Button : public Control {
 public:
  enum class ButtonType { custom = 0, system = 1 };

  explicit Button(ButtonType type = ButtonType::custom, const Rect& frame = {});
  // A button whose backing layer is `backingLayer` (a gradient, say).
  Button(ButtonType type, const Rect& frame, std::shared_ptr<Layer> backingLayer);
  std::string className() const override { return "Button"; }
  ButtonType buttonType() const { return type_; }

  void setTitle(std::optional<std::string> title, unsigned state);
  std::optional<std::string> title(unsigned state) const;
  void setAttributedTitle(std::optional<AttributedString> title, unsigned state);
  std::optional<AttributedString> attributedTitle(unsigned state) const;
  void setTitleColor(std::optional<Color> color, unsigned state);
  std::optional<Color> titleColor(unsigned state) const;
  virtual void setImage(ImagePtr image, unsigned state);
  ImagePtr image(unsigned state) const;
  void setBackgroundImage(ImagePtr image, unsigned state);
  ImagePtr backgroundImage(unsigned state) const;
  // What the current state shows, with the normal state as fallback.
  std::optional<std::string> currentTitle() const { return title(state()); }
  std::optional<AttributedString> currentAttributedTitle() const {
    return attributedTitle(state());
  }
  // Returns a plain Color, not an optional, so there is an answer even when no colour was set: a
  // system button then uses its tint.
  Color currentTitleColor() const;
  ImagePtr currentImage() const { return image(state()); }
  ImagePtr currentBackgroundImage() const { return backgroundImage(state()); }

  const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
  EdgeInsets contentEdgeInsets;
  EdgeInsets imageEdgeInsets;
  EdgeInsets titleEdgeInsets;
  bool adjustsImageWhenHighlighted = true;

  void setEnabled(bool enabled) override;
  void setSelected(bool selected) override;
  void setHighlighted(bool highlighted) override;
  void layoutSubviews() override;
  // Image and title widths add up, but titleEdgeInsets do not count: a 20 point image beside a 36
  // point title gives 56, even with a title inset of 10.
  Size intrinsicContentSize() const override;
  Size sizeThatFits(Size size) const override;
  void tintColorDidChange() override;

 private:
  // Looks for the exact mask and then for normal. Highlighted plus selected (5) therefore does not
  // pick up a value stored for 4 or for 1.
  template <typename T>
  std::optional<T> lookup(const std::map<unsigned, T>& values, unsigned state) const;
  void refresh();
  Size titleSize() const;
  ButtonType type_;
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, AttributedString> attributedTitles_;
  std::map<unsigned, Color> titleColors_;
  std::map<unsigned, ImagePtr> images_;
  std::map<unsigned, ImagePtr> backgroundImages_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
};

class Switch : public Control {
 public:
  explicit Switch(const Rect& frame = {});
  std::string className() const override { return "Switch"; }
  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false);
  std::optional<Color> onTintColor;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  Size intrinsicContentSize() const override { return {51, 31}; }

 private:
  bool on_ = false;
};

// A tap on the left half steps down, on the right half up.
class Stepper : public Control {
 public:
  explicit Stepper(const Rect& frame = {});
  std::string className() const override { return "Stepper"; }
  double value() const { return value_; }
  // The value stays within the maximum: when a tap would step past it, the value is kept and no
  // valueChanged is sent.
  void setValue(double value);
  double minimumValue = 0;
  double maximumValue = 100;
  double stepValue = 1;
  bool wraps = false;
  // At a width of 94 the halves meet at 47: a tap 90 points from the left edge steps up, one at 5
  // steps down.
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  Size intrinsicContentSize() const override { return {94, 32}; }

 private:
  double value_ = 0;
};

class PageControl : public Control {
 public:
  enum class BackgroundStyle { automatic = 0, prominent = 1, minimal = 2 };
  explicit PageControl(const Rect& frame = {});
  std::string className() const override { return "PageControl"; }
  int numberOfPages() const { return pages_; }
  void setNumberOfPages(int pages);
  int currentPage() const { return current_; }
  // Pages count from zero and the index is limited to the last one: with three pages, 7 becomes 2.
  void setCurrentPage(int page);
  std::optional<Color> pageIndicatorTintColor;
  std::optional<Color> currentPageIndicatorTintColor;
  BackgroundStyle backgroundStyle = BackgroundStyle::automatic;
  bool hidesForSinglePage = false;
  // A tap right of the current dot moves one page on, left one back.
  void touchesEnded(const TouchSet& touches, const Event* event) override;

 private:
  int pages_ = 0;
  int current_ = 0;
};

class ActivityIndicatorView : public View {
 public:
  enum class Style { medium = 100, large = 101 };
  explicit ActivityIndicatorView(Style style = Style::medium);
  std::string className() const override { return "ActivityIndicatorView"; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped = true;
  std::optional<Color> color;
  Style style;
  Size intrinsicContentSize() const override;

 private:
  bool animating_ = false;
};

}  // namespace platform::ui
