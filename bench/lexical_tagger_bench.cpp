// The lexical tagger over a 10,000-word English text with the lexicon the
// build generated, against a bare ICU word-break pass over the same text
// (one word break iterator over UTF-8, each word-status boundary counted).
// Target: the tagger within 3x the bare pass. The program prints the ratio
// of the fastest runs and exits non-zero when the target is missed.

#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/files/Bundle.h"
#include "platform/text/LexicalTagger.h"

namespace {

constexpr std::size_t kWords = 10000;

// The English sample prose, repeated to 10,000 words.
const std::string& text() {
  static const std::string made = [] {
    std::ifstream in(LEXICON_SAMPLE);
    const std::string sample{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (sample.empty()) throw std::runtime_error("no sample text at " LEXICON_SAMPLE);
    std::istringstream words(sample);
    std::string out, word;
    for (std::size_t count = 0; count < kWords;) {
      if (!(words >> word)) {
        words.clear();
        words.str(sample);
        continue;
      }
      out += word;
      out += ++count % 12 == 0 ? "\n" : " ";
    }
    return out;
  }();
  return made;
}

const platform::text::LexicalTagger& tagger() {
  static const auto made = [] {
    const auto path = platform::files::Bundle::main().pathForResource("en", "tsv", "lexicon");
    if (!path) throw std::runtime_error("build the lexicons first");
    auto tagger = std::make_unique<platform::text::LexicalTagger>(path->parent_path());
    tagger->tag("warm up", "en");  // the lexicon is read once, at first use
    return tagger;
  }();
  return *made;
}

std::size_t bareWordBreak(const std::string& s) {
  UErrorCode status = U_ZERO_ERROR;
  static std::unique_ptr<icu::BreakIterator> words(
      icu::BreakIterator::createWordInstance(icu::Locale("en"), status));
  UText* utext = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
  words->setText(utext, status);
  std::size_t count = 0;
  for (int32_t at = words->next(); at != icu::BreakIterator::DONE; at = words->next())
    count += words->getRuleStatus() != UBRK_WORD_NONE;
  utext_close(utext);
  return count;
}

void BM_IcuWordBreak(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bareWordBreak(text()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kWords));
}
BENCHMARK(BM_IcuWordBreak)->Unit(benchmark::kMillisecond);

void BM_LexicalTagger(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tagger().tag(text(), "en"));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kWords));
}
BENCHMARK(BM_LexicalTagger)->Unit(benchmark::kMillisecond);

template <typename Work>
double fastestSeconds(Work work) {
  double best = 1e9;
  for (int i = 0; i < 15; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double bare = fastestSeconds([] { benchmark::DoNotOptimize(bareWordBreak(text())); });
  const double tagged =
      fastestSeconds([] { benchmark::DoNotOptimize(tagger().tag(text(), "en")); });
  const double ratio = tagged / bare;
  std::printf(
      "lexical tagger %.2f ms, bare ICU word break %.2f ms over %zu words: %.2fx (target 3x) %s\n",
      tagged * 1e3, bare * 1e3, kWords, ratio, ratio <= 3 ? "met" : "MISSED");
  return ratio <= 3 ? 0 : 1;
}
