#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace sharedappkit {

namespace detail {
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
}  // namespace detail

// The reflected CRC-32 of ZIP, zlib and IEEE 802.3 (polynomial 0xEDB88320).
inline constexpr std::array<std::uint32_t, 256> crcTable = detail::makeCrcTable();

// The CRC-32 of `bytes` continued from `checksum` (0 starts a new one).
// Computed by zlib, which gives the table's values several times faster.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t checksum = 0);

// The same, byte by byte through `crcTable`: the reference the fast one is
// held to.
std::uint32_t crc32Bytewise(std::span<const std::uint8_t> bytes, std::uint32_t checksum = 0);

}  // namespace sharedappkit
