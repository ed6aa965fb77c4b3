#pragma once
#include <string>

#include "platform/host/InputView.h"

namespace stilora {

// The keyboard's own view: the system plays input clicks for it.
class KeyboardInputView : public platform::host::InputView {
 public:
  using platform::host::InputView::InputView;
  std::string className() const override { return "KeyboardInputView"; }
  bool enableInputClicksWhenVisible() const override { return true; }
};

}  // namespace stilora
