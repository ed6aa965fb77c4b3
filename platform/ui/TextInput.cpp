/*
 * Implements a one-line text field, a search bar built around such a field, and a scrolling
 * multi-line text view. Field edits pass through replace, which asks the delegate, changes the
 * text, moves the caret and sends editingChanged; the search bar turns the field's events into
 * calls on its own delegate. The text view breaks its text into lines on demand, and sizing, hit
 * testing and range rects all use that same line layout. Three units meet here: strings are UTF-8
 * bytes, the field's selection counts characters, and ranges shown to delegates or kept by the
 * text view count UTF-16 units.
 */
#include "platform/ui/TextInput.h"

#include <algorithm>
#include <cmath>

#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextMeasurer.h"

namespace platform::ui {

// TextField ------------------------------------------------------------------

TextField::TextField(const Rect& frame) : Control(frame) {
  backgroundView_ = std::make_shared<View>(bounds());
  backgroundView_->autoresizingMask =
      AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight;
  backgroundView_->setUserInteractionEnabled(false);
  addSubview(backgroundView_);
}

// Puts the caret after the last character. Unlike an edit, this neither asks the delegate nor
// sends editingChanged.
void TextField::setText(const std::string& text) {
  text_ = text;
  const size_t n = text::characterCount(text_);
  selection_ = {n, 0};
  setNeedsDisplay();
}

void TextField::setSelectedRange(Selection s) {
  const size_t n = text::characterCount(text_);
  s.location = std::min(s.location, n);
  // The location is limited first, so this subtraction can't wrap below zero. With five
  // characters, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
  s.length = std::min(s.length, n - s.location);
  selection_ = s;
}

std::string TextField::displayText() const {
  if (!isSecureTextEntry) return text_;
  std::string out;
  // One bullet per character, not per byte, so an accented letter counts once.
  for (size_t i = 0, n = text::characterCount(text_); i < n; ++i) out += "\u2022";
  return out;
}

// from and to are character positions within the text, from not after to, as the offsets are used
// unchecked. Replacing the emoji in an "a", emoji, "b" text, positions 1 to 2, cuts bytes 1 to 5
// if it takes four bytes, while the delegate sees the UTF-16 range {1, 2}. If the delegate
// refuses, nothing changes and the result is false.
bool TextField::replace(size_t from, size_t to, const std::string& text) {
  const size_t byteFrom = *text::byteOffsetOfCharacter(text_, from);
  const size_t byteTo = *text::byteOffsetOfCharacter(text_, to);
  const TextRange range{
      text::utf16OffsetOfByte(text_, byteFrom),
      text::utf16OffsetOfByte(text_, byteTo) - text::utf16OffsetOfByte(text_, byteFrom)};
  if (auto d = delegate.lock(); d && !d->shouldChangeCharactersIn(*this, range, text)) return false;
  text_.replace(byteFrom, byteTo - byteFrom, text);
  // The caret is counted afresh in the new text, because an inserted combining mark can join the
  // character before it and add none.
  selection_ = {text::characterIndexOfByte(text_, byteFrom + text.size()), 0};
  setNeedsDisplay();
  sendActions(ControlEvents::editingChanged);
  return true;
}

void TextField::insertText(const std::string& text) {
  // A lone newline stands for the return key and is not inserted. The action is sent whatever the
  // delegate answers.
  if (text == "\n") {
    if (auto d = delegate.lock()) d->textFieldShouldReturn(*this);
    sendActions(ControlEvents::primaryActionTriggered);
    return;
  }
  replace(selection_.location, selection_.location + selection_.length, text);
}

void TextField::deleteBackward() {
  if (selection_.length > 0) {
    replace(selection_.location, selection_.location + selection_.length, "");
  } else if (selection_.location > 0) {
    // Removes a whole character, however many bytes it has. At the start of the text nothing
    // happens and the delegate isn't asked.
    replace(selection_.location - 1, selection_.location, "");
  }
}

// The delegate may refuse before focus moves, and the base class may refuse after that. editing_
// is set before the callbacks, so a nested call returns at once and the start is announced only
// once.
bool TextField::becomeFirstResponder() {
  if (editing_) return true;
  if (auto d = delegate.lock(); d && !d->textFieldShouldBeginEditing(*this)) return false;
  if (!Control::becomeFirstResponder()) return false;
  editing_ = true;
  if (auto d = delegate.lock()) d->textFieldDidBeginEditing(*this);
  sendActions(ControlEvents::editingDidBegin);
  return true;
}

bool TextField::resignFirstResponder() {
  if (!Control::resignFirstResponder()) return false;
  // A field that wasn't editing gives up focus without sending an end event.
  if (editing_) {
    editing_ = false;
    if (auto d = delegate.lock()) d->textFieldDidEndEditing(*this);
    sendActions(ControlEvents::editingDidEnd);
  }
  return true;
}

void TextField::touchesEnded(const TouchSet& touches, const Event* event) {
  // Read before the base class handles the touch, which may end the tracking.
  const bool wasTracking = isTracking();
  const bool inside = !touches.empty() && bounds().contains(touches.front()->location(this));
  Control::touchesEnded(touches, event);
  if (wasTracking && inside) becomeFirstResponder();
}

Size TextField::intrinsicContentSize() const {
  const TextMeasurer& m = Context::current().textMeasurer();
  // Rounded up so that a fraction of a point doesn't cut the text. A secure field is measured by
  // its bullets.
  return {std::ceil(m.width(displayText(), font)), std::ceil(m.lineHeight(font))};
}

// SearchBar ------------------------------------------------------------------

SearchBar::SearchBar(const Rect& frame)
    : View(frame.isEmpty() ? Rect{frame.origin, {320, 56}} : frame) {
  field_ = std::make_shared<TextField>(Rect{8, 10, bounds().width() - 16, 36});
  field_->autoresizingMask = AutoresizingMask::flexibleWidth;
  addSubview(field_);
  // The callbacks hold a bare pointer to the bar, so the field must not send these events after
  // the bar is gone.
  field_->addTarget(
      {}, "textChanged",
      [this](Control&, const Event*) {
        if (auto d = delegate.lock()) d->textDidChange(*this, field_->text());
      },
      ControlEvents::editingChanged);
  field_->addTarget(
      {}, "began",
      [this](Control&, const Event*) {
        if (auto d = delegate.lock()) d->textDidBeginEditing(*this);
      },
      ControlEvents::editingDidBegin);
  field_->addTarget(
      {}, "ended",
      [this](Control&, const Event*) {
        if (auto d = delegate.lock()) d->textDidEndEditing(*this);
      },
      ControlEvents::editingDidEnd);
  field_->addTarget(
      {}, "search",
      [this](Control&, const Event*) {
        if (auto d = delegate.lock()) d->searchButtonClicked(*this);
      },
      ControlEvents::primaryActionTriggered);
}

std::shared_ptr<View> SearchBar::valueForKey(const std::string& key) const {
  if (key == "searchField") return field_;
  return nullptr;
}

void SearchBar::layoutSubviews() {
  View::layoutSubviews();
  const Rect b = bounds();
  field_->setFrame({8, (b.height() - 36) / 2, std::max(0.0, b.width() - 16), 36});
}

// TextView -------------------------------------------------------------------

TextView::TextView(const Rect& frame) : ScrollView(frame) {
  showsHorizontalScrollIndicator = false;
  updateContentSize();
}

// The font and colour are written into the text here, so changing those properties later doesn't
// restyle text already set.
void TextView::setText(const std::string& text) {
  TextAttributes a;
  a.font = font;
  if (textColor) a.foregroundColor = *textColor;
  setAttributedText(AttributedString(text, a));
}

void TextView::setAttributedText(const AttributedString& text) {
  attributed_ = text;
  const size_t end = text::utf16Length(attributed_.string());
  // The old selection is kept where it still fits and cut to the new end otherwise, in UTF-16
  // units.
  selectedRange.location = std::min(selectedRange.location, end);
  selectedRange.length = std::min(selectedRange.length, end - selectedRange.location);
  updateContentSize();
  setNeedsDisplay();
}

void TextView::layoutSubviews() {
  ScrollView::layoutSubviews();
  // The line breaks depend on the width, so a resize can change the height.
  updateContentSize();
}

void TextView::updateContentSize() {
  const double width = bounds().width();
  const Size content{width, heightForWidth(width)};
  if (content != contentSize()) setContentSize(content);
}

void TextView::scrollSelectionToVisible() {
  const std::string& s = attributed_.string();
  const size_t byte = *text::byteOffsetOfUtf16(s, selectedRange.end());
  const auto lines = layoutLines(bounds().width());
  size_t row = 0;
  // Finds the last line starting at or before the selection's end. With lines starting at bytes 0,
  // 6 and 12, byte 8 is in row 1.
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].byteStart <= byte) row = i;
  const double lineHeight = Context::current().textMeasurer().lineHeight(effectiveFont());
  const Rect caret{0, textContainerInset.top + double(row) * lineHeight, 1, lineHeight};
  scrollRectToVisible(caret, false);
}

// The largest font in the text stands for all of it, so every line has the same height. The font
// property counts only if no run has a font: runs of 13 and 17 points give 17 even if the property
// is 20.
Font TextView::effectiveFont() const {
  Font best = font;
  bool any = false;
  attributed_.enumerateRuns([&](const TextAttributes& a, TextRange) {
    if (a.font && (!any || a.font->pointSize > best.pointSize)) best = *a.font;
    any = any || a.font.has_value();
  });
  return best;
}

// The measurer returns line texts without positions, so each is searched for from the end of the
// one before. "hello world" wrapped after "hello" gives starts 0 and 6, as the search from 5 skips
// the dropped space. An empty line, or one not found, takes the cursor's place.
std::vector<TextView::LaidOutLine> TextView::layoutLines(double width) const {
  const TextMeasurer& m = Context::current().textMeasurer();
  const std::string& s = attributed_.string();
  const double textWidth = std::max(
      0.0, width - textContainerInset.left - textContainerInset.right - 2 * lineFragmentPadding);
  std::vector<LaidOutLine> out;
  size_t cursor = 0;
  for (const auto& line : m.lines(s, effectiveFont(), textWidth)) {
    const size_t at = line.empty() ? cursor : s.find(line, cursor);
    const size_t start = at == std::string::npos ? cursor : at;
    out.push_back({start, line});
    cursor = start + line.size();
  }
  return out;
}

double TextView::heightForWidth(double width) const {
  const TextMeasurer& m = Context::current().textMeasurer();
  // Empty text still takes one line. Three lines of 15.5 with insets of 8 and 8 give 62.5, rounded
  // up to 63.
  const double lines = static_cast<double>(std::max<size_t>(1, layoutLines(width).size()));
  return std::ceil(lines * m.lineHeight(effectiveFont()) + textContainerInset.top +
                   textContainerInset.bottom);
}

Size TextView::sizeThatFits(Size size) const {
  // Without a positive width the present one is used; the height passed in is ignored.
  const double width = size.width > 0 ? size.width : bounds().width();
  return {width, heightForWidth(width)};
}

size_t TextView::characterIndex(Point p) const {
  const std::string& s = attributed_.string();
  if (s.empty()) return 0;
  const TextMeasurer& m = Context::current().textMeasurer();
  const Font f = effectiveFont();
  const auto lines = layoutLines(bounds().width());
  if (lines.empty()) return 0;
  const double y = p.y - textContainerInset.top;
  // A point above the text goes to the first line and one below it to the last.
  const long row = std::clamp<long>(static_cast<long>(std::floor(y / m.lineHeight(f))), 0,
                                    static_cast<long>(lines.size()) - 1);
  const LaidOutLine& line = lines[static_cast<size_t>(row)];
  double x = textContainerInset.left + lineFragmentPadding;
  size_t byte = line.byteStart;
  for (std::string_view character : text::characters(line.text)) {
    // Adds up the widths of single characters just as firstRect does, so that hits and rects
    // agree. With text from x = 5 and characters 10 wide, a point at 17 hits the second one.
    const double w = m.width(std::string(character), f);
    if (p.x < x + w) break;
    x += w;
    byte += character.size();
  }
  // A point past the end of a line lands on its last character.
  if (byte == line.byteStart + line.text.size() && !line.text.empty()) {
    const auto chars = text::characters(line.text);
    byte -= chars.back().size();
  }
  return text::utf16OffsetOfByte(s, byte);
}

// Covers only the first line the range touches; the part on later lines is left out. With "hello"
// starting at x = 5 and characters 10 wide, {1, 3} gives x = 15 and width 30.
Rect TextView::firstRect(TextRange range) const {
  const std::string& s = attributed_.string();
  const TextMeasurer& m = Context::current().textMeasurer();
  const Font f = effectiveFont();
  const double lineHeight = m.lineHeight(f);
  // A unit inside a surrogate pair belongs to its character.
  const auto byteOf = [&s](size_t unit) {
    unit = std::min(unit, text::utf16Length(s));
    while (unit > 0 && !text::byteOffsetOfUtf16(s, unit)) --unit;
    return *text::byteOffsetOfUtf16(s, unit);
  };
  const size_t startByte = byteOf(range.location);
  const size_t endByte = std::max(startByte, byteOf(range.location + range.length));
  const auto lines = layoutLines(bounds().width());
  size_t row = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].byteStart <= startByte) row = i;
  const double left = textContainerInset.left + lineFragmentPadding;
  const double top = textContainerInset.top + double(row) * lineHeight;
  if (lines.empty()) return {left, top, 0, lineHeight};
  const LaidOutLine& line = lines[row];
  double x = left;
  // Negative until the character holding the range's start is reached. An empty range between
  // characters leaves the loop before that and becomes a caret of no width at x.
  double startX = -1;
  size_t byte = line.byteStart;
  for (std::string_view character : text::characters(line.text)) {
    if (byte >= endByte) break;
    if (startX < 0 && byte + character.size() > startByte) startX = x;
    x += m.width(std::string(character), f);
    byte += character.size();
  }
  // A range that starts where the line ends (the space a wrap dropped, or
  // the end of the text) is a caret at the line's end.
  if (startX < 0) return {x, top, 0, lineHeight};
  return {startX, top, x - startX, lineHeight};
}

}  // namespace platform::ui
