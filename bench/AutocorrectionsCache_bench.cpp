// Placing the stored server answers in the whole text, as the keyboard does
// after every answer: a text of 200 sentences (10,000 characters) with every
// sentence answered, and the same at twice the size. The time should grow
// with the text, not with the text times the number of sentences.
#include <benchmark/benchmark.h>

#include <string>

#include "FoundationKit/Identity/DeviceInfo.h"
#include "KeyboardKit/Text/TextPositions.h"
#include "StiloraKeyboard/TextEngine/AutocorrectionsCache.h"

namespace {

using stilora::AutocorrectionAPIClient;

// Answers at once: every sentence has "teh" at character 20.
class InstantClient : public AutocorrectionAPIClient {
 public:
  InstantClient()
      : AutocorrectionAPIClient(
            foundationkit::DeviceInfo("id", std::nullopt, "model", "name", "os",
                                      foundationkit::ApplicationInfo("bundle", "1", "1")),
            nullptr) {}
  void autocorrect(const std::string& text, translationkit::DialectKey,
                   ResponseCallback response) override {
    Edit edit;
    edit.oStart = 20;
    edit.oEnd = 23;
    edit.oStr = "teh";
    edit.cStr = "the";
    edit.type = "R:SPELL";
    response(platform::Result<Response>::success(
        Response{"en", 0.01f, text, {Result{text, "0.87", {edit}}}}));
  }
};

// Sentence i: 49 characters and a space.
std::string sentence(int i) {
  std::string number = std::to_string(100000 + i);
  return "Sentence " + number + " has teh typo in it, and not more!";
}

void BM_TextReplacements(benchmark::State& state) {
  const int sentences = static_cast<int>(state.range(0));
  auto client = std::make_shared<InstantClient>();
  stilora::AutocorrectionsCache cache(client, [] { return translationkit::DialectKey::en_us; });
  std::string text;
  for (int i = 0; i < sentences; ++i) {
    const std::string s = sentence(i);
    text += s + " ";
    cache.requestAutocorrections(s, translationkit::DialectKey::en_us, std::nullopt, std::nullopt,
                                 [](std::vector<stilora::TextReplacement>) {});
  }
  size_t records = 0;
  for (auto _ : state) {
    auto out = cache.textReplacements(text, stilora::TextReplacementAnchor::relativeToKnownText);
    records = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["characters"] = static_cast<double>(keyboardkit::length(text));
  state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_TextReplacements)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
