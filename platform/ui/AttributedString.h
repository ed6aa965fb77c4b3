#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace platform::ui {

// Raw values are the platform's.
enum class TextAlignment { left = 0, center = 1, right = 2, justified = 3, natural = 4 };
enum class LineBreakMode {
  byWordWrapping = 0,
  byCharWrapping = 1,
  byClipping = 2,
  byTruncatingHead = 3,
  byTruncatingTail = 4,
  byTruncatingMiddle = 5
};
namespace UnderlineStyle {
inline constexpr int none = 0;
inline constexpr int single = 1;
inline constexpr int thick = 2;
inline constexpr int doubleLine = 9;
}  // namespace UnderlineStyle

// Shared and mutable, as on the platform: a change made after a string was
// built shows in that string.
struct ParagraphStyle {
  double lineSpacing = 0;
  TextAlignment alignment = TextAlignment::natural;
  double minimumLineHeight = 0;
  double maximumLineHeight = 0;
  LineBreakMode lineBreakMode = LineBreakMode::byWordWrapping;
};

enum class AttributeKey {
  font,
  foregroundColor,
  backgroundColor,
  paragraphStyle,
  strikethroughStyle,
  strikethroughColor,
  underlineStyle,
  underlineColor
};

struct TextAttributes {
  std::optional<Font> font;
  std::optional<Color> foregroundColor;
  std::optional<Color> backgroundColor;
  std::shared_ptr<ParagraphStyle> paragraphStyle;
  std::optional<int> strikethroughStyle;
  std::optional<Color> strikethroughColor;
  std::optional<int> underlineStyle;
  std::optional<Color> underlineColor;

  // The fields `other` has, written over these.
  void merge(const TextAttributes& other);
  void remove(AttributeKey key);
  bool empty() const { return *this == TextAttributes{}; }
  friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

// A range in UTF-16 units, as the platform's NSRange.
struct TextRange {
  size_t location = 0;
  size_t length = 0;
  size_t end() const { return location + length; }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// UTF-8 text with attribute runs. Ranges are in UTF-16 units because callers
// hand over the platform's ranges; a range outside the text or one that
// splits a surrogate pair is a programming error that stops the process.
class AttributedString {
 public:
  AttributedString() = default;
  explicit AttributedString(std::string text, TextAttributes attributes = {});

  const std::string& string() const { return text_; }
  // In UTF-16 units.
  size_t length() const { return length_; }

  void addAttributes(const TextAttributes& attributes, TextRange range);
  void setAttributes(const TextAttributes& attributes, TextRange range);
  void removeAttribute(AttributeKey key, TextRange range);
  // The attributes at a UTF-16 index, and the run they hold over.
  TextAttributes attributes(size_t index, TextRange* effectiveRange = nullptr) const;
  // Runs of equal attributes, in order.
  void enumerateRuns(const std::function<void(const TextAttributes&, TextRange)>& visit) const;
  // Replaced text takes the attributes of the first replaced character, or of
  // the one before when nothing is replaced.
  void replaceCharacters(TextRange range, const std::string& text);
  void replaceCharacters(TextRange range, const AttributedString& text);
  void append(const AttributedString& other);
  AttributedString attributedSubstring(TextRange range) const;
  // The UTF-8 text of a range.
  std::string substring(TextRange range) const;

  friend bool operator==(const AttributedString&, const AttributedString&) = default;

 private:
  struct Run {
    size_t length;  // UTF-16 units
    TextAttributes attributes;
    friend bool operator==(const Run&, const Run&) = default;
  };
  void check(TextRange range) const;
  // Splits runs so that `offset` starts one; gives that run's index.
  size_t splitAt(size_t offset);
  void coalesce();

  std::string text_;
  size_t length_ = 0;
  std::vector<Run> runs_;
};

}  // namespace platform::ui
