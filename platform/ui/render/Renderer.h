#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/Result.h"
#include "platform/ui/Image.h"
#include "platform/ui/TraitCollection.h"
#include "platform/ui/View.h"

namespace platform::ui::render {

struct RenderOptions {
  // The appearance to draw in; the tree's own when absent.
  std::optional<UserInterfaceStyle> style;
  // Device pixels per point; the main screen's scale when absent.
  std::optional<double> scale;
};

// Draws a view tree with cairo and Pango: z-order, transforms, alpha,
// clipping, rounded backgrounds, borders, blurred shadows, gradients,
// shape layers, masks, images (with content mode and template tint), text
// and the views' own `draw` overrides.
class Renderer {
 public:
  // The tree of `root` at its bounds, `scale` pixels per point.
  static Result<std::shared_ptr<Image>> render(View& root, const RenderOptions& options = {});
  static Result<void> writePng(View& root, const std::string& path,
                               const RenderOptions& options = {});
};

}  // namespace platform::ui::render
