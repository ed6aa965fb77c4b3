// A keyboard-sized tree of about 150 views at scale 3: layout plus a hit
// test, rendering to PNG, rendering with blurred shadows; a keyboard-like tree laid out by
// constraints alone, from scratch and after one constant moved.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "platform/dispatch/VirtualTime.h"
#include "platform/ui/Context.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "platform/ui/render/Renderer.h"
#include "platform/ui/testing/KeyboardLikeTree.h"

namespace {

using namespace platform::ui;

// Builds a fixed tree and keeps its context installed for as long as it lives. The 33 keys of four
// views each, with the window, toolbar, three chips and preview, make 138 views created here. Two
// keyboards must not overlap in time, since the first one destroyed uninstalls the context for
// both.
struct Keyboard {
  std::shared_ptr<Context> context =
      std::make_shared<Context>(*DeviceProfile::builtin("390x844@3"));
  std::shared_ptr<Window> window;
  explicit Keyboard(double shadowRadius = 3) {
    // The context goes in before the first view is made, and the destructor takes it out only
    // after the window is released.
    Context::install(context);
    window = std::make_shared<Window>(Rect{0, 0, 390, 291});
    window->setBackgroundColor(Color::secondarySystemBackground());
    auto toolbar = std::make_shared<View>(Rect{0, 0, 390, 54});
    // The toolbar is the one view here given a mask, so that it follows the window when the layout
    // benchmark changes its width.
    toolbar->autoresizingMask = AutoresizingMask::flexibleWidth;
    window->addSubview(toolbar);
    for (int i = 0; i < 3; ++i) {
      auto chip = std::make_shared<Label>(Rect{8 + i * 120.0, 10, 110, 34});
      chip->setText("suggestion");
      toolbar->addSubview(chip);
    }
    // Four rows of key views, each key a container, a shadow, a cap and a label.
    const int rows[4] = {10, 9, 9, 5};
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < rows[r]; ++k) {
        // Keys share the full width: 39 points each in a row of ten, 78 in the row of five. Rows
        // start at 60, 116, 172 and 228, so the last ends at 284 of 291.
        const double w = 390.0 / rows[r];
        auto key = std::make_shared<View>(Rect{k * w, 60 + r * 56.0, w, 56});
        // One point lower than the cap and added before it, so a thin edge shows below the cap.
        // The blurred shadow is separate and belongs to the cap's layer.
        auto shadow = std::make_shared<View>(Rect{3, 7, w - 6, 44});
        shadow->setBackgroundColor(Color::systemGray());
        shadow->layer()->setCornerRadius(5);
        key->addSubview(shadow);
        auto cap = std::make_shared<View>(Rect{3, 6, w - 6, 44});
        cap->setBackgroundColor(Color::systemBackground());
        cap->layer()->setCornerRadius(5);
        cap->layer()->setShadowOpacity(0.3);
        cap->layer()->setShadowOffset({0, 1});
        cap->layer()->setShadowRadius(shadowRadius);
        auto label = std::make_shared<Label>(Rect{0, 0, w - 6, 44});
        label->setText("q");
        label->setTextAlignment(TextAlignment::center);
        cap->addSubview(label);
        key->addSubview(cap);
        window->addSubview(key);
      }
    // A key preview above the keys, as a long press shows it.
    auto preview = std::make_shared<View>(Rect{150, 20, 90, 110});
    preview->setBackgroundColor(Color::systemBackground());
    preview->layer()->setCornerRadius(10);
    preview->layer()->setShadowOpacity(0.35);
    // The preview's blur never drops below 20 points: both 3 and 8 for the caps give 20 here.
    preview->layer()->setShadowRadius(std::max(shadowRadius, 20.0));
    window->addSubview(preview);
  }
  ~Keyboard() {
    window.reset();
    Context::install(nullptr);
  }
};

// Counts the view itself too, so a leaf gives 1.
int countViews(const View& view) {
  int n = 1;
  for (const auto& sub : view.subviews()) n += countViews(*sub);
  return n;
}

// Every view lays out again, as after a rotation.
void markAll(View& view) {
  view.setNeedsLayout();
  for (const auto& sub : view.subviews()) markAll(*sub);
}

void BM_LayoutAndHitTest(benchmark::State& state) {
  platform::dispatch::ScopedVirtualTime time;
  Keyboard keyboard;
  double width = 390;
  for (auto _ : state) {
    // Alternates between 389 and 390 so that the frame really changes in each iteration.
    width = width == 390 ? 389 : 390;
    keyboard.window->setFrame({0, 0, width, 291});
    markAll(*keyboard.window);
    keyboard.window->layoutIfNeeded();
    // The point lies in the fifth key of the third row, clear of the preview, which ends at y 130.
    benchmark::DoNotOptimize(keyboard.window->hitTest({200, 200}, nullptr));
  }
  state.counters["views"] = countViews(*keyboard.window);
}
BENCHMARK(BM_LayoutAndHitTest)->Unit(benchmark::kMicrosecond);

void BM_RenderToPng(benchmark::State& state) {
  platform::dispatch::ScopedVirtualTime time;
  Keyboard keyboard;
  size_t bytes = 0;
  for (auto _ : state) {
    // At scale 3 the 390 by 291 point window covers 1170 by 873 pixels. Image and PNG are both
    // resolved inside the loop, so both are timed.
    auto image = render::Renderer::render(*keyboard.window, {std::nullopt, 3}).resolve();
    auto png = image->pngData().resolve();
    bytes = png.size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["views"] = countViews(*keyboard.window);
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderToPng)->Unit(benchmark::kMillisecond);

// Every key cap's shadow blurred over 8 points and a preview's over 20, at
// @3x. Target: under 50 ms.
void BM_RenderWithBlurredShadows(benchmark::State& state) {
  platform::dispatch::ScopedVirtualTime time;
  // At scale 3 the cap blur of 8 points is 24 pixels and the preview's 20 points are 60.
  Keyboard keyboard(8);
  for (auto _ : state) {
    auto image = render::Renderer::render(*keyboard.window, {std::nullopt, 3}).resolve();
    benchmark::DoNotOptimize(image);
  }
  state.counters["views"] = countViews(*keyboard.window);
}
BENCHMARK(BM_RenderWithBlurredShadows)->Unit(benchmark::kMillisecond);

// Target: under 1 ms.
void BM_ConstraintLayoutOfKeyboardTree(benchmark::State& state) {
  platform::dispatch::ScopedVirtualTime time;
  auto context = std::make_shared<Context>();
  auto previous = Context::install(context);
  size_t views = 0;
  for (auto _ : state) {
    // Each iteration needs a tree that was never laid out. Building it is kept out of the timing,
    // as are counting and releasing it below; without the explicit reset its destruction would
    // fall into the timed part.
    state.PauseTiming();
    auto tree = std::make_unique<testing::KeyboardLikeTree>();
    tree->root->setFrame({0, 0, 390, testing::KeyboardLikeTree::kFittingHeight});
    state.ResumeTiming();
    tree->root->layoutIfNeeded();
    benchmark::DoNotOptimize(tree->keyViews[3][9]->frame());
    state.PauseTiming();
    views = countViews(*tree->root);
    tree.reset();
    state.ResumeTiming();
  }
  state.counters["views"] = static_cast<double>(views);
  Context::install(previous);
}
BENCHMARK(BM_ConstraintLayoutOfKeyboardTree)->Unit(benchmark::kMicrosecond);

// Target: under 0.2 ms.
void BM_ConstraintRelayoutAfterOneConstant(benchmark::State& state) {
  platform::dispatch::ScopedVirtualTime time;
  auto context = std::make_shared<Context>();
  auto previous = Context::install(context);
  testing::KeyboardLikeTree tree;
  tree.root->setFrame({0, 0, 390, testing::KeyboardLikeTree::kFittingHeight});
  // Lays the tree out once before the loop, so that the iterations time only what follows from the
  // moved constant.
  tree.root->layoutIfNeeded();
  double constant = 4;
  for (auto _ : state) {
    // Goes 6, 4, 6 and so on: repeating a value would leave nothing to lay out again.
    constant = constant == 4 ? 6 : 4;
    tree.firstKeyTop->setConstant(constant);
    tree.root->layoutIfNeeded();
    benchmark::DoNotOptimize(tree.keyViews[0][0]->frame());
  }
  Context::install(previous);
}
BENCHMARK(BM_ConstraintRelayoutAfterOneConstant)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
