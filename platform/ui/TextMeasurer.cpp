/*
 * Sizes and wraps text by arithmetic on the point size and weight, without consulting a real font.
 * The shared boundingSize relies on the virtual lines, width and lineHeight, so it works for
 * whatever measurer implements them. The deterministic lines calls width on trimmed candidates to
 * decide where to break, and width charges one or two advances per grapheme.
 */
#include "platform/ui/TextMeasurer.h"

#include <algorithm>
#include <cmath>

#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Segments.h"

namespace platform::ui {

Size TextMeasurer::boundingSize(const std::string& text, const Font& font, double maxWidth,
                                int maxLines) const {
  auto wrapped = lines(text, font, maxWidth);
  // A limit of zero or less keeps every line; otherwise the surplus lines count for neither width
  // nor height.
  if (maxLines > 0 && static_cast<int>(wrapped.size()) > maxLines) wrapped.resize(maxLines);
  double w = 0;
  for (const auto& line : wrapped) w = std::max(w, width(line, font));
  // A word too long to wrap can be wider than maxWidth, so the result is capped: 40 points of text
  // in 20 reports 20.
  return {std::min(w, maxWidth), lineHeight(font) * static_cast<double>(wrapped.size())};
}

// Weights below zero are clamped, so light faces measure like a weight of zero.
double DeterministicTextMeasurer::advance(const Font& font) {
  // Heavier weights run wider, as real faces do.
  const double weightFactor = 1.0 + std::max(0.0, weightValue(font.weight)) * 0.25;
  return font.pointSize * 0.5 * weightFactor;
}

namespace {
bool isWide(std::string_view character) {
  if (text::isEmoji(character)) return true;
  for (char32_t scalar : text::scalars(character))
    if (text::isEastAsianWide(scalar)) return true;
  return false;
}
}  // namespace

double DeterministicTextMeasurer::width(const std::string& text, const Font& font) const {
  const double unit = advance(font);
  double total = 0;
  for (std::string_view g : text::characters(text)) {
    if (g == "\n" || g == "\r\n" || g == "\r") continue;
    total += isWide(g) ? 2 * unit : unit;
  }
  return total;
}

namespace {
std::string trimTrailing(std::string s) {
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t'))
    s.pop_back();
  return s;
}
}  // namespace

std::vector<std::string> DeterministicTextMeasurer::lines(const std::string& text, const Font& font,
                                                          double maxWidth) const {
  std::vector<std::string> out;
  if (text.empty()) return out;
  size_t lineStart = 0;
  size_t lastFit = std::string::npos;
  for (const auto& opportunity : text::lineBreakOpportunities(text)) {
    // With 5-point characters and a width of 25, "aa bb cc" breaks at 3, 6 and 8. "aa bb" fits
    // exactly because its trailing space is trimmed; at 8 the candidate needs 40, so the line ends
    // at 6.
    const std::string candidate =
        trimTrailing(text.substr(lineStart, opportunity.offset - lineStart));
    const bool fits = width(candidate, font) <= maxWidth;
    if (!fits && lastFit != std::string::npos) {
      out.push_back(trimTrailing(text.substr(lineStart, lastFit - lineStart)));
      lineStart = lastFit;
    }
    // Recorded even when the candidate did not fit, so an overlong word is emitted whole at the
    // next opportunity.
    lastFit = opportunity.offset;
    if (opportunity.mandatory || opportunity.offset == text.size()) {
      out.push_back(trimTrailing(text.substr(lineStart, opportunity.offset - lineStart)));
      lineStart = opportunity.offset;
      lastFit = std::string::npos;
    }
  }
  if (lineStart < text.size()) out.push_back(trimTrailing(text.substr(lineStart)));
  return out;
}

}  // namespace platform::ui
