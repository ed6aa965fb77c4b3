/*
 * Converts between bytes and text by way of a 24-bit number, which holds three bytes or four 6-bit
 * alphabet positions. Decoding looks characters up in a table built from the same alphabet string
 * that encoding indexes, so the two directions cannot drift apart.
 */
#include "FoundationKit/Utilities/Base64.h"

#include <array>

namespace foundationkit {

namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character code to its alphabet position, with -1 for the rest, "=" included.
constexpr std::array<int8_t, 256> decodingTable() {
  std::array<int8_t, 256> table{};
  for (auto& entry : table) entry = -1;
  for (size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
  return table;
}

}  // namespace

std::string base64Encode(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t n = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One or two bytes remain, placed at the top of the number with zeros below. For "f" (0x66), n
    // is 0x660000, whose first two groups are 25 and 32: "Zg==".
    uint32_t n = uint32_t(bytes[i]) << 16;
    if (rest == 2) n |= uint32_t(bytes[i + 1]) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text) {
  static constexpr auto table = decodingTable();
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int padding = 0;
    // Only the last group may be padded; an "=" elsewhere meets -1 in the table and is refused.
    if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    uint32_t n = 0;
    for (size_t k = 0; k < 4; ++k) {
      // A padded position still shifts in six zero bits, which keeps the real bytes at their usual
      // places.
      if (k >= 4 - static_cast<size_t>(padding)) {
        n <<= 6;
        continue;
      }
      const int8_t v = table[static_cast<uint8_t>(text[i + k])];
      if (v < 0) return std::nullopt;
      n = (n << 6) | static_cast<uint32_t>(v);
    }
    out.push_back(static_cast<uint8_t>(n >> 16));
    if (padding < 2) out.push_back(static_cast<uint8_t>(n >> 8));
    if (padding < 1) out.push_back(static_cast<uint8_t>(n));
    // Bits below the last whole byte must be zero, so each text has one form.
    if (padding == 2 && (n & 0xFFFF) != 0) return std::nullopt;
    // "Zm8=" passes, while "Zm9=" leaves 0x40 in the low byte and is refused.
    if (padding == 1 && (n & 0xFF) != 0) return std::nullopt;
  }
  return out;
}

}  // namespace foundationkit
