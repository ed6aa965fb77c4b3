#pragma once

#include <string>

#include "platform/ui/View.h"

namespace platform::host {

enum class InputViewStyle { defaultStyle = 0, keyboard = 1 };

// The view of a keyboard controller. The system plays input clicks only for
// an input view that is in its window and enables them.
class InputView : public ui::View {
 public:
  explicit InputView(const ui::Rect& frame = {},
                     InputViewStyle style = InputViewStyle::defaultStyle)
      : ui::View(frame), inputViewStyle_(style) {}
  std::string className() const override { return "InputView"; }

  InputViewStyle inputViewStyle() const { return inputViewStyle_; }
  virtual bool enableInputClicksWhenVisible() const { return false; }

 private:
  InputViewStyle inputViewStyle_;
};

}  // namespace platform::host
