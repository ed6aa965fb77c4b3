#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/defaults/Value.h"

// The byte form of a stored value: one tag byte per value, then its payload.
//   'F' / 'T'                         Boolean
//   'i' + 8 bytes little-endian       integer
//   'd' + 8 bytes (IEEE bits, LE)     double, bit for bit
//   't' + 8 bytes (IEEE bits, LE)     date, seconds since 1970
//   's' + length + bytes              text
//   'x' + length + bytes              data
//   'a' + count + values              array
//   'm' + count + (length, key bytes, value) per entry, keys unique
// Lengths and counts are unsigned LEB128. A value is the whole blob: trailing
// bytes make it undecodable.
namespace platform::defaults {

// Arrays and dictionaries nest at most this deep; deeper values are not
// written, so a decoder can recurse without running out of stack.
inline constexpr size_t kMaxDepth = 512;

// Absent when `value` nests deeper than kMaxDepth.
std::optional<std::string> encode(const Value& value);

// Absent for anything that `encode` would not produce (bad tag, short
// payload, trailing bytes, keys not in strictly increasing byte order,
// overlong lengths, too deep), so every blob that decodes is canonical:
// encoding the result gives the same bytes back.
std::optional<Value> decode(std::span<const uint8_t> bytes);

}  // namespace platform::defaults
