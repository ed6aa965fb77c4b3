/*
 * Builds a horizontally scrolling row of tappable synonym chips over a label, with a mask that
 * fades both ends. Constraints place the container, the label and the scroll view; layoutSubviews
 * then works out by hand the mask, the chip stack and the scrollable size. A tap on a chip goes
 * through its gesture recognizer to select, which stores the choice, updates the look of the chips
 * and tells the delegate. Both views must be created through make, which finishes their setup.
 */
#include "StiloraKeyboard/Synonyms/ManageSynonymsToolbarView.h"

#include <algorithm>

#include "StiloraKeyboard/Assets/Assets.h"

namespace stilora {

namespace {

using platform::ui::Color;
using platform::ui::LayoutAttribute;
using platform::ui::LayoutConstraint;
using platform::ui::LayoutRelation;
using platform::ui::Rect;
using platform::ui::View;
using sharedappkit::GradientView;

// Ties the same attribute of two views: a equals b plus constant. An inset from the trailing or
// bottom edge therefore needs a negative constant.
std::shared_ptr<LayoutConstraint> pin(const std::shared_ptr<View>& a, LayoutAttribute attribute,
                                      const std::shared_ptr<View>& b, double constant = 0) {
  return LayoutConstraint::make(a, attribute, LayoutRelation::equal, b, attribute, 1, constant);
}

// A fixed value needs no second view, hence the null and notAnAttribute.
std::shared_ptr<LayoutConstraint> height(const std::shared_ptr<View>& view, double value) {
  return LayoutConstraint::make(view, LayoutAttribute::height, LayoutRelation::equal, nullptr,
                                LayoutAttribute::notAnAttribute, 1, value);
}

}  // namespace

SynonymToolbarView::SynonymToolbarView(const Rect& frame) : Control(frame) {}

// Setup is a second step because it needs a shared pointer to the view itself, which does not
// exist yet while the constructor runs.
std::shared_ptr<SynonymToolbarView> SynonymToolbarView::make(const Rect& frame) {
  auto view = std::make_shared<SynonymToolbarView>(frame);
  view->setUp();
  return view;
}

void SynonymToolbarView::setUp() {
  // The chip's label is placed by constraints. The chip itself keeps its
  // frame: the toolkit's stack view places its arranged views by frame.
  layer()->setCornerRadius(kCornerRadius);
  label_ = std::make_shared<platform::ui::Label>();
  label_->translatesAutoresizingMaskIntoConstraints = false;
  label_->setTextColor(ColorAsset::named("stiloraDarkGray").color());
  label_->setFont(roundedSystemFont(17, platform::ui::FontWeight::medium));
  addSubview(label_);
  auto self = sharedView();
  // Vertical positions grow downwards, so the negative constant lifts the label above the middle.
  constraints_ = {pin(label_, LayoutAttribute::centerY, self, -kLabelRaise),
                  pin(label_, LayoutAttribute::leading, self, kLabelInset),
                  pin(label_, LayoutAttribute::trailing, self, -kLabelInset)};
  LayoutConstraint::activate(constraints_);
  updateLook();
}

platform::ui::Size SynonymToolbarView::intrinsicContentSize() const {
  // The label's own size and its insets: the stack sizes its chips by it.
  const auto text = label_ ? label_->intrinsicContentSize() : platform::ui::Size{0, 0};
  // Only the width gets the insets, once for each side. Before setUp there is no label, and the
  // text then counts as 0 by 0.
  return {text.width + 2 * kLabelInset, text.height};
}

// The base class stores the state first, because updateLook reads it back through isSelected.
void SynonymToolbarView::setSelected(bool selected) {
  Control::setSelected(selected);
  updateLook();
}

void SynonymToolbarView::setHighlighted(bool highlighted) {
  Control::setHighlighted(highlighted);
  updateLook();
}

// Highlight and selection use separate properties, so a selected chip that is being pressed shows
// its background and is dimmed at once.
void SynonymToolbarView::updateLook() {
  setAlpha(isHighlighted() ? 0.5 : 1);
  setBackgroundColor(isSelected() ? ColorAsset::named("synonymsSelectedColor").color()
                                  : Color::clear());
}

ManageSynonymsToolbarView::ManageSynonymsToolbarView(const Rect& frame) : View(frame) {}

std::shared_ptr<ManageSynonymsToolbarView> ManageSynonymsToolbarView::make(const Rect& frame) {
  auto view = std::make_shared<ManageSynonymsToolbarView>(frame);
  view->setUp();
  return view;
}

void ManageSynonymsToolbarView::setUp() {
  translatesAutoresizingMaskIntoConstraints = false;

  // A mask lets its view show through where the mask is opaque. The three parts have no size yet;
  // layoutSubviews sets their frames whenever the width may have changed.
  scrollViewMask_ = std::make_shared<View>();
  gradientLeft_ = std::make_shared<GradientView>(Color::black(), Color::clear(),
                                                 GradientView::Orientation::horizontal());
  gradientRight_ = std::make_shared<GradientView>(Color::clear(), Color::black(),
                                                  GradientView::Orientation::horizontal());
  gradientMiddle_ = std::make_shared<View>();
  gradientMiddle_->setBackgroundColor(Color::black());
  scrollViewMask_->addSubview(gradientLeft_);
  scrollViewMask_->addSubview(gradientRight_);
  scrollViewMask_->addSubview(gradientMiddle_);

  containerView_ = std::make_shared<View>();
  containerView_->translatesAutoresizingMaskIntoConstraints = false;
  containerView_->setBackgroundColor(Color::clear());
  label_ = std::make_shared<platform::ui::Label>();
  label_->translatesAutoresizingMaskIntoConstraints = false;
  scrollView_ = std::make_shared<platform::ui::ScrollView>();
  scrollView_->translatesAutoresizingMaskIntoConstraints = false;
  scrollView_->showsHorizontalScrollIndicator = false;
  scrollView_->showsVerticalScrollIndicator = false;
  scrollView_->contentInset = {0, kScrollLeftInset, 0, 0};
  stackView_ = std::make_shared<platform::ui::StackView>();
  stackView_->axis = platform::ui::LayoutAxis::horizontal;
  stackView_->distribution = platform::ui::StackView::Distribution::equalSpacing;
  stackView_->alignment = platform::ui::StackView::Alignment::fill;
  stackView_->spacing = kStackSpacing;

  addSubview(containerView_);
  containerView_->addSubview(label_);
  containerView_->addSubview(scrollView_);
  containerView_->sendSubviewToBack(label_.get());
  scrollView_->addSubview(stackView_);
  // Set on the container rather than on the scroll view, so the label fades at the ends together
  // with the chips.
  containerView_->setMask(scrollViewMask_);

  auto self = sharedView();
  // The container has no height of its own. It follows from the scroll view, which is pinned at
  // top and bottom and has a fixed height: kScrollTop + kScrollHeight - kScrollBottom. A change to
  // one of these three also moves the label and the chips, as the container is centred.
  constraints_ = {
      pin(containerView_, LayoutAttribute::centerY, self),
      pin(containerView_, LayoutAttribute::leading, self),
      pin(containerView_, LayoutAttribute::trailing, self),
      pin(label_, LayoutAttribute::top, containerView_),
      height(label_, kLabelHeight),
      pin(label_, LayoutAttribute::leading, containerView_, kLabelLeading),
      pin(label_, LayoutAttribute::trailing, containerView_, -kLabelTrailing),
      pin(scrollView_, LayoutAttribute::top, containerView_, kScrollTop),
      pin(scrollView_, LayoutAttribute::bottom, containerView_, kScrollBottom),
      height(scrollView_, kScrollHeight),
      pin(scrollView_, LayoutAttribute::leading, containerView_),
      pin(scrollView_, LayoutAttribute::trailing, containerView_),
  };
  LayoutConstraint::activate(constraints_);
  // The toolkit's scroll view has no content layout guide, and its solver
  // would hold the stack still on screen while the content scrolls. The
  // stack's edges are those of the scrolled content: layoutSubviews places
  // the stack by these constraints and sizes the content by them, and the
  // chips keep their own width however many there are.
  stackTop_ = pin(stackView_, LayoutAttribute::top, scrollView_, kStackTop);
  stackLeading_ = pin(stackView_, LayoutAttribute::leading, scrollView_);
  stackTrailing_ = pin(stackView_, LayoutAttribute::trailing, scrollView_);
  stackBottom_ = pin(stackView_, LayoutAttribute::bottom, scrollView_, kStackBottom);
  stackHeight_ = pin(stackView_, LayoutAttribute::height, scrollView_);
  // These five join the list after activate has run, so they are kept but not switched on here.
  // Activating the whole list again would hand the stack to the solver.
  for (const auto& constraint :
       {stackTop_, stackLeading_, stackTrailing_, stackBottom_, stackHeight_}) {
    constraints_.push_back(constraint);
  }
}

void ManageSynonymsToolbarView::layoutSubviews() {
  // Must come first: the frames and bounds read below are those of this layout pass.
  View::layoutSubviews();
  // The mask covers the container: opaque in the middle, fading to nothing
  // over the last points of each end.
  // The scroll view reaches below the container: the mask covers both.
  Rect bounds = containerView_->bounds();
  bounds.size.height = std::max(bounds.height(), scrollView_->frame().maxY());
  // Capped at half the width so that the two fades cannot overlap. If kFadeWidth were 20 and the
  // bar 10 wide, each fade would be 5 and the middle 0, never negative.
  const double fade = std::min(kFadeWidth, bounds.width() / 2);
  scrollViewMask_->setFrame(bounds);
  // These frames are relative to the mask view, so they start at 0 whatever the origin of bounds
  // is.
  gradientLeft_->setFrame({0, 0, fade, bounds.height()});
  gradientMiddle_->setFrame({fade, 0, bounds.width() - 2 * fade, bounds.height()});
  gradientRight_->setFrame({bounds.width() - fade, 0, fade, bounds.height()});
  // The stack: as wide as its chips, as high as the scroll view.
  const Rect stack{
      stackLeading_->constant(), stackTop_->constant(), stackView_->intrinsicContentSize().width,
      scrollView_->bounds().height() * stackHeight_->multiplier + stackHeight_->constant()};
  // Compared first, so a pass that changes nothing leaves the stack untouched.
  if (stackView_->frame() != stack) stackView_->setFrame(stack);
  // Solves the trailing and bottom constraints for the content's edge: stack edge = content edge +
  // constant, so content edge = stack edge - constant. With a stack ending at 40 and a bottom
  // constant of -4 the content would be 44 high. Negative results become 0.
  scrollView_->setContentSize({std::max(0.0, stack.maxX() - stackTrailing_->constant()),
                               std::max(0.0, stack.maxY() - stackBottom_->constant())});
}

// Appends a chip at the end of the row and returns it. Nothing checks for duplicates: equal
// synonyms give several chips, which are then selected together.
std::shared_ptr<SynonymToolbarView> ManageSynonymsToolbarView::addChip(const Synonym& synonym) {
  auto chip = SynonymToolbarView::make();
  chip->synonym = synonym;
  chip->label()->setText(synonym.synonym);
  // Its size before the stack places it, so that the label's constraints
  // hold from the first layout pass on.
  chip->setFrame({0, 0, chip->intrinsicContentSize().width, kScrollHeight});
  // The toolbar holds the chip, the chip its recognizer and the recognizer this closure. A strong
  // pointer back to the toolbar would close that ring and keep all of them alive.
  std::weak_ptr<ManageSynonymsToolbarView> weakSelf =
      std::static_pointer_cast<ManageSynonymsToolbarView>(sharedView());
  chip->addGestureRecognizer(std::make_shared<platform::ui::TapGestureRecognizer>(
      weakSelf, [weakSelf](platform::ui::GestureRecognizer& sender) {
        if (auto self = weakSelf.lock()) self->handleSynonymViewTap(sender);
      }));
  // A chip added after select was called still shows the selection, so the two calls may come in
  // either order.
  chip->setSelected(chip->synonym == selectedSynonym_);
  stackView_->addArrangedSubview(chip);
  setNeedsLayout();  // the content grows
  return chip;
}

// Makes the given synonym the only selected value; nullopt clears the chips that addChip made.
// With notify false the delegate hears nothing, which suits a caller that sets the selection
// itself.
void ManageSynonymsToolbarView::select(const std::optional<Synonym>& synonym, bool notify) {
  // Stored before the loop, which compares each chip with it, and kept for chips added later.
  selectedSynonym_ = synonym;
  for (const auto& view : stackView_->arrangedSubviews()) {
    // Arranged views of another class are passed over.
    if (auto* chip = dynamic_cast<SynonymToolbarView*>(view.get())) {
      chip->setSelected(chip->synonym == selectedSynonym_);
    }
  }
  if (notify) {
    // Without a living delegate the selection still takes effect; only the report is dropped.
    if (auto listener = delegate.lock()) {
      listener->manageSynonymsToolbarView(*this, synonym);
    }
  }
}

void ManageSynonymsToolbarView::handleSynonymViewTap(platform::ui::GestureRecognizer& sender) {
  // The recognizer hands over a plain view; if that is no chip, the tap is ignored.
  auto* chip = dynamic_cast<SynonymToolbarView*>(sender.view());
  if (!chip) {
    return;
  }
  // Tapping the selected chip again does not clear it: it stays selected and the delegate is told
  // once more.
  select(chip->synonym, true);
  // Runs after the delegate has been told, and scrolls a chip that is partly out of sight into
  // view.
  scrollView_->scrollRectToVisible(chip->frame(), true);
}

}  // namespace stilora
