// Arbitrary bytes as a sentence: every word the filter keeps must have a
// UTF-16 range inside the sentence, on code-point boundaries, ascending and
// not overlapping, and its character range in the whole text must be
// ascending and inside the text's characters.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "StiloraKeyboard/Synonyms/SentenceWords.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No lexicon: every word is "OtherWord", which the filter is told to keep.
  static const platform::text::LexicalTagger tagger("/nonexistent-lexicon");
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto words = stilora::filterWords(text, {"OtherWord", "Adjective"}, nullptr, tagger, "en");
  const auto units = static_cast<int64_t>(platform::text::utf16Length(text));
  const auto characters = platform::text::characterCount(text);
  int64_t previousEnd = 0;
  std::size_t previousCharacter = 0;
  for (const auto& word : words) {
    check(word.range.location >= previousEnd);
    check(word.range.length > 0 && word.range.location + word.range.length <= units);
    check(platform::text::byteOffsetOfUtf16(text, word.range.location).has_value());
    check(platform::text::byteOffsetOfUtf16(text, word.range.location + word.range.length)
              .has_value());
    previousEnd = word.range.location + word.range.length;
    auto span = stilora::characterSpanOfWord(text, word.range, 7);
    check(span.has_value());
    check(span->start >= 7 + previousCharacter && span->start <= span->end);
    check(span->end <= 7 + characters);
    previousCharacter = span->end - 7;
  }
  return 0;
}
