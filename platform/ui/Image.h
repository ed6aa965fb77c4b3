#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TraitCollection.h"

namespace platform::files {
class Bundle;
}

namespace platform::ui {

enum class ImageRenderingMode { automatic = 0, alwaysOriginal = 1, alwaysTemplate = 2 };

// Limits a caller puts on bytes it decodes from outside.
struct ImageDecodeLimits {
  size_t maxBytes = 20 * 1024 * 1024;
  uint32_t maxWidth = 8192;
  uint32_t maxHeight = 8192;
};

// A bitmap: premultiplied ARGB32 in native byte order, one 32-bit word per
// pixel with rows `stride` bytes apart, as cairo's image surfaces hold it.
// Its size in points is the pixel size divided by its scale.
class Image {
 public:
  Image(uint32_t pixelWidth, uint32_t pixelHeight, double scale = 1);

  uint32_t pixelWidth() const { return width_; }
  uint32_t pixelHeight() const { return height_; }
  size_t stride() const { return static_cast<size_t>(width_) * 4; }
  double scale() const { return scale_; }
  Size size() const { return {width_ / scale_, height_ / scale_}; }
  ImageRenderingMode renderingMode() const { return renderingMode_; }
  // Points kept unscaled at each edge when the image is stretched: corners
  // stay as they are, edges stretch along one axis and the centre along
  // both. All zero: the image stretches whole.
  const EdgeInsets& capInsets() const { return capInsets_; }
  std::shared_ptr<Image> resizableImage(EdgeInsets capInsets) const;
  const std::string& name() const { return name_; }

  uint32_t* data() { return pixels_.data(); }
  const uint32_t* data() const { return pixels_.data(); }
  uint32_t pixel(uint32_t x, uint32_t y) const { return pixels_[size_t(y) * width_ + x]; }
  void setPixel(uint32_t x, uint32_t y, uint32_t argb) { pixels_[size_t(y) * width_ + x] = argb; }
  // Sets a pixel from straight (not premultiplied) components in 0…1.
  void setPixel(uint32_t x, uint32_t y, double r, double g, double b, double a);
  // The pixel's straight components in 0…1.
  std::array<double, 4> rgbaAt(uint32_t x, uint32_t y) const;

  std::shared_ptr<Image> withRenderingMode(ImageRenderingMode mode) const;
  std::shared_ptr<Image> copy() const { return std::make_shared<Image>(*this); }
  void setName(std::string name) { name_ = std::move(name); }

  // Decodes PNG or JPEG bytes (told apart by their signature).
  static Result<std::shared_ptr<Image>> decode(const std::vector<uint8_t>& bytes,
                                               const ImageDecodeLimits& limits = {},
                                               double scale = 1);
  static Result<std::shared_ptr<Image>> decodeFile(const std::string& path,
                                                   const ImageDecodeLimits& limits = {},
                                                   double scale = 1);
  // Writes the image as an 8-bit RGBA PNG.
  Result<std::vector<uint8_t>> pngData() const;

  // `<bundleFolder>/<name>.png`, preferring the `@Nx` file of the traits'
  // scale, then the other scales. A sidecar `<name>.json` beside it may give
  // {"capInsets": [top, left, bottom, right], "renderingMode": "template"};
  // a sidecar that does not read is ignored with a note on stderr. Absent for a missing file or an
  // unsafe name (only letters, digits, '_', '-', '.', '/' between parts, and
  // single spaces inside the last part).
  static std::shared_ptr<Image> named(const std::string& name, const std::string& bundleFolder,
                                      const std::optional<TraitCollection>& traits = {});
  // The same, searched in `subdirectory` of every resource root of the
  // bundle in order (generated files in the build tree, then resources/).
  static std::shared_ptr<Image> named(const std::string& name, const files::Bundle& bundle,
                                      const std::string& subdirectory = "",
                                      const std::optional<TraitCollection>& traits = {});
  // Frames `name0`, `name1`, … until the first missing one; absent when
  // there is no frame 0.
  static std::vector<std::shared_ptr<Image>> animatedImageNamed(const std::string& name,
                                                                const std::string& bundleFolder);

  static bool isSafeResourceName(const std::string& name);

 private:
  static void applySidecar(Image& image, const std::string& path);

 public:
 private:
  uint32_t width_;
  uint32_t height_;
  double scale_;
  ImageRenderingMode renderingMode_ = ImageRenderingMode::automatic;
  EdgeInsets capInsets_;
  std::string name_;
  std::vector<uint32_t> pixels_;
};

using ImagePtr = std::shared_ptr<const Image>;

}  // namespace platform::ui
