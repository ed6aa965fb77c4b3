#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KeyboardKit/KeyLayouts/KeyLayout.h"

namespace keyboardkit {

// The number pad: three columns of digits over four rows, the bottom row
// holding the decimal separator, "0" and "backspace".
class NumKeyLayout : public KeyLayout {
 public:
  // Where the decimal separator comes from; absent when the locale has none.
  using DecimalSeparatorSource = std::function<std::optional<std::string>()>;

  // The separator of the user's current locale.
  NumKeyLayout();
  explicit NumKeyLayout(DecimalSeparatorSource decimalSeparator);

  // Rows "1" "2" "3", "4" "5" "6", "7" "8" "9" and separator, "0",
  // "backspace"; the separator as the source gave it at creation, "." when
  // it gave none.
  const std::vector<std::vector<std::string>>& keyRows() const { return keyRows_; }

  // Backspace and the decimal separator (asked for again) stand on the
  // background itself; every other key is a special key. No title, icon or
  // font: the key shows its identifier.
  KeyAppearance keyAppearance(const std::string& identifier) const override;
  bool showKeyHighlight(const std::string&) const override { return false; }
  std::vector<std::string> requiredKeyIdentifiers() const override;
  // A 5-point margin and 5-point gaps on every side; the frames are not
  // aligned to pixels.
  KeyRects keyRects(platform::ui::Size size, const platform::ui::Window* window) const override;
  std::optional<std::vector<std::string>> options(const std::string&) const override {
    return std::nullopt;
  }

 private:
  std::string decimalSeparator() const;

  DecimalSeparatorSource source_;
  std::vector<std::vector<std::string>> keyRows_;
};

}  // namespace keyboardkit
