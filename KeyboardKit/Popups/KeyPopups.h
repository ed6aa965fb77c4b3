#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeyboardKit/KeyLayouts/ShiftCondition.h"
#include "SharedAppKit/SharedUI/XibLoadable.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/View.h"

namespace keyboardkit {

// The character preview: a bubble that repeats the pressed key's text above
// the key, with a left-edge, right-edge or centre image.
class KeyHighlightView : public platform::ui::View,
                         public sharedappkit::XibLoadable<KeyHighlightView> {
 public:
  static constexpr const char* xibName = "KeyHighlightView";
  std::string className() const override { return "KeyHighlightView"; }

  std::weak_ptr<platform::ui::Label> label;
  std::weak_ptr<platform::ui::ImageView> backgroundImage;

  // Places the bubble over `keyFrame` (both rectangles in the coordinates of
  // the view that holds the bubble).
  void presentPreview(const std::optional<std::string>& text, const platform::ui::Rect& keyFrame,
                      const platform::ui::Rect& containerBounds);
  // The image the last presentation chose.
  const std::string& backgroundImageName() const { return imageName_; }

  void layoutSubviews() override;

 private:
  std::string imageName_;
  double keyHeight_ = 0;
};

// The long-press options: a row of alternatives that opens from the key to
// the right or to the left and highlights the option under the finger.
class KeyOptionsView : public platform::ui::View, public sharedappkit::XibLoadable<KeyOptionsView> {
 public:
  static constexpr const char* xibName = "KeyOptionsView";
  std::string className() const override { return "KeyOptionsView"; }

  std::weak_ptr<platform::ui::ImageView> upperLeftBackground;
  std::weak_ptr<platform::ui::ImageView> lowerLeftBackground;
  std::weak_ptr<platform::ui::LayoutConstraint> leftBackgroundWIdth;
  std::weak_ptr<platform::ui::ImageView> upperRightBackground;
  std::weak_ptr<platform::ui::ImageView> lowerRightBackground;
  std::weak_ptr<platform::ui::LayoutConstraint> rightBackgroundWidth;
  std::weak_ptr<platform::ui::View> highlightView;
  std::weak_ptr<platform::ui::LayoutConstraint> highlightTrailingConstraint;
  std::weak_ptr<platform::ui::LayoutConstraint> highlightLeadingConstraint;
  std::vector<std::string> options;
  std::vector<std::shared_ptr<platform::ui::Label>> optionLabels;
  int64_t startingHighlightIndex = 0;
  double highlightOffset = 0;
  double elementWidth = 44;
  std::weak_ptr<platform::ui::StackView> stackview;

  void presentOptions(const std::vector<std::string>& options, const std::string& title,
                      ShiftCondition shiftCondition, const platform::ui::Rect& keyFrame,
                      const platform::ui::Rect& containerBounds);
  // The option under the finger; -1 when there are none.
  int64_t selectedIndex() const;
  void updateHighlight();
  // The images the four pieces show, for checks: upper left, upper right,
  // lower left, lower right.
  std::vector<std::string> pieceImageNames() const { return pieceNames_; }

  void layoutSubviews() override;

  // The constraint records the nib keeps (the outlets point at them).
  std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> ownedConstraints;

 private:
  std::vector<std::string> pieceNames_;
  double keyHeight_ = 0;
};

// A filled right-pointing triangle that lets every touch through.
class TriangleView : public platform::ui::View {
 public:
  explicit TriangleView(const platform::ui::Rect& frame = {});
  std::string className() const override { return "TriangleView"; }
  const platform::ui::Color& triangleColor() const { return color_; }
  void setTriangleColor(platform::ui::Color color);
  static platform::ui::Path trianglePath(const platform::ui::Rect& rect);
  void draw(platform::ui::GraphicsContext& context, const platform::ui::Rect& rect) override;
  std::shared_ptr<platform::ui::View> hitTest(platform::ui::Point point,
                                              const platform::ui::Event* event) override;
  bool pointInside(platform::ui::Point point, const platform::ui::Event* event) const override;

 private:
  platform::ui::Color color_ = platform::ui::Color::whiteColor();
};

// Registers the factories of "KeyHighlightView" and "KeyOptionsView" in the
// keyboard resources' nib namespace (once per toolkit context is enough;
// again is harmless).
void registerKeyPopupNibs();

}  // namespace keyboardkit
