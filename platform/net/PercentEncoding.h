#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// A set of bytes that stay as they are when percent-encoding; every other
// byte becomes %XX with upper-case hexadecimal digits.
class CharacterSet {
 public:
  constexpr CharacterSet() = default;
  // The set of the given ASCII characters.
  explicit CharacterSet(std::string_view characters);

  bool contains(unsigned char c) const { return bits_.test(c); }
  CharacterSet adding(std::string_view characters) const;
  CharacterSet removing(std::string_view characters) const;

  // Letters, digits and "-._~" (RFC 3986 unreserved).
  static const CharacterSet& unreserved();
  // What may stand in one query item's name or value: unreserved characters
  // and "!$'()*,;:@/?". "&", "=" and "+" are encoded, so a value can never
  // split an item or be read as a blank by a form decoder.
  static const CharacterSet& queryItemAllowed();
  // What may stand in a path: unreserved characters, sub-delimiters, ":",
  // "@" and "/".
  static const CharacterSet& pathAllowed();
  // What may stand in a whole query: unreserved characters, sub-delimiters,
  // ":", "@", "/" and "?".
  static const CharacterSet& queryAllowed();

 private:
  std::bitset<256> bits_;
};

std::string percentEncode(std::string_view text, const CharacterSet& allowed);

// Like `percentEncode`, but a "%" followed by two hexadecimal digits is an
// escape already made and stays; only a "%" that is not becomes "%25". Text
// that arrives partly escaped (a server's URL) is encoded once, never twice.
std::string percentEncodeKeepingEscapes(std::string_view text, const CharacterSet& allowed);

// Decodes %XX sequences. A "%" that is not followed by two hexadecimal digits
// makes the text undecodable (absent); "+" stays "+".
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace platform::net
