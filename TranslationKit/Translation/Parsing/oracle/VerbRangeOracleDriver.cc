// Writes seeded occurrences of a verb in random texts, one JSON object per
// line: the text, the start and end the answer gave, whether the verb
// parser kept the occurrence, and the text it covers. verb_range_oracle.py
// recounts characters with the regex module. Kept as .cc so that the
// library's source glob leaves this program out.
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TranslationKit/Translation/Parsing/VerbParser.h"
#include "platform/text/Graphemes.h"

int main(int argc, char** argv) {
  const uint32_t seed = argc > 1 ? static_cast<uint32_t>(std::stoul(argv[1])) : 20261218;
  const int count = argc > 2 ? std::stoi(argv[2]) : 5000;
  const std::vector<std::string> repertoire = {
      "a",
      "b",
      "Z",
      "0",
      " ",
      ".",
      "\t",
      "e\u0301",
      "\u0301",
      "\u0308",
      "o\u0323\u0302",  // combining marks
      "\U0001F1E9\U0001F1EA",
      "\U0001F1EB",
      "\U0001F1F7",  // flags, lone halves
      "\U0001F468\u200D\U0001F469\u200D\U0001F467",
      "\u200D",
      "\U0001F469",  // ZWJ family
      "\U0001F44B\U0001F3FD",
      "\U0001F3FF",
      "\U0001F44D",  // skin tones
      "1\uFE0F\u20E3",
      "#\u20E3",
      "\uFE0F",  // keycaps
      "\u1100",
      "\u1161",
      "\u11A8",
      "\uAC00",
      "\uAC01",  // Hangul jamo
      "\u00DF",
      "\u00E9",
  };
  std::mt19937 rng(seed);
  const translationkit::VerbContextParser parser;
  for (int i = 0; i < count; ++i) {
    std::string text;
    const int pieces = std::uniform_int_distribution<int>(0, 10)(rng);
    for (int p = 0; p < pieces; ++p) {
      text += repertoire[std::uniform_int_distribution<std::size_t>(0, repertoire.size() - 1)(rng)];
    }
    // Half the ranges are drawn around the text's own count, so that both
    // verdicts come up often; the count only shapes the draw.
    const auto characters = static_cast<int64_t>(platform::text::characterCount(text));
    int64_t start = std::uniform_int_distribution<int64_t>(-2, 14)(rng);
    int64_t end = std::uniform_int_distribution<int64_t>(-2, 16)(rng);
    if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
      start = std::uniform_int_distribution<int64_t>(-1, characters)(rng);
      end = std::uniform_int_distribution<int64_t>(start, characters + 1)(rng);
    }
    const nlohmann::json ranges = {{{"start", start}, {"end", end}, {"context", "c"}}};
    const auto kept = parser.parse(ranges, text);
    nlohmann::json line = {{"text", text}, {"start", start}, {"end", end}};
    line["valid"] = !kept.empty();
    line["covered"] = kept.empty() ? nlohmann::json(nullptr)
                                   : nlohmann::json(std::string(kept.front().range.of(text)));
    std::cout << line.dump() << '\n';
  }
  return 0;
}
