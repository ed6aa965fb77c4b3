/*
 * Builds a strip of tappable chips and keeps one choice in step between the chips, the stored
 * value and the delegate. A new list rebuilds the chips and then picks the first through select; a
 * tap takes the same path with notification on and scrolls afterwards. Each chip derives its
 * colours from its own selected state, so select only flips flags. Both views must come from
 * make(), because the child views that the other methods use are created in setUp.
 */
#include "StiloraKeyboard/Synonyms/SynonymsView.h"

#include "StiloraKeyboard/Assets/Assets.h"

namespace stilora {

namespace {

// The chip's text keeps this far from its sides.
constexpr double kLabelMargin = 3;

using platform::ui::Color;
using platform::ui::LayoutAttribute;
using platform::ui::LayoutConstraint;
using platform::ui::LayoutRelation;
using platform::ui::View;

Color named(const char* name) { return ColorAsset::named(name).color(); }

// Ties the same attribute of two views: a equals b plus the constant. A positive constant moves a
// leading edge inwards, but a trailing edge needs a negative one.
std::shared_ptr<LayoutConstraint> pin(const std::shared_ptr<View>& a, LayoutAttribute attribute,
                                      const std::shared_ptr<View>& b, double constant = 0) {
  return LayoutConstraint::make(a, attribute, LayoutRelation::equal, b, attribute, 1, constant);
}

std::shared_ptr<LayoutConstraint> height(const std::shared_ptr<View>& view, double value) {
  return LayoutConstraint::make(view, LayoutAttribute::height, LayoutRelation::equal, nullptr,
                                LayoutAttribute::notAnAttribute, 1, value);
}

}  // namespace

SynonymView::SynonymView(const platform::ui::Rect& frame) : Control(frame) {}

std::shared_ptr<SynonymView> SynonymView::make(const platform::ui::Rect& frame) {
  auto view = std::make_shared<SynonymView>(frame);
  // Runs after make_shared, not in the constructor, so that a shared_ptr already owns the chip
  // when setUp asks for sharedView().
  view->setUp();
  return view;
}

void SynonymView::setUp() {
  layer()->setCornerRadius(4);
  layer()->setBorderWidth(0.5);
  layer()->setBorderColor(named("stiloraDarkGray").withAlphaComponent(0.1));
  label_ = std::make_shared<platform::ui::Label>();
  label_->translatesAutoresizingMaskIntoConstraints = false;
  label_->setFont(roundedSystemFont(17, platform::ui::FontWeight::regular));
  addSubview(label_);
  auto self = sharedView();
  // Nothing here fixes the chip's height: the label is only centred, and the row stretches the
  // chip to its own height.
  constraints_ = {pin(label_, LayoutAttribute::centerY, self),
                  pin(label_, LayoutAttribute::leading, self, kLabelMargin),
                  pin(label_, LayoutAttribute::trailing, self, -kLabelMargin)};
  LayoutConstraint::activate(constraints_);
  applyLook();
}

void SynonymView::setSelected(bool selected) {
  // The base class goes first, since applyLook reads the state back through isSelected().
  Control::setSelected(selected);
  applyLook();
}

// Repaints from the selected state alone, so a highlight by itself changes no colour.
void SynonymView::setHighlighted(bool highlighted) {
  Control::setHighlighted(highlighted);
  applyLook();
}

platform::ui::Size SynonymView::intrinsicContentSize() const {
  // There is no label until setUp has run, so a chip built by the bare constructor falls back to
  // the base size.
  if (!label_) return View::intrinsicContentSize();
  const auto text = label_->intrinsicContentSize();
  // Text 40 wide gives a chip 46 wide. The height is left open for the row to decide.
  return {text.width + 2 * kLabelMargin, platform::ui::kNoIntrinsicMetric};
}

void SynonymView::applyLook() {
  if (!label_) {
    return;
  }
  setBackgroundColor(named(isSelected() ? "StiloraGreen" : "SynonymsBackgroundColor"));
  label_->setTextColor(isSelected() ? Color::whiteColor() : named("stiloraDarkGray"));
}

SynonymsView::SynonymsView(const platform::ui::Rect& frame) : View(frame) {}

std::shared_ptr<SynonymsView> SynonymsView::make(const platform::ui::Rect& frame) {
  auto view = std::make_shared<SynonymsView>(frame);
  view->setUp();
  return view;
}

void SynonymsView::setUp() {
  translatesAutoresizingMaskIntoConstraints = false;
  containerView_ = std::make_shared<View>();
  containerView_->translatesAutoresizingMaskIntoConstraints = false;
  containerView_->setBackgroundColor(Color::clear());
  scrollView_ = std::make_shared<platform::ui::ScrollView>();
  scrollView_->translatesAutoresizingMaskIntoConstraints = false;
  scrollView_->showsHorizontalScrollIndicator = false;
  scrollView_->showsVerticalScrollIndicator = false;
  // Leaves a gap before the first chip that scrolls away with the content; the row at rest
  // therefore has a horizontal offset of -11, not 0.
  scrollView_->contentInset = {0, kLeftInset, 0, 0};
  stackView_ = std::make_shared<platform::ui::StackView>();
  stackView_->translatesAutoresizingMaskIntoConstraints = false;
  stackView_->axis = platform::ui::LayoutAxis::horizontal;
  stackView_->distribution = platform::ui::StackView::Distribution::equalSpacing;
  // Fill gives the chips the row's height, which they do not report themselves.
  stackView_->alignment = platform::ui::StackView::Alignment::fill;
  stackView_->spacing = kSpacing;
  addSubview(containerView_);
  containerView_->addSubview(scrollView_);
  scrollView_->addSubview(stackView_);
  auto self = sharedView();
  // The row's trailing and bottom edges mark the end of the scrolled
  // content, not of the visible strip: they give way, so that the chips keep
  // their own widths and the row scrolls when it is wider than the panel.
  auto rowEnd = pin(stackView_, LayoutAttribute::trailing, scrollView_);
  auto rowBottom = pin(stackView_, LayoutAttribute::bottom, scrollView_, kStackOffset);
  rowEnd->priority = platform::ui::LayoutPriority::fittingSizeLevel;
  rowBottom->priority = platform::ui::LayoutPriority::fittingSizeLevel;
  // Top offset 7 and height 22 put the row at 7 to 29 in a strip 36 high, leaving 7 below it.
  constraints_ = {
      pin(containerView_, LayoutAttribute::centerY, self),
      pin(containerView_, LayoutAttribute::leading, self),
      pin(containerView_, LayoutAttribute::trailing, self),
      pin(scrollView_, LayoutAttribute::top, containerView_),
      pin(scrollView_, LayoutAttribute::bottom, containerView_),
      pin(scrollView_, LayoutAttribute::leading, containerView_),
      pin(scrollView_, LayoutAttribute::trailing, containerView_),
      height(scrollView_, kHeight),
      pin(stackView_, LayoutAttribute::leading, scrollView_),
      rowEnd,
      pin(stackView_, LayoutAttribute::top, scrollView_, kStackOffset),
      rowBottom,
      height(stackView_, kStackHeight),
  };
  LayoutConstraint::activate(constraints_);
}

void SynonymsView::layoutSubviews() {
  View::layoutSubviews();
  // The content width is taken from the row's own frame, because the trailing pin gives way and
  // cannot be relied on to supply it. A content height of 22 stays under the strip's 36, so there
  // is nothing to scroll vertically.
  const auto row = stackView_->frame().size;
  scrollView_->setContentSize({row.width, kStackHeight});
}

void SynonymsView::setSynonyms(std::vector<Synonym> synonyms) {
  synonyms_ = std::move(synonyms);
  // This is a copy, so removing chips below does not disturb the loop.
  auto arranged = stackView_->arrangedSubviews();
  for (const auto& chip : arranged) {
    stackView_->removeArrangedSubview(chip.get());
    // Leaving the arranged list does not take a view out of the hierarchy; without this step the
    // old chip would stay a subview of the row.
    chip->removeFromSuperview();
  }
  // Returns before front() is called on an empty vector. The previous choice and scroll offset
  // stay as they were.
  if (synonyms_.empty()) {
    return;
  }
  // The row holds the chips and they hold their recognizers, so a strong capture would form a
  // cycle and keep the whole view alive.
  std::weak_ptr<SynonymsView> weakSelf = std::static_pointer_cast<SynonymsView>(sharedView());
  for (const auto& synonym : synonyms_) {
    auto chip = SynonymView::make();
    chip->synonym = synonym;
    chip->label()->setText(synonym.synonym);
    chip->addGestureRecognizer(std::make_shared<platform::ui::TapGestureRecognizer>(
        weakSelf, [weakSelf](platform::ui::GestureRecognizer& sender) {
          if (auto self = weakSelf.lock()) self->handleSynonymViewTap(sender);
        }));
    stackView_->addArrangedSubview(chip);
  }
  // Must follow the loop, because select marks only chips that are already in the row.
  select(synonyms_.front(), false);
  scrollView_->setContentOffset({-scrollView_->contentInset.left, 0});
}

// The value is stored even if no chip equals it, in which case every chip ends up unselected;
// nullopt clears the choice this way. Entries equal in every field are all marked together.
void SynonymsView::select(const std::optional<Synonym>& synonym, bool notify) {
  selectedSynonym_ = synonym;
  for (const auto& view : stackView_->arrangedSubviews()) {
    if (auto* chip = dynamic_cast<SynonymView*>(view.get())) {
      chip->setSelected(chip->synonym == synonym);
    }
  }
  // Comes last, so a listener that reads the view back finds the new choice and the chips already
  // agreeing.
  if (notify) {
    if (auto listener = delegate.lock()) {
      listener->synonymsViewDidSelect(*this, synonym);
    }
  }
}

void SynonymsView::handleSynonymViewTap(platform::ui::GestureRecognizer& sender) {
  // The cast gives null both for a recognizer without a view and for one on a view that is not a
  // chip.
  auto* chip = dynamic_cast<SynonymView*>(sender.view());
  if (!chip) {
    return;
  }
  select(chip->synonym, true);
  // The frame is relative to the row, whose leading edge is pinned to the scrolled content without
  // an offset, so its horizontal position needs no conversion.
  scrollView_->scrollRectToVisible(chip->frame(), true);
}

}  // namespace stilora
