/*
 * Keeps a tree of views in step with a parallel tree of layers, and runs layout, hit testing,
 * coordinate conversion, trait inheritance and block animations over it. Property setters report
 * the old and new values through noteChange before writing to the layer, which lets an animation
 * block record the change. A layout pass solves constraints once from the root and then visits
 * views parents first. Parents own their subviews, while the superview and window links are plain
 * pointers that removal and destruction must clear. Tint and interface style come from the nearest
 * ancestor that sets them.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui/AnimationRun.h"
#include "platform/ui/ConstraintLayout.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui {

// The layer stores a centre and bounds rather than a frame: {10, 20, 100, 40} becomes position
// (60, 40) and bounds {0, 0, 100, 40}. These writes skip noteChange, so creating a view inside an
// animation block does not record its initial geometry.
View::View(const Rect& frame, std::shared_ptr<Layer> backingLayer)
    : semanticContentAttribute(Context::current().appearanceSemanticContentAttribute),
      layer_(backingLayer ? std::move(backingLayer) : std::make_shared<Layer>()) {
  layer_->setOwningView(this);
  const Rect f = frame.standardized();
  layer_->setPositionRaw({f.midX(), f.midY()});
  layer_->setBoundsRaw({0, 0, f.width(), f.height()});
}

View::~View() {
  // Children that outlive this view keep no pointer into it nor into the
  // window it was in.
  for (auto& sub : subviews_) {
    sub->superview_ = nullptr;
    if (sub->window_) sub->moveToWindow(nullptr);
  }
  if (mask_ && mask_->window_) mask_->moveToWindow(nullptr);
  for (auto& c : constraints_) c->installedOn_ = nullptr;
  for (auto& r : recognizers_) r->attach(nullptr);
  // The layer is shared and may outlive the view, so its back pointer is cleared.
  layer_->setOwningView(nullptr);
}

// Does nothing unless a recording is open. Callers invoke it before writing to the layer, while
// the old value can still be read.
void View::noteChange(const std::string& property, Value oldValue, Value newValue,
                      const std::vector<std::string>& animationKeys) {
  Context& context = Context::current();
  if (!context.isRecording()) return;
  context.noteChange(this, layer_.get(), property, std::move(oldValue), std::move(newValue),
                     animationKeys);
}

void View::noteGeometryChange() {
  Context& context = Context::current();
  // Frames written by the constraint engine must not count as outside changes, or applying a
  // solution would mark the layout stale again.
  if (context.applyingConstraintLayout) return;
  context.noteLayoutChange();
  // A view that takes part in constraints can affect others anywhere in the tree, so the root is
  // marked rather than just this view.
  if (inConstraintSystem_) {
    View* root = this;
    while (root->superview_) root = root->superview_;
    root->setNeedsLayout();
  }
}

void View::setFrame(const Rect& frame) {
  noteGeometryChange();
  const Rect f = frame.standardized();
  const Rect old = this->frame();
  // Saved before the layer is written, because autoresizing needs the size the subviews were laid
  // out in.
  const Size oldSize = bounds().size;
  noteChange("frame", old, f, {"position", "bounds"});
  layer_->setPositionRaw({f.midX(), f.midY()});
  if (transform().isIdentity()) {
    layer_->setBoundsRaw({bounds().origin, f.size});
  } else {
    // Undefined on the platform; keep the size the transform maps to `f`.
    const Size scaled = transform().apply(Size{1, 1});
    // A scale of zero is treated as 1 to avoid dividing by zero. With a scale of 2, a frame of 100
    // × 50 gives bounds of 50 × 25.
    const double sx = std::fabs(scaled.width) > 0 ? std::fabs(scaled.width) : 1;
    const double sy = std::fabs(scaled.height) > 0 ? std::fabs(scaled.height) : 1;
    layer_->setBoundsRaw({bounds().origin, {f.size.width / sx, f.size.height / sy}});
  }
  // A plain move leaves the inside of the view as it was, so only a change of size triggers layout
  // and autoresizing.
  if (bounds().size != oldSize) {
    setNeedsLayout();
    if (autoresizesSubviews) autoresizeSubviews(oldSize);
  }
}

void View::setBounds(const Rect& b) {
  const Rect old = bounds();
  if (old == b) return;
  noteGeometryChange();
  noteChange("bounds", old, b, {"bounds"});
  layer_->setBoundsRaw(b);
  setNeedsLayout();
  // Moving only the bounds origin, as scrolling does, asks for layout but leaves the subviews'
  // frames alone.
  if (old.size != b.size && autoresizesSubviews) autoresizeSubviews(old.size);
}

void View::setCenter(Point c) {
  // An unchanged centre does not disturb the layout, but the assignment is still offered to the
  // recorder.
  if (c != center()) noteGeometryChange();
  noteChange("center", center(), c, {"position"});
  layer_->setPositionRaw(c);
}

void View::setTransform(const AffineTransform& t) {
  noteChange("transform", transform(), t, {"transform"});
  layer_->setTransformRaw(t);
}

void View::setAlpha(double a) {
  noteChange("alpha", alpha(), a, {"opacity"});
  layer_->setOpacityRaw(a);
}

void View::setHidden(bool hidden) {
  noteChange("hidden", isHidden(), hidden, {});
  layer_->setHiddenRaw(hidden);
}

void View::setBackgroundColor(std::optional<Color> color) {
  noteChange("backgroundColor", toValue(backgroundColor_), toValue(color), {"backgroundColor"});
  // The colour is kept unresolved and the layer receives the version for the current traits, so a
  // later trait change can resolve it afresh.
  backgroundColor_ = std::move(color);
  resolveOwnColors();
}

void View::resolveOwnColors() {
  const TraitCollection traits = traitCollection();
  layer_->setBackgroundColorRaw(backgroundColor_
                                    ? std::optional<Color>(backgroundColor_->resolvedColor(traits))
                                    : std::nullopt);
}

// Walks from this view towards the root and takes the first tint set, falling back to system blue.
Color View::tintColor() const {
  for (const View* v = this; v; v = v->superview_)
    if (v->tintColor_) return *v->tintColor_;
  return Color::systemBlue();
}

void View::setTintColor(std::optional<Color> color) {
  if (tintColor_ == color) return;
  noteChange("tintColor", toValue(tintColor_), toValue(color), {});
  tintColor_ = std::move(color);
  tintDidChangeRecursively();
}

void View::tintDidChangeRecursively() {
  tintColorDidChange();
  // Iterates over a copy because tintColorDidChange may add or remove subviews. Children with a
  // tint of their own are skipped along with everything below them, as the inherited value does
  // not reach them.
  auto subs = subviews_;
  for (auto& sub : subs)
    if (!sub->tintColor_) sub->tintDidChangeRecursively();
}

// The mask is held apart from the subviews: only its layer is attached, so hit testing and subview
// layout do not visit it.
void View::setMask(std::shared_ptr<View> mask) {
  if (mask_) mask_->layer_->removeFromSuperlayer();
  mask_ = std::move(mask);
  layer_->setMask(mask_ ? mask_->layer_ : nullptr);
}

// Searches depth first, this view before its descendants, and returns the first match when tags
// repeat.
std::shared_ptr<View> View::viewWithTag(int wanted) {
  if (tag == wanted) return sharedView();
  for (auto& sub : subviews_)
    if (auto found = sub->viewWithTag(wanted)) return found;
  return nullptr;
}

// Hierarchy -----------------------------------------------------------------

std::shared_ptr<View> View::superview() const {
  return superview_ ? superview_->sharedView() : nullptr;
}

Window* View::window() const { return window_; }

// A view counts as its own descendant; a null ancestor gives false.
bool View::isDescendant(const View* ancestor) const {
  for (const View* v = this; v; v = v->superview_)
    if (v == ancestor) return true;
  return false;
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
  // Inserting an ancestor would close a loop in the tree, so that is ignored along with null and
  // the view itself.
  if (!view || view.get() == this || isDescendant(view.get())) return;
  if (view->superview_ == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    const size_t old = static_cast<size_t>(it - subviews_.begin());
    subviews_.erase(it);
    // Removing the view first shifts later entries down. Moving A to index 2 in A, B, C leaves B,
    // C, so the target becomes 1 and the result is B, A, C.
    if (index > old) --index;
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
  } else {
    view->willMoveToSuperview(this);
    // The old parent lets go without any window change here. Moving between parents in one window
    // therefore sends no window callbacks, since the check further down finds the same window.
    if (view->superview_) {
      view->superview_->willRemoveSubview(view.get());
      view->superview_->detachSubview(view.get());
    }
    // Clamped after the detachment, so an index beyond the end appends.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = this;
  }
  Context::current().noteLayoutChange();
  // Keep the layer order in step with the subview order.
  if (index > 0)
    layer_->insertSublayerAbove(view->layer_, subviews_[index - 1]->layer_.get());
  else if (subviews_.size() > 1)
    layer_->insertSublayerBelow(view->layer_, subviews_[1]->layer_.get());
  else
    layer_->addSublayer(view->layer_);
  if (view->window_ != window_) view->moveToWindow(window_);
  // Traits are looked up through the superview link, so this has to follow the assignment of
  // superview_.
  view->updateTraitsRecursively();
  view->didMoveToSuperview();
  didAddSubview(view.get());
  view->setNeedsLayout();
  setNeedsLayout();
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
  for (size_t i = 0; i < subviews_.size(); ++i)
    if (subviews_[i].get() == sibling) return insertSubview(view, i + 1);
  // An unknown sibling puts the view in front; insertSubviewBelow puts it at the back in that
  // case.
  addSubview(view);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
  for (size_t i = 0; i < subviews_.size(); ++i)
    if (subviews_[i].get() == sibling) return insertSubview(view, i);
  insertSubview(view, 0);
}

void View::detachSubview(View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(),
                         [view](const auto& v) { return v.get() == view; });
  if (it == subviews_.end()) return;
  // The raw pointer is used before the erase, which may release the last owning reference.
  view->layer_->removeFromSuperlayer();
  view->superview_ = nullptr;
  subviews_.erase(it);
}

void View::removeFromSuperview() {
  View* parent = superview_;
  if (!parent) return;
  // The parent may hold the only reference, so this one keeps the view alive until the function
  // has finished.
  std::shared_ptr<View> keep;
  for (auto& v : parent->subviews_)
    if (v.get() == this) keep = v;
  willMoveToSuperview(nullptr);
  Context::current().noteLayoutChange();
  // The window callbacks run while the superview link is still in place.
  if (window_) moveToWindow(nullptr);
  parent->willRemoveSubview(this);
  parent->detachSubview(this);
  // Constraints that tie this view to views outside it go with it.
  for (View* a = parent; a; a = a->superview_) {
    // Matches are collected first, because removing a constraint changes the list being walked.
    // Only constraints naming this view itself are dropped; those it holds on itself stay.
    ConstraintList drop;
    for (auto& c : a->constraints_) {
      const auto first = c->firstItem_.lock();
      const auto second = c->secondItem_.lock();
      if (first.get() == this || second.get() == this) drop.push_back(c);
    }
    a->removeConstraints(drop);
  }
  didMoveToSuperview();
  parent->setNeedsLayout();
}

void View::bringSubviewToFront(const View* view) {
  // The shared pointer is copied because `v` refers into subviews_, which insertSubview erases
  // from and inserts into. Returning at once also keeps the loop from using invalid iterators.
  for (auto& v : subviews_)
    if (v.get() == view) return insertSubview(std::shared_ptr<View>(v), subviews_.size());
}

void View::sendSubviewToBack(const View* view) {
  for (auto& v : subviews_)
    if (v.get() == view) return insertSubview(std::shared_ptr<View>(v), 0);
}

void View::moveToWindow(Window* w) {
  // Makes repeated calls harmless and stops the callbacks from firing twice for the same window.
  if (window_ == w) return;
  willMoveToWindow(w);
  window_ = w;
  // The callbacks may edit the hierarchy, so a copy is walked. willMoveToWindow reaches parents
  // before children, and didMoveToWindow reaches children before parents.
  auto subs = subviews_;
  for (auto& sub : subs) sub->moveToWindow(w);
  if (mask_) mask_->moveToWindow(w);
  if (w) {
    // Entering a window always calls for layout, even if the view was laid out before.
    needsLayout_ = true;
    Context::current().requestDisplayPass();
  }
  didMoveToWindow();
}

// Layout --------------------------------------------------------------------

void View::setNeedsLayout() {
  // The flag is kept without a window too; the display pass is then requested when the view enters
  // one.
  needsLayout_ = true;
  if (window_) Context::current().requestDisplayPass();
}

void View::layoutIfNeeded() {
  // Climbs through parents that await layout, since their layout may move this view. It stops
  // below the first clean parent, so a dirty view further up is not reached.
  View* top = this;
  while (top->superview_ && top->superview_->needsLayout_) top = top->superview_;
  top->layoutSubtreeIfNeeded();
}

void View::invalidateIntrinsicContentSize() {
  Context::current().noteLayoutChange();
  setNeedsLayout();
  // The parent is marked too, because it may place this view by its intrinsic size.
  if (superview_) superview_->setNeedsLayout();
}

Size View::systemLayoutSizeFitting(Size target, float horizontalPriority, float verticalPriority) {
  return ConstraintLayout::fittingSize(*this, target, horizontalPriority, verticalPriority);
}

void View::layoutSubtreeIfNeeded() {
  Context& context = Context::current();
  // A pass starts: plain fields (priorities, margins, whether a view
  // translates its mask) may have changed since the last.
  if (context.layoutPassDepth == 0) context.noteLayoutChange();
  // The depth tells the outermost pass from calls nested inside a layoutSubviews. Leave lowers it
  // again on every exit, including an exception.
  ++context.layoutPassDepth;
  struct Leave {
    Context& c;
    ~Leave() { --c.layoutPassDepth; }
  } leave{context};
  // Only the outermost call solves, and it does so from the root even when a subtree was asked
  // for, because constraints can cross the tree.
  if (context.layoutPassDepth == 1) {
    View* root = this;
    while (root->superview_) root = root->superview_;
    root->updateConstraintLayout();
  }
  ScopedCurrentTraits traits(traitCollection());
  if (needsLayout_) {
    // Cleared before the layout runs, so that a setNeedsLayout made during it is not lost.
    needsLayout_ = false;
    performLayout();
  }
  auto subs = subviews_;
  // Laying out one child may remove another, so entries of the copy that no longer belong here are
  // skipped.
  for (auto& sub : subs)
    if (sub->superview_ == this) sub->layoutSubtreeIfNeeded();
}

void View::performLayout() {
  if (controller_) controller_->viewWillLayoutSubviews();
  layoutSubviews();
  if (controller_) controller_->viewDidLayoutSubviews();
}

void View::layoutSubviews() { applyConstraints(); }

Size View::sizeThatFits(Size) const { return bounds().size; }

// Keeps the frame's origin and changes only the size; the default sizeThatFits returns the present
// size and so changes nothing.
void View::sizeToFit() {
  const Size s = sizeThatFits(bounds().size);
  const Rect f = frame();
  setFrame({f.origin, s});
}

EdgeInsets View::safeAreaInsets() const {
  if (!window_ || window_ == this) return {};
  const EdgeInsets w = window_->safeAreaInsets();
  // Each edge reports only the part of the window's inset that overlaps this view. With a top
  // inset of 40, a view starting at y 10 gets 30 and one starting at y 50 gets 0.
  const Rect inWindow = convertRectToView(bounds(), window_);
  const Rect wb = window_->bounds();
  return {std::max(0.0, w.top - inWindow.minY()), std::max(0.0, w.left - inWindow.minX()),
          std::max(0.0, inWindow.maxY() - (wb.maxY() - w.bottom)),
          std::max(0.0, inWindow.maxX() - (wb.maxX() - w.right))};
}

void View::autoresizeSubviews(Size oldSize) {
  const Size newSize = bounds().size;
  for (auto& sub : subviews_) {
    const unsigned mask = sub->autoresizingMask;
    // Views placed by constraints are left to the solver, and a mask of zero means a fixed frame.
    if (!sub->translatesAutoresizingMaskIntoConstraints || mask == 0) continue;
    Rect f = sub->frame();
    // Each axis shares its change among the flexible parts in proportion to
    // their present sizes (equally when all of them are zero).
    auto resizeAxis = [](double oldTotal, double newTotal, double& origin, double& length,
                         bool flexLow, bool flexSize, bool flexHigh) {
      // Growing from 100 to 140 with origin 20 and length 20 leaves 60 after the view. If size and
      // high margin flex, they share 40 in the ratio 20 to 60: the length becomes 30 and the
      // margin 90.
      const double delta = newTotal - oldTotal;
      if (delta == 0 || !(flexLow || flexSize || flexHigh)) return;
      double low = origin, size = length, high = oldTotal - origin - length;
      const double parts[3] = {flexLow ? std::max(0.0, low) : 0, flexSize ? std::max(0.0, size) : 0,
                               flexHigh ? std::max(0.0, high) : 0};
      // Negative parts were counted as zero, so an overhanging view cannot produce a negative
      // share.
      const double sum = parts[0] + parts[1] + parts[2];
      const int count = int(flexLow) + int(flexSize) + int(flexHigh);
      auto share = [&](int i, bool flexible) {
        if (!flexible) return 0.0;
        return sum > 0 ? delta * parts[i] / sum : delta / count;
      };
      // The high side needs no update, since it is whatever the origin and length leave over.
      low += share(0, flexLow);
      size += share(1, flexSize);
      origin = low;
      length = size;
    };
    resizeAxis(oldSize.width, newSize.width, f.origin.x, f.size.width,
               mask & AutoresizingMask::flexibleLeftMargin, mask & AutoresizingMask::flexibleWidth,
               mask & AutoresizingMask::flexibleRightMargin);
    resizeAxis(oldSize.height, newSize.height, f.origin.y, f.size.height,
               mask & AutoresizingMask::flexibleTopMargin, mask & AutoresizingMask::flexibleHeight,
               mask & AutoresizingMask::flexibleBottomMargin);
    if (f != sub->frame()) sub->setFrame(f);
  }
}

// Constraints ---------------------------------------------------------------

void View::addConstraint(const std::shared_ptr<LayoutConstraint>& c) {
  if (!c) return;
  // Adding a constraint twice to the same view has no effect, so the list holds no duplicates.
  if (c->installedOn_ == this) return;
  // A constraint is installed on one view at a time; adding it elsewhere moves it.
  if (c->installedOn_) c->installedOn_->removeConstraint(c);
  // Taken anew at each installation, so a constraint that is moved or added again gets a later
  // order.
  c->order_ = Context::current().nextConstraintOrder();
  Context::current().noteLayoutChange();
  c->installedOn_ = this;
  constraints_.push_back(c);
  c->touchLayout();
  setNeedsLayout();
}

void View::addConstraints(const ConstraintList& list) {
  for (const auto& c : list) addConstraint(c);
}

void View::removeConstraint(const std::shared_ptr<LayoutConstraint>& c) {
  auto it = std::find(constraints_.begin(), constraints_.end(), c);
  // A constraint installed on another view is left untouched.
  if (it == constraints_.end()) return;
  (*it)->installedOn_ = nullptr;
  constraints_.erase(it);
  Context::current().noteLayoutChange();
  setNeedsLayout();
}

void View::removeConstraints(const ConstraintList& list) {
  for (const auto& c : list) removeConstraint(c);
}

LayoutAnchor View::anchor(LayoutAttribute attribute) {
  // If no shared pointer owns the view, the anchor carries a null item.
  return LayoutAnchor{std::static_pointer_cast<View>(weak_from_this().lock()), attribute};
}

void View::updateConstraintLayout() {
  // Created on first use and kept on the view, so repeated solves from the same root reuse one
  // engine.
  if (!constraintLayout_) constraintLayout_ = std::make_unique<ConstraintLayout>();
  ConstraintLayout& engine = *constraintLayout_;
  if (!engine.solve(*this)) return;
  Context& context = Context::current();
  // The earlier value is put back at the end, so a nested call does not switch the flag off for
  // the outer one.
  const bool wasApplying = context.applyingConstraintLayout;
  context.applyingConstraintLayout = true;
  // Parents first, so that each view's place is given in its parent's
  // bounds as solved.
  for (View* v : engine.placedViews()) {
    const Rect* r = engine.solvedRect(v);
    const Rect* p = engine.solvedRect(v->superview_);
    if (!r || !p) continue;
    const Rect pb = v->superview_->bounds();
    // Solved rectangles share one space, so the parent's corner is subtracted and its bounds
    // origin added. A child at x 120 in a parent at 100 lands at 20, or at 50 if the parent's
    // bounds start at 30.
    const Rect target{r->minX() - p->minX() + pb.minX(), r->minY() - p->minY() + pb.minY(),
                      r->width(), r->height()};
    if (target == v->frame()) continue;
    const Rect b = v->bounds();
    // Bounds and centre are set separately to keep the view's own bounds origin. A new size also
    // marks it for layout and autoresizes its children.
    v->setBounds({b.origin, target.size});
    v->setCenter(target.center());
  }
  context.applyingConstraintLayout = wasApplying;
}

void View::applyConstraints() {
  bool any = false;
  // Without a direct child placed by constraints there is nothing to apply here, so the solve is
  // skipped.
  for (const auto& sub : subviews_) any |= !sub->translatesAutoresizingMaskIntoConstraints;
  if (!any) return;
  View* root = this;
  while (root->superview_) root = root->superview_;
  root->updateConstraintLayout();
}

// Drawing -------------------------------------------------------------------

void View::setNeedsDisplay() {
  layer_->setNeedsDisplay();
  if (window_) Context::current().requestDisplayPass();
}

void View::draw(GraphicsContext&, const Rect&) {}

// Events --------------------------------------------------------------------

bool View::pointInside(Point point, const Event*) const { return bounds().contains(point); }

std::shared_ptr<View> View::hitTest(Point point, const Event* event) {
  // Disabled, hidden or nearly transparent views take their whole subtree out of hit testing.
  if (!userInteractionEnabled_ || isHidden() || alpha() < 0.01) return nullptr;
  // Subviews reaching outside the bounds cannot be hit there, because the search stops before
  // looking at them.
  if (!pointInside(point, event)) return nullptr;
  // Later subviews lie in front, so they are asked first; the view answers for itself only when
  // none of them does.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    const std::shared_ptr<View> sub = *it;
    if (auto hit = sub->hitTest(sub->pointFromSuperview(point), event)) return hit;
  }
  return sharedView();
}

// The point is taken relative to the middle of the bounds, transformed, then offset by the centre.
// With bounds {0, 30, 100, 50}, centre (50, 25) and no transform, (10, 30) maps to (10, 0), which
// is how a bounds origin scrolls content.
Point View::pointToSuperview(Point p) const {
  const Rect b = bounds();
  const Point local{p.x - b.midX(), p.y - b.midY()};
  const Point moved = transform().apply(local);
  return {moved.x + center().x, moved.y + center().y};
}

Point View::pointFromSuperview(Point p) const {
  const Rect b = bounds();
  const auto inverse = transform().inverted();
  // A transform that flattens the view has no inverse, so the result is NaN rather than a
  // plausible but wrong point.
  if (!inverse) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
  }
  const Point local = inverse->apply(Point{p.x - center().x, p.y - center().y});
  return {local.x + b.midX(), local.y + b.midY()};
}

Point View::convertPointToView(Point point, const View* view) const {
  Point p = point;
  // Climbs until it meets `view` or an ancestor of it, then descends if needed. A null `view`
  // takes the climb all the way to the root.
  for (const View* v = this; v && v != view; v = v->superview_) {
    if (view && view->isDescendant(v)) {
      // `view` lies below `v`: walk down from `v` to it.
      std::vector<const View*> chain;
      // The chain is gathered from the target upwards and applied in reverse, as each step needs
      // the point in its parent's coordinates.
      for (const View* d = view; d != v; d = d->superview_) chain.push_back(d);
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->pointFromSuperview(p);
      return p;
    }
    if (!v->superview_) {
      // At the root: root coordinates stand for window coordinates.
      if (!view) return p;
      std::vector<const View*> chain;
      for (const View* d = view; d; d = d->superview_) chain.push_back(d);
      // Views under another root share the same window space.
      for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if ((*it)->superview_) p = (*it)->pointFromSuperview(p);
      return p;
    }
    p = v->pointToSuperview(p);
  }
  return p;
}

Point View::convertPointFromView(Point point, const View* view) const {
  if (!view) {
    // From window space: down the chain from the root.
    std::vector<const View*> chain;
    for (const View* d = this; d; d = d->superview_) chain.push_back(d);
    Point p = point;
    // The root is skipped because its own coordinates already stand for window space.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      if ((*it)->superview_) p = (*it)->pointFromSuperview(p);
    return p;
  }
  return view->convertPointToView(point, this);
}

Rect View::convertRectToView(const Rect& rect, const View* view) const {
  const Rect r = rect.standardized();
  // All four corners are converted, since rotation can make any of them extreme. The result is the
  // upright box around them: a 100 × 40 rectangle turned by 90 degrees gives 40 × 100.
  const Point corners[4] = {convertPointToView({r.minX(), r.minY()}, view),
                            convertPointToView({r.maxX(), r.minY()}, view),
                            convertPointToView({r.minX(), r.maxY()}, view),
                            convertPointToView({r.maxX(), r.maxY()}, view)};
  double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const Point& p : corners) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const {
  if (view) return view->convertRectToView(rect, this);
  const Rect r = rect.standardized();
  const Point a = convertPointFromView({r.minX(), r.minY()}, nullptr);
  const Point b = convertPointFromView({r.maxX(), r.maxY()}, nullptr);
  return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  if (!recognizer) return;
  // A recognizer serves one view at a time, so it leaves the old one first. Adding it again to the
  // same view moves it to the end of the list.
  if (View* old = recognizer->view()) old->removeGestureRecognizer(recognizer.get());
  recognizers_.push_back(recognizer);
  recognizer->attach(this);
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
  auto it = std::find_if(recognizers_.begin(), recognizers_.end(),
                         [&](const auto& r) { return r.get() == recognizer; });
  if (it == recognizers_.end()) return;
  // Keeps the recognizer alive for the detach call after the list has dropped its reference.
  auto keep = *it;
  recognizers_.erase(it);
  keep->attach(nullptr);
}

Responder* View::next() const {
  // A view with a controller passes events to it before its superview.
  if (controller_) return controller_;
  return superview_;
}

// Traits --------------------------------------------------------------------

TraitCollection View::traitCollection() const {
  TraitCollection traits = Context::current().baseTraits();
  // The nearest override wins, and it replaces only the interface style; the other traits come
  // from the context.
  for (const View* v = this; v; v = v->superview_) {
    if (v->overrideStyle_ != UserInterfaceStyle::unspecified) {
      traits.userInterfaceStyle = v->overrideStyle_;
      break;
    }
  }
  return traits;
}

void View::setOverrideUserInterfaceStyle(UserInterfaceStyle style) {
  if (overrideStyle_ == style) return;
  overrideStyle_ = style;
  updateTraitsRecursively();
}

void View::updateTraitsRecursively() {
  const TraitCollection now = traitCollection();
  // Empty on the first update: colours are then resolved, but no change is announced because there
  // is nothing to compare with.
  const std::optional<TraitCollection> previous = lastTraits_;
  const bool changed = !previous || *previous != now;
  lastTraits_ = now;
  if (changed) {
    ScopedCurrentTraits current(now);
    resolveOwnColors();
  }
  // Children are visited even when this view's traits are unchanged, since theirs may still be out
  // of date. They finish before this view's own callback runs.
  auto subs = subviews_;
  for (auto& sub : subs) sub->updateTraitsRecursively();
  if (changed && previous) {
    // Makes the new traits current while the callbacks run, so colours resolved inside them match.
    ScopedCurrentTraits current(now);
    traitCollectionDidChange(previous);
    if (controller_) controller_->traitCollectionDidChange(previous);
  }
}

void View::markLayersCommitted() {
  std::function<void(Layer&)> mark = [&](Layer& layer) {
    layer.markCommitted();
    // A mask is not among the sublayers, so it has to be visited separately.
    if (layer.mask()) mark(*layer.mask());
    for (auto& sub : layer.sublayers()) mark(*sub);
  };
  mark(*layer_);
}

// Animations ----------------------------------------------------------------

namespace {

// Runs `animations` as a recorded block whose layer writes belong to one run.
void runAnimationBlock(AnimationRecord record, const View::Block& animations,
                       View::Completion completion, bool keyframes = false) {
  (void)keyframes;
  Context& context = Context::current();
  const double now = currentMediaTime();
  record.startTime = now;
  // Read out before the record is moved into the log below.
  const double duration = record.duration;
  const double delay = record.delay;
  // The repeat option repeats for ever: such an animation ends only when
  // its layers' animations are removed.
  const bool forever = record.options & AnimationOptions::repeat;
  const size_t index = context.animationLog().append(std::move(record));
  // One run is shared by all the layer animations of the block and owns the completion.
  auto run = std::make_shared<detail::AnimationRun>(std::move(completion));
  int counter = 0;
  context.beginRecording(
      index, [run, duration, delay, now, &counter](Layer& layer, const std::string& key) {
        auto part = std::make_shared<BasicAnimation>(key);
        part->duration = duration;
        part->beginTime = now + delay;
        // Each block animation gets its own key so that it joins, not replaces,
        // animations already running on the layer.
        std::string unique = key;
        for (const auto& existing : layer.animationKeys()) {
          // With "position" already running, the new animation is stored as "position-1"; the key
          // path it animates stays "position".
          if (existing == unique) unique = key + "-" + std::to_string(++counter);
        }
        layer.attachRun(unique, part, run);
      });
  if (animations) animations();
  context.endRecording();
  // Started after the block, once its parts are attached. A repeating animation gets an infinite
  // end time.
  run->start(now + delay,
             forever ? std::numeric_limits<double>::infinity() : now + delay + duration);
}

}  // namespace

void View::animate(double duration, const Block& animations, Completion completion) {
  animate(duration, 0, AnimationOptions::none, animations, std::move(completion));
}

void View::animate(double duration, double delay, uint64_t options, const Block& animations,
                   Completion completion) {
  AnimationRecord r;
  r.kind = AnimationKind::plain;
  r.duration = duration;
  r.delay = delay;
  r.options = options;
  runAnimationBlock(std::move(r), animations, std::move(completion));
}

void View::animate(double duration, double delay, double dampingRatio, double initialVelocity,
                   uint64_t options, const Block& animations, Completion completion) {
  AnimationRecord r;
  r.kind = AnimationKind::spring;
  r.duration = duration;
  r.delay = delay;
  r.options = options;
  // The spring parameters are kept in the log record; the layer animations built for the block
  // take only its timing.
  r.dampingRatio = dampingRatio;
  r.initialVelocity = initialVelocity;
  runAnimationBlock(std::move(r), animations, std::move(completion));
}

void View::animateKeyframes(double duration, double delay, uint64_t options,
                            const Block& animations, Completion completion) {
  AnimationRecord r;
  r.kind = AnimationKind::keyframes;
  r.duration = duration;
  r.delay = delay;
  r.options = options;
  runAnimationBlock(std::move(r), animations, std::move(completion), true);
}

void View::addKeyframe(double relativeStartTime, double relativeDuration, const Block& animations) {
  Context& context = Context::current();
  AnimationRecord* record = context.openRecord();
  if (!record) {
    // Outside a keyframe animation the block simply runs.
    if (animations) animations();
    return;
  }
  record->keyframes.push_back(KeyframeRecord{relativeStartTime, relativeDuration, {}});
  // While the block runs, changes are tied to the keyframe just added; -1 ends that. Both times
  // are fractions kept as given.
  context.setKeyframe(static_cast<int>(record->keyframes.size()) - 1);
  if (animations) animations();
  context.setKeyframe(-1);
}

void View::transition(const std::shared_ptr<View>& view, double duration, uint64_t options,
                      const Block& animations, Completion completion) {
  AnimationRecord r;
  r.kind = AnimationKind::transition;
  r.duration = duration;
  r.options = options;
  // Only the address is stored, so the record does not keep the view alive.
  r.target = view.get();
  runAnimationBlock(std::move(r), animations, std::move(completion));
}

void View::performWithoutAnimation(const Block& block) {
  Context& context = Context::current();
  // The pair brackets the block, so the suppression covers just the changes made inside it.
  context.beginWithoutAnimation();
  if (block) block();
  context.endWithoutAnimation();
}

}  // namespace platform::ui
