// The work of a host-field change or a rotation on the main thread: the
// identifiers and frames of a letter layout with the number row. Target:
// at most 20 µs per layout.
#include <benchmark/benchmark.h>

#include "KeyboardKit/KeyLayouts/PhoneCharLayouter.h"
#include "platform/ui/Context.h"

namespace {

using keyboardkit::CharKeyLayoutConfiguration;
using keyboardkit::PhoneCharLayouter;

void BM_IdentifiersAndFramesWithNumberRow(benchmark::State& state) {
  platform::ui::Context::current().setProfile(*platform::ui::DeviceProfile::builtin("375x667@2"));
  const CharKeyLayoutConfiguration configuration{
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
       {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"},
       {"a", "s", "d", "f", "g", "h", "j", "k", "l"},
       {"z", "x", "c", "v", "b", "n", "m"}},
      {{"a", {"à", "á", "â", "ä"}}, {"e", {"è", "é", "ê", "ë"}}}};
  const PhoneCharLayouter layout(configuration, std::nullopt,
                                 PhoneCharLayouter::KeyboardType::defaultType, true, true, true,
                                 "qwerty", "en");
  for (auto _ : state) {
    benchmark::DoNotOptimize(layout.requiredKeyIdentifiers());
    benchmark::DoNotOptimize(layout.keyRects({375, 270}, nullptr));
  }
}
BENCHMARK(BM_IdentifiersAndFramesWithNumberRow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
