/*
 * Turns raw numbers into enum values through explicit cases, so an unlisted number gives nullopt
 * instead of an enum value without a name.
 */
#include "SharedAppKit/Zip/ZipTypes.h"

namespace sharedappkit {

std::optional<EntryType> entryTypeFromRaw(int raw) {
  switch (raw) {
    case 0:
      return EntryType::file;
    case 1:
      return EntryType::directory;
    case 2:
      return EntryType::symlink;
    default:
      return std::nullopt;
  }
}

// Code 8 gives deflate, while 9 gives nullopt.
std::optional<CompressionMethod> compressionMethodFromCode(std::uint16_t code) {
  switch (code) {
    case 0:
      return CompressionMethod::none;
    case 8:
      return CompressionMethod::deflate;
    default:
      return std::nullopt;
  }
}

}  // namespace sharedappkit
