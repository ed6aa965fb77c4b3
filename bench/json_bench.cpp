// The cost our JSON layer adds to nlohmann's parse of a server answer: the
// depth-checking builder, classification and twenty key reads, against the
// bare parse of the same 50 KB translation-like answer.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

#include "FoundationKit/Json/Json.h"
#include "FoundationKit/Json/JsonDecoding.h"
#include "FoundationKit/Utilities/Dictionary.h"

namespace {

using nlohmann::json;

// Builds one half of the answer as nested JSON. Each meaning holds four entries and each entry
// repeats `text`, so the size grows with `meanings` times the length of `text`: 70 meanings give
// 280 entries.
json side(const std::string& text, const std::string& dialect, int meanings) {
  json s = {{"text", text}, {"dialect", dialect}, {"transliteration", "tr " + text}};
  // An explicit array, because a default-constructed json is null: with `meanings` at 0 the key
  // would otherwise hold null instead of [].
  json list = json::array();
  for (int m = 0; m < meanings; ++m) {
    json entries = json::array();
    for (int e = 0; e < 4; ++e) {
      entries.push_back({{"text", text + " entry " + std::to_string(m) + "." + std::to_string(e)},
                         {"dialect", dialect},
                         {"gender", e % 2 ? "f" : "m"}});
    }
    list.push_back({{"context", "context number " + std::to_string(m)},
                    {"class", "noun"},
                    {"entries", entries}});
  }
  s["meanings"] = list;
  s["attribution"] = {{"provider", "googlev2"}, {"link", "https://example.com/terms?lang=de"}};
  // nlohmann turns a braced list into an object when every element is a pair led by a string, and
  // into an array otherwise, so the three plain strings under "texts" become an array.
  s["alternatives"] = {{"supported", true}, {"texts", {"Grüße", "Hallo zusammen", "Servus"}}};
  s["footer"] = {{"type", "translated_by"}};
  return s;
}

// About 50 KB of text, shaped like a text translation answer.
const std::string& answer() {
  // Built on the first call and kept, so both benchmarks parse the same bytes. They call this
  // before their loops, which keeps the building out of the timing.
  static const std::string text = [] {
    json a = {{"source", side("Kind regards from Cologne", "en-US", 70)},
              {"target", side("Schöne Grüße aus Köln", "de-DE", 70)},
              {"did_you_mean", "Kind regards from Cologne"},
              {"wrong_language", "en-GB"},
              {"elapsed", 0.0421},
              {"chars", 25},
              {"priority", 1}};
    return a.dump();
  }();
  return text;
}

// The baseline. `value` is destroyed at the end of each pass, so the time covers freeing the tree
// as well as parsing it.
void BM_NlohmannParse(benchmark::State& state) {
  const std::string& text = answer();
  for (auto _ : state) {
    json value = json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["answer_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_NlohmannParse);

// Parses the baseline's text through Json and then reads twenty keys, so the gap between the two
// times is the added cost.
void BM_JsonParseAndTwentyReads(benchmark::State& state) {
  using namespace foundationkit;
  const std::string& text = answer();
  for (auto _ : state) {
    auto parsed = Json::withString(text);
    // References from here down, so walking to a subtree copies nothing. The const `at` throws on
    // a missing key, so a key renamed in side() or answer() ends the run.
    const json& a = parsed.successValue().json();
    const json& source = a.at("source");
    const json& target = a.at("target");
    const json& attribution = target.at("attribution");
    const json& alternatives = target.at("alternatives");
    benchmark::DoNotOptimize(decode<std::string>(source, "text"));
    benchmark::DoNotOptimize(decode<std::string>(source, "dialect"));
    benchmark::DoNotOptimize(nonEmptyStringForKey(source, "transliteration"));
    benchmark::DoNotOptimize(decode<std::string>(target, "text"));
    benchmark::DoNotOptimize(decode<std::string>(target, "dialect"));
    benchmark::DoNotOptimize(nonEmptyStringForKey(target, "transliteration"));
    // side() puts "gender" only inside the entries, never at the top of a half, so this read
    // measures an absent key.
    benchmark::DoNotOptimize(nonEmptyStringForKey(target, "gender"));
    benchmark::DoNotOptimize(nonEmptyStringForKey(a, "did_you_mean"));
    benchmark::DoNotOptimize(nonEmptyStringForKey(a, "wrong_language"));
    benchmark::DoNotOptimize(decodeFixedWidth<float>(a, "elapsed"));
    benchmark::DoNotOptimize(decodeFixedWidth<int32_t>(a, "chars"));
    benchmark::DoNotOptimize(decode<int>(a, "priority"));
    benchmark::DoNotOptimize(decode<std::string>(attribution, "provider"));
    benchmark::DoNotOptimize(decodeUrl(attribution, "link"));
    benchmark::DoNotOptimize(decode<bool>(alternatives, "supported"));
    benchmark::DoNotOptimize(decode<std::vector<std::string>>(alternatives, "texts"));
    benchmark::DoNotOptimize(decode<std::string>(target.at("footer"), "type"));
    // Only the first of the 70 meanings is read. These last three reads bring the seventeen above
    // to twenty.
    const json& meaning = target.at("meanings").at(0);
    benchmark::DoNotOptimize(decode<std::string>(meaning, "context"));
    benchmark::DoNotOptimize(nonEmptyStringForKey(meaning, "class"));
    benchmark::DoNotOptimize(decode<std::string>(meaning.at("entries").at(0), "text"));
  }
  // Same formula as the baseline, so the two bytes-per-second figures compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParseAndTwentyReads);

}  // namespace

BENCHMARK_MAIN();
