/*
 * Makes recoloured or faded copies of images pixel by pixel, leaving the source unchanged and
 * keeping its pixel size and scale. Packed pixels hold alpha in the top byte, then red, green and
 * blue. Animated frames are tinted one at a time through imageWithColor.
 */
#include "SharedAppKit/Extensions/ImageExtensions.h"

#include <algorithm>
#include <cmath>

namespace sharedappkit {

using namespace platform::ui;

namespace {
uint32_t channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xff; }
// Clamping before rounding makes the result fit one byte, so shifted channels cannot spill into
// each other. 255 at factor 0.5 is 127.5 and becomes 128.
uint32_t scaled(uint32_t value, double factor) {
  return static_cast<uint32_t>(std::lround(std::clamp(value * factor, 0.0, 255.0)));
}
}  // namespace

std::shared_ptr<Image> imageWithColor(const Image& image, const Color& color) {
  auto out = std::make_shared<Image>(image.pixelWidth(), image.pixelHeight(), image.scale());
  const auto c = color.cgColor().rgbaComponents();
  for (uint32_t y = 0; y < image.pixelHeight(); ++y)
    for (uint32_t x = 0; x < image.pixelWidth(); ++x) {
      // The source only masks: its alpha times the colour's.
      const double a = channel(image.pixel(x, y), 24) / 255.0 * c[3];
      out->setPixel(x, y, c[0], c[1], c[2], a);
    }
  return out;
}

std::vector<std::shared_ptr<Image>> animatedImagesNamed(const std::string& name,
                                                        const std::string& bundleFolder,
                                                        const Color& tintColor) {
  std::vector<std::shared_ptr<Image>> out;
  // Null frames are dropped, so the result can be shorter than the loaded list.
  for (const auto& frame : Image::animatedImageNamed(name, bundleFolder))
    if (frame) out.push_back(imageWithColor(*frame, tintColor));
  return out;
}

std::shared_ptr<Image> imageWithAlpha(const Image& image, double alpha) {
  auto out = std::make_shared<Image>(image.pixelWidth(), image.pixelHeight(), image.scale());
  const double a = std::clamp(alpha, 0.0, 1.0);
  for (uint32_t y = 0; y < image.pixelHeight(); ++y)
    for (uint32_t x = 0; x < image.pixelWidth(); ++x) {
      const uint32_t p = image.pixel(x, y);
      // All four channels are scaled because packed colour is already multiplied by alpha. Opaque
      // white at 0.5 becomes 0x80808080, which still reads as white at half alpha; scaling alpha
      // alone would break that relation.
      out->setPixel(x, y,
                    (scaled(channel(p, 24), a) << 24) | (scaled(channel(p, 16), a) << 16) |
                        (scaled(channel(p, 8), a) << 8) | scaled(channel(p, 0), a));
    }
  return out;
}

}  // namespace sharedappkit
