// Reading a translation answer: our decoder plus the answer parser, against a
// bare nlohmann parse of the same bytes, for 100 KB and 1 MB answers made by
// a seeded generator (meanings nested three deep, full verb tables, many
// occurrences). Also a 9,999-character side with 1,000 and 2,000 verb
// occurrences, whose cost must grow linearly.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <random>
#include <span>
#include <string>

#include "FoundationKit/Json/Json.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Translation/Parsing/TextTranslationResultParser.h"

namespace {

using nlohmann::json;

// Builds answers from one random stream. Words and positions both draw from rng_, so a seed fixes
// an answer only while the order and number of draws stay the same: an added or reordered call
// changes what is generated after it, and timings no longer compare with earlier ones.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  // Joins one to four pieces. Some take several bytes in UTF-8, and the waving hand is two code
  // points, so byte and character positions drift apart.
  std::string word() {
    static const char* const pieces[] = {"ha", "us",  "ge",  "hen",      "ä",
                                         "ß",  "lau", "fen", "👋🏽", "é"};
    std::string out;
    const int n = 1 + below(4);
    for (int i = 0; i < n; ++i) out += pieces[below(10)];
    return out;
  }

  // Bounds 0 and 3 enclose the three letters of "ich" without the space, whatever word follows.
  json conjugation() {
    return {{"text", "ich " + word()}, {"pronoun_range", {{"start", 0}, {"end", 3}}}};
  }

  // Six tenses of two moods with six conjugations each make 72 conjugations, whatever
  // `occurrences` is. `textCharacters` must be at least 2, or below() gets an empty range.
  json verb(int textCharacters, int occurrences) {
    json tenses = json::array();
    for (int t = 0; t < 6; ++t) {
      json modi = json::array();
      for (int m = 0; m < 2; ++m) {
        json conjugations = json::array();
        for (int c = 0; c < 6; ++c) conjugations.push_back(conjugation());
        modi.push_back({{"name", "mood" + std::to_string(m)}, {"conjugations", conjugations}});
      }
      tenses.push_back({{"name", "tense" + std::to_string(t)}, {"modi", modi}});
    }
    json ranges = json::array();
    for (int o = 0; o < occurrences; ++o) {
      // For 40 characters, start falls in 0 to 38 and end is at most 39, inside the text. Ranges
      // come unsorted and may repeat.
      const int start = below(textCharacters - 1);
      ranges.push_back({{"start", start}, {"end", start + 1}, {"context", "ctx"}});
    }
    return {{"infinitive", word()},
            {"dialect", "de"},
            {"participle_1", word()},
            {"participle_2", word()},
            {"forms", {{"present_tense_name", "tense0"}, {"tenses", tenses}}},
            {"ranges_in_text", ranges}};
  }

  // `meanings` counts only at the top level; nested sides have two. Each meaning holds three
  // entries one level shallower, so side(3, 2) carries 6, then 36, then 216 sides below it. At
  // depth 0 the "meanings" key is left out, which ends the recursion.
  json side(int depth, int meanings) {
    json s = {{"text", word() + " " + word()},
              {"dialect", "de"},
              {"gender", "f"},
              {"transliteration", word()}};
    if (depth > 0) {
      json list = json::array();
      for (int m = 0; m < meanings; ++m) {
        json entries = json::array();
        for (int e = 0; e < 3; ++e) entries.push_back(side(depth - 1, 2));
        list.push_back({{"context", word()}, {"class", "n"}, {"entries", entries}});
      }
      s["meanings"] = list;
    }
    return s;
  }

  // About `bytes` of answer.
  std::string answer(std::size_t bytes) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += word() + " ";
    json target = {{"text", text}, {"dialect", "de"}};
    json meanings = json::array();
    json verbs = json::array();
    json result = {{"source", {{"text", "house"}, {"dialect", "en-US"}}}, {"target", target}};
    // Each piece is measured once, so that making the answer stays linear.
    std::size_t size = result.dump().size();
    while (size < bytes) {
      // Keeps one of the two meanings, with 3 + 18 + 108 = 129 sides. The other is dropped, but
      // its draws have moved the random stream on.
      json meaning = side(3, 2)["meanings"][0];
      json entry = verb(40, 20);
      // The 2 stands for a comma in each array. The loop ends once the sum reaches `bytes`, so the
      // answer overshoots by up to one meaning and verb.
      size += meaning.dump().size() + entry.dump().size() + 2;
      meanings.push_back(std::move(meaning));
      verbs.push_back(std::move(entry));
    }
    // `result` holds its own copy of `target`, so the arrays must be added here and not to
    // `target`.
    result["target"]["meanings"] = std::move(meanings);
    result["target"]["verbs"] = std::move(verbs);
    return result.dump();
  }

  // A 9,999-character side with one verb that occurs `occurrences` times.
  std::string longSide(int occurrences) {
    std::string text;
    // Each piece counts as one character, but the hand takes 8 bytes: 1,429 hands and 8,570
    // letters make 20,002 bytes.
    for (int i = 0; i < 9999; ++i) text += i % 7 == 0 ? "👋🏽" : "a";
    json target = {{"text", text}, {"dialect", "de"}, {"verbs", {verb(9999, occurrences)}}};
    return json{{"source", {{"text", "house"}, {"dialect", "en-US"}}}, {"target", target}}.dump();
  }

 private:
  // The distribution includes both ends, hence n - 1; n must be at least 1.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::mt19937 rng_;
};

const translationkit::TextTranslationResultParser& parser() {
  static const translationkit::TextTranslationResultParser instance(
      std::make_shared<translationkit::DialectDataSource>(
          nullptr, platform::text::Locale{"en_US", "en", "US"}));
  return instance;
}

// Both answers are built on the first call, which the benchmarks make before their timed loops.
// The shared seed makes the small answer's meanings and verbs the first ones of the large. An
// argument under 500 KB gets the small one, whatever its exact value.
const std::string& answerOf(std::size_t bytes) {
  static const std::string small = Generator(7).answer(100 * 1024);
  static const std::string large = Generator(7).answer(1024 * 1024);
  return bytes < 500 * 1024 ? small : large;
}

void BM_BareParse(benchmark::State& state) {
  const std::string& text = answerOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BareParse)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

void BM_DecodeAndParse(benchmark::State& state) {
  const std::string& text = answerOf(static_cast<std::size_t>(state.range(0)));
  const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  for (auto _ : state) {
    // As the client reads an answer: the decoded value moves into the result.
    auto decoded = foundationkit::Json::withData(bytes).value();
    // The decoded value is given up here, so each iteration has to decode afresh.
    const auto result = parser().parse(std::move(*decoded).json());
    if (result.isFailure()) state.SkipWithError("answer failed to parse");
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeAndParse)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

// The two halves of the above, for telling where the time goes.
void BM_DecodeOnly(benchmark::State& state) {
  const std::string& text = answerOf(static_cast<std::size_t>(state.range(0)));
  const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  for (auto _ : state) benchmark::DoNotOptimize(foundationkit::Json::withData(bytes));
}
BENCHMARK(BM_DecodeOnly)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state) {
  // A const value stays whole across iterations, so one decode before the loop is enough.
  const auto answer = json::parse(answerOf(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(parser().parse(answer));
}
BENCHMARK(BM_ParseOnly)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

void BM_CopyOnly(benchmark::State& state) {
  const auto answer = json::parse(answerOf(static_cast<std::size_t>(state.range(0))));
  // Parentheses force a copy; braces could wrap the value in a one-element array instead.
  for (auto _ : state) benchmark::DoNotOptimize(json(answer));
}
BENCHMARK(BM_CopyOnly)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

void BM_Occurrences(benchmark::State& state) {
  // The text uses no draws and the ranges are drawn in sequence, so the 2,000 run begins with the
  // same 1,000 ranges as the smaller run. Time that more than doubles between them means growth
  // faster than linear.
  const std::string text = Generator(11).longSide(static_cast<int>(state.range(0)));
  const auto answer = json::parse(text);
  for (auto _ : state) {
    const auto result = parser().parse(answer);
    if (result.isFailure()) state.SkipWithError("answer failed to parse");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_Occurrences)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
