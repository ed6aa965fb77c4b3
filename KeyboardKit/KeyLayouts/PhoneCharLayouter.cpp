/*
 * Computes the frame of each key from the view size, the device's insets and gaps, and the
 * layout's current state. Row height comes first, then the common key width, then the side-key
 * width, which the third row, shift, backspace and the bottom row all build on. Frames are worked
 * out unrounded and aligned to pixels just before they are stored. The frames are keyed by
 * identifier, so if one occurs twice, the later placement replaces the earlier.
 */
#include "KeyboardKit/KeyLayouts/PhoneCharLayouter.h"

#include <algorithm>
#include <cmath>

#include "KeyboardKit/Dimensions/KeyboardDimensions.h"
#include "platform/ui/Context.h"

namespace keyboardkit {
namespace {

namespace ui = platform::ui;

// Each edge value on its own, halves away from zero.
ui::Rect pixelAligned(const ui::Rect& rect, double scale) {
  const auto align = [scale](double v) { return std::round(v * scale) / scale; };
  return {align(rect.origin.x), align(rect.origin.y), align(rect.size.width),
          align(rect.size.height)};
}

}  // namespace

KeyRects PhoneCharLayouter::keyRects(ui::Size size, const ui::Window* window) const {
  KeyRects rects;
  const double width = size.width;
  const double height = size.height;
  // Only 0 by 0 counts as empty. A size of 0 by 10 goes on and gives frames with negative sizes.
  if ((width == 0 && height == 0) || !std::isfinite(width) || !std::isfinite(height)) return rects;

  const ui::EdgeInsets insets = KeyboardDimensions::charKeyboardInsets(window);
  const ui::Size gaps = KeyboardDimensions::charKeyboardSpacing(window);
  const double hs = gaps.width;
  const double vs = gaps.height;
  double scale = ui::Screen::main().scale();
  // Alignment divides by the scale, so 0, NaN or infinity would spoil every frame. The negated
  // comparison also catches NaN.
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;

  const auto& rows = configuration().keyRows;
  static const std::vector<std::string> kNoKeys;
  // Returns a reference to a static empty row for a missing index, so missing and empty rows take
  // the same path below.
  const auto row = [&](size_t index) -> const std::vector<std::string>& {
    return index < rows.size() ? rows[index] : kNoKeys;
  };
  // The number row is expected to be the first entry of `keyRows` already; nothing here adds it.
  const size_t firstLetterRow = hasNumberRow() ? 1 : 0;
  const size_t thirdLetterRow = firstLetterRow + 2;

  // Metrics.
  const int rowGaps = hasNumberRow() ? 4 : 3;
  // There is one more row than there are gaps. For 216 points with insets 8 and 4 and gaps of 12:
  // (216 - 36 - 12) / 4 = 42.
  const double rowHeight = (height - rowGaps * vs - insets.top - insets.bottom) / (rowGaps + 1);
  const double innerWidth = width - insets.left - insets.right;
  const auto naturalWidth = [&](size_t keys) {
    const double n = static_cast<double>(keys);
    return (innerWidth - (n - 1) * hs) / n;
  };
  // The common key width comes from the rows above the third; an empty or
  // missing row has no width to offer (dividing by its 0 keys would make
  // every width infinite). Without any, keys are as wide as they are high.
  std::optional<double> commonWidth;
  for (size_t i = 0; i < thirdLetterRow; ++i) {
    if (!row(i).empty())
      commonWidth = std::min(commonWidth.value_or(INFINITY), naturalWidth(row(i).size()));
  }
  const double keyWidth = commonWidth.value_or(rowHeight);
  // Side keys are square unless the common key is wider than the row is high.
  const double side = std::max(rowHeight, keyWidth);
  const std::vector<std::string>& third = row(thirdLetterRow);
  double thirdWidth = keyWidth;
  if (!third.empty()) {
    const double m = static_cast<double>(third.size());
    // Leaves room for two side keys with a double gap next to each. With 7 keys in 369 points,
    // (369 - 84 - 24 - 36) / 7 is about 32.1, which is within 8 of 31.5, so the row keeps the
    // common width.
    const double candidate = (innerWidth - 2 * side - 4 * hs - (m - 1) * hs) / m;
    thirdWidth = std::fabs(candidate - keyWidth) < 8 ? keyWidth : candidate;
  }
  // A row of 8 or more keys can be wider than its band and reach out on both sides, so the keys
  // beside it narrow to the row's own key width.
  const double shiftWidth = third.size() >= 8 ? thirdWidth : side;

  const auto rowTop = [&](size_t index) {
    return insets.top + static_cast<double>(index) * (rowHeight + vs);
  };
  // Centres `keys` of width `keyW` in the band from `bandX`, `bandWidth` wide.
  const auto placeRow = [&](const std::vector<std::string>& keys, double bandX, double bandWidth,
                            double y, double keyW) {
    const double n = static_cast<double>(keys.size());
    // A row wider than its band gets a negative offset and stays centred. An empty row divides by
    // nothing and places nothing.
    const double start = bandX + (bandWidth - n * keyW - (n - 1) * hs) / 2;
    for (size_t k = 0; k < keys.size(); ++k) {
      rects[keys[k]] =
          pixelAligned({start + static_cast<double>(k) * (keyW + hs), y, keyW, rowHeight}, scale);
    }
  };

  for (size_t i = 0; i < thirdLetterRow; ++i)
    placeRow(row(i), insets.left, innerWidth, rowTop(i), keyWidth);
  const std::string& name = layout();
  if (name == "ar") {
    // Without a shift key the band starts one gap from the left inset.
    placeRow(third, insets.left + hs, width - 2 * hs - insets.right - side, rowTop(thirdLetterRow),
             thirdWidth);
  } else {
    placeRow(third, insets.left + side + 2 * hs, innerWidth - 2 * side - 4 * hs,
             rowTop(thirdLetterRow), thirdWidth);
  }

  const bool backspaceOnFirstRow = name == "yi" || name == "iw";
  if (name != "ar" && !backspaceOnFirstRow) {
    rects["shift"] =
        pixelAligned({insets.left, rowTop(thirdLetterRow), shiftWidth, rowHeight}, scale);
  }
  rects["backspace"] = pixelAligned(
      {width - insets.right - shiftWidth,
       rowTop(backspaceOnFirstRow ? firstLetterRow : thirdLetterRow), shiftWidth, rowHeight},
      scale);

  // The bottom row: the left group from the left edge, the right group from
  // the right edge, and the centre group sharing what is left.
  const BottomRowKeys bottom = bottomRowKeys();
  // Rows count from 0, so the index of the last row equals the number of gaps.
  const double bottomY = rowTop(static_cast<size_t>(rowGaps));
  const double wideKey = 2 * side + hs;
  const auto keyWidthOf = [&](const std::string& identifier) {
    if (identifier == "emoji" || identifier == "switch") return side;
    if (identifier == "return") return wideKey;
    // Alone on the left, "symbols" takes the room of two side keys and their gap, so the centre
    // group starts where it would with two keys.
    if (identifier == "symbols")
      return keyboardType() == KeyboardType::asciiCapable && !hasSwitchKey() ? wideKey : side;
    return keyWidth;
  };
  double leftWidth = 0;
  for (const std::string& identifier : bottom.leftKeys) {
    const double w = keyWidthOf(identifier);
    rects[identifier] = pixelAligned({insets.left + leftWidth, bottomY, w, rowHeight}, scale);
    leftWidth += w + hs;
  }
  const double bandMaxX = insets.left + innerWidth;
  double rightWidth = 0;
  // Walks backwards so that the last key of the group touches the right inset.
  for (auto it = bottom.rightKeys.rbegin(); it != bottom.rightKeys.rend(); ++it) {
    const double w = keyWidthOf(*it);
    rects[*it] = pixelAligned({bandMaxX - rightWidth - w, bottomY, w, rowHeight}, scale);
    rightWidth += w + hs;
  }
  if (!bottom.centerKeys.empty()) {
    // Both widths already include the gap towards the centre. The key width below fills the span
    // exactly, so centring adds no offset.
    const double span = innerWidth - leftWidth - rightWidth;
    const double n = static_cast<double>(bottom.centerKeys.size());
    placeRow(bottom.centerKeys, insets.left + leftWidth, span, bottomY, (span - (n - 1) * hs) / n);
  }
  return rects;
}

}  // namespace keyboardkit
