// What one call of the simulated host field costs, on fields of 1 KB,
// 100 KB and 1 MB with 64-character windows and the cursor in the middle.
// Target: the cost per call stays within 2x from the smallest field to the
// largest, because no call passes over the whole text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/host/HostTextField.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"

namespace {

using platform::host::CallbackMode;
using platform::host::HostConfig;
using platform::host::HostTextField;

// Prose with accented and combining letters, emoji with modifiers, flags,
// ZWJ sequences, right-to-left words and CR LF.
std::string mixedText(std::size_t minimumBytes) {
  static const char* const pieces[] = {
      "The quick brown fox jumps over the lazy dog. ",
      "Caf\u00E9 cre\u0300me, s\u2019il vous pla\u00EEt! ",
      "Great job \U0001F44D\U0001F3FD \U0001F1E9\U0001F1EA "
      "\U0001F468\u200D\U0001F469\u200D\U0001F467! ",
      "\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627. ",
      "Is it 3.50 or 4? I paid\r\nyesterday. ",
  };
  std::string text;
  for (std::size_t i = 0; text.size() < minimumBytes; ++i) text += pieces[i % std::size(pieces)];
  return text;
}

// A field of about `bytes` bytes with the cursor in its middle. Callbacks
// are off: nothing runs the loop here, and their delivery is not the
// field's cost.
std::unique_ptr<HostTextField> middleField(std::size_t bytes) {
  HostConfig config;
  config.beforeWindow = config.afterWindow = 64;
  config.callbackMode = CallbackMode::none;
  auto field = std::make_unique<HostTextField>(config);
  const std::string text = mixedText(bytes);
  field->setText(text, platform::text::characterCount(text) / 2);
  return field;
}

void reportCalls(benchmark::State& state, const HostTextField& field) {
  const auto& n = field.counters();
  state.counters["hostReads"] =
      benchmark::Counter(static_cast<double>(n.reads()), benchmark::Counter::kAvgIterations);
  state.counters["hostWrites"] =
      benchmark::Counter(static_cast<double>(n.writes()), benchmark::Counter::kAvgIterations);
}

void BM_ReadBothContexts(benchmark::State& state) {
  auto field = middleField(static_cast<std::size_t>(state.range(0)));
  field->resetCounters();
  for (auto _ : state) {
    benchmark::DoNotOptimize(field->documentContextBeforeInput());
    benchmark::DoNotOptimize(field->documentContextAfterInput());
  }
  reportCalls(state, *field);
}

void BM_InsertThenDelete(benchmark::State& state) {
  auto field = middleField(static_cast<std::size_t>(state.range(0)));
  field->resetCounters();
  for (auto _ : state) {
    field->insertText("\U0001F44D\U0001F3FD");
    field->deleteBackward();
  }
  reportCalls(state, *field);
}

void BM_MoveForthAndBack(benchmark::State& state) {
  auto field = middleField(static_cast<std::size_t>(state.range(0)));
  field->resetCounters();
  for (auto _ : state) {
    field->adjustTextPosition(40);
    field->adjustTextPosition(-40);
  }
  reportCalls(state, *field);
}

// One step of a backward scan, there and back: read the window before the
// cursor, move back over it, return.
void BM_ScanStep(benchmark::State& state) {
  auto field = middleField(static_cast<std::size_t>(state.range(0)));
  field->resetCounters();
  for (auto _ : state) {
    const auto before = field->documentContextBeforeInput();
    const auto units = static_cast<int64_t>(platform::text::utf16Length(before.value_or("")));
    field->adjustTextPosition(-units);
    field->adjustTextPosition(units);
  }
  reportCalls(state, *field);
}

#define FIELD_SIZES Arg(1 << 10)->Arg(100 << 10)->Arg(1 << 20)
BENCHMARK(BM_ReadBothContexts)->FIELD_SIZES;
BENCHMARK(BM_InsertThenDelete)->FIELD_SIZES;
BENCHMARK(BM_MoveForthAndBack)->FIELD_SIZES;
BENCHMARK(BM_ScanStep)->FIELD_SIZES;

}  // namespace

BENCHMARK_MAIN();
