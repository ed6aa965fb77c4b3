/*
 * Keeps a label's plain and attributed text in step and measures them for layout. Setters update
 * the stored text or its attributes, then mark the display and, where the measure can change, the
 * intrinsic size as stale. Measuring uses one font for the whole text, the largest among the runs,
 * and takes the text measurer from the current Context. Sizing, baseline and line splitting all
 * build on that font.
 */
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui/TextMeasurer.h"

namespace platform::ui {

Label::Label(const Rect& frame) : View(frame) {
  setUserInteractionEnabled(false);
  isOpaque = false;
}

// Makes one uniform run from the label-wide font, colour and alignment. Null text clears the
// attributed text too, whereas an empty string still yields an attributed string.
void Label::rebuildAttributed() {
  if (!text_) {
    attributed_.reset();
    return;
  }
  TextAttributes a;
  a.font = font_;
  a.foregroundColor = textColor_;
  auto style = std::make_shared<ParagraphStyle>();
  style->alignment = alignment_;
  style->lineBreakMode = lineBreakMode;
  a.paragraphStyle = style;
  attributed_ = AttributedString(*text_, a);
}

void Label::setText(std::optional<std::string> text) {
  text_ = std::move(text);
  rebuildAttributed();
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void Label::setAttributedText(std::optional<AttributedString> text) {
  attributed_ = std::move(text);
  // Reads attributed_ because text has been moved from. Calling rebuildAttributed here would
  // flatten the caller's runs into one style.
  text_ = attributed_ ? std::optional<std::string>(attributed_->string()) : std::nullopt;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void Label::setFont(const Font& font) {
  // Stored even when there is no text, so that a later setText picks it up.
  font_ = font;
  if (attributed_ && attributed_->length() > 0) {
    TextAttributes a;
    a.font = font;
    attributed_->addAttributes(a, {0, attributed_->length()});
  }
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void Label::setTextColor(const Color& color) {
  textColor_ = color;
  if (attributed_ && attributed_->length() > 0) {
    TextAttributes a;
    a.foregroundColor = color;
    attributed_->addAttributes(a, {0, attributed_->length()});
  }
  // Colour does not affect measurement, so the intrinsic size stays valid.
  setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  if (text_ && attributed_) rebuildAttributed();
  setNeedsDisplay();
}

namespace {
// The widest font of the runs, which sets the line height.
Font dominantFont(const std::optional<AttributedString>& a, const Font& fallback) {
  Font best = fallback;
  bool any = false;
  if (a)
    a->enumerateRuns([&](const TextAttributes& attrs, TextRange) {
      // The first run with a font replaces the fallback even if it is smaller: with a fallback of
      // 17 and runs of 12 and 14 the result is 14.
      if (attrs.font && (!any || attrs.font->pointSize > best.pointSize)) best = *attrs.font;
      any = any || attrs.font.has_value();
    });
  return best;
}
}  // namespace

double Label::fontScaleToFit(const TextMeasurer& measurer, double width) const {
  if (!adjustsFontSizeToFitWidth || numberOfLines != 1 || !text_ || text_->empty() || !(width > 0))
    return 1;
  const double natural = measurer.width(*text_, dominantFont(attributed_, font_));
  if (!(natural > width)) return 1;
  // Text 200 wide in a width of 100 needs 0.5. A minimum of 0.7 wins over that, and the text still
  // overflows; a minimum of 0.25 leaves 0.5.
  return std::max(width / natural, std::clamp(minimumScaleFactor, 0.0, 1.0));
}

std::optional<AttributedString> Label::scaledAttributedText(double factor) const {
  if (!attributed_ || factor == 1) return attributed_;
  AttributedString scaled = *attributed_;
  // Walks the original while changing the copy, so the runs do not shift during the enumeration.
  // Runs without a font are scaled from the label's own.
  attributed_->enumerateRuns([&](const TextAttributes& a, TextRange range) {
    TextAttributes smaller;
    Font f = a.font.value_or(font_);
    f.pointSize *= factor;
    smaller.font = f;
    scaled.addAttributes(smaller, range);
  });
  return scaled;
}

Size Label::sizeThatFits(Size size) const {
  if (!text_ || text_->empty()) return {0, 0};
  const TextMeasurer& m = Context::current().textMeasurer();
  Font f = dominantFont(attributed_, font_);
  // A label that may shrink measures at the size it will be drawn at.
  f.pointSize *= fontScaleToFit(m, size.width);
  // A single line, or a width that is not positive, is measured without a width limit. The height
  // passed in is not used.
  const double width =
      numberOfLines == 1 || !(size.width > 0) ? std::numeric_limits<double>::max() : size.width;
  const Size s = m.boundingSize(*text_, f, width, numberOfLines);
  return {std::ceil(s.width), std::ceil(s.height)};
}

Size Label::intrinsicContentSize() const {
  // A single line without a preferred width passes 0, which means its natural, unshrunk width.
  // Several lines wrap to the current bounds.
  const double width = preferredMaxLayoutWidth > 0 ? preferredMaxLayoutWidth
                                                   : (numberOfLines == 1 ? 0 : bounds().width());
  return sizeThatFits({width, 0});
}

Baseline Label::baseline(bool last) const {
  // The text is centred vertically in the bounds.
  const TextMeasurer& m = Context::current().textMeasurer();
  const Font f = dominantFont(attributed_, font_);
  const double textHeight = sizeThatFits({bounds().width(), 0}).height;
  // At least one line is counted, since lines - 1 would wrap around for a label without text.
  const size_t lines = std::max<size_t>(1, layoutLines().size());
  // Measured from the vertical centre, with the text's top at minus half its height. Two lines of
  // height 20 with an ascender of 16 give -20 + 16 = -4 for the first baseline and 16 for the
  // last.
  const double offset =
      -textHeight / 2 + m.ascender(f) + (last ? double(lines - 1) * m.lineHeight(f) : 0);
  return {0.5, offset};
}

std::vector<std::string> Label::layoutLines() const {
  if (!text_) return {};
  const TextMeasurer& m = Context::current().textMeasurer();
  const Font f = dominantFont(attributed_, font_);
  if (numberOfLines == 1) {
    std::string one = *text_;
    // A single-line label shows line breaks as spaces instead of cutting the text at the first
    // one.
    std::replace(one.begin(), one.end(), '\n', ' ');
    return {one};
  }
  auto lines = m.lines(*text_, f, bounds().width());
  // Lines past the limit are dropped; a limit of 0 keeps them all.
  if (numberOfLines > 0 && static_cast<int>(lines.size()) > numberOfLines)
    lines.resize(numberOfLines);
  return lines;
}

}  // namespace platform::ui
