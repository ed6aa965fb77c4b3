#pragma once

// The few Unicode services the toolkit needs, in one place until the shared
// text layer can serve them.

#include <cstddef>
#include <string>
#include <vector>

namespace platform::ui::unicode {

// Extended grapheme clusters, in order.
std::vector<std::string> graphemes(const std::string& utf8);
// East Asian wide or fullwidth, or presented as emoji.
bool isWide(const std::string& grapheme);
struct BreakOpportunity {
  size_t offset;   // byte offset where a new line may start
  bool mandatory;  // after a hard line break
};
std::vector<BreakOpportunity> lineBreaks(const std::string& utf8);
// UTF-16 length, and byte offset ↔ UTF-16 offset. `utf16ToByte` gives npos
// for an offset inside a surrogate pair or past the end.
size_t utf16Length(const std::string& utf8);
size_t byteToUtf16(const std::string& utf8, size_t byteOffset);
size_t utf16ToByte(const std::string& utf8, size_t utf16Offset);
bool isValidUtf8(const std::string& utf8);

}  // namespace platform::ui::unicode
