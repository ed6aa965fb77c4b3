/*
 * Edits text kept as UTF-8 bytes beside a list of attribute runs measured in UTF-16 units. The run
 * lengths add up to length_, no run is empty, and neighbours differ. Range edits share one path:
 * check the range, split runs at both ends, change the runs between, then coalesce to restore
 * those rules. Byte offsets serve only to cut text_.
 */
#include "platform/ui/AttributedString.h"

#include <cstdio>
#include <cstdlib>

#include "platform/text/Utf16.h"

namespace platform::ui {

// An unset field in `o` means "leave alone", so merging can never clear an attribute; that takes
// remove().
void TextAttributes::merge(const TextAttributes& o) {
  if (o.font) font = o.font;
  if (o.foregroundColor) foregroundColor = o.foregroundColor;
  if (o.backgroundColor) backgroundColor = o.backgroundColor;
  if (o.paragraphStyle) paragraphStyle = o.paragraphStyle;
  if (o.strikethroughStyle) strikethroughStyle = o.strikethroughStyle;
  if (o.strikethroughColor) strikethroughColor = o.strikethroughColor;
  if (o.underlineStyle) underlineStyle = o.underlineStyle;
  if (o.underlineColor) underlineColor = o.underlineColor;
}

void TextAttributes::remove(AttributeKey key) {
  switch (key) {
    case AttributeKey::font:
      font.reset();
      break;
    case AttributeKey::foregroundColor:
      foregroundColor.reset();
      break;
    case AttributeKey::backgroundColor:
      backgroundColor.reset();
      break;
    case AttributeKey::paragraphStyle:
      paragraphStyle.reset();
      break;
    case AttributeKey::strikethroughStyle:
      strikethroughStyle.reset();
      break;
    case AttributeKey::strikethroughColor:
      strikethroughColor.reset();
      break;
    case AttributeKey::underlineStyle:
      underlineStyle.reset();
      break;
    case AttributeKey::underlineColor:
      underlineColor.reset();
      break;
  }
}

// length_ is computed from the member text_, not the moved-from parameter, which relies on text_
// being declared first. Empty text gets no run, so its attributes are dropped.
AttributedString::AttributedString(std::string text, TextAttributes attributes)
    : text_(std::move(text)), length_(text::utf16Length(text_)) {
  if (length_ > 0) runs_.push_back({length_, std::move(attributes)});
}

void AttributedString::check(TextRange range) const {
  // Written as a subtraction so that a huge length cannot overflow location + length. The first
  // comparison must stay first, as it keeps the subtraction from wrapping.
  const bool inside = range.location <= length_ && range.length <= length_ - range.location;
  if (!inside || !text::byteOffsetOfUtf16(text_, range.location) ||
      !text::byteOffsetOfUtf16(text_, range.end())) {
    std::fprintf(stderr,
                 "AttributedString: range {%zu, %zu} is out of bounds or splits a "
                 "surrogate pair (length %zu)\n",
                 range.location, range.length, length_);
    std::abort();
  }
}

// With runs of 5 and 3, offset 7 cuts the second into 2 and 1 and returns index 2. An offset
// already on a boundary changes nothing, and the end of the text gives runs_.size().
size_t AttributedString::splitAt(size_t offset) {
  size_t start = 0;
  for (size_t i = 0; i < runs_.size(); ++i) {
    if (start == offset) return i;
    if (offset < start + runs_[i].length) {
      Run tail{start + runs_[i].length - offset, runs_[i].attributes};
      runs_[i].length = offset - start;
      runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
      return i + 1;
    }
    start += runs_[i].length;
  }
  return runs_.size();
}

// Paragraph styles compare by pointer, so runs with equal but separate style objects stay apart.
void AttributedString::coalesce() {
  std::vector<Run> out;
  for (auto& run : runs_) {
    if (run.length == 0) continue;
    if (!out.empty() && out.back().attributes == run.attributes)
      out.back().length += run.length;
    else
      out.push_back(run);
  }
  runs_ = std::move(out);
}

void AttributedString::addAttributes(const TextAttributes& attributes, TextRange range) {
  check(range);
  if (range.length == 0) return;
  // The start must be split before the end, since a split shifts later indexes. One run of 10 with
  // range {2, 3} becomes 2 and 8 with first = 1, then 2, 3 and 5 with last = 2, so only the middle
  // run changes.
  const size_t first = splitAt(range.location);
  const size_t last = splitAt(range.end());
  for (size_t i = first; i < last; ++i) runs_[i].attributes.merge(attributes);
  coalesce();
}

// Unlike addAttributes(), this overwrites the whole set: fields unset in `attributes` are cleared
// over the range.
void AttributedString::setAttributes(const TextAttributes& attributes, TextRange range) {
  check(range);
  if (range.length == 0) return;
  const size_t first = splitAt(range.location);
  const size_t last = splitAt(range.end());
  for (size_t i = first; i < last; ++i) runs_[i].attributes = attributes;
  coalesce();
}

void AttributedString::removeAttribute(AttributeKey key, TextRange range) {
  check(range);
  if (range.length == 0) return;
  const size_t first = splitAt(range.location);
  const size_t last = splitAt(range.end());
  for (size_t i = first; i < last; ++i) runs_[i].attributes.remove(key);
  coalesce();
}

// The index must name an existing unit, so length_ itself aborts, as does any index into empty
// text.
TextAttributes AttributedString::attributes(size_t index, TextRange* effective) const {
  if (index >= length_) {
    std::fprintf(stderr, "AttributedString: index %zu is out of bounds (length %zu)\n", index,
                 length_);
    std::abort();
  }
  size_t start = 0;
  for (const auto& run : runs_) {
    if (index < start + run.length) {
      if (effective) *effective = {start, run.length};
      return run.attributes;
    }
    start += run.length;
  }
  return {};
}

// The visitor is handed references into runs_ during the loop, so it must not edit this string.
void AttributedString::enumerateRuns(
    const std::function<void(const TextAttributes&, TextRange)>& visit) const {
  size_t start = 0;
  for (const auto& run : runs_) {
    visit(run.attributes, {start, run.length});
    start += run.length;
  }
}

std::string AttributedString::substring(TextRange range) const {
  check(range);
  const size_t from = *text::byteOffsetOfUtf16(text_, range.location);
  const size_t to = *text::byteOffsetOfUtf16(text_, range.end());
  return text_.substr(from, to - from);
}

void AttributedString::replaceCharacters(TextRange range, const std::string& text) {
  TextAttributes inherited;
  if (length_ > 0) {
    if (range.length > 0)
      inherited = attributes(range.location);
    else if (range.location > 0)
      inherited = attributes(range.location - 1);
    else
      inherited = attributes(0);
  }
  replaceCharacters(range, AttributedString(text, inherited));
}

void AttributedString::replaceCharacters(TextRange range, const AttributedString& other) {
  check(range);
  // Both byte offsets are taken while text_ is still unchanged; they would not match it after the
  // replacement.
  const size_t from = *text::byteOffsetOfUtf16(text_, range.location);
  const size_t to = *text::byteOffsetOfUtf16(text_, range.end());
  const size_t first = splitAt(range.location);
  const size_t last = splitAt(range.end());
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(first),
              runs_.begin() + static_cast<std::ptrdiff_t>(last));
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(first), other.runs_.begin(),
               other.runs_.end());
  text_.replace(from, to - from, other.text_);
  length_ = length_ - range.length + other.length_;
  coalesce();
}

void AttributedString::append(const AttributedString& other) {
  replaceCharacters({length_, 0}, other);
}

AttributedString AttributedString::attributedSubstring(TextRange range) const {
  check(range);
  AttributedString out;
  out.text_ = substring(range);
  out.length_ = range.length;
  size_t start = 0;
  for (const auto& run : runs_) {
    // Clips each run to the range. Runs of 5 and 3 with range {3, 4} give pieces of 2 and 2; runs
    // outside it give a >= b and are skipped.
    const size_t a = std::max(start, range.location);
    const size_t b = std::min(start + run.length, range.end());
    if (a < b) out.runs_.push_back({b - a, run.attributes});
    start += run.length;
  }
  out.coalesce();
  return out;
}

}  // namespace platform::ui
