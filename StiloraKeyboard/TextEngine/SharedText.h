#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace stilora {

// An immutable text whose copies share one buffer. Suggestions keep the whole
// text they index, and one refresh of a long text makes hundreds of them:
// copying the text into each would make the refresh grow with the square of
// the text's length.
class SharedText {
 public:
  SharedText() : SharedText(std::string()) {}
  SharedText(std::string text)  // NOLINT: implicit, a text is a shared text
      : text_(std::make_shared<const std::string>(std::move(text))) {}
  SharedText(std::string_view text) : SharedText(std::string(text)) {}  // NOLINT
  SharedText(const char* text) : SharedText(std::string(text)) {}       // NOLINT

  const std::string& str() const { return *text_; }
  operator const std::string&() const { return *text_; }  // NOLINT
  operator std::string_view() const { return *text_; }    // NOLINT

  friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& text) {
    return out << text.str();
  }

 private:
  std::shared_ptr<const std::string> text_;
};

}  // namespace stilora
