#pragma once

#include <pango/pango.h>

#include <string>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/TextMeasurer.h"

namespace platform::ui::render {

// Real metrics from Pango over DejaVu Sans; programs may install it in the
// context in place of the deterministic measurer.
class PangoTextMeasurer : public TextMeasurer {
 public:
  PangoTextMeasurer();
  ~PangoTextMeasurer() override;
  double width(const std::string& text, const Font& font) const override;
  double lineHeight(const Font& font) const override;
  std::vector<std::string> lines(const std::string& text, const Font& font,
                                 double width) const override;
  double ascender(const Font& font) const override;

  // Where the font puts its decoration lines, in points: distances above
  // the baseline of each line's top, and thicknesses.
  struct Decorations {
    double strikethroughPosition, strikethroughThickness;
    double underlinePosition, underlineThickness;
  };
  Decorations decorations(const Font& font) const;

 private:
  PangoContext* context_;
};

// The Pango font for a toolkit font: the system family (either design) is
// DejaVu Sans at the font's weight; sizes are in points of the user space.
PangoFontDescription* fontDescription(const Font& font);
// Unhinted, linear metrics: a text's width then does not depend on the scale
// it is drawn at, so what the measurer reports is what the renderer draws.
void useLinearMetrics(PangoContext* context);
// The runs of an attributed string as Pango attributes; strike and underline
// lines only when asked (the renderer draws them itself).
PangoAttrList* attributesFor(const AttributedString& text, const TraitCollection& traits,
                             bool decorations = true);

}  // namespace platform::ui::render
