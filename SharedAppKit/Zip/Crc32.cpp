/*
 * Computes one checksum in two ways, through zlib and through `crcTable`.
 */
#include "SharedAppKit/Zip/Crc32.h"

#include <zlib.h>

namespace sharedappkit {

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t checksum) {
  // zlib answers a null buffer with 0, which would lose the running checksum.
  if (bytes.empty()) return checksum;
  return static_cast<std::uint32_t>(crc32_z(checksum, bytes.data(), bytes.size()));
}

std::uint32_t crc32Bytewise(std::span<const std::uint8_t> bytes, std::uint32_t checksum) {
  // Undoes the final inversion of the previous piece, so that pieces chain.
  std::uint32_t reg = ~checksum;
  for (std::uint8_t b : bytes) reg = (reg >> 8) ^ crcTable[(reg ^ b) & 0xFF];
  return ~reg;
}

}  // namespace sharedappkit
