#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Animation.h"
#include "platform/ui/Color.h"
#include "platform/ui/Context.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TraitCollection.h"

namespace platform::ui {

class ConstraintLayout;
class GraphicsContext;
class GestureRecognizer;
class ViewController;
class Window;

// Autoresizing mask bits, the platform's raw values.
namespace AutoresizingMask {
inline constexpr unsigned none = 0;
inline constexpr unsigned flexibleLeftMargin = 1;
inline constexpr unsigned flexibleWidth = 2;
inline constexpr unsigned flexibleRightMargin = 4;
inline constexpr unsigned flexibleTopMargin = 8;
inline constexpr unsigned flexibleHeight = 16;
inline constexpr unsigned flexibleBottomMargin = 32;
}  // namespace AutoresizingMask

enum class ContentMode {
  scaleToFill = 0,
  scaleAspectFit = 1,
  scaleAspectFill = 2,
  redraw = 3,
  center = 4,
  top = 5,
  bottom = 6,
  left = 7,
  right = 8,
  topLeft = 9,
  topRight = 10,
  bottomLeft = 11,
  bottomRight = 12
};

// What `intrinsicContentSize` answers for an axis without a size of its own.
inline constexpr double kNoIntrinsicMetric = -1;

// Where a view's text baseline lies: top + heightFactor × height + offset.
struct Baseline {
  double heightFactor = 1;
  double offset = 0;
};

// A retained view. Parents own their children (shared), children point up
// weakly; the geometry lives in the backing layer, as on the platform.
class View : public Responder {
 public:
  explicit View(const Rect& frame = {}, std::shared_ptr<Layer> backingLayer = nullptr);
  ~View() override;

  virtual std::string className() const { return "View"; }
  std::shared_ptr<View> sharedView() {
    return std::static_pointer_cast<View>(weak_from_this().lock());
  }

  // Geometry: the frame is derived from bounds, center and transform.
  Rect frame() const { return layer_->frame(); }
  virtual void setFrame(const Rect& frame);
  Rect bounds() const { return layer_->bounds(); }
  virtual void setBounds(const Rect& bounds);
  Point center() const { return layer_->position(); }
  void setCenter(Point center);
  AffineTransform transform() const { return layer_->affineTransform(); }
  void setTransform(const AffineTransform& transform);

  // Appearance, mirrored onto the backing layer.
  double alpha() const { return layer_->opacity(); }
  void setAlpha(double alpha);
  bool isHidden() const { return layer_->isHidden(); }
  void setHidden(bool hidden);
  std::optional<Color> backgroundColor() const { return backgroundColor_; }
  virtual void setBackgroundColor(std::optional<Color> color);
  // Inherited from the superview when not set; system blue at the root.
  Color tintColor() const;
  void setTintColor(std::optional<Color> color);
  virtual void tintColorDidChange() {}
  bool clipsToBounds() const { return layer_->masksToBounds(); }
  void setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
  std::shared_ptr<View> mask() const { return mask_; }
  void setMask(std::shared_ptr<View> mask);
  const std::shared_ptr<Layer>& layer() const { return layer_; }
  int tag = 0;
  std::shared_ptr<View> viewWithTag(int tag);
  ContentMode contentMode = ContentMode::scaleToFill;
  SemanticContentAttribute semanticContentAttribute;
  bool isOpaque = true;
  bool isExclusiveTouch = false;
  bool isMultipleTouchEnabled = false;
  std::string accessibilityLabel;
  std::string accessibilityIdentifier;
  bool isAccessibilityElement = false;

  // Hierarchy.
  void addSubview(const std::shared_ptr<View>& view);
  void insertSubview(const std::shared_ptr<View>& view, size_t index);
  void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
  void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const View* view);
  void sendSubviewToBack(const View* view);
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  std::shared_ptr<View> superview() const;
  View* superviewRaw() const { return superview_; }
  // The window this view is in, if any.
  Window* window() const;
  bool isDescendant(const View* ancestor) const;
  virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(Window* newWindow) { (void)newWindow; }
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View* subview) { (void)subview; }
  // Called by the nib registry on the views it made, once they are wired.
  virtual void awakeFromNib() {}
  // Only an interface designer calls this, to preview a view; nothing here does.
  virtual void prepareForInterfaceBuilder() {}
  virtual void willRemoveSubview(View* subview) { (void)subview; }

  // Layout.
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  void layoutIfNeeded();
  // The base applies the active simple-form constraints to the subviews.
  virtual void layoutSubviews();
  virtual Size intrinsicContentSize() const { return {kNoIntrinsicMetric, kNoIntrinsicMetric}; }
  void invalidateIntrinsicContentSize();
  // The first or last baseline; a view without text has its bottom edge.
  virtual Baseline baseline(bool last) const {
    (void)last;
    return {};
  }
  // The size the view's constraints give it when its own size only wishes
  // to be `target`, at these priorities per axis.
  Size systemLayoutSizeFitting(Size target,
                               float horizontalPriority = LayoutPriority::fittingSizeLevel,
                               float verticalPriority = LayoutPriority::fittingSizeLevel);
  virtual Size sizeThatFits(Size size) const;
  void sizeToFit();
  unsigned autoresizingMask = AutoresizingMask::none;
  bool autoresizesSubviews = true;
  bool translatesAutoresizingMaskIntoConstraints = true;
  virtual EdgeInsets safeAreaInsets() const;
  Rect safeAreaFrame() const { return bounds().insetBy(safeAreaInsets()); }
  EdgeInsets layoutMargins{8, 8, 8, 8};

  // Constraints held by this view.
  const ConstraintList& constraints() const { return constraints_; }
  void addConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
  void addConstraints(const ConstraintList& constraints);
  void removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
  void removeConstraints(const ConstraintList& constraints);
  LayoutAnchor leadingAnchor() { return anchor(LayoutAttribute::leading); }
  LayoutAnchor trailingAnchor() { return anchor(LayoutAttribute::trailing); }
  LayoutAnchor leftAnchor() { return anchor(LayoutAttribute::left); }
  LayoutAnchor rightAnchor() { return anchor(LayoutAttribute::right); }
  LayoutAnchor topAnchor() { return anchor(LayoutAttribute::top); }
  LayoutAnchor bottomAnchor() { return anchor(LayoutAttribute::bottom); }
  LayoutAnchor widthAnchor() { return anchor(LayoutAttribute::width); }
  LayoutAnchor heightAnchor() { return anchor(LayoutAttribute::height); }
  LayoutAnchor centerXAnchor() { return anchor(LayoutAttribute::centerX); }
  LayoutAnchor centerYAnchor() { return anchor(LayoutAttribute::centerY); }
  LayoutAnchor firstBaselineAnchor() { return anchor(LayoutAttribute::firstBaseline); }
  LayoutAnchor lastBaselineAnchor() { return anchor(LayoutAttribute::lastBaseline); }
  LayoutGuide layoutMarginsGuide() { return {sharedView(), LayoutGuideKind::layoutMargins}; }
  LayoutGuide safeAreaLayoutGuide() { return {sharedView(), LayoutGuideKind::safeArea}; }
  float contentHuggingPriority(LayoutAxis axis) const { return hugging_[int(axis)]; }
  void setContentHuggingPriority(float priority, LayoutAxis axis) {
    hugging_[int(axis)] = priority;
  }
  float contentCompressionResistancePriority(LayoutAxis axis) const {
    return compression_[int(axis)];
  }
  void setContentCompressionResistancePriority(float priority, LayoutAxis axis) {
    compression_[int(axis)] = priority;
  }

  // Drawing.
  void setNeedsDisplay();
  bool needsDisplay() const { return layer_->needsDisplay(); }
  // Draws the view's own content; the trait collection is current meanwhile.
  virtual void draw(GraphicsContext& context, const Rect& rect);

  // Events.
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  virtual void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  virtual bool pointInside(Point point, const Event* event) const;
  // The deepest visible, interactive descendant that contains the point,
  // front to back; null when the point is outside.
  virtual std::shared_ptr<View> hitTest(Point point, const Event* event);
  Point convertPointToView(Point point, const View* view) const;
  Point convertPointFromView(Point point, const View* view) const;
  Rect convertRectToView(const Rect& rect, const View* view) const;
  Rect convertRectFromView(const Rect& rect, const View* view) const;
  // Between this view and its superview's space.
  Point pointToSuperview(Point point) const;
  Point pointFromSuperview(Point point) const;
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  void removeGestureRecognizer(const GestureRecognizer* recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
    return recognizers_;
  }
  Responder* next() const override;

  // Traits.
  TraitCollection traitCollection() const;
  UserInterfaceStyle overrideUserInterfaceStyle() const { return overrideStyle_; }
  void setOverrideUserInterfaceStyle(UserInterfaceStyle style);
  virtual void traitCollectionDidChange(const std::optional<TraitCollection>& previous) {
    (void)previous;
  }

  // The controller whose root view this is.
  ViewController* viewController() const { return controller_; }
  void setViewController(ViewController* controller) { controller_ = controller; }

  // Animations, recorded in the context's log. Blocks run at once and their
  // writes are the model values; completions come from the run loop at
  // start + delay + duration, or unfinished on the turn after the layer's
  // animations are removed.
  using Block = std::function<void()>;
  using Completion = std::function<void(bool finished)>;
  static void animate(double duration, const Block& animations, Completion completion = nullptr);
  static void animate(double duration, double delay, uint64_t options, const Block& animations,
                      Completion completion = nullptr);
  static void animate(double duration, double delay, double dampingRatio, double initialVelocity,
                      uint64_t options, const Block& animations, Completion completion = nullptr);
  static void animateKeyframes(double duration, double delay, uint64_t options,
                               const Block& animations, Completion completion = nullptr);
  static void addKeyframe(double relativeStartTime, double relativeDuration,
                          const Block& animations);
  static void transition(const std::shared_ptr<View>& view, double duration, uint64_t options,
                         const Block& animations, Completion completion = nullptr);
  static void performWithoutAnimation(const Block& block);

  // Used by the context's end-of-turn pass and by windows.
  void layoutSubtreeIfNeeded();
  void updateTraitsRecursively();
  void markLayersCommitted();

 protected:
  // Records a write in the open animation block.
  void noteChange(const std::string& property, Value oldValue, Value newValue,
                  const std::vector<std::string>& animationKeys);
  // Resolves this view's own colours for its traits onto its layer.
  virtual void resolveOwnColors();
  void tintDidChangeRecursively();

 private:
  friend class Window;
  friend class LayoutConstraint;
  friend class ConstraintLayout;
  // Solves the constraints of the tree this view is the root of and places
  // the views, when anything changed.
  void updateConstraintLayout();
  void noteGeometryChange();
  LayoutAnchor anchor(LayoutAttribute attribute);
  void performLayout();
  void moveToWindow(Window* window);
  void autoresizeSubviews(Size oldSize);
  void applyConstraints();
  void detachSubview(View* view);

  std::shared_ptr<Layer> layer_;
  View* superview_ = nullptr;
  Window* window_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  std::optional<Color> backgroundColor_;
  std::optional<Color> tintColor_;
  std::shared_ptr<View> mask_;
  bool needsLayout_ = true;
  bool userInteractionEnabled_ = true;
  ConstraintList constraints_;
  float hugging_[2] = {LayoutPriority::defaultLow, LayoutPriority::defaultLow};
  float compression_[2] = {LayoutPriority::defaultHigh, LayoutPriority::defaultHigh};
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
  UserInterfaceStyle overrideStyle_ = UserInterfaceStyle::unspecified;
  std::optional<TraitCollection> lastTraits_;
  ViewController* controller_ = nullptr;
  // The solver of the tree this view is the root of, once laid out.
  std::unique_ptr<ConstraintLayout> constraintLayout_;
  // Named by the last solve: moving it by hand calls for another.
  bool inConstraintSystem_ = false;
};

}  // namespace platform::ui
