// The scanning proxy reading whole fields through the document proxy's
// window, on the simulated host under virtual time (the fail timer and the
// lagging host's pauses cost no wall time; the wall time is the proxy's and
// the field's own work).
//
// Targets:
// - cursor moves per scan at most (2N - p) / (W - 1) + 10 in a host that
//   follows moves at once (N characters, p of them before the user's place,
//   window W), and at most two context reads per move (the counters
//   moves_per_scan, move_bound and reads_per_move);
// - a whole-field scan of 10,000 characters through a window of 256 under
//   20 ms;
// - doubling N costs at most 2.2 times the wall time (compare the rows);
// - a typed letter through the key edits on an idle proxy, the host's
//   callback included: one insertion, at most one read per side, p99 under
//   50 µs;
// - 100 corrections applied after one scan of a 10,000-character field,
//   reported per correction.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "StiloraKeyboard/HostText/DirectTextEdits.h"
#include "StiloraKeyboard/HostText/ScanningTextProxy.h"
#include "StiloraKeyboard/HostText/TextChangeForwarder.h"
#include "StiloraKeyboard/HostText/testing/NullEditContext.h"
#include "bench/Percentiles.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/host/HostTextField.h"
#include "platform/text/Graphemes.h"

namespace {

using platform::host::HostConfig;
using platform::host::HostTextField;
using stilora::ScanningTextProxy;

std::string field(std::size_t characters, bool emoji) {
  static const char* words[] = {"the ",  "quick ", "brown ", "fox ", "jumps ",
                                "over ", "a ",     "lazy ",  "dog. "};
  static const char* symbols[] = {"\U0001F600", "\U0001F44D\U0001F3FD", "\U0001F1E9\U0001F1EA",
                                  "e\u0301", "\U0001F468\u200D\U0001F469\u200D\U0001F467"};
  std::mt19937 random(7);
  std::string text;
  std::size_t count = 0;
  while (count < characters) {
    if (emoji && random() % 3 == 0) {
      text += symbols[random() % 5];
      ++count;
    } else {
      const std::string word = words[random() % 9];
      text += word;
      count += word.size();
    }
  }
  return text;
}

struct Setup {
  Setup(const std::string& text, std::size_t cursor, std::optional<std::size_t> window,
        bool lagging)
      : host(config(window, lagging)) {
    host.setText(text, cursor);
    time.runUntilIdle();
    proxy = std::make_shared<ScanningTextProxy>(host);
    forwarder = std::make_shared<stilora::TextChangeForwarder>(proxy);
    host.setInputDelegate(forwarder);
    host.resetCounters();
  }
  static HostConfig config(std::optional<std::size_t> window, bool lagging) {
    HostConfig c;
    c.beforeWindow = c.afterWindow = window;
    if (lagging) c.quirks.lag = platform::host::LagQuirk{1, std::nullopt};
    return c;
  }
  void settle() {
    time.executor().runUntil([&] { return proxy->isIdle(); }, 1e7);
    time.runUntilIdle();
  }

  platform::dispatch::ScopedVirtualTime time;
  HostTextField host;
  std::shared_ptr<ScanningTextProxy> proxy;
  std::shared_ptr<stilora::TextChangeForwarder> forwarder;
};

// Arguments: characters, window (0 for none), lagging, emoji-heavy.
void BM_FullTextScan(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::optional<std::size_t> window =
      state.range(1) == 0 ? std::nullopt : std::optional<std::size_t>(state.range(1));
  const bool lagging = state.range(2) != 0;
  const std::string text = field(n, state.range(3) != 0);
  const std::size_t characters = platform::text::characterCount(text);
  const std::size_t user = characters / 3;
  platform::host::HostCallCounters counters;
  bool known = true;
  for (auto _ : state) {
    state.PauseTiming();
    Setup setup(text, user, window, lagging);
    state.ResumeTiming();
    setup.proxy->startFullTextScan();
    setup.settle();
    state.PauseTiming();
    counters = setup.host.counters();
    known = known && setup.proxy->knownFullText().has_value() && setup.host.cursor() == user;
    state.ResumeTiming();
  }
  const double moves = static_cast<double>(counters.adjustTextPosition);
  state.counters["moves_per_scan"] = moves;
  state.counters["reads_per_scan"] = static_cast<double>(counters.reads());
  state.counters["writes_per_scan"] = static_cast<double>(counters.writes());
  state.counters["units_moved"] = static_cast<double>(counters.unitsMoved);
  state.counters["reads_per_move"] = moves > 0
                                         ? static_cast<double>(counters.documentContextBeforeInput +
                                                               counters.documentContextAfterInput) /
                                               moves
                                         : 0;
  if (window && !lagging) {
    state.counters["move_bound"] =
        (2.0 * double(characters) - double(user)) / double(*window - 1) + 10;
  }
  if (!known) state.SkipWithError("the scan lost the text or the user's place");
}
BENCHMARK(BM_FullTextScan)
    ->ArgNames({"chars", "window", "lagging", "emoji"})
    ->ArgsProduct({{1000, 10000, 100000}, {64, 256, 0}, {0}, {0, 1}})
    ->ArgsProduct({{1000, 10000}, {64, 256}, {1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_TypedLetter(benchmark::State& state) {
  Setup setup(field(200, false), 100, 64, false);
  // No settings environment: the spacing rules are off, as by default.
  stilora::testing::NullEditContext context;
  stilora::DirectTextEdits edits(*setup.proxy, context);
  bench::Percentiles times;
  uint64_t letters = 0;
  for (auto _ : state) {
    times.start();
    edits.insertTypedText("x", true);
    setup.time.runUntilIdle();  // the host's callback
    times.stop();
    ++letters;
  }
  times.report(state);
  const auto& c = setup.host.counters();
  state.counters["inserts_per_letter"] = double(c.insertText) / double(letters);
  state.counters["before_reads_per_letter"] =
      double(c.documentContextBeforeInput) / double(letters);
  state.counters["after_reads_per_letter"] = double(c.documentContextAfterInput) / double(letters);
}
BENCHMARK(BM_TypedLetter);

void BM_CorrectionsAfterOneScan(benchmark::State& state) {
  const std::string text = field(10000, false);
  for (auto _ : state) {
    state.PauseTiming();
    Setup setup(text, platform::text::characterCount(text), 256, false);
    setup.proxy->startFullTextScan();
    setup.settle();
    // 100 words from the end backwards, each capitalised in the known text.
    std::vector<stilora::TextReplacement> corrections;
    const std::string known = *setup.proxy->knownFullText();
    const auto characters = platform::text::characters(known);
    for (std::size_t end = characters.size(); end > 1 && corrections.size() < 100;) {
      std::size_t start = end - 1;
      while (start > 0 && characters[start - 1] != " ") --start;
      std::string word;
      for (std::size_t i = start; i < end; ++i) word += characters[i];
      if (!word.empty() && word != " " && word.back() != ' ') {
        std::string upper = word;
        upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
        corrections.emplace_back(
            keyboardkit::Range<keyboardkit::CharacterPosition>(int64_t(start), int64_t(end)),
            stilora::TextReplacementAnchor::relativeToKnownText, word, upper,
            stilora::TextReplacementType::serverCorrection(), std::nullopt,
            stilora::SharedText(known));
      }
      end = start > 0 ? start - 1 : 0;
    }
    state.ResumeTiming();
    for (const auto& r : corrections) {
      setup.proxy->appendState(stilora::applyReplacementStep(r));
      setup.settle();
    }
    state.PauseTiming();
    state.counters["corrections"] = double(corrections.size());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_CorrectionsAfterOneScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
