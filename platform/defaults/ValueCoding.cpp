/*
 * Turns a Value into a byte string and back. Encoding checks the nesting depth once, then appends
 * tag and payload recursively to a single string. Decoding moves one cursor forward over a
 * borrowed span; a helper that cannot read its part gives absent, and that ends the whole decode.
 * The two directions mirror each other tag for tag, so a change to one needs the matching change
 * in the other.
 */
#include "platform/defaults/ValueCoding.h"

#include <bit>
#include <cstring>

namespace platform::defaults {
namespace {

// Writes seven bits per byte, lowest group first, with the high bit set on every byte but the
// last. 300 gives 0xAC 0x02: the low bits are 44 (0x2C) with the high bit added, then 300 >> 7 is
// 2. The loop tests at its end so that 0 still writes one byte.
void putLength(std::string& out, uint64_t n) {
  do {
    uint8_t byte = n & 0x7f;
    n >>= 7;
    out.push_back(static_cast<char>(n ? byte | 0x80 : byte));
  } while (n);
}

// Shifting instead of copying memory makes the bytes little-endian whatever the host's own order
// is.
void putFixed(std::string& out, uint64_t bits) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

void putBytes(std::string& out, const void* bytes, size_t size) {
  putLength(out, size);
  out.append(static_cast<const char*>(bytes), size);
}

// Recurses without a depth check of its own, so the caller must have checked the depth first, as
// `encode` does.
void encodeInto(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::boolean:
      out.push_back(*value.getIf<bool>() ? 'T' : 'F');
      break;
    case Value::Kind::integer:
      out.push_back('i');
      putFixed(out, static_cast<uint64_t>(*value.getIf<int64_t>()));
      break;
    case Value::Kind::real:
      out.push_back('d');
      // The bit pattern is stored, not a number in text, so -0.0 keeps its sign and a NaN its
      // payload.
      putFixed(out, std::bit_cast<uint64_t>(*value.getIf<double>()));
      break;
    case Value::Kind::date:
      out.push_back('t');
      putFixed(out, std::bit_cast<uint64_t>(value.getIf<Date>()->secondsSince1970));
      break;
    case Value::Kind::text: {
      const std::string& text = *value.getIf<std::string>();
      out.push_back('s');
      putBytes(out, text.data(), text.size());
      break;
    }
    case Value::Kind::data: {
      const Data& data = *value.getIf<Data>();
      out.push_back('x');
      putBytes(out, data.data(), data.size());
      break;
    }
    case Value::Kind::array: {
      const Array& array = *value.getIf<Array>();
      out.push_back('a');
      putLength(out, array.size());
      for (const Value& element : array) encodeInto(out, element);
      break;
    }
    case Value::Kind::dictionary: {
      const Dictionary& dictionary = *value.getIf<Dictionary>();
      out.push_back('m');
      putLength(out, dictionary.size());
      // The map walks its keys in increasing order, by the same string comparison that the decoder
      // uses to check them.
      for (const auto& [key, element] : dictionary) {
        putBytes(out, key.data(), key.size());
        encodeInto(out, element);
      }
      break;
    }
  }
}

// Keeps `pos_` at or below the size of the span by checking before each advance, so `remaining()`
// cannot wrap around. The span is not owned, but text and data are copied out of it, so a decoded
// value does not depend on the input.
class Decoder {
 public:
  explicit Decoder(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  std::optional<Value> whole() {
    auto value = next(0);
    if (!value || pos_ != bytes_.size()) return std::nullopt;
    return value;
  }

 private:
  size_t remaining() const { return bytes_.size() - pos_; }

  // Reverses `putLength`: 0xAC 0x02 gives 44 | (2 << 7) = 300. The shift runs from 0 to 63 in
  // steps of seven, which allows ten bytes at most.
  std::optional<uint64_t> length() {
    uint64_t n = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (remaining() == 0) return std::nullopt;
      uint8_t byte = bytes_[pos_++];
      uint64_t part = byte & 0x7f;
      // The tenth byte may carry only the top bit of a 64-bit number.
      if (shift == 63 && part > 1) return std::nullopt;
      n |= part << shift;
      if (!(byte & 0x80)) {
        // A zero last byte after others means an overlong (non-canonical) form.
        if (byte == 0 && shift > 0) return std::nullopt;
        return n;
      }
    }
    // Reached when the tenth byte still announces another one.
    return std::nullopt;
  }

  std::optional<uint64_t> fixed() {
    if (remaining() < 8) return std::nullopt;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += 8;
    return bits;
  }

  std::optional<std::span<const uint8_t>> chunk() {
    auto size = length();
    // Comparing the size with what is left, instead of adding it to `pos_`, cannot overflow even
    // for a length near 2^64.
    if (!size || *size > remaining()) return std::nullopt;
    auto piece = bytes_.subspan(pos_, *size);
    pos_ += *size;
    return piece;
  }

  // A count of elements, each of which takes at least one byte: a count larger
  // than what is left is refused before anything is allocated for it.
  std::optional<uint64_t> count() {
    auto n = length();
    if (!n || *n > remaining()) return std::nullopt;
    return n;
  }

  // `depth` is the number of containers around this value. The outermost array sees 0 and the
  // 512th nested one sees 511, which passes; a container that sees 512 is refused, while a scalar
  // there is still accepted.
  std::optional<Value> next(size_t depth) {
    if (remaining() == 0) return std::nullopt;
    switch (bytes_[pos_++]) {
      case 'F':
        return Value(false);
      case 'T':
        return Value(true);
      case 'i':
        if (auto bits = fixed()) return Value(static_cast<int64_t>(*bits));
        return std::nullopt;
      case 'd':
        if (auto bits = fixed()) return Value(std::bit_cast<double>(*bits));
        return std::nullopt;
      case 't':
        if (auto bits = fixed()) return Value(Date{std::bit_cast<double>(*bits)});
        return std::nullopt;
      case 's':
        if (auto piece = chunk()) return Value(std::string(piece->begin(), piece->end()));
        return std::nullopt;
      case 'x':
        if (auto piece = chunk()) return Value(Data(piece->begin(), piece->end()));
        return std::nullopt;
      case 'a': {
        if (depth >= kMaxDepth) return std::nullopt;
        auto n = count();
        if (!n) return std::nullopt;
        Array array;
        // `count` has bounded `*n` by the bytes left, so a short blob cannot ask for a huge
        // reservation.
        array.reserve(*n);
        for (uint64_t i = 0; i < *n; ++i) {
          auto element = next(depth + 1);
          if (!element) return std::nullopt;
          array.push_back(std::move(*element));
        }
        return Value(std::move(array));
      }
      case 'm': {
        if (depth >= kMaxDepth) return std::nullopt;
        auto n = count();
        if (!n) return std::nullopt;
        Dictionary dictionary;
        for (uint64_t i = 0; i < *n; ++i) {
          auto keyBytes = chunk();
          if (!keyBytes) return std::nullopt;
          std::string key(keyBytes->begin(), keyBytes->end());
          // Accepted keys only ascend, so the last key in the map is the one read just before.
          // Strict comparison refuses a repeated key as well as one out of order.
          if (!dictionary.empty() && !(dictionary.rbegin()->first < key)) return std::nullopt;
          auto element = next(depth + 1);
          if (!element) return std::nullopt;
          // The key is greater than all present ones, so the end is the exact place for it and no
          // search is needed.
          dictionary.emplace_hint(dictionary.end(), std::move(key), std::move(*element));
        }
        return Value(std::move(dictionary));
      }
      default:
        return std::nullopt;
    }
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<std::string> encode(const Value& value) {
  // Checked up front because `encodeInto` has no way to report failure.
  if (value.depth() > kMaxDepth) return std::nullopt;
  std::string out;
  encodeInto(out, value);
  return out;
}

std::optional<Value> decode(std::span<const uint8_t> bytes) { return Decoder(bytes).whole(); }

}  // namespace platform::defaults
