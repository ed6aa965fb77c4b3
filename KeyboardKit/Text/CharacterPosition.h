#pragma once

// Positions in host text, counted in characters (extended grapheme
// clusters). A value is not tied to a text: any integer is valid, negative
// ones included, and operations that meet a concrete string check bounds
// there.

#include <compare>
#include <concepts>
#include <cstdint>
#include <functional>

namespace keyboardkit {

namespace detail {
struct CursorTag {};
struct CharacterTag {};
}  // namespace detail

template <typename Tag>
struct TextPosition {
  int64_t rawValue = 0;

  constexpr TextPosition() = default;
  // Implicit, so that an integer literal is a position.
  constexpr TextPosition(int64_t raw) : rawValue(raw) {}

  constexpr auto operator<=>(const TextPosition&) const = default;

  // The absolute distance, never negative (unlike `a - b`).
  constexpr int64_t distance(TextPosition other) const {
    return other.rawValue >= rawValue ? other.rawValue - rawValue : rawValue - other.rawValue;
  }
  constexpr TextPosition advanced(int64_t n) const { return TextPosition(rawValue + n); }

  // For a cursor position: the characters on either side of the gap.
  constexpr TextPosition<detail::CharacterTag> characterPositionBefore()
      const requires std::same_as<Tag, detail::CursorTag> {
    return TextPosition<detail::CharacterTag>(rawValue - 1);
  }
  constexpr TextPosition<detail::CharacterTag> characterPositionAfter()
      const requires std::same_as<Tag, detail::CursorTag> {
    return TextPosition<detail::CharacterTag>(rawValue);
  }

  // For a character position: the gaps on either side of the character.
  constexpr TextPosition<detail::CursorTag> cursorPositionBefore()
      const requires std::same_as<Tag, detail::CharacterTag> {
    return TextPosition<detail::CursorTag>(rawValue);
  }
  constexpr TextPosition<detail::CursorTag> cursorPositionAfter()
      const requires std::same_as<Tag, detail::CharacterTag> {
    return TextPosition<detail::CursorTag>(rawValue + 1);
  }

  friend constexpr TextPosition operator+(TextPosition a, TextPosition b) {
    return TextPosition(a.rawValue + b.rawValue);
  }
  friend constexpr TextPosition operator+(TextPosition a, int64_t n) {
    return TextPosition(a.rawValue + n);
  }
  // May be negative: the signed difference, where `distance` is absolute.
  friend constexpr TextPosition operator-(TextPosition a, TextPosition b) {
    return TextPosition(a.rawValue - b.rawValue);
  }
};

// The gap in front of character rawValue, where the cursor can stand.
using CursorPosition = TextPosition<detail::CursorTag>;
// The rawValue-th character, counting from 0.
using CharacterPosition = TextPosition<detail::CharacterTag>;

}  // namespace keyboardkit

// Character positions are hashable by their raw value; cursor positions are
// deliberately not.
template <>
struct std::hash<keyboardkit::CharacterPosition> {
  std::size_t operator()(keyboardkit::CharacterPosition position) const noexcept {
    return std::hash<int64_t>{}(position.rawValue);
  }
};
