/*
 * Spreads a fixed grid of twelve keys over the size it is given. The constructor fills the rows
 * once, and both the identifier list and the frames are read from them, so those two agree. The
 * appearance asks the source again, so after a locale change it may no longer match the separator
 * in the row.
 */
#include "KeyboardKit/KeyLayouts/NumKeyLayout.h"

#include "platform/text/Locale.h"

namespace keyboardkit {

NumKeyLayout::NumKeyLayout()
    : NumKeyLayout([] { return platform::text::Locale::current().decimalSeparator(); }) {}

NumKeyLayout::NumKeyLayout(DecimalSeparatorSource decimalSeparator)
    : source_(std::move(decimalSeparator)) {
  // `this->` is needed: the parameter of the same name hides the method and has already been moved
  // from. `source_` is set by now.
  keyRows_ = {{"1", "2", "3"},
              {"4", "5", "6"},
              {"7", "8", "9"},
              {this->decimalSeparator(), "0", "backspace"}};
}

std::string NumKeyLayout::decimalSeparator() const {
  // An empty function is treated like a locale without a separator, because calling it would
  // throw.
  std::optional<std::string> separator = source_ ? source_() : std::nullopt;
  return separator ? *separator : ".";
}

KeyAppearance NumKeyLayout::keyAppearance(const std::string& identifier) const {
  KeyAppearance appearance;
  appearance.background = identifier == decimalSeparator() || identifier == "backspace"
                              ? KeyBackground::transparent
                              : KeyBackground::special;
  return appearance;
}

std::vector<std::string> NumKeyLayout::requiredKeyIdentifiers() const {
  std::vector<std::string> out;
  for (const auto& row : keyRows_) out.insert(out.end(), row.begin(), row.end());
  return out;
}

KeyRects NumKeyLayout::keyRects(platform::ui::Size size, const platform::ui::Window*) const {
  // 20 is two margins and two gaps of 5, 25 is two margins and three gaps.
  const double keyWidth = (size.width - 20) / 3;
  const double keyHeight = (size.height - 25) / 4;
  KeyRects rects;
  for (size_t i = 0; i < keyRows_.size(); ++i) {
    for (size_t j = 0; j < keyRows_[i].size(); ++j) {
      rects[keyRows_[i][j]] =
          platform::ui::Rect(5 + static_cast<double>(j) * (keyWidth + 5),
                             5 + static_cast<double>(i) * (keyHeight + 5), keyWidth, keyHeight);
    }
  }
  return rects;
}

}  // namespace keyboardkit
