#pragma once

#include "platform/ui/GestureRecognizer.h"

namespace stilora {

// A recognizer delegate that lets its recognizers see the same touches as
// every other: they recognize together and never wait for one another.
class SimultaneousGestures : public platform::ui::GestureRecognizerDelegate {
 public:
  bool shouldRecognizeSimultaneously(platform::ui::GestureRecognizer&,
                                     platform::ui::GestureRecognizer&) override {
    return true;
  }
  bool shouldRequireFailureOf(platform::ui::GestureRecognizer&,
                              platform::ui::GestureRecognizer&) override {
    return false;
  }
  bool shouldBeRequiredToFailBy(platform::ui::GestureRecognizer&,
                                platform::ui::GestureRecognizer&) override {
    return false;
  }
};

}  // namespace stilora
