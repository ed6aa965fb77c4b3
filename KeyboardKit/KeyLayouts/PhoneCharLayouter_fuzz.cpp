// Decodes a layout file and places its keys on a phone of random size and
// class: whatever the file holds, no frame may come out infinite or NaN.
//
// Input: an 8-byte header, then the layout JSON.
//   bytes 0-1, 2-3  width and height in quarter points (little endian)
//   byte 4          the device: an index into kDevices
//   byte 5          bits: number row, switch key, extra full stop, landscape
//   byte 6          the keyboard type's raw value (unknown ones included)
//   byte 7          the layout name: an index into kLayoutNames
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "KeyboardKit/KeyLayouts/PhoneCharLayouter.h"
#include "platform/ui/Context.h"

namespace {

namespace ui = platform::ui;
using keyboardkit::CharKeyLayoutConfiguration;
using keyboardkit::PhoneCharLayouter;

struct Device {
  double width;
  double height;
  double scale;
  ui::UserInterfaceIdiom idiom;
};

constexpr auto kPhone = ui::UserInterfaceIdiom::phone;
constexpr auto kPad = ui::UserInterfaceIdiom::pad;
constexpr Device kDevices[] = {
    {320, 480, 2, kPhone},
    {320, 568, 2, kPhone},
    {375, 667, 2, kPhone},
    {414, 736, 3, kPhone},
    {375, 812, 3, kPhone},
    {414, 896, 2, kPhone},
    {414, 896, 3, kPhone},
    {390, 844, 3, kPhone},
    {428, 926, 3, kPhone},
    {375, 812, 2, kPhone},
    {810, 1080, 2, kPad},
    {820, 1180, 2, kPad},
    {768, 1024, 2, kPad},
    {834, 1194, 2, kPad},
    {1024, 1366, 2, kPad},
    {744, 1133, 2, kPad},
    {375, 667, 2, ui::UserInterfaceIdiom::unspecified},
};
constexpr const char* kLayoutNames[] = {"qwerty", "ar", "yi", "iw"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const double width = (data[0] | data[1] << 8) / 4.0;
  const double height = (data[2] | data[3] << 8) / 4.0;
  const Device& device = kDevices[data[4] % std::size(kDevices)];
  const bool numberRow = data[5] & 1;
  const bool switchKey = data[5] & 2;
  const bool extraFullStop = data[5] & 4;
  const bool landscape = data[5] & 8;
  const auto type = static_cast<PhoneCharLayouter::KeyboardType>(data[6] % 16);
  const char* layoutName = kLayoutNames[data[7] % std::size(kLayoutNames)];

  std::optional<CharKeyLayoutConfiguration> configuration =
      CharKeyLayoutConfiguration::decode(std::span<const uint8_t>(data + 8, size - 8));
  if (!configuration) return 0;
  if (numberRow) {
    configuration->keyRows.insert(configuration->keyRows.begin(),
                                  {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"});
  }

  ui::DeviceProfile profile;
  profile.screenSize = {device.width, device.height};
  profile.scale = device.scale;
  profile.idiom = device.idiom;
  profile.landscape = landscape;
  ui::Context::current().setProfile(profile);

  const PhoneCharLayouter layout(*std::move(configuration), std::nullopt, type, switchKey,
                                 numberRow, extraFullStop, layoutName, "en");
  (void)layout.requiredKeyIdentifiers();
  for (const auto& [key, frame] : layout.keyRects({width, height}, nullptr)) {
    if (!std::isfinite(frame.origin.x) || !std::isfinite(frame.origin.y) ||
        !std::isfinite(frame.size.width) || !std::isfinite(frame.size.height))
      std::abort();
  }
  return 0;
}
