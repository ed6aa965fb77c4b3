// The mood panel showing three moods: one `updateView()` (the ring, the
// badge and three rows rebuilt) and a render of the panel to PNG at scale 3,
// against cairo and Pango drawing the same two arcs and three text lines
// straight into a surface and its PNG. Target: the toolkit's path within
// 3x the bare one.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "StiloraKeyboard/Mood/MoodDetailViewController.h"
#include "bench/BenchHome.h"
#include "platform/ui/Context.h"
#include "platform/ui/Window.h"
#include "platform/ui/render/Renderer.h"

namespace {

constexpr double kScale = 3;
// In points; at scale 3 the panel becomes 1170 by 780 pixels.
constexpr double kWidth = 390, kHeight = 260;

// Answers every text at once with the same three moods.
class ThreeMoods : public stilora::MoodClassifying {
 public:
  // The completion runs before this returns, on the caller's thread, so no model or waiting enters
  // the measurement. Text and dialect are handed back unchanged.
  void classify(const std::string& text, translationkit::DialectKey dialect,
                stilora::MoodDetectionClassifier::Completion completion) override {
    completion(text, dialect,
               {{stilora::MoodLabel::joy, 0.92},
                {stilora::MoodLabel::optimism, 0.81},
                {stilora::MoodLabel::love, 0.74}});
  }
  // Nothing can be pending here, because classify has already finished its work when it returns.
  void cancelCurrentTask() override {}
};

struct Panel {
  std::shared_ptr<platform::ui::Context> context =
      std::make_shared<platform::ui::Context>(*platform::ui::DeviceProfile::builtin("390x844@3"));
  // Stays null until the constructor body has installed the context, so the window is created with
  // that context current.
  std::shared_ptr<platform::ui::Window> window;
  std::shared_ptr<stilora::MoodDetailViewController> panel =
      std::make_shared<stilora::MoodDetailViewController>();

  Panel() {
    bench::home();
    platform::ui::Context::install(context);
    window = std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, kWidth, kHeight});
    // The stub and the language are set before loadMoodResults, so the load finds both in place.
    panel->classifier = std::make_shared<ThreeMoods>();
    panel->languageCode = [] { return std::string("en"); };
    panel->loadMoodResults("I am so happy today!");
    panel->view()->setFrame(platform::ui::Rect{0, 0, kWidth, kHeight});
    window->addSubview(panel->view());
    // Laying out once here keeps the first layout of the new view tree out of the timed loop.
    window->layoutIfNeeded();
  }
  // Members are destroyed only after this body ends, which would be after the context is
  // uninstalled. The explicit resets release the panel and the window's view tree while the
  // context is still current.
  ~Panel() {
    panel.reset();
    window.reset();
    platform::ui::Context::install(nullptr);
  }
};

void BM_PanelUpdateAndRender(benchmark::State& state) {
  Panel scene;
  for (auto _ : state) {
    scene.panel->updateView();
    // updateView has just rebuilt the content, so layout must run before the render to give the
    // new views their frames.
    scene.window->layoutIfNeeded();
    auto image = platform::ui::render::Renderer::render(*scene.window,
                                                        {.style = std::nullopt, .scale = kScale});
    if (image.isFailure()) state.SkipWithError("render failed");
    auto png = image.successValue()->pngData();
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_PanelUpdateAndRender)->Unit(benchmark::kMillisecond);

// cairo calls this repeatedly with successive chunks of the PNG; appending them in order builds
// the whole file in the vector passed as closure. Returning success lets the writing go on.
cairo_status_t collect(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::vector<unsigned char>*>(closure)->insert(
      static_cast<std::vector<unsigned char>*>(closure)->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// Draws one line in the current source colour. x and y give the top left corner of the layout, not
// the baseline.
void text(cairo_t* cr, const char* line, double x, double y, double size) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, "sans");
  // An absolute size is in user units and skips the conversion from points by screen resolution.
  // Pango counts in 1/PANGO_SCALE units, so 15 is passed as 15 * 1024 = 15360.
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, line, -1);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  // The layout made its own copy of the description when it was set, so each is released
  // separately.
  pango_font_description_free(font);
  g_object_unref(layout);
}

void BM_BareCairo(benchmark::State& state) {
  const int width = static_cast<int>(kWidth * kScale), height = static_cast<int>(kHeight * kScale);
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // From here coordinates are in points, as in the panel; the line width of 6 covers 18 pixels.
    cairo_scale(cr, kScale, kScale);
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.98);
    cairo_paint(cr);
    cairo_set_line_width(cr, 6);
    cairo_set_source_rgba(cr, 0.45, 0.3, 0.9, 0.2);
    // The faint full ring. Angle 0 points right and angles grow clockwise because y runs down, so
    // -pi/2 is the top.
    cairo_arc(cr, 75, 142, 48.5, -std::numbers::pi / 2, 3 * std::numbers::pi / 2);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.45, 0.3, 0.9);
    // Set after the ring is stroked, so it rounds just the ends of the next arc.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The sweep is 0.92 of a turn, 331.2 degrees clockwise from the top, matching the stub's
    // strongest score and leaving a gap of 28.8 degrees.
    cairo_arc(cr, 75, 142, 48.5, -std::numbers::pi / 2,
              -std::numbers::pi / 2 + 0.92 * 2 * std::numbers::pi);
    cairo_stroke(cr);
    text(cr, "Joyful 92%", 160, 150, 15);
    text(cr, "Optimistic 81%", 160, 178, 15);
    text(cr, "Affectionate 74%", 160, 206, 15);
    cairo_destroy(cr);
    std::vector<unsigned char> png;
    // PNG encoding is timed here as it is in the panel benchmark. The surface outlives the drawing
    // context, which held just a reference to it.
    cairo_surface_write_to_png_stream(surface, collect, &png);
    cairo_surface_destroy(surface);
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_BareCairo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
