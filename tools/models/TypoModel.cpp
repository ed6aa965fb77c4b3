/*
 * Builds a table from mistyped texts to the words they may stand for. The neighbour map read from
 * a keyboard layout feeds the generator of one word's slips, each with a natural-log probability
 * given that word. The table builder pools the slips of all words by text, ranks the texts by
 * expected frequency and keeps the top ones that the speller rejects, together with fixed pairs
 * that skip that check. Word frequency decides only which texts get a row; the scores inside a row
 * stay free of it.
 */
#include "tools/models/TypoModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "platform/text/CaseMap.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"
#include "tools/corpusfiles/CorpusFiles.h"
#include "tools/models/Spelling.h"

namespace tools::models {
namespace {

// Shares of the slips of a word, by kind; one slip of a kind is spread
// evenly over the places of the word where it can happen. People leave
// accents out far more often than they hit a wrong key.
constexpr double kAdjacentKey = 0.35;
constexpr double kDropped = 0.2;
constexpr double kSwapped = 0.15;
constexpr double kDoubled = 0.1;
// An extra letter: a key next to the letter before or after it, caught
// with it.
constexpr double kCaughtNeighbour = 0.1;
// These three are not divided by the word's length: a word yields at most one slip of each kind,
// which takes the whole share.
constexpr double kNoAccents = 0.6;
constexpr double kSharpS = 0.6;
constexpr double kLowerCase = 0.3;

std::string utf8(char32_t scalar) { return platform::text::fromScalars(std::u32string(1, scalar)); }

char32_t withCase(char32_t c, bool upper) {
  const auto s = platform::text::scalars(upper ? platform::text::uppercased(utf8(c))
                                               : platform::text::lowercased(utf8(c)));
  // A case mapping that gives several scalars leaves the letter alone, so callers can replace a
  // letter in place without changing the text's length.
  return s.size() == 1 ? s[0] : c;
}

bool startsUpper(const std::string& text) {
  const auto s = platform::text::scalars(text);
  // Upper case means that lower-casing changes the letter, so digits and signs do not count.
  return !s.empty() && withCase(s[0], false) != s[0];
}

// The text with its first letter in the given case.
std::string firstLetter(const std::string& text, bool upper) {
  auto s = platform::text::scalars(text);
  if (s.empty()) return text;
  s[0] = withCase(s[0], upper);
  return platform::text::fromScalars(s);
}

// Adds two probabilities held as logs. With the larger one factored out the exponential is at most
// 1 and cannot overflow; log 0.1 with log 0.1 gives log 0.2.
double logSum(double a, double b) {
  if (a < b) std::swap(a, b);
  return a + std::log1p(std::exp(b - a));
}

}  // namespace

// Replaces every listed letter at once and keeps the length; ß is absent because it becomes two
// letters, which typosOf handles itself.
std::u32string accentsDropped(const std::u32string& word) {
  static const std::map<char32_t, char32_t> plain = {
      {U'ä', U'a'}, {U'ö', U'o'}, {U'ü', U'u'}, {U'Ä', U'A'}, {U'Ö', U'O'}, {U'Ü', U'U'},
      {U'á', U'a'}, {U'é', U'e'}, {U'í', U'i'}, {U'ó', U'o'}, {U'ú', U'u'}, {U'ñ', U'n'},
      {U'Á', U'A'}, {U'É', U'E'}, {U'Í', U'I'}, {U'Ó', U'O'}, {U'Ú', U'U'}, {U'Ñ', U'N'},
      {U'à', U'a'}, {U'è', U'e'}, {U'ì', U'i'}, {U'ò', U'o'}, {U'ù', U'u'}, {U'ç', U'c'}};
  std::u32string out = word;
  for (char32_t& c : out)
    if (auto it = plain.find(c); it != plain.end()) c = it->second;
  return out;
}

std::map<char32_t, std::vector<char32_t>> adjacentKeys(const std::filesystem::path& layout) {
  std::vector<std::vector<char32_t>> rows;
  auto json = nlohmann::json::parse(tools::corpus::readFile(layout));
  size_t widest = 0;
  for (const auto& row : json.at("key_rows")) {
    std::vector<char32_t> keys;
    for (const auto& key : row) {
      auto scalars = platform::text::scalars(key.get<std::string>());
      // Keys that are not a single letter are dropped before indices are given, so they take up no
      // place in their row.
      if (scalars.size() == 1 && platform::text::isLetter(scalars[0])) keys.push_back(scalars[0]);
    }
    widest = std::max(widest, keys.size());
    rows.push_back(std::move(keys));
  }
  // Rows are centred: a key's place is its index plus half the keys its
  // row lacks against the widest.
  const auto place = [&](size_t r, size_t i) {
    // With a widest row of 10, a row of 9 shifts by 0.5: its first key sits at 0.5, between keys 0
    // and 1 of the wide row, and neighbours both.
    return static_cast<double>(i) + static_cast<double>(widest - rows[r].size()) / 2.0;
  };
  std::map<char32_t, std::vector<char32_t>> out;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t i = 0; i < rows[r].size(); ++i) {
      std::vector<char32_t> near;
      for (size_t q = 0; q < rows.size(); ++q) {
        // Only the row itself and those directly above and below count. The test adds to q because
        // r - 1 would wrap around for the unsigned row 0.
        if (q + 1 < r || q > r + 1) continue;
        for (size_t j = 0; j < rows[q].size(); ++j) {
          const double distance = std::abs(place(q, j) - place(r, i));
          // Places are multiples of 0.5, so 0.6 admits offsets of 0 and 0.5 between rows but not a
          // full key.
          if ((q == r && j != i && distance <= 1.0) || (q != r && distance <= 0.6))
            near.push_back(rows[q][j]);
        }
      }
      const char32_t key = rows[r][i];
      out[key] = near;
      // Capitals get capital neighbours, so a slip on a capital letter stays a capital.
      std::vector<char32_t> upper;
      for (char32_t c : near) upper.push_back(withCase(c, true));
      out[withCase(key, true)] = upper;
    }
  }
  return out;
}

// The same text can come out more than once, as when dropping either l of "all" gives "al";
// callers must add such entries up.
std::vector<Typo> typosOf(const std::string& word,
                          const std::map<char32_t, std::vector<char32_t>>& adjacent) {
  const std::u32string w = platform::text::scalars(word);
  std::vector<Typo> out;
  if (w.empty()) return out;
  const double n = static_cast<double>(w.size());
  const auto add = [&](const std::u32string& typo, double p) {
    // A change that leaves the word as it was, or leaves nothing, is no slip; its share is not
    // passed on to the others.
    if (typo != w && !typo.empty()) out.push_back({platform::text::fromScalars(typo), std::log(p)});
  };
  if (auto plain = accentsDropped(w); plain != w) add(plain, kNoAccents);
  if (w.find(U'ß') != std::u32string::npos) {
    std::u32string out32;
    for (char32_t c : w) out32 += c == U'ß' ? std::u32string(U"ss") : std::u32string(1, c);
    add(out32, kSharpS);
  }
  if (withCase(w[0], false) != w[0]) {
    std::u32string lower = w;
    lower[0] = withCase(w[0], false);
    add(lower, kLowerCase);
  }
  // Runs one past the last letter, since a word of n letters has n + 1 gaps. A key near both
  // letters of a gap is collected once. With 4 letters and 10 caught keys, each insertion gets 0.1
  // / 5 / 10 = 0.002.
  for (size_t i = 0; i <= w.size(); ++i) {
    std::u32string caught;
    const auto catchNear = [&](char32_t letter) {
      if (auto it = adjacent.find(letter); it != adjacent.end())
        for (char32_t key : it->second)
          if (caught.find(key) == std::u32string::npos) caught += key;
    };
    if (i > 0) catchNear(w[i - 1]);
    if (i < w.size()) catchNear(w[i]);
    for (char32_t key : caught) {
      std::u32string typo = w;
      typo.insert(i, 1, key);
      add(typo, kCaughtNeighbour / (n + 1) / static_cast<double>(caught.size()));
    }
  }
  for (size_t i = 0; i < w.size(); ++i) {
    if (auto it = adjacent.find(w[i]); it != adjacent.end()) {
      for (char32_t key : it->second) {
        std::u32string typo = w;
        typo[i] = key;
        // For a 5-letter word and a key with 7 neighbours, each replacement gets 0.35 / 5 / 7 =
        // 0.01.
        add(typo, kAdjacentKey / n / static_cast<double>(it->second.size()));
      }
    }
    if (i + 1 < w.size() && w[i] != w[i + 1]) {
      std::u32string typo = w;
      std::swap(typo[i], typo[i + 1]);
      add(typo, kSwapped / std::max(1.0, n - 1));
    }
    // A one-letter word has nothing left after a drop.
    if (w.size() > 1) {
      std::u32string typo = w;
      typo.erase(i, 1);
      add(typo, kDropped / n);
    }
    std::u32string doubled = w;
    doubled.insert(i, 1, w[i]);
    add(doubled, kDoubled / n);
  }
  return out;
}

std::map<std::string, std::vector<Meant>> typoTable(
    const std::vector<std::pair<std::string, double>>& words,
    const std::vector<std::pair<std::string, Meant>>& fixed,
    const std::map<char32_t, std::vector<char32_t>>& adjacent, const Spelling& spelling,
    const TypoTableOptions& options) {
  // Every slip with how often it is expected to be typed and the words it
  // comes from.
  struct Entry {
    double weight = 0;
    std::vector<Meant> meant;
  };
  std::unordered_map<std::string, Entry> all;
  const auto meanWord = [](Entry& entry, const std::string& word, double logP) {
    // Keeps one entry per word: the two ways from "all" to "al", 0.2 / 3 each, merge into about
    // 0.133.
    for (auto& m : entry.meant) {
      if (m.word != word) continue;
      m.logProbability = logSum(m.logProbability, logP);
      return;
    }
    entry.meant.push_back({word, logP});
  };
  for (const auto& [word, prior] : words) {
    for (const auto& typo : typosOf(word, adjacent)) {
      Entry& entry = all[typo.text];
      // The prior enters only this ranking weight. With a prior of 0.01, an exponent of 0.5 and a
      // slip of 0.02, it grows by 0.1 * 0.02 = 0.002.
      entry.weight += std::pow(prior, options.priorExponent) * std::exp(typo.logProbability);
      meanWord(entry, word, typo.logProbability);
    }
  }
  // An infinite weight sorts fixed pairs before all generated slips and marks them as exempt from
  // the speller below.
  constexpr double kFixed = std::numeric_limits<double>::infinity();
  for (const auto& [typo, meant] : fixed) {
    Entry& entry = all[typo];
    entry.weight = kFixed;
    meanWord(entry, meant.word, meant.logProbability);
  }
  // Points at the map's own keys, so `all` must not lose entries from here on. Ties are broken by
  // text, which keeps the result independent of hash order.
  std::vector<std::pair<double, const std::string*>> order;
  order.reserve(all.size());
  for (const auto& [text, entry] : all) order.emplace_back(entry.weight, &text);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : *a.second < *b.second;
  });

  std::map<std::string, std::vector<Meant>> out;
  const auto keep = [&](const std::string& text, std::vector<Meant> meant) {
    std::sort(meant.begin(), meant.end(), [](const Meant& a, const Meant& b) {
      return a.logProbability != b.logProbability ? a.logProbability > b.logProbability
                                                  : a.word < b.word;
    });
    // A row already present keeps its order and gains only words it lacks, before being cut to
    // `perEntry`.
    auto& slot = out[text];
    for (auto& m : meant)
      if (std::none_of(slot.begin(), slot.end(), [&](const Meant& s) { return s.word == m.word; }))
        slot.push_back(std::move(m));
    if (slot.size() > options.perEntry) slot.resize(options.perEntry);
  };
  size_t kept = 0, capitalised = 0;
  for (const auto& [weight, text] : order) {
    // Fixed pairs count towards this limit, correctly spelled slips do not, and the case variants
    // added below come on top of it.
    if (kept == options.entries) break;
    const Entry& entry = all.at(*text);
    if (weight != kFixed && spelling.accepts(*text)) continue;
    ++kept;
    keep(*text, entry.meant);
    // At a sentence start the keyboard lower-cases the first letter.
    if (startsUpper(*text)) {
      const std::string lower = firstLetter(*text, false);
      // A text with an entry of its own in `all` is never given a derived row, even if that entry
      // is not kept. The meant words keep their capitals here.
      if (!all.count(lower) && !spelling.accepts(lower)) keep(lower, entry.meant);
      continue;
    }
    const bool allLower = std::none_of(entry.meant.begin(), entry.meant.end(),
                                       [](const Meant& m) { return startsUpper(m.word); });
    // A capitalised twin is made only when every meant word starts in lower case. Reaching its
    // separate limit stops the twins, not the loop.
    if (!allLower || capitalised == options.capitalised) continue;
    const std::string upper = firstLetter(*text, true);
    if (all.count(upper) || spelling.accepts(upper)) continue;
    std::vector<Meant> meant = entry.meant;
    // Both sides are capitalised together: a row from "teh" to "the" also yields one from "Teh" to
    // "The", with the same score.
    for (auto& m : meant) m.word = firstLetter(m.word, true);
    keep(upper, std::move(meant));
    ++capitalised;
  }
  return out;
}

}  // namespace tools::models
