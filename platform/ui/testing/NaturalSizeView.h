#pragma once

#include "platform/ui/View.h"

namespace platform::ui::testing {

// A view with a natural size of its own, as a label or an image has.
class NaturalSizeView : public View {
 public:
  explicit NaturalSizeView(Size size) : size_(size) {}
  Size intrinsicContentSize() const override { return size_; }

 private:
  Size size_;
};

}  // namespace platform::ui::testing
