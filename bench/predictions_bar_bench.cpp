// The predictions bar redrawing its fullest row at a bar 390 points wide:
// the correction chip, the current word, the undo of the last suggestion and
// three emoji (which then find no slot of their own), on virtual time.
//
// Target: one redraw (`updateContent`) p99 under 0.2 ms (counter p99_us).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "StiloraKeyboard/Toolbar/Bars/PredictionsStackViewController.h"
#include "bench/BenchHome.h"
#include "bench/Percentiles.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/ui/Context.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

namespace {

using stilora::PredictionsStackViewController;
using stilora::TextReplacement;
using stilora::TextReplacementType;

// Builds a replacement whose range runs from 0 to the length of the old text: "wrold" gives 0 to
// 5, and an empty text gives an empty range. size() counts bytes, which equals characters for the
// plain ASCII words passed as previous here.
TextReplacement suggestion(const std::string& previous, const std::string& next,
                           TextReplacementType type) {
  return TextReplacement(
      stilora::Range<stilora::CharacterPosition>(0, static_cast<int64_t>(previous.size())),
      stilora::TextReplacementAnchor::relativeToLocalContext, previous, next, type, 0.5f);
}

void BM_RedrawFullestRow(benchmark::State& state) {
  bench::home();
  // Declared before the context and the views, so it is destroyed after them and they live wholly
  // on virtual time.
  platform::dispatch::ScopedVirtualTime time;
  auto context =
      std::make_shared<platform::ui::Context>(*platform::ui::DeviceProfile::builtin("390x844@3"));
  platform::ui::Context::install(context);
  {
    // Registered before the storyboard is looked up by name below. The enclosing block drops bar
    // and the other local handles before the context is uninstalled.
    stilora::registerPredictionsStackStoryboard();
    auto bar = std::dynamic_pointer_cast<PredictionsStackViewController>(
        platform::ui::Storyboard::named("PredictionsStackViewController")
            .instantiateInitialViewController());
    auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect(0, 0, 390, 844));
    window->addSubview(bar->view());
    bar->view()->setFrame(platform::ui::Rect(0, 0, 390, 54));
    // One layout up front, so the first measured redraw does not include laying out the bar for
    // the first time.
    bar->view()->layoutIfNeeded();
    const auto local = TextReplacementType::localPrediction();
    bar->currentWordButtonVisible = true;
    bar->setCorrection(suggestion("wrold", "world", TextReplacementType::serverCorrection()));
    bar->setLastAppliedTextReplacement(suggestion("teh", "the", local));
    bar->setEmojiPredictions(
        std::vector<TextReplacement>{suggestion("", "😀", TextReplacementType::emojiSuggestion()),
                                     suggestion("", "🌍", TextReplacementType::emojiSuggestion()),
                                     suggestion("", "👍", TextReplacementType::emojiSuggestion())});
    int salt = 0;
    bench::Percentiles times;
    for (auto _ : state) {
      state.PauseTiming();
      // Gives each round new words, such as word1, work1 and worry1, then word2, work2 and worry2,
      // so a redraw always has changed text to show.
      ++salt;
      bar->setPredictions(
          std::vector<TextReplacement>{suggestion("wor", "word" + std::to_string(salt), local),
                                       suggestion("wor", "work" + std::to_string(salt), local),
                                       suggestion("wor", "worry" + std::to_string(salt), local)});
      state.ResumeTiming();
      // Samples just the redraw and its layout, inside the timer's pause and resume, so the cost
      // of those calls stays out of the percentiles.
      times.start();
      bar->updateContent();
      bar->view()->layoutIfNeeded();
      times.stop();
      state.PauseTiming();
      // Moves virtual time on and empties the animation log between samples, so one round's
      // animations do not carry over into the next.
      time.advance(1.0);
      context->animationLog().clear();
      state.ResumeTiming();
    }
    times.report(state);
    // The window is released first, then pending work is run to the end while bar and the context
    // still exist.
    window.reset();
    time.runUntilIdle();
  }
  platform::ui::Context::install(nullptr);
}
// With 2,000 samples, about 20 lie above the p99, so a single slow redraw does not decide it.
BENCHMARK(BM_RedrawFullestRow)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
