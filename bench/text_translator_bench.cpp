// The text translator's trim, count and cut of a long text, against a bare
// ICU character-iterator pass over the same text: 10,000 flag emoji (each
// two regional indicators, one character) and 40 KB of Latin text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include "TranslationKit/Translation/TextTranslator.h"

namespace {

const std::string& flags() {
  static const std::string text = [] {
    std::string out = "  ";
    for (int i = 0; i < 10000; ++i) out += "\U0001F1E9\U0001F1EA";
    return out + "\n";
  }();
  return text;
}

const std::string& latin() {
  static const std::string text = [] {
    const std::string sentence = "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
    std::string out = " ";
    while (out.size() < 40 * 1024) out += sentence;
    return out;
  }();
  return text;
}

const std::string& textOf(int64_t which) { return which == 0 ? flags() : latin(); }

void BM_LimitedText(benchmark::State& state) {
  const std::string& text = textOf(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(translationkit::TextTranslator::limitedText(text));
  }
}
BENCHMARK(BM_LimitedText)->Arg(0)->Arg(1);

// Every character boundary of the text, with a character iterator made for
// the pass, as a bare use of ICU would do.
void BM_IcuCharacterPass(benchmark::State& state) {
  const std::string& text = textOf(state.range(0));
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    iterator->setText(utext, status);
    int count = 0;
    for (int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next()) {
      ++count;
    }
    utext_close(utext);
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_IcuCharacterPass)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
