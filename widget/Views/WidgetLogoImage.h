#pragma once

#include "platform/ui/Image.h"
#include "platform/widgets/View.h"
#include "widget/Views/WidgetAssets.h"

namespace widget {

// The logo at its own size in a 28 × 28 frame, at the frame's leading edge;
// an empty area when the bundle has no logo.
struct WidgetLogoImage {
  static constexpr const char* name = "WidgetLogoImage";
  platform::ui::ImagePtr logo = loadWidgetLogo();

  platform::widgets::ViewNode body() const {
    using platform::widgets::Alignment;
    using platform::widgets::ViewNode;
    return ViewNode::Image(logo).frame(28.0, 28.0, Alignment::leading());
  }
};

}  // namespace widget
