// The key-layout view's work per touch on the main thread. Targets: the
// nearest key over the en letter layout at most 2 µs; a touch down and up
// through the view with a recording delegate at most 20 µs; a layout pass at
// an unchanged size at most 10 µs.
#include <benchmark/benchmark.h>

#include <memory>

#include "KeyboardKit/KeyLayouts/PhoneCharLayouter.h"
#include "KeyboardKit/Keys/KeyLayoutView.h"
#include "KeyboardKit/Keys/TouchScript.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/ui/Context.h"
#include "platform/ui/EventSimulator.h"
#include "platform/ui/Window.h"

namespace {

using namespace keyboardkit;
using namespace platform::ui;

// The en letter keys at the 375 × 667 profile's key-area size.
KeyRects enKeys() {
  Context::current().setProfile(*DeviceProfile::builtin("375x667@2"));
  auto layout = CharKeyLayout::load<PhoneCharLayouter>(
      "en", "qwerty", platform::host::KeyboardType::defaultType, false, false, false);
  return layout->keyRects({375, 216}, nullptr);
}

struct Keyboard {
  platform::dispatch::ScopedVirtualTime time;
  std::shared_ptr<Window> window = std::make_shared<Window>();
  std::shared_ptr<KeyLayoutView> view = std::make_shared<KeyLayoutView>(Rect{0, 451, 375, 216});
  std::shared_ptr<RecordingKeyLayoutDelegate> delegate =
      std::make_shared<RecordingKeyLayoutDelegate>(enKeys());
  Keyboard() {
    view->delegate = delegate;
    window->addSubview(view);
    view->layoutIfNeeded();
  }
};

void BM_NearestKeyOverTheEnLetters(benchmark::State& state) {
  Keyboard keyboard;
  double x = 0;
  for (auto _ : state) {
    x = x > 375 ? 0 : x + 7.3;
    benchmark::DoNotOptimize(keyboard.view->nearestKey({x, 120}));
  }
}
BENCHMARK(BM_NearestKeyOverTheEnLetters)->Unit(benchmark::kMicrosecond);

void BM_TouchDownAndUpThroughTheView(benchmark::State& state) {
  Keyboard keyboard;
  EventSimulator events(keyboard.window);
  const Point g =
      keyboard.view->convertPointToView(keyboard.view->keyRects->at("g").center(), nullptr);
  for (auto _ : state) {
    events.down(1, g);
    events.up(1);
    keyboard.delegate->lines.clear();
  }
}
BENCHMARK(BM_TouchDownAndUpThroughTheView)->Unit(benchmark::kMicrosecond);

void BM_LayoutPassAtAnUnchangedSize(benchmark::State& state) {
  Keyboard keyboard;
  for (auto _ : state) {
    keyboard.view->setNeedsLayout();
    keyboard.view->layoutIfNeeded();
  }
}
BENCHMARK(BM_LayoutPassAtAnUnchangedSize)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
