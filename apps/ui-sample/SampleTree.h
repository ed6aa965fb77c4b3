#pragma once

#include <memory>

#include "platform/ui/Window.h"

namespace uisample {

// Where the sample puts things, in points, so that checks can probe them.
struct SampleLayout {
  static constexpr platform::ui::Rect gradient{16, 60, 358, 60};
  static constexpr platform::ui::Rect button{16, 136, 160, 48};
  static constexpr platform::ui::Rect label{192, 136, 182, 48};
  static constexpr platform::ui::Rect templateImage{16, 200, 40, 40};
  static constexpr platform::ui::Rect stack{72, 200, 302, 40};
  static constexpr platform::ui::Rect ring{16, 256, 80, 80};
  static constexpr platform::ui::Rect masked{112, 256, 80, 80};
  static constexpr platform::ui::Rect separator{16, 352, 358, 1};
  static constexpr platform::ui::Rect table{0, 368, 390, 240};
  static constexpr platform::ui::Rect emoji{16, 624, 170, 44};
  static constexpr platform::ui::Rect chip{200, 624, 174, 44};
  static constexpr platform::ui::Rect card{24, 692, 342, 96};
};

// A window showing one of each kind of thing the renderer draws.
std::shared_ptr<platform::ui::Window> makeSampleWindow();

}  // namespace uisample
