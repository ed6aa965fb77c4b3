/*
 * Declares two views that show text in gradient colours and differ in when their settings take
 * effect. GradientLabel mixes plain fields, which awakeFromNib() applies, with setters that act at
 * once on the mask label or rebuild the gradient view. TessalyGradientLabel has a setter for each
 * property, which stores the value for the getter and forwards it to helpers made on demand, so
 * setters can run before the view is woken. GradientLabel derives its size from its mask label,
 * while the other class also ties its edges to a second, hidden label.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "SharedAppKit/SharedUI/GradientView.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace sharedappkit {

// Text filled with a gradient: a `GradientView` inside, masked by a label.
// The gradient view is rebuilt whenever a colour or the orientation
// changes; the size, weight and border settings apply when woken from a nib.
class GradientLabel : public platform::ui::View {
 public:
  explicit GradientLabel(const platform::ui::Rect& frame = {});
  std::string className() const override { return "GradientLabel"; }

  // Nib-settable.
  const std::optional<platform::ui::Color>& leftColor() const { return leftColor_; }
  void setLeftColor(std::optional<platform::ui::Color> color);
  const std::optional<platform::ui::Color>& rightColor() const { return rightColor_; }
  void setRightColor(std::optional<platform::ui::Color> color);
  const std::optional<std::string>& text() const { return text_; }
  void setText(std::optional<std::string> text);
  const std::optional<platform::ui::AttributedString>& attributedText() const {
    return attributedText_;
  }
  void setAttributedText(std::optional<platform::ui::AttributedString> text);
  // Read on waking; assigning it later leaves the label's font unchanged until awakeFromNib() runs
  // again.
  double textSize = 40;
  int numberOfLines = 0;
  // The flags may be set together, since weight() resolves the conflict. They count on waking and
  // again in each setFontSize() call that carries a size.
  bool isBold = false;
  bool isHeavy = false;
  bool isSemiBold = false;
  bool showBorder = false;
  // Applied on waking, and just when showBorder is true.
  double borderRadius = 0;

  const GradientView::Orientation& orientation() const { return orientation_; }
  void setOrientation(GradientView::Orientation orientation);
  // Reports the last value passed to setFontSize(), not the label's actual size: it is empty after
  // waking even though the label then uses textSize.
  const std::optional<double>& fontSize() const { return fontSize_; }
  void setFontSize(std::optional<double> size);
  const std::optional<platform::ui::Font>& font() const { return font_; }
  void setFont(std::optional<platform::ui::Font> font);
  bool adjustsFontSizeToFitWidth() const { return maskLabel_->adjustsFontSizeToFitWidth; }
  // Goes straight to the mask label with no stored copy. awakeFromNib() sets it to true, so pass
  // false after waking.
  void setAdjustsFontSizeToFitWidth(bool adjusts) {
    maskLabel_->adjustsFontSizeToFitWidth = adjusts;
  }

  // Null until a colour or orientation is set or the view is woken. A kept copy goes stale at the
  // next rebuild, so fetch it again after changes.
  const std::shared_ptr<GradientView>& gradientView() const { return gradientView_; }
  // Never null: the constructor makes the label, and no method replaces it.
  const std::shared_ptr<platform::ui::Label>& maskLabel() const { return maskLabel_; }
  // The weight the flags choose: bold, then heavy, then semibold.
  platform::ui::FontWeight weight() const;

  void awakeFromNib() override;
  void prepareForInterfaceBuilder() override;
  void layoutSubviews() override;
  platform::ui::Size intrinsicContentSize() const override;

 private:
  void updateMask();
  // Needs no colour to be set; missing ones are drawn as clear.
  void rebuildGradientView();

  std::optional<platform::ui::Color> leftColor_, rightColor_;
  std::optional<std::string> text_;
  std::optional<platform::ui::AttributedString> attributedText_;
  std::shared_ptr<GradientView> gradientView_;
  std::shared_ptr<platform::ui::Label> maskLabel_;
  GradientView::Orientation orientation_ = GradientView::Orientation::topLeftToBottomRight();
  std::optional<double> fontSize_;
  std::optional<platform::ui::Font> font_;
};

// A gradient label whose every setting applies at once; an invisible size
// label gives it its size through constraints.
class TessalyGradientLabel : public platform::ui::View {
 public:
  enum class Style { defaultStyle, blue, green, pink, orange, purple };

  explicit TessalyGradientLabel(const platform::ui::Rect& frame = {});
  std::string className() const override { return "TessalyGradientLabel"; }

  Style style() const { return style_; }
  // Overwrites both colours. Setting a colour afterwards leaves style() reporting the last style
  // chosen.
  void setStyle(Style style);
  const GradientView::Orientation& orientation() const { return orientation_; }
  void setOrientation(GradientView::Orientation orientation);
  const platform::ui::Color& leftColor() const { return leftColor_; }
  void setLeftColor(platform::ui::Color color);
  const platform::ui::Color& rightColor() const { return rightColor_; }
  void setRightColor(platform::ui::Color color);
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines);
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
  void setAdjustsFontSizeToFitWidth(bool adjusts);
  const platform::ui::Font& font() const { return font_; }
  void setFont(platform::ui::Font font);
  bool showBorder() const { return showBorder_; }
  void setShowBorder(bool show);
  double borderRadius() const { return borderRadius_; }
  void setBorderRadius(double radius);
  platform::ui::TextAlignment textAlignment() const { return textAlignment_; }
  void setTextAlignment(platform::ui::TextAlignment alignment);
  const std::optional<std::string>& text() const { return text_; }
  void setText(std::optional<std::string> text);
  const std::optional<platform::ui::AttributedString>& attributedText() const {
    return attributedText_;
  }
  void setAttributedText(std::optional<platform::ui::AttributedString> text);

  // Made on first use and kept for the view's life.
  const std::shared_ptr<GradientView>& gradientView();
  // The non-const accessors create what they return, so a call before waking makes a helper that
  // is not yet in the view.
  const std::shared_ptr<platform::ui::Label>& sizeLabel();
  const std::shared_ptr<platform::ui::Label>& maskLabel();

  void awakeFromNib() override;
  void prepareForInterfaceBuilder() override;
  void layoutSubviews() override;
  platform::ui::Size intrinsicContentSize() const override;

 private:
  void setUp();
  // Sends both stored colours together, so a change to one keeps the other.
  void applyColors();
  template <typename F>
  void forBothLabels(F&& apply) {
    // Going through the accessors makes missing labels, which lets setters run before setUp().
    // `apply` is called twice, so it must not move from what it captures.
    apply(*maskLabel());
    apply(*sizeLabel());
  }

  Style style_ = Style::defaultStyle;
  GradientView::Orientation orientation_ = GradientView::Orientation::horizontal();
  // Two whites match what setStyle() assigns for defaultStyle, so the initial style and colours
  // agree.
  platform::ui::Color leftColor_ = platform::ui::Color::whiteColor();
  platform::ui::Color rightColor_ = platform::ui::Color::whiteColor();
  int numberOfLines_ = 0;
  bool adjustsFontSizeToFitWidth_ = true;
  platform::ui::Font font_ = platform::ui::Font::systemFont(17);
  bool showBorder_ = false;
  double borderRadius_ = 0;
  platform::ui::TextAlignment textAlignment_ = platform::ui::TextAlignment::center;
  std::optional<std::string> text_;
  std::optional<platform::ui::AttributedString> attributedText_;
  // These three stay null until their accessor is first called; use the accessors and not the
  // fields.
  std::shared_ptr<GradientView> gradientView_;
  std::shared_ptr<platform::ui::Label> sizeLabel_;
  std::shared_ptr<platform::ui::Label> maskLabel_;
};

}  // namespace sharedappkit
