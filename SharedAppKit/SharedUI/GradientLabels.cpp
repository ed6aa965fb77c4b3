/*
 * Fills text with a gradient by placing a GradientView inside a view that is masked by a Label, so
 * the gradient shows just where the label draws. GradientLabel owns its mask label from
 * construction and replaces its gradient view on each colour or orientation change.
 * TessalyGradientLabel makes its helpers on demand and updates them in place; setUp(), run on
 * waking or for an interface builder preview, puts them into the view. Both pass the right colour
 * as the gradient's start and the left as its end, and both refit the mask in layoutSubviews().
 */
#include "SharedAppKit/SharedUI/GradientLabels.h"

#include "SharedAppKit/Extensions/ColorExtensions.h"

namespace sharedappkit {

using namespace platform::ui;

GradientLabel::GradientLabel(const Rect& frame)
    : View(frame), maskLabel_(std::make_shared<Label>()) {
  setMask(maskLabel_);
}

void GradientLabel::setLeftColor(std::optional<Color> color) {
  leftColor_ = std::move(color);
  // Each setter rebuilds by itself, so setting both colours builds two gradient views and keeps
  // the second.
  rebuildGradientView();
}

void GradientLabel::setRightColor(std::optional<Color> color) {
  rightColor_ = std::move(color);
  rebuildGradientView();
}

void GradientLabel::setOrientation(GradientView::Orientation orientation) {
  orientation_ = std::move(orientation);
  rebuildGradientView();
}

void GradientLabel::setText(std::optional<std::string> text) {
  text_ = std::move(text);
  // Plain and attributed text go to the same label, so the later call decides what shows until
  // awakeFromNib() applies the stored values again.
  maskLabel_->setText(text_);
  updateMask();
}

void GradientLabel::setAttributedText(std::optional<AttributedString> text) {
  attributedText_ = std::move(text);
  maskLabel_->setAttributedText(attributedText_);
  updateMask();
}

void GradientLabel::updateMask() {
  // A mask is placed in the masked view's own coordinates, hence bounds and not frame.
  maskLabel_->setFrame(bounds());
  setMask(maskLabel_);
}

FontWeight GradientLabel::weight() const {
  if (isBold) return FontWeight::bold;
  if (isHeavy) return FontWeight::heavy;
  if (isSemiBold) return FontWeight::semibold;
  return FontWeight::regular;
}

void GradientLabel::setFontSize(std::optional<double> size) {
  fontSize_ = size;
  // An empty size is stored but leaves the label's font as it is. The weight flags are read at
  // this moment; changing one later does not alter the font by itself.
  if (size) maskLabel_->setFont(Font::systemFont(*size, weight()));
}

void GradientLabel::setFont(std::optional<Font> font) {
  font_ = std::move(font);
  if (font_) maskLabel_->setFont(*font_);
}

void GradientLabel::rebuildGradientView() {
  // The old view must go first, or each change would leave another gradient stacked in the
  // hierarchy.
  if (gradientView_) gradientView_->removeFromSuperview();
  // Right is the start and left the end; an unset colour counts as clear, so with left alone set
  // the text fades from clear to that colour.
  gradientView_ = std::make_shared<GradientView>(rightColor_.value_or(Color::clear()),
                                                 leftColor_.value_or(Color::clear()), orientation_);
  addSubview(gradientView_);
}

void GradientLabel::awakeFromNib() {
  View::awakeFromNib();
  // Attributed text takes precedence when both kinds are stored.
  if (attributedText_) {
    maskLabel_->setAttributedText(attributedText_);
  } else if (text_) {
    maskLabel_->setText(text_);
  }
  updateMask();
  rebuildGradientView();
  maskLabel_->setTextAlignment(TextAlignment::center);
  // Sets the font from textSize and the flags, replacing one given earlier through setFont() or
  // setFontSize(); call those after waking.
  maskLabel_->setFont(Font::systemFont(textSize, weight()));
  maskLabel_->adjustsFontSizeToFitWidth = true;
  maskLabel_->numberOfLines = numberOfLines;
  // The border belongs to the mask, so it shows as an outline in the gradient's colours.
  if (showBorder) {
    maskLabel_->layer()->setBorderWidth(1);
    maskLabel_->layer()->setCornerRadius(borderRadius);
    maskLabel_->layer()->cornerCurve = CornerCurve::continuous;
  }
}

void GradientLabel::prepareForInterfaceBuilder() {
  View::prepareForInterfaceBuilder();
  updateMask();
  rebuildGradientView();
}

void GradientLabel::layoutSubviews() {
  View::layoutSubviews();
  // The gradient view may not exist yet: it is first built by a colour or orientation change or on
  // waking.
  if (gradientView_) gradientView_->setFrame(bounds());
  maskLabel_->setFrame(bounds());
}

Size GradientLabel::intrinsicContentSize() const {
  // The size comes from the label that holds the text. Without a Label as mask the cast gives null
  // and the base size is used.
  if (auto label = std::dynamic_pointer_cast<Label>(mask())) return label->intrinsicContentSize();
  return View::intrinsicContentSize();
}

TessalyGradientLabel::TessalyGradientLabel(const Rect& frame) : View(frame) {}

const std::shared_ptr<GradientView>& TessalyGradientLabel::gradientView() {
  if (!gradientView_) {
    gradientView_ = std::make_shared<GradientView>(Rect{});
    // Needed because setUp() positions this view with constraints, which generated autoresizing
    // constraints would contradict.
    gradientView_->translatesAutoresizingMaskIntoConstraints = false;
  }
  return gradientView_;
}

const std::shared_ptr<Label>& TessalyGradientLabel::sizeLabel() {
  if (!sizeLabel_) {
    sizeLabel_ = std::make_shared<Label>();
    // Invisible but still part of layout, so its text can size the view through the edge
    // constraints.
    sizeLabel_->setAlpha(0);
    sizeLabel_->translatesAutoresizingMaskIntoConstraints = false;
  }
  return sizeLabel_;
}

const std::shared_ptr<Label>& TessalyGradientLabel::maskLabel() {
  // Positioned by frame in layoutSubviews() and not by constraints, so it keeps the default
  // autoresizing setting.
  if (!maskLabel_) maskLabel_ = std::make_shared<Label>();
  return maskLabel_;
}

void TessalyGradientLabel::awakeFromNib() {
  View::awakeFromNib();
  setUp();
}

void TessalyGradientLabel::prepareForInterfaceBuilder() {
  View::prepareForInterfaceBuilder();
  setUp();
}

void TessalyGradientLabel::setUp() {
  addSubview(gradientView());
  addSubview(sizeLabel());
  setMask(maskLabel());
  applyColors();
  auto self = sharedView();
  // Activated after the addSubview() calls, since constraints between two views need a common
  // ancestor. Pinning all four edges ties the view's size to the size label and stretches the
  // gradient to match.
  LayoutConstraint::activate({
      sizeLabel()->leadingAnchor().constraint(self->leadingAnchor()),
      sizeLabel()->trailingAnchor().constraint(self->trailingAnchor()),
      sizeLabel()->topAnchor().constraint(self->topAnchor()),
      sizeLabel()->bottomAnchor().constraint(self->bottomAnchor()),
      gradientView()->leadingAnchor().constraint(self->leadingAnchor()),
      gradientView()->trailingAnchor().constraint(self->trailingAnchor()),
      gradientView()->topAnchor().constraint(self->topAnchor()),
      gradientView()->bottomAnchor().constraint(self->bottomAnchor()),
  });
  applyColors();
}

// Right goes in as the start colour: the horizontal gradient starts at the right edge, so the left
// colour ends up on the left.
void TessalyGradientLabel::applyColors() { gradientView()->updateColors(rightColor_, leftColor_); }

void TessalyGradientLabel::setStyle(Style style) {
  style_ = style;
  auto p3 = [](const char* hex) { return safeRgbaColor(hex, true); };
  switch (style) {
    case Style::defaultStyle:
      // Going through the setters keeps the stored colours and the gradient in step; between the
      // two calls the gradient briefly pairs the new left colour with the old right one.
      setLeftColor(Color::whiteColor());
      setRightColor(Color::whiteColor());
      break;
    case Style::blue:
      setLeftColor(p3("#19A7FF"));
      setRightColor(p3("#008CFF"));
      break;
    case Style::green:
      setLeftColor(p3("#57D957"));
      setRightColor(p3("#3DCC55"));
      break;
    case Style::pink:
      setLeftColor(p3("#FF5975"));
      setRightColor(p3("#FF4C6A"));
      break;
    case Style::orange:
      setLeftColor(p3("#FFBB33"));
      setRightColor(p3("#FF8833"));
      break;
    case Style::purple:
      setLeftColor(p3("#7F40FF"));
      setRightColor(p3("#7733FF"));
      break;
  }
}

void TessalyGradientLabel::setOrientation(GradientView::Orientation orientation) {
  orientation_ = orientation;
  gradientView()->setOrientation(std::move(orientation));
}

void TessalyGradientLabel::setLeftColor(Color color) {
  leftColor_ = std::move(color);
  applyColors();
}

void TessalyGradientLabel::setRightColor(Color color) {
  rightColor_ = std::move(color);
  applyColors();
}

void TessalyGradientLabel::setNumberOfLines(int lines) {
  numberOfLines_ = lines;
  // The size label must wrap like the visible one, or the measured size would not fit the text
  // shown.
  forBothLabels([lines](Label& label) { label.numberOfLines = lines; });
}

void TessalyGradientLabel::setAdjustsFontSizeToFitWidth(bool adjusts) {
  adjustsFontSizeToFitWidth_ = adjusts;
  forBothLabels([adjusts](Label& label) { label.adjustsFontSizeToFitWidth = adjusts; });
}

void TessalyGradientLabel::setFont(Font font) {
  font_ = font;
  forBothLabels([&font](Label& label) { label.setFont(font); });
}

void TessalyGradientLabel::setShowBorder(bool show) {
  showBorder_ = show;
  forBothLabels([show](Label& label) { label.layer()->setBorderWidth(show ? 1 : 0); });
}

void TessalyGradientLabel::setBorderRadius(double radius) {
  borderRadius_ = radius;
  forBothLabels([radius](Label& label) {
    label.layer()->setCornerRadius(radius);
    label.layer()->cornerCurve = CornerCurve::continuous;
  });
}

void TessalyGradientLabel::setTextAlignment(TextAlignment alignment) {
  textAlignment_ = alignment;
  forBothLabels([alignment](Label& label) { label.setTextAlignment(alignment); });
}

void TessalyGradientLabel::setText(std::optional<std::string> text) {
  // Copied and not moved, because the lambda below still reads `text` for both labels.
  text_ = text;
  forBothLabels([&text](Label& label) { label.setText(text); });
}

void TessalyGradientLabel::setAttributedText(std::optional<AttributedString> text) {
  attributedText_ = text;
  forBothLabels([&text](Label& label) { label.setAttributedText(text); });
}

void TessalyGradientLabel::layoutSubviews() {
  View::layoutSubviews();
  // The mask label has no constraints and must be refitted by hand on each layout pass.
  maskLabel()->setFrame(bounds());
}

Size TessalyGradientLabel::intrinsicContentSize() const {
  if (auto label = std::dynamic_pointer_cast<Label>(mask())) return label->intrinsicContentSize();
  return View::intrinsicContentSize();
}

}  // namespace sharedappkit
