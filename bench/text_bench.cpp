// Text layer costs against bare ICU passes over the same text. Targets:
// building a TextIndex for 100 KB within 2x a bare character-iterator pass;
// 1,000 character -> UTF-16 conversions near the end of that text under
// 1 ms; splitting 10,000 characters into sentences within 3x a bare
// sentence-iterator pass.
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>
#include <string>

#include "KeyboardKit/Text/TextClassification.h"
#include "platform/text/Graphemes.h"

namespace {

// Mixed prose: ASCII, accented and combining letters, CJK, emoji with
// modifiers, flags, line breaks, ordinals and decimals.
std::string mixedText(std::size_t minimumBytes) {
  // The set is small enough to read by eye, and no piece averages more than three bytes per
  // character: the Japanese one is 10 characters in 30 bytes.
  static const char* const pieces[] = {
      "The quick brown fox jumps over the lazy dog. ",
      "Caf\u00E9 cre\u0300me, s\u2019il vous pla\u00EEt! ",
      "Am 3. Mai treffen wir uns um 14.30 Uhr. ",
      "\u4ECA\u65E5\u306F\u3044\u3044\u5929\u6C17\u3067\u3059\u3002",
      "Great job \U0001F44D\U0001F3FD \U0001F1E9\U0001F1EA "
      "\U0001F468\u200D\U0001F469\u200D\U0001F467! ",
      "Is it 3.50 or 4? I paid\r\nyesterday. ",
      "\uD55C\uAD6D\uC5B4 \uBB38\uC7A5\uC785\uB2C8\uB2E4. ",
  };
  std::string text;
  // Whole pieces are appended in rotation, so the result overshoots the minimum by less than one
  // piece and never ends inside a UTF-8 sequence.
  for (std::size_t i = 0; text.size() < minimumBytes; ++i) text += pieces[i % std::size(pieces)];
  return text;
}

// Indexes the whole text to find the byte where character `count` starts, then cuts there. The
// offset is dereferenced unchecked, so the text must hold at least `count` characters.
std::string firstCharacters(const std::string& text, std::size_t count) {
  return text.substr(0, *platform::text::TextIndex(text).byteOffset(count));
}

// Built on the first call and kept. Callers fetch it before their timed loop, so making the text
// isn't measured.
const std::string& hundredKilobytes() {
  static const std::string text = mixedText(100 * 1024);
  return text;
}

const std::string& tenThousandCharacters() {
  // 64 KB at three bytes or less per character is over 20,000 characters, enough for the cut at
  // 10,000.
  static const std::string text = firstCharacters(mixedText(64 * 1024), 10000);
  return text;
}

// The iterator passed in decides whether characters or sentences are walked. It stays the caller's
// and is reused; only the text is attached anew on each pass.
void bareIteratorPass(benchmark::State& state, icu::BreakIterator* iterator,
                      const std::string& text) {
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    // The UText refers to the string's bytes without copying them, so `text` must outlive it.
    // Passing nullptr makes ICU allocate it, hence the close after every pass.
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    iterator->setText(ut, status);
    int32_t boundaries = 0;
    // first() returns the start of the text, so the count is one more than the number of segments:
    // two characters give boundaries 0, 1 and 2.
    for (int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next()) {
      ++boundaries;
    }
    benchmark::DoNotOptimize(boundaries);
    utext_close(ut);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_BareCharacterIterator100KB(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> iterator(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  bareIteratorPass(state, iterator.get(), hundredKilobytes());
}
BENCHMARK(BM_BareCharacterIterator100KB);

void BM_TextIndexBuild100KB(benchmark::State& state) {
  const std::string& text = hundredKilobytes();
  for (auto _ : state) {
    // The index is built and destroyed within the iteration, so both are timed.
    platform::text::TextIndex index(text);
    benchmark::DoNotOptimize(index.utf16Length());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextIndexBuild100KB);

// One iteration is 1,000 conversions of the last 1,000 characters.
void BM_Thousand_CharacterToUtf16_NearEnd(benchmark::State& state) {
  // Built before the loop, so that only the lookups are timed.
  const platform::text::TextIndex index(hundredKilobytes());
  const std::size_t count = index.characterCount();
  for (auto _ : state) {
    std::size_t sum = 0;
    // The subtraction is unsigned and would wrap below 1,000 characters; this text has over
    // 30,000.
    for (std::size_t n = count - 1000; n < count; ++n) sum += *index.utf16Offset(n);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Thousand_CharacterToUtf16_NearEnd)->Unit(benchmark::kMicrosecond);

void BM_BareSentenceIterator10kChars(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> iterator(
      icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
  bareIteratorPass(state, iterator.get(), tenThousandCharacters());
}
BENCHMARK(BM_BareSentenceIterator10kChars);

void BM_SplitIntoSentencesWithRanges10kChars(benchmark::State& state) {
  const std::string& text = tenThousandCharacters();
  for (auto _ : state) {
    // The result is created and freed in each iteration, so its allocations count, which the bare
    // pass doesn't have.
    auto sentences = keyboardkit::splitIntoSentencesWithRanges(text);
    benchmark::DoNotOptimize(sentences.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SplitIntoSentencesWithRanges10kChars);

}  // namespace

BENCHMARK_MAIN();
