#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"

namespace platform::ui {

class TextField;
class SearchBar;

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  // `range` is in UTF-16 units of the current text.
  virtual bool shouldChangeCharactersIn(TextField&, TextRange range,
                                        const std::string& replacement) {
    (void)range;
    (void)replacement;
    return true;
  }
  virtual bool textFieldShouldReturn(TextField&) { return true; }
  virtual void textFieldDidEndEditing(TextField&) {}
};

// A one-line editable text. Selection counts characters (grapheme clusters).
class TextField : public Control {
 public:
  explicit TextField(const Rect& frame = {});
  std::string className() const override { return "TextField"; }

  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  std::optional<std::string> placeholder;
  std::optional<AttributedString> attributedPlaceholder;
  Font font = Font::systemFont(17);
  std::optional<Color> textColor;
  TextAlignment textAlignment = TextAlignment::natural;
  bool isSecureTextEntry = false;
  std::shared_ptr<View> inputView;
  std::shared_ptr<View> leftView;
  std::weak_ptr<TextFieldDelegate> delegate;
  // The plain view behind the text, the field's first subview.
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }

  struct Selection {
    size_t location = 0;  // characters
    size_t length = 0;
    friend bool operator==(const Selection&, const Selection&) = default;
  };
  Selection selectedRange() const { return selection_; }
  void setSelectedRange(Selection selection);
  // Types `text` over the selection, asking the delegate first; a line feed
  // asks `textFieldShouldReturn` instead and inserts nothing.
  void insertText(const std::string& text);
  void deleteBackward();
  bool hasText() const { return !text_.empty(); }
  // The text as displayed: bullets when secure.
  std::string displayText() const;

  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool isEditing() const { return editing_; }
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  Size intrinsicContentSize() const override;

 private:
  // Replaces characters [from, to) and moves the cursor after the new text.
  bool replace(size_t from, size_t to, const std::string& text);
  std::string text_;
  Selection selection_;
  bool editing_ = false;
  std::shared_ptr<View> backgroundView_;
};

class SearchBarDelegate {
 public:
  virtual ~SearchBarDelegate() = default;
  virtual void textDidChange(SearchBar&, const std::string& text) { (void)text; }
  virtual void searchButtonClicked(SearchBar&) {}
  virtual void textDidBeginEditing(SearchBar&) {}
  virtual void textDidEndEditing(SearchBar&) {}
};

class SearchBar : public View {
 public:
  enum class Style { defaultStyle = 0, prominent = 1, minimal = 2 };
  explicit SearchBar(const Rect& frame = {});
  std::string className() const override { return "SearchBar"; }

  const std::shared_ptr<TextField>& searchTextField() const { return field_; }
  // The platform's key-value access; only "searchField" is known.
  std::shared_ptr<View> valueForKey(const std::string& key) const;
  std::optional<std::string> placeholder() const { return field_->placeholder; }
  void setPlaceholder(std::optional<std::string> text) { field_->placeholder = std::move(text); }
  std::string text() const { return field_->text(); }
  void setText(const std::string& text) { field_->setText(text); }
  Style searchBarStyle = Style::defaultStyle;
  std::optional<Color> barTintColor;
  ImagePtr backgroundImage;
  std::weak_ptr<SearchBarDelegate> delegate;
  void layoutSubviews() override;

 private:
  std::shared_ptr<TextField> field_;
};

// Multi-line attributed text that scrolls over its content when taller than
// its bounds.
class TextView : public ScrollView {
 public:
  explicit TextView(const Rect& frame = {});
  std::string className() const override { return "TextView"; }

  std::string text() const { return attributed_.string(); }
  void setText(const std::string& text);
  const AttributedString& attributedText() const { return attributed_; }
  void setAttributedText(const AttributedString& text);
  Font font = Font::systemFont(12);
  std::optional<Color> textColor;
  EdgeInsets textContainerInset{8, 0, 8, 0};
  double lineFragmentPadding = 5;
  bool isEditable = true;
  bool isSelectable = true;
  // In UTF-16 units; drawn as a caret (empty) or a highlight while the view
  // is first responder, or always when asked.
  TextRange selectedRange{0, 0};
  bool alwaysShowsSelection = false;
  bool showsSelection() const { return alwaysShowsSelection || isFirstResponder(); }
  // Keeps the selection's end in view.
  void scrollSelectionToVisible();

  bool canBecomeFirstResponder() const override { return isEditable; }
  // The height the text needs at `width`, insets included.
  double heightForWidth(double width) const;
  // The UTF-16 index of the character under `point`, clamped to the text.
  size_t characterIndex(Point point) const;
  // Where the characters of `range` (UTF-16 units, clamped to the text) are
  // drawn, in the view's coordinates: the part on the range's first line, as
  // wide as its characters and as tall as the line. An empty range gives a
  // caret of no width. characterIndex() of a point inside it is in the range.
  Rect firstRect(TextRange range) const;
  Size sizeThatFits(Size size) const override;

  struct LaidOutLine {
    size_t byteStart;
    std::string text;
  };
  std::vector<LaidOutLine> layoutLines(double width) const;
  Font effectiveFont() const;
  void layoutSubviews() override;

 private:
  void updateContentSize();
  AttributedString attributed_;
};

}  // namespace platform::ui
