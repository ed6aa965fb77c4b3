/*
 * Checks image decoding, encoding and named lookup, and how an image view places what was loaded.
 * Two helpers build PNG and JPEG bytes in memory, so the decode tests need no fixture files. The
 * lookup test writes such PNGs to a temporary directory, loads them by name and scale, and passes
 * the loaded icon on to a view.
 */
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/ui/ImageView.h"
#include "platform/ui/testing/UiTest.h"

namespace platform::ui {
namespace {

using ImageTest = testing::UiTest;

// Red alternates between 0 and 1 with the parity of x + y, while blue stays 1 and alpha 0.5, so
// neighbouring pixels differ and a shifted row or column would show.
std::vector<uint8_t> checkerPng(uint32_t w, uint32_t h) {
  Image img(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) img.setPixel(x, y, (x + y) % 2, 0, 1, 0.5);
  return img.pngData().resolve();
}

// The standard error manager ends the process on a fatal libjpeg error, so no failure result is
// handled here.
std::vector<uint8_t> redJpeg(int w, int h) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so it has to be set first; the quality call then
  // adjusts the tables that the defaults set up.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  // Only the red byte of each triple is set. The same row is written for each scanline.
  for (int x = 0; x < w; ++x) row[x * 3] = 255;
  while (info.next_scanline < info.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  // out and size are final only after jpeg_finish_compress. The buffer was allocated by the memory
  // destination and is not released by jpeg_destroy_compress, hence the copy and the separate
  // free.
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&info);
  free(out);
  return bytes;
}

TEST(ImageDecode, ReadsPngAndJpegIntoPremultipliedPixels) {
  auto png = Image::decode(checkerPng(4, 3), {}, 2).resolve();
  EXPECT_EQ(png->pixelWidth(), 4u);
  EXPECT_EQ(png->size(), (Size{2, 1.5}));
  // Half-transparent blue and magenta: premultiplied by alpha.
  EXPECT_EQ(png->pixel(0, 0), 0x80000080u);
  // The packed order is alpha, red, green, blue. Half of 255 is 127.5, which rounds to 128, or
  // 0x80, for alpha and for each full channel.
  EXPECT_EQ(png->pixel(1, 0), 0x80800080u);
  const auto jpeg = Image::decode(redJpeg(8, 8)).resolve();
  const auto rgba = jpeg->rgbaAt(3, 3);
  // JPEG is lossy, so the colours get a tolerance; it carries no alpha, so that must be exactly 1.
  EXPECT_GT(rgba[0], 0.95);
  EXPECT_LT(rgba[1], 0.05);
  EXPECT_EQ(rgba[3], 1);
}

TEST(ImageEncode, PngKeepsEveryPremultipliedValue) {
  // Each column an alpha, each row a premultiplied channel value up to it:
  // encoding unpremultiplies, decoding premultiplies, and nothing may drift.
  Image image(256, 256);
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; ++c) {
      // Capping at alpha keeps the pixel a valid premultiplied one. For a = 200 and c = 50 the
      // channels are 50, 150 and 25; for c = 250, v becomes 200 and green 0.
      const uint32_t v = std::min(c, a);
      image.setPixel(a, c, a << 24 | v << 16 | (a - v) << 8 | v / 2);
    }
  const auto back = Image::decode(image.pngData().resolve()).resolve();
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; ++c)
      ASSERT_EQ(back->pixel(a, c), image.pixel(a, c)) << "alpha " << a << " value " << c;
}

TEST(ImageDecode, RejectsDamagedDataAndWhatExceedsTheCallersLimits) {
  auto bytes = checkerPng(16, 16);
  EXPECT_TRUE(Image::decode({1, 2, 3}).isFailure());
  auto truncated = bytes;
  truncated.resize(bytes.size() / 2);
  EXPECT_TRUE(Image::decode(truncated).isFailure());
  auto corrupt = bytes;
  // The PNG signature and header chunk fill the first 33 bytes, so starting at 40 leaves them
  // intact and the damage has to be caught further in.
  for (size_t i = 40; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5a;
  EXPECT_TRUE(Image::decode(corrupt).isFailure());
  // One limit is broken at a time: the byte count by one, then the width by one, then the width of
  // a JPEG.
  EXPECT_TRUE(Image::decode(bytes, {bytes.size() - 1, 100, 100}).isFailure());
  EXPECT_TRUE(Image::decode(bytes, {1 << 20, 15, 100}).isFailure());
  EXPECT_TRUE(Image::decode(redJpeg(32, 8), {1 << 20, 16, 100}).isFailure());
  auto jpeg = redJpeg(8, 8);
  jpeg.resize(20);  // the header is cut short
  EXPECT_TRUE(Image::decode(jpeg).isFailure());
}

TEST_F(ImageTest, NamedImagesPreferTheTraitScaleAndCheckNames) {
  // The process id keeps test runs going on at the same time out of each other's files.
  const auto dir =
      std::filesystem::temp_directory_path() / ("ui-images-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const std::string& name, uint32_t side) {
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is looked up.
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(checkerPng(side, side).data()),
               static_cast<std::streamsize>(checkerPng(side, side).size()));
  };
  write("icon.png", 10);
  write("icon@2x.png", 20);
  write("icon@3x.png", 30);
  write("spin0.png", 4);
  write("spin1.png", 4);
  TraitCollection traits;
  traits.displayScale = 3;
  auto icon = Image::named("icon", dir.string(), traits);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->scale(), 3);
  // 30 pixels at scale 3 make 10 points, the same size as the plain 10 pixel file.
  EXPECT_EQ(icon->size(), (Size{10, 10}));
  traits.displayScale = 2;
  EXPECT_EQ(Image::named("icon", dir.string(), traits)->pixelWidth(), 20u);
  EXPECT_EQ(Image::named("missing", dir.string(), traits), nullptr);
  for (const char* unsafe : {"../icon", "/etc/passwd", "a/../../b", ".hidden", "x;y", ""})
    EXPECT_EQ(Image::named(unsafe, dir.string(), traits), nullptr) << unsafe;
  write("Mood - Joy.png", 4);
  EXPECT_TRUE(Image::named("Mood - Joy", dir.string(), traits));
  struct Case {
    const char* name;
    bool safe;
  };
  // Single spaces are accepted inside the last path component only. Leading, trailing or doubled
  // spaces, tabs, no-break spaces and spaces in a directory part are refused.
  const Case names[] = {
      {"Mood - Joy", true},
      {"flags/Mood - Joy", true},
      {"Mood-Joy", true},
      {" Mood - Joy", false},
      {"Mood - Joy ", false},
      {"Mood  - Joy", false},
      {"my flags/Joy", false},
      {"flags /Joy", false},
      {"Mood\t- Joy", false},
      {"Mood -\u00a0Joy", false},
      {" ", false},
  };
  for (const Case& c : names) EXPECT_EQ(Image::isSafeResourceName(c.name), c.safe) << c.name;
  EXPECT_EQ(Image::animatedImageNamed("spin", dir.string()).size(), 2u);
  EXPECT_TRUE(Image::animatedImageNamed("none", dir.string()).empty());
  std::filesystem::remove_all(dir);

  auto view = std::make_shared<ImageView>(Rect{0, 0, 100, 50});
  view->setImage(icon);
  view->contentMode = ContentMode::scaleAspectFit;
  EXPECT_EQ(view->imageRect(), (Rect{25, 0, 50, 50}));
  view->contentMode = ContentMode::center;
  // Centring works in points, not pixels: (100 - 10) / 2 is 45 and (50 - 10) / 2 is 20.
  EXPECT_EQ(view->imageRect(), (Rect{45, 20, 10, 10}));
  EXPECT_FALSE(view->drawsAsTemplate());
  view->setImage(icon->withRenderingMode(ImageRenderingMode::alwaysTemplate));
  EXPECT_TRUE(view->drawsAsTemplate());
  EXPECT_EQ(view->intrinsicContentSize(), (Size{10, 10}));
}

}  // namespace
}  // namespace platform::ui
