#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace sharedappkit {

// The image's shape filled with the colour: same size and scale, not opaque.
std::shared_ptr<platform::ui::Image> imageWithColor(const platform::ui::Image& image,
                                                    const platform::ui::Color& color);
// The frames `name0`, `name1`, … tinted; empty when there are none.
std::vector<std::shared_ptr<platform::ui::Image>> animatedImagesNamed(
    const std::string& name, const std::string& bundleFolder, const platform::ui::Color& tintColor);
// The image drawn at the given alpha.
std::shared_ptr<platform::ui::Image> imageWithAlpha(const platform::ui::Image& image, double alpha);

}  // namespace sharedappkit
