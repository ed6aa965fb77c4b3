/*
 * Turns PNG and JPEG bytes into premultiplied ARGB bitmaps, writes bitmaps back out as PNG, and
 * finds images by name on disk. A lookup by name checks the name, picks a file by scale, reads it
 * under a size limit, chooses a decoder by signature and then applies an optional JSON sidecar.
 * Both C libraries leave on errors by longjmp, so the vectors and pointers they work with are
 * declared before setjmp. Decoding and encoding report failures through Result, while lookups by
 * name answer with null.
 */
#include "platform/ui/Image.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/files/Bundle.h"

namespace platform::ui {
namespace {

// Codes used here: 1 for an unknown format, 2 for damaged data, 3 for a codec that cannot start or
// encode, 4 for a limit check that rejects the input, 5 for an unreadable file.
Error imageError(int code, const std::string& message) { return Error("Image", code, message); }

// Adding 127 before dividing rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 =
// 100. Alpha 255 leaves a component unchanged, and no result exceeds the alpha.
uint32_t packPremultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  auto pm = [a](uint8_t c) { return static_cast<uint32_t>((c * a + 127) / 255); };
  return (uint32_t(a) << 24) | (pm(r) << 16) | (pm(g) << 8) | pm(b);
}

// A read position over bytes it does not own; the vector must outlive the decoding.
struct PngReader {
  const std::vector<uint8_t>* bytes;
  size_t offset = 0;
};

void pngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
  // png_error does not return. It ends in pngError's jump back to decodePng, so the copy below
  // runs only when enough bytes remain.
  if (reader->offset + length > reader->bytes->size()) png_error(png, "truncated PNG");
  std::memcpy(out, reader->bytes->data() + reader->offset, length);
  reader->offset += length;
}

void pngWarning(png_structp, png_const_charp) {}
// Errors leave through the jump buffer without printing.
[[noreturn]] void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

Result<std::shared_ptr<Image>> decodePng(const std::vector<uint8_t>& bytes,
                                         const ImageDecodeLimits& limits, double scale) {
  using R = Result<std::shared_ptr<Image>>;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!png) return R::failure(imageError(3, "cannot start the PNG decoder"));
  png_infop info = png_create_info_struct(png);
  std::shared_ptr<Image> image;
  std::vector<png_bytep> rows;
  std::vector<uint8_t> buffer;
  PngReader reader{&bytes, 0};
  // libpng reports errors by longjmp; nothing with a destructor may be
  // created between here and the decoding calls below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return R::failure(imageError(2, "the PNG data is damaged"));
  }
  png_set_read_fn(png, &reader, pngRead);
  png_set_user_limits(png, limits.maxWidth, limits.maxHeight);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  if (w == 0 || h == 0 || w > limits.maxWidth || h > limits.maxHeight) {
    png_destroy_read_struct(&png, &info, nullptr);
    return R::failure(imageError(4, "the PNG image is larger than allowed"));
  }
  const int colorType = png_get_color_type(png, info);
  // These transforms bring every kind of PNG to four 8-bit channels, which the buffer size and the
  // pixel loop rely on. They must all be requested before png_read_update_info. A 1-bit gray
  // image, for instance, is widened to 8 bits, then to RGB, then given an alpha byte.
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  // Transparency stored in a separate chunk becomes a real alpha channel. The filler below then
  // adds an opaque fourth byte only to images that still have no alpha.
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Widening to size_t first keeps the product out of 32-bit arithmetic. At the default limits it
  // reaches 8192 × 8192 × 4 bytes, or 256 MiB.
  buffer.resize(size_t(w) * h * 4);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = buffer.data() + size_t(y) * w * 4;
  png_read_image(png, rows.data());
  // Reads on to the end of the file, so damage after the last pixel also discards the image.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);

  // The bitmap is created only after libpng is finished, so no error jump can cross its
  // construction. PNG stores straight alpha, hence the premultiplying in the loop.
  image = std::make_shared<Image>(w, h, scale);
  for (png_uint_32 y = 0; y < h; ++y)
    for (png_uint_32 x = 0; x < w; ++x) {
      const uint8_t* p = buffer.data() + (size_t(y) * w + x) * 4;
      image->setPixel(x, y, packPremultiplied(p[0], p[1], p[2], p[3]));
    }
  return R::success(image);
}

// mgr must stay the first member: libjpeg hands back a pointer to it, and jpegFail casts that to
// the whole struct to reach the jump buffer.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the process.
void jpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void jpegSilence(j_common_ptr) {}

Result<std::shared_ptr<Image>> decodeJpeg(const std::vector<uint8_t>& bytes,
                                          const ImageDecodeLimits& limits, double scale) {
  using R = Result<std::shared_ptr<Image>>;
  jpeg_decompress_struct info;
  JpegError error;
  // jpeg_std_error fills in every handler, so the two replacements must come after it. All of this
  // precedes jpeg_create_decompress, which can already report errors.
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = jpegFail;
  error.mgr.output_message = jpegSilence;
  std::vector<uint8_t> row;
  std::shared_ptr<Image> image;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return R::failure(imageError(2, "the JPEG data is damaged"));
  }
  jpeg_create_decompress(&info);
  // The decoder reads the caller's bytes in place, so they must stay unchanged until it is
  // destroyed.
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > limits.maxWidth ||
      info.image_height > limits.maxHeight) {
    jpeg_destroy_decompress(&info);
    return R::failure(imageError(4, "the JPEG image is larger than allowed"));
  }
  // Must stand between reading the header, which sets a default, and starting the decompression.
  // It gives three bytes per pixel, also for grayscale files, as the loop's step of 3 expects.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const uint32_t w = info.output_width, h = info.output_height;
  row.resize(size_t(w) * info.output_components);
  image = std::make_shared<Image>(w, h, scale);
  while (info.output_scanline < h) {
    // Taken before the read, because jpeg_read_scanlines advances output_scanline. That advance is
    // also what ends the loop.
    const uint32_t y = info.output_scanline;
    JSAMPROW rowPointer = row.data();
    jpeg_read_scanlines(&info, &rowPointer, 1);
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = row.data() + size_t(x) * 3;
      image->setPixel(x, y, packPremultiplied(p[0], p[1], p[2], 255));
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return R::success(image);
}

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Nothing is buffered, but the function is still needed: given null, libpng would fall back to its
// stdio flush and treat the output vector as a FILE.
void pngFlush(png_structp) {}

// The size is checked before memory is allocated. A file that turns out shorter than reported
// fails the read and gives nullopt, while an empty file gives an empty vector.
std::optional<std::vector<uint8_t>> readFile(const std::string& path, size_t maxBytes) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > maxBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (!in) return std::nullopt;
  return bytes;
}

}  // namespace

// Works all or nothing: values are gathered in locals and assigned at the end, so one bad field
// leaves the image as it was. A missing sidecar is normal and passes without a note.
void Image::applySidecar(Image& image, const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With exceptions off, bad JSON yields a discarded value, which the is_object check below turns
  // away.
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  auto ignore = [&path] {
    std::fprintf(stderr, "Image sidecar %s does not read; ignored\n", path.c_str());
  };
  if (!json.is_object()) return ignore();
  EdgeInsets insets;
  if (auto it = json.find("capInsets"); it != json.end()) {
    if (!it->is_array() || it->size() != 4) return ignore();
    double values[4];
    for (size_t i = 0; i < 4; ++i) {
      if (!(*it)[i].is_number()) return ignore();
      values[i] = (*it)[i].get<double>();
      if (!std::isfinite(values[i]) || values[i] < 0) return ignore();
    }
    insets = {values[0], values[1], values[2], values[3]};
  }
  // Starts from the image's present mode, so a sidecar without this key leaves it alone.
  ImageRenderingMode mode = image.renderingMode_;
  if (auto it = json.find("renderingMode"); it != json.end()) {
    if (*it == "template") {
      mode = ImageRenderingMode::alwaysTemplate;
    } else if (*it == "original") {
      mode = ImageRenderingMode::alwaysOriginal;
    } else {
      return ignore();
    }
  }
  image.capInsets_ = insets;
  image.renderingMode_ = mode;
}

// A zero, negative or NaN scale becomes 1, as size() divides by it. Pixels start at 0, which is
// fully transparent.
Image::Image(uint32_t w, uint32_t h, double scale)
    : width_(w), height_(h), scale_(scale > 0 ? scale : 1), pixels_(size_t(w) * h, 0) {}

// Components are clamped before rounding, so 1.2 is stored as 255 and 0.5 as 128.
void Image::setPixel(uint32_t x, uint32_t y, double r, double g, double b, double a) {
  auto byte = [](double v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  setPixel(x, y, packPremultiplied(byte(r), byte(g), byte(b), byte(a)));
}

// Divides the alpha back out; zero alpha returns early since there is nothing to divide by.
// Rounding on the way in is not undone: 200 at alpha 128 was stored as 100 and reads as 100 / 128,
// about 0.781, not 0.784.
std::array<double, 4> Image::rgbaAt(uint32_t x, uint32_t y) const {
  const uint32_t p = pixel(x, y);
  const double a = ((p >> 24) & 0xff) / 255.0;
  if (a == 0) return {0, 0, 0, 0};
  return {((p >> 16) & 0xff) / 255.0 / a, ((p >> 8) & 0xff) / 255.0 / a, (p & 0xff) / 255.0 / a, a};
}

// Copies the whole bitmap, so the receiver and anyone sharing it keep their own insets.
std::shared_ptr<Image> Image::resizableImage(EdgeInsets capInsets) const {
  auto out = std::make_shared<Image>(*this);
  out->capInsets_ = capInsets;
  return out;
}

std::shared_ptr<Image> Image::withRenderingMode(ImageRenderingMode mode) const {
  auto out = std::make_shared<Image>(*this);
  out->renderingMode_ = mode;
  return out;
}

Result<std::shared_ptr<Image>> Image::decode(const std::vector<uint8_t>& bytes,
                                             const ImageDecodeLimits& limits, double scale) {
  using R = Result<std::shared_ptr<Image>>;
  if (bytes.size() > limits.maxBytes)
    return R::failure(imageError(4, "the image data is larger than allowed"));
  static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The leading bytes alone choose the decoder; the file's extension plays no part.
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSignature, 8) == 0)
    return decodePng(bytes, limits, scale);
  if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
    return decodeJpeg(bytes, limits, scale);
  return R::failure(imageError(1, "the data is neither PNG nor JPEG"));
}

Result<std::shared_ptr<Image>> Image::decodeFile(const std::string& path,
                                                 const ImageDecodeLimits& limits, double scale) {
  auto bytes = readFile(path, limits.maxBytes);
  if (!bytes) return Result<std::shared_ptr<Image>>::failure(imageError(5, "cannot read " + path));
  return decode(*bytes, limits, scale);
}

Result<std::vector<uint8_t>> Image::pngData() const {
  using R = Result<std::vector<uint8_t>>;
  std::vector<uint8_t> out;
  // Straight (not premultiplied) RGBA, rounded as c × 255 ÷ alpha, in integers.
  std::vector<uint8_t> rgba(size_t(width_) * height_ * 4);
  for (uint32_t y = 0; y < height_; ++y)
    for (uint32_t x = 0; x < width_; ++x) {
      const uint32_t px = pixel(x, y);
      const uint32_t a = px >> 24;
      uint8_t* p = rgba.data() + (size_t(y) * width_ + x) * 4;
      p[3] = static_cast<uint8_t>(a);
      for (int i = 0; i < 3; ++i) {
        const uint32_t c = (px >> (16 - 8 * i)) & 0xff;
        // A stored 100 at alpha 128 gives (25500 + 64) / 128 = 199. The minimum matters for pixels
        // set raw with a colour above their alpha: 255 at alpha 1 would otherwise wrap in the
        // byte.
        p[i] = a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
      }
    }
  std::vector<png_bytep> rows(height_);
  for (uint32_t y = 0; y < height_; ++y) rows[y] = rgba.data() + size_t(y) * width_ * 4;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!png) return R::failure(imageError(3, "cannot start the PNG encoder"));
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return R::failure(imageError(3, "PNG encoding failed"));
  }
  png_set_write_fn(png, &out, pngWrite, pngFlush);
  png_set_IHDR(png, info, width_, height_, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Fast settings: a rendered screen compresses well enough at the fastest
  // level, and any higher one costs more than drawing it (the browser view
  // encodes a frame for every touch).
  png_set_compression_level(png, 1);
  // Each row is stored as its difference from the one above, so repeated rows turn into zeros.
  // Naming one filter also spares libpng from trying several per row.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return R::success(std::move(out));
}

bool Image::isSafeResourceName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name.front() == '/' || name.back() == '/') return false;
  // Image names may hold words ("Mood - Joy"): single spaces inside the
  // last part only, so that no two names differ by blanks alone and no
  // folder is named with one.
  const size_t lastPart = name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1;
  size_t partStart = 0;
  // Runs one step past the last character so that the final part goes through the same checks as
  // those ended by a slash.
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/') {
      const std::string part = name.substr(partStart, i - partStart);
      // Refusing a leading dot covers hidden files as well as "..", so "icons/../x" cannot climb
      // out of the folder.
      if (part.empty() || part == "." || part == ".." || part.front() == '.') return false;
      if (part.front() == ' ' || part.back() == ' ') return false;
      partStart = i + 1;
      continue;
    }
    const char c = name[i];
    if (c == ' ') {
      // In "a b/c" the space lies before the last part and is refused; in "a/b c" it passes. For a
      // space at the very end, name[i + 1] is the terminating null, and the part.back() check
      // rejects it on the next step.
      if (i < lastPart || name[i + 1] == ' ') return false;
      continue;
    }
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::shared_ptr<Image> Image::named(const std::string& name, const std::string& bundleFolder,
                                    const std::optional<TraitCollection>& traits) {
  if (!isSafeResourceName(name)) return nullptr;
  const double wanted = traits ? traits->displayScale : TraitCollection::current().displayScale;
  // The wanted scale comes first, then the rest from large to small. At 2 the list is 2, 3, 2, 1;
  // the repeated entry is reached only if the first try failed. A wanted scale of 4 is skipped
  // below, leaving 3, 2, 1.
  std::vector<int> scales = {static_cast<int>(std::lround(wanted)), 3, 2, 1};
  for (int scale : scales) {
    if (scale < 1 || scale > 3) continue;
    const std::string file =
        bundleFolder + "/" + name + (scale == 1 ? "" : "@" + std::to_string(scale) + "x") + ".png";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    auto decoded = decodeFile(file, {}, scale);
    // A file that does not decode counts as missing, and the next scale is tried.
    if (decoded.isFailure()) continue;
    auto image = decoded.successValue();
    image->setName(name);
    // One sidecar serves all scales, so its name carries no "@2x" part.
    applySidecar(*image, bundleFolder + "/" + name + ".json");
    return image;
  }
  return nullptr;
}

std::shared_ptr<Image> Image::named(const std::string& name, const files::Bundle& bundle,
                                    const std::string& subdirectory,
                                    const std::optional<TraitCollection>& traits) {
  if (!isSafeResourceName(name)) return nullptr;
  if (!subdirectory.empty() && !files::Bundle::isSafeResourceName(subdirectory)) return nullptr;
  // The first root that yields a decodable image wins; an unreadable file in an earlier root does
  // not hide a good one in a later root.
  for (const auto& root : bundle.resourceRoots()) {
    const auto folder = subdirectory.empty() ? root : root / subdirectory;
    if (auto image = named(name, folder.string(), traits)) return image;
  }
  return nullptr;
}

std::vector<std::shared_ptr<Image>> Image::animatedImageNamed(const std::string& name,
                                                              const std::string& bundleFolder) {
  std::vector<std::shared_ptr<Image>> frames;
  // Frames must be numbered without gaps from 0: with walk0 and walk2 present, only walk0 is
  // returned. A name that fails the check stops at frame 0 and gives an empty list.
  for (int i = 0;; ++i) {
    auto frame = named(name + std::to_string(i), bundleFolder);
    if (!frame) break;
    frames.push_back(frame);
  }
  return frames;
}

}  // namespace platform::ui
