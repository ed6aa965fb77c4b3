/*
 * Encodes and decodes %XX sequences byte by byte, with a 256-bit set deciding which bytes may
 * stand as they are. The ready-made sets all grow from the unreserved characters and are built
 * once, on first use. Both encoding functions share one loop and differ in a single flag, while
 * decoding needs no set.
 */
#include "platform/net/PercentEncoding.h"

namespace platform::net {
namespace {

constexpr std::string_view kUnreserved =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

CharacterSet::CharacterSet(std::string_view characters) {
  // `char` may be signed; without the cast a byte above 127 could turn into a huge index, and
  // `bitset::set` throws on that.
  for (char c : characters) bits_.set(static_cast<unsigned char>(c));
}

CharacterSet CharacterSet::adding(std::string_view characters) const {
  CharacterSet copy = *this;
  for (char c : characters) copy.bits_.set(static_cast<unsigned char>(c));
  return copy;
}

CharacterSet CharacterSet::removing(std::string_view characters) const {
  CharacterSet copy = *this;
  for (char c : characters) copy.bits_.reset(static_cast<unsigned char>(c));
  return copy;
}

const CharacterSet& CharacterSet::unreserved() {
  static const CharacterSet set(kUnreserved);
  return set;
}

const CharacterSet& CharacterSet::queryItemAllowed() {
  static const CharacterSet set = unreserved().adding("!$'()*,;:@/?");
  return set;
}

const CharacterSet& CharacterSet::pathAllowed() {
  static const CharacterSet set = unreserved().adding("!$&'()*+,;=:@/");
  return set;
}

const CharacterSet& CharacterSet::queryAllowed() {
  static const CharacterSet set = unreserved().adding("!$&'()*+,;=:@/?");
  return set;
}

namespace {

std::string encode(std::string_view text, const CharacterSet& allowed, bool keepEscapes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    // Only the "%" is let through here. Its two digits take their own turns in the loop, so an
    // escape stays whole only if `allowed` holds them, as the sets above do.
    const bool escape = keepEscapes && c == '%' && i + 2 < text.size() &&
                        hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0;
    if (escape || allowed.contains(byte)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      // The high four bits come first: byte 0xC3 gives "C" and then "3".
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

}  // namespace

std::string percentEncode(std::string_view text, const CharacterSet& allowed) {
  return encode(text, allowed, false);
}

std::string percentEncodeKeepingEscapes(std::string_view text, const CharacterSet& allowed) {
  return encode(text, allowed, true);
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // A sequence cut off by the end of the text counts as a bad digit, so "%4" is refused like
    // "%zz".
    const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    // Skips the two digits. Output is not decoded again: "%2541" gives "%41", not "A".
    i += 2;
  }
  return out;
}

}  // namespace platform::net
