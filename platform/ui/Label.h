#pragma once

#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace platform::ui {
class TextMeasurer;
}

namespace platform::ui {

// Text and attributed text are kept in step: setting one sets the other.
class Label : public View {
 public:
  explicit Label(const Rect& frame = {});
  std::string className() const override { return "Label"; }

  std::optional<std::string> text() const { return text_; }
  void setText(std::optional<std::string> text);
  std::optional<AttributedString> attributedText() const { return attributed_; }
  void setAttributedText(std::optional<AttributedString> text);
  Font font() const { return font_; }
  void setFont(const Font& font);
  Color textColor() const { return textColor_; }
  void setTextColor(const Color& color);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment);
  int numberOfLines = 1;
  LineBreakMode lineBreakMode = LineBreakMode::byTruncatingTail;
  bool adjustsFontSizeToFitWidth = false;
  double minimumScaleFactor = 0;
  double preferredMaxLayoutWidth = 0;
  bool isHighlighted = false;
  std::optional<Color> highlightedTextColor;

  Size intrinsicContentSize() const override;
  Size sizeThatFits(Size size) const override;
  Baseline baseline(bool last) const override;
  // With adjustsFontSizeToFitWidth on a single line: the factor (down to
  // minimumScaleFactor) the fonts shrink by so that the text fits `width`
  // as `measurer` measures it; 1 otherwise.
  double fontScaleToFit(const TextMeasurer& measurer, double width) const;
  // The attributed text with every font scaled by `factor`.
  std::optional<AttributedString> scaledAttributedText(double factor) const;
  // The lines as they would be drawn into the bounds.
  std::vector<std::string> layoutLines() const;

 private:
  void rebuildAttributed();
  std::optional<std::string> text_;
  std::optional<AttributedString> attributed_;
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::label();
  TextAlignment alignment_ = TextAlignment::natural;
};

}  // namespace platform::ui
