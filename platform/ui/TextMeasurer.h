#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

// Measures text for layout. The default is deterministic so that layout
// tests do not depend on installed fonts; the renderer offers one over
// Pango for programs that want real metrics.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // The advance of a single-line run.
  virtual double width(const std::string& text, const Font& font) const = 0;
  virtual double lineHeight(const Font& font) const = 0;
  // From a line's top to its baseline.
  virtual double ascender(const Font& font) const { return lineHeight(font) * 0.8; }
  // The text broken into lines no wider than `width` (a word wider than the
  // width gets a line of its own); hard line breaks always break.
  virtual std::vector<std::string> lines(const std::string& text, const Font& font,
                                         double width) const = 0;
  // The size of the text wrapped to `width`, with at most `maxLines` lines
  // (0 for no limit).
  Size boundingSize(const std::string& text, const Font& font, double width,
                    int maxLines = 0) const;
};

// A fixed advance per grapheme that grows with the weight; East Asian wide
// and fullwidth characters and emoji take twice as much. Lines are 1.2 ×
// the point size and wrap greedily at line-break opportunities.
class DeterministicTextMeasurer : public TextMeasurer {
 public:
  double width(const std::string& text, const Font& font) const override;
  double lineHeight(const Font& font) const override { return font.pointSize * 1.2; }
  std::vector<std::string> lines(const std::string& text, const Font& font,
                                 double width) const override;
  // The advance of one narrow grapheme.
  static double advance(const Font& font);
};

}  // namespace platform::ui
