/*
 * Looks font weights up in one table that serves values, names and parsing alike, and derives a
 * font in another design if the device profile allows it.
 */
#include "platform/ui/Font.h"

#include "platform/ui/Context.h"

namespace platform::ui {
namespace {
struct WeightEntry {
  FontWeight weight;
  const char* name;
  double value;
};
// The lookups scan these rows, so a weight added to the enum needs a row here or it reads as 0 and
// "regular".
constexpr WeightEntry kWeights[] = {
    {FontWeight::ultraLight, "ultraLight", -0.8},
    {FontWeight::thin, "thin", -0.6},
    {FontWeight::light, "light", -0.4},
    {FontWeight::regular, "regular", 0.0},
    {FontWeight::medium, "medium", 0.23},
    {FontWeight::semibold, "semibold", 0.3},
    {FontWeight::bold, "bold", 0.4},
    {FontWeight::heavy, "heavy", 0.56},
    {FontWeight::black, "black", 0.62},
};
}  // namespace

double weightValue(FontWeight weight) {
  for (const auto& e : kWeights)
    if (e.weight == weight) return e.value;
  return 0;
}

std::string toString(FontWeight weight) {
  for (const auto& e : kWeights)
    if (e.weight == weight) return e.name;
  return "regular";
}

std::optional<FontWeight> fontWeightFromString(const std::string& text) {
  // The match is exact and case-sensitive: "bold" parses, "Bold" gives nullopt.
  for (const auto& e : kWeights)
    if (text == e.name) return e.weight;
  return std::nullopt;
}

std::optional<Font> Font::withDesign(FontDesign wanted) const {
  if (wanted == FontDesign::rounded && !Context::current().profile().roundedFontAvailable)
    return std::nullopt;
  Font f = *this;
  f.design = wanted;
  return f;
}

}  // namespace platform::ui
