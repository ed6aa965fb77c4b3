// Decodes arbitrary bytes as a downloaded image (PNG or JPEG, told apart by
// their signature) under small limits, so that a hostile file can neither
// crash the decoder nor make it allocate past the limits; an image that
// decodes must hold the pixels its size promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/ui/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::ui;
  const std::vector<uint8_t> bytes(data, data + size);
  ImageDecodeLimits limits;
  limits.maxWidth = 1024;
  limits.maxHeight = 1024;
  const std::optional<std::shared_ptr<Image>> decoded = Image::decode(bytes, limits, 2).value();
  if (!decoded) return 0;
  const std::shared_ptr<Image>& image = *decoded;
  if (image->pixelWidth() == 0 || image->pixelHeight() == 0 ||
      image->pixelWidth() > limits.maxWidth || image->pixelHeight() > limits.maxHeight)
    std::abort();
  // The corners are readable: the bitmap is as large as it says.
  image->rgbaAt(0, 0);
  image->rgbaAt(image->pixelWidth() - 1, image->pixelHeight() - 1);
  return 0;
}
