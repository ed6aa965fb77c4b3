// Feeds arbitrary bytes as the body of an autocorrect answer through the
// client's decoder, then turns whatever decodes into suggestions: directly,
// placed in a random text, and through the cache. Whatever the server says,
// every record must lie inside its sentence and its old text must be the
// text that stands there.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/Identity/DeviceInfo.h"
#include "KeyboardKit/Text/TextClassification.h"
#include "KeyboardKit/Text/TextPositions.h"
#include "StiloraKeyboard/TextEngine/AutocorrectionsCache.h"
#include "platform/text/Normalize.h"

namespace {

using stilora::AutocorrectionAPIClient;
using stilora::Autocorrections;
using stilora::CharacterPosition;
using stilora::Range;
using stilora::TextReplacement;
using stilora::TextReplacementAnchor;

// Answers every request at once with the decoded answer.
class CannedClient : public AutocorrectionAPIClient {
 public:
  CannedClient()
      : AutocorrectionAPIClient(
            foundationkit::DeviceInfo("id", std::nullopt, "model", "name", "os",
                                      foundationkit::ApplicationInfo("bundle", "1", "1")),
            nullptr) {}
  void autocorrect(const std::string&, translationkit::DialectKey,
                   ResponseCallback response) override {
    response(platform::Result<Response>::success(answer));
  }
  Response answer;
};

void check(bool condition) {
  if (!condition) std::abort();
}

// Every record inside [lower, upper] with its old text found there.
void checkRecords(const std::vector<TextReplacement>& records, std::string_view text,
                  const std::function<bool(const Range<CharacterPosition>&)>& insideItsSentence) {
  for (const TextReplacement& r : records) {
    check(insideItsSentence(r.previousRange));
    const std::string there = keyboardkit::slice(text, r.previousRange.lowerBound().rawValue,
                                                 r.previousRange.upperBound().rawValue);
    check(platform::text::equalsCanonically(there, r.previousString));
  }
}

std::string randomText(std::minstd_rand& random) {
  static const char* const pieces[] = {" ",          ". ", "a", "H", "\u00e9",        "e\u0301",
                                       "\U0001F600", "\n", "3", "!", "How are you? ", "3.",
                                       "\t"};
  std::string out;
  const int n = static_cast<int>(random() % 12);
  for (int i = 0; i < n; ++i) out += pieces[random() % std::size(pieces)];
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto client = std::make_shared<CannedClient>();
  auto decoded = client->decoder.decode<AutocorrectionAPIClient::Response>(
      std::span<const uint8_t>(data, size));
  if (decoded.isFailure() || decoded.successValue().result.empty()) return 0;
  client->answer = decoded.successValue();
  const std::string& sentence = client->answer.text;
  const int64_t count = keyboardkit::length(sentence);

  std::minstd_rand random(static_cast<uint32_t>(
      std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(data), size))));
  for (const AutocorrectionAPIClient::Result& result : client->answer.result) {
    const std::string prefix = randomText(random);
    const std::string text = prefix + sentence + randomText(random);
    const int64_t at = keyboardkit::length(prefix);
    const Autocorrections placed = Autocorrections(sentence, 0, result).starting(at);
    checkRecords(placed.textReplacements(TextReplacementAnchor::relativeToKnownText, text), text,
                 [&](const Range<CharacterPosition>& range) {
                   return range.lowerBound().rawValue >= at &&
                          range.upperBound().rawValue <= at + count;
                 });
  }

  // Through the cache: stored under the sentence, placed wherever the
  // splitter finds it in a random text.
  stilora::AutocorrectionsCache cache(client, [] { return translationkit::DialectKey::en_us; });
  cache.requestAutocorrections(sentence, translationkit::DialectKey::en_us, std::nullopt,
                               std::nullopt, [](std::vector<TextReplacement>) {});
  const std::string text = randomText(random) + sentence + randomText(random) + sentence;
  const auto sentences = keyboardkit::splitIntoSentencesWithRanges(text);
  checkRecords(cache.textReplacements(text, TextReplacementAnchor::relativeToKnownText), text,
               [&](const Range<CharacterPosition>& range) {
                 for (const auto& s : sentences) {
                   if (s.range && s.range->lowerBound() <= range.lowerBound() &&
                       range.upperBound() <= s.range->upperBound())
                     return true;
                 }
                 return false;
               });
  return 0;
}
