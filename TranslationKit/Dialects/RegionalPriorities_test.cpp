// Regional dialect orders, locale normalisation, flag keys and the popular
// translation directions of every country, checked against verbatim copies of
// their tables in testdata/.

#include "TranslationKit/Dialects/RegionalPriorities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Dialects/LanguagePriorities.h"
#include "TranslationKit/Dialects/testing/TestData.h"

namespace translationkit {
namespace {

using platform::text::Locale;
using testing::readTestData;
using testing::split;
using testing::tableRows;

// An unknown raw value is recorded as a failure, but the test goes on with auto_ instead of
// throwing on an empty optional.
DialectKey key(std::string_view raw) {
  auto parsed = fromString<DialectKey>(raw);
  EXPECT_TRUE(parsed) << raw;
  return parsed.value_or(DialectKey::auto_);
}

// Keeps the order of the raw values, which the cases about equal priorities depend on.
std::vector<Dialect> dialectsOf(const std::vector<std::string>& raws) {
  std::vector<Dialect> out;
  for (const auto& raw : raws) out.push_back(Dialect::dialects().at(key(raw)));
  return out;
}

// Raw values make the order of a result comparable with plain lists of text and readable in a
// failure message.
std::vector<std::string> rawsOf(const std::vector<Dialect>& dialects) {
  std::vector<std::string> out;
  for (const Dialect& dialect : dialects) out.emplace_back(rawValue(dialect.key()));
  return out;
}

// Mirrors the last step of locale::normalize, so that replacements copied from the tables can be
// compared with its results.
std::string withoutNb(std::string text) {
  for (size_t at = text.find("nb"); at != std::string::npos; at = text.find("nb", at + 2))
    text.replace(at, 2, "no");
  return text;
}

// "a, b → x; c → y." as (a, x), (b, x), (c, y).
std::vector<std::pair<std::string, std::string>> arrowList(std::string text) {
  // The newline has to go first, since the closing period stands before it.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& group : split(text, "; ")) {
    const auto sides = split(group, "\u2192");
    EXPECT_EQ(sides.size(), 2u) << group;
    // EXPECT_EQ does not stop the function, so a malformed group is skipped here before sides[1]
    // is read.
    if (sides.size() != 2) continue;
    for (const std::string& from : split(sides[0], ",")) out.emplace_back(from, sides[1]);
  }
  return out;
}

TEST(RegionalOrders, AsListed) {
  const auto rows = tableRows(readTestData("regional-orders.md"));
  ASSERT_EQ(rows.size(), 15u);
  const auto& orders = Dialect::prioritiesByCountry();
  // With the size fixed at 15, looking up each listed row also shows that the map holds no region
  // beyond the rows, as long as these are distinct.
  EXPECT_EQ(orders.size(), 15u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 2u);
    std::vector<DialectKey> expected;
    for (const std::string& raw : split(row[1], ",")) expected.push_back(key(raw));
    auto it = orders.find(row[0]);
    ASSERT_NE(it, orders.end()) << row[0];
    EXPECT_EQ(it->second, expected) << row[0];
  }
  // The en_GB sorting case below depends on this: without a list, that region goes by priority.
  EXPECT_FALSE(orders.contains("GB"));
}

TEST(LocaleNormalize, EveryTableEntry) {
  const auto exact = arrowList(readTestData("exact-replacements.txt"));
  ASSERT_EQ(exact.size(), 24u);
  // The expected text passes through withoutNb because normalize changes "nb" even in a
  // replacement taken from a table.
  for (const auto& [identifier, replacement] : exact)
    EXPECT_EQ(locale::normalize(identifier), withoutNb(replacement)) << identifier;

  std::string regionText = readTestData("region-identifiers.txt");
  while (!regionText.empty() && (regionText.back() == '\n' || regionText.back() == '.'))
    regionText.pop_back();
  const auto regions = split(regionText, ",");
  ASSERT_EQ(regions.size(), 258u);
  for (const std::string& entry : regions) {
    // Each entry is a region code and its replacement, parted by a blank.
    const auto parts = split(entry, " ");
    ASSERT_EQ(parts.size(), 2u) << entry;
    EXPECT_EQ(locale::normalize(parts[0]), withoutNb(parts[1])) << parts[0];
    // Region codes match whatever their case, unless an exact entry wins.
    std::string lower = parts[0];
    // tolower is undefined for negative values other than EOF, hence the step through unsigned
    // char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Lower-casing can turn a region code into an exact identifier: "GB" becomes "gb", which gives
    // "en-UK" and not the region's "en-GB". Such codes are left out of the lower-case check.
    if (std::none_of(exact.begin(), exact.end(), [&](const auto& e) { return e.first == lower; })) {
      EXPECT_EQ(locale::normalize(lower), withoutNb(parts[1])) << lower;
    }
  }
}

TEST(LocaleNormalize, EdgeCases) {
  // "ZH" and "Zh" are in neither table and come back with their case unchanged, since upper-casing
  // serves only the search. "xnbnbx" has two adjacent matches, and the empty identifier stays
  // empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"he", "iw"},         {"zh_Hant_HK", "zh-TW"}, {"gb", "en-UK"}, {"GB", "en-GB"},
      {"de", "de"},         {"ar", "ar-AR"},         {"NO", "no"},    {"nb", "no"},
      {"nb-NO", "no-NO"},   {"en-US", "en-US"},      {"ZH", "ZH"},    {"", ""},
      {"xnbnbx", "xnonox"}, {"zh_Hant", "zh-TW"},    {"Zh", "Zh"},
  };
  for (const auto& [identifier, expected] : cases)
    EXPECT_EQ(locale::normalize(identifier), expected) << '"' << identifier << '"';
}

TEST(SortByLocale, RegionalOrders) {
  struct Case {
    const char* locale;
    std::vector<std::string> input;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"en_US", {"en-AU", "en-UK", "en-US"}, {"en-US", "en-UK", "en-AU"}},
      {"en_US", {"es-MX", "es-ES", "es-US"}, {"es-US", "es-ES", "es-MX"}},
      {"es_MX", {"es-US", "es-ES", "es-MX"}, {"es-MX", "es-ES", "es-US"}},
      {"pt_BR", {"pt-PT", "pt-BR"}, {"pt-BR", "pt-PT"}},
      // The British row is keyed "UK": region GB goes by priority.
      {"en_GB", {"en-AU", "en-US", "en-UK"}, {"en-UK", "en-US", "en-AU"}},
      {"de_DE", {"en-AU", "en-US", "en-UK"}, {"en-UK", "en-US", "en-AU"}},
      {"de", {"es-MX", "es-US", "es-ES"}, {"es-ES", "es-US", "es-MX"}},
      // None listed for the region: by priority.
      {"en_US", {"fr-CA", "fr-FR"}, {"fr-FR", "fr-CA"}},
      // Equal priorities keep their incoming order.
      {"de", {"zh-TW", "zh-HK"}, {"zh-TW", "zh-HK"}},
      {"de", {"zh-HK", "zh-TW"}, {"zh-HK", "zh-TW"}},
      {"en_US", {"de", "fr-CA", "it", "fr-FR"}, {"de", "it", "fr-FR", "fr-CA"}},
      // Some listed, some not: the listed ones lead in list order.
      {"en_US", {"fr-CA", "en-AU", "de", "en-US"}, {"en-US", "en-AU", "de", "fr-CA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const auto input = dialectsOf(c.input);
    EXPECT_EQ(rawsOf(sortByLocale(input, Locale::fromIdentifier(c.locale))), c.expected);
    // sortByLocale returns a new vector; this would catch a change that sorted the caller's
    // elements in place.
    EXPECT_EQ(rawsOf(input), c.input) << "the input is left unchanged";
  }
}

// The order the region's list fixes on its own: by list position when it
// names every element, stably by priority when it names none.
std::vector<std::string> determinedOrder(const std::vector<Dialect>& input,
                                         const std::vector<DialectKey>& list) {
  // A dialect missing from the list gets the list's size as its position, which is how the test
  // below tells listed from unlisted ones.
  auto position = [&](const Dialect& d) {
    return std::find(list.begin(), list.end(), d.key()) - list.begin();
  };
  std::vector<Dialect> sorted = input;
  const bool all = std::all_of(input.begin(), input.end(),
                               [&](const Dialect& d) { return position(d) < std::ssize(list); });
  if (all) {
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const Dialect& a, const Dialect& b) { return position(a) < position(b); });
  } else {
    // The caller passes only inputs that are wholly listed or wholly unlisted, so this branch
    // handles the unlisted case. An empty input counts as all listed and stays empty.
    std::stable_sort(sorted.begin(), sorted.end(), Dialect::priorityLess);
  }
  return rawsOf(sorted);
}

TEST(SortByLocale, RandomSubsetsForEveryRegion) {
  // The fixed seed repeats the same random numbers on each run, so a failing round can be
  // reproduced.
  std::mt19937 random(20240917);
  const DialectTable& table = Dialect::dialects();
  std::vector<Dialect> pool(table.begin(), table.end());
  for (const auto& [region, list] : Dialect::prioritiesByCountry()) {
    SCOPED_TRACE(region);
    std::vector<Dialect> listed;
    for (DialectKey k : list) listed.push_back(table.at(k));
    // Made directly: ICU would read the region "UK" as GB.
    const Locale locale{"en_" + region, "en", region};
    for (int round = 0; round < 200; ++round) {
      // Mix listed and other dialects; every third round only listed ones,
      // every fifth only others.
      std::vector<Dialect> input;
      // Rounds divisible by both 5 and 3 add nothing from either source, so 0, 15 and so on up to
      // 195 test the empty input.
      for (const Dialect& d : listed)
        if (round % 5 != 0 && random() % 2 == 0) input.push_back(d);
      if (round % 3 != 0) {
        const size_t extra = random() % 6;
        for (size_t i = 0; i < extra; ++i) {
          // Draws are independent, so the same dialect can enter the input more than once. Listed
          // ones are dropped, which may leave fewer than `extra`.
          const Dialect& d = pool[random() % pool.size()];
          if (std::find(list.begin(), list.end(), d.key()) == list.end()) input.push_back(d);
        }
      }
      std::shuffle(input.begin(), input.end(), random);
      const auto sorted = rawsOf(sortByLocale(input, locale));

      // Once both sides are sorted, equal vectors mean that no dialect was lost, added or
      // duplicated, with repeated ones counted as well.
      auto sortedCopy = sorted;
      auto inputRaws = rawsOf(input);
      std::sort(sortedCopy.begin(), sortedCopy.end());
      std::sort(inputRaws.begin(), inputRaws.end());
      EXPECT_EQ(sortedCopy, inputRaws) << "a permutation";
      EXPECT_EQ(rawsOf(sortByLocale(input, locale)), sorted) << "deterministic";

      const bool all = std::all_of(input.begin(), input.end(), [&](const Dialect& d) {
        return std::find(list.begin(), list.end(), d.key()) != list.end();
      });
      const bool none = std::none_of(input.begin(), input.end(), [&](const Dialect& d) {
        return std::find(list.begin(), list.end(), d.key()) != list.end();
      });
      // Only these inputs have an order that follows from the list or the priorities alone. Mixed
      // inputs get the permutation and repeat checks here, and their exact order is covered by the
      // written cases above.
      if (all || none) {
        EXPECT_EQ(sorted, determinedOrder(input, list));
      }
    }
  }
}

TEST(FlagKeys, LanguageAndDialectFlags) {
  const Locale locales[] = {Locale::fromIdentifier("en_US"), Locale::fromIdentifier("fr_CA"),
                            Locale::fromIdentifier("de")};
  for (DialectKey k : allCases<DialectKey>()) {
    SCOPED_TRACE(rawValue(k));
    // Each dialect is expected to show its own flag unless named below, so a newly added case is
    // held to that rule as well.
    DialectKey expected = k;
    if (k == DialectKey::es_us) expected = DialectKey::es_es;
    if (k == DialectKey::fr_ca) expected = DialectKey::fr_fr;
    EXPECT_EQ(languageFlagKey(k), expected);
    for (const Locale& locale : locales) EXPECT_EQ(languageFlagKey(k, locale), expected);
    EXPECT_EQ(dialectFlagKey(k), k);
  }
  // Written out because other regional forms of a language are not folded: es-US changes to es-ES,
  // but es-MX keeps its own flag.
  EXPECT_EQ(languageFlagKey(DialectKey::es_mx), DialectKey::es_mx);
  EXPECT_EQ(languageFlagKey(DialectKey::pt_br), DialectKey::pt_br);
}

std::vector<std::string> words(std::string text) {
  std::vector<std::string> out;
  // Repeated blanks produce empty pieces, which are dropped so that only real words are counted.
  for (const std::string& w : split(text, " "))
    if (!w.empty()) out.push_back(w);
  return out;
}

class LanguagePrioritiesTest : public ::testing::Test {
 protected:
  // The temporary shared_ptr is gone after this line; the reference stays valid because the
  // built-in map is held by a static. An assigned map would live only until its replacement, so
  // tests that assign one must reset it.
  const LanguagePrioritiesByCountry& table = *languagePrioritiesByCountry();

  static std::string pairText(const std::vector<LanguageKey>& pair) {
    std::string text;
    // The arrow goes in only once the text has content, so the pair en, zh_tw reads "en→zh-TW".
    for (LanguageKey k : pair) text += (text.empty() ? "" : "\u2192") + std::string(rawValue(k));
    return text;
  }
};

TEST_F(LanguagePrioritiesTest, MembersCountsAndFirstPairs) {
  std::string members = readTestData("priority-members.txt");
  while (!members.empty() && members.back() == '\n') members.pop_back();
  const auto codes = words(members);
  ASSERT_EQ(codes.size(), 262u);
  EXPECT_EQ(table.size(), 262u);

  // "ck 7, cu 4, …" out of the counts sentence.
  const std::string counts = readTestData("priority-counts.txt");
  // The list starts after the first colon and blank and ends before the next period.
  const size_t from = counts.find(": ") + 2;
  const std::string list = counts.substr(from, counts.find('.', from) - from);
  // Holds only the 13 countries whose count differs from the usual 12; the loop below uses 12 for
  // every code not found here.
  std::map<std::string, size_t> expectedCount;
  for (const std::string& entry : split(list, ",")) {
    const auto parts = words(entry);
    ASSERT_EQ(parts.size(), 2u) << entry;
    expectedCount[parts[0]] = std::stoul(parts[1]);
  }
  EXPECT_EQ(expectedCount.size(), 13u);

  std::map<std::string, std::string> expectedFirst;
  // The lambda is called on the spot and its vector lives for the whole loop. A group "a→b: x y"
  // yields the pair text once for each code, (a→b, x) and (a→b, y).
  for (const auto& [pair, code] : [&] {
         std::vector<std::pair<std::string, std::string>> out;
         std::string text = readTestData("priority-first-pairs.txt");
         while (!text.empty() && (text.back() == '\n' || text.back() == '.')) text.pop_back();
         for (const std::string& group : split(text, "; ")) {
           const size_t colon = group.find(": ");
           for (const std::string& c : words(group.substr(colon + 2)))
             out.emplace_back(group.substr(0, colon), c);
         }
         return out;
       }())
    expectedFirst[code] = pair;
  EXPECT_EQ(expectedFirst.size(), 262u);

  std::set<LanguageKey> languages;
  for (const std::string& code : codes) {
    SCOPED_TRACE(code);
    auto it = table.find(code);
    ASSERT_NE(it, table.end());
    const auto& pairs = it->second;
    EXPECT_EQ(pairs.size(), expectedCount.contains(code) ? expectedCount[code] : 12u);
    ASSERT_FALSE(pairs.empty());
    // operator[] gives an empty text for a code without an expected pair, which then fails against
    // the non-empty actual one.
    EXPECT_EQ(pairText(pairs.front()), expectedFirst[code]);
    std::set<std::vector<LanguageKey>> seen;
    for (const auto& pair : pairs) {
      EXPECT_EQ(pair.size(), 2u);
      // insert reports false for a pair already seen. Order within a pair counts, so a direction
      // and its reverse are different entries.
      EXPECT_TRUE(seen.insert(pair).second) << "twice: " << pairText(pair);
      for (LanguageKey k : pair) {
        EXPECT_NE(k, LanguageKey::auto_);
        languages.insert(k);
      }
    }
  }
  // Of the 93 language keys, 77 occur in some direction; auto_ is ruled out above.
  EXPECT_EQ(languages.size(), 77u);
}

TEST_F(LanguagePrioritiesTest, FullRowsAsListed) {
  const auto rows = tableRows(readTestData("priority-rows.md"));
  ASSERT_EQ(rows.size(), 8u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row[0]);
    std::vector<std::string> actual;
    for (const auto& pair : table.at(row[0])) actual.push_back(pairText(pair));
    // Compares whole lists in order, since the position of a pair expresses its popularity.
    EXPECT_EQ(actual, split(row[1], ","));
  }
}

TEST_F(LanguagePrioritiesTest, TextIsOneMemberPerLineInOrder) {
  std::vector<std::string> lines = split(LanguagePriorities::json(), "\n");
  // 262 members and the two brace lines make 264; more are allowed, as a final newline may add an
  // empty piece.
  ASSERT_GE(lines.size(), 264u);
  EXPECT_EQ(lines.front(), "{");
  std::vector<std::string> names;
  // Starts after the opening brace and stops at the closing one. In a line beginning "us" the
  // second quote is at index 3, so substr(1, 2) cuts out the bare code.
  for (size_t i = 1; i + 1 < lines.size() && lines[i] != "}"; ++i)
    names.push_back(lines[i].substr(1, lines[i].find('"', 1) - 1));
  EXPECT_EQ(names.size(), 262u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(LanguagePrioritiesDecode, RejectsWhatIsNoLanguageKey) {
  // One text for each way to fail: no object at the top, a member that is no list, a direction
  // that is no list, an unknown key, a key that is no text, and two texts that do not parse.
  for (const char* text : {"[]", "{\"us\": 1}", "{\"us\": [1]}", "{\"us\": [[\"en\", \"xx\"]]}",
                           "{\"us\": [[\"en\", 3]]}", "{", ""})
    EXPECT_THROW(decodeLanguagePriorities(text), std::invalid_argument) << text;
  // The counterpart to the refusals: a valid direction keeps source before target, and an empty
  // list is accepted.
  const auto decoded = decodeLanguagePriorities(R"({"us": [["en", "zh-TW"]], "zz": []})");
  EXPECT_EQ(decoded.at("us"),
            (std::vector<std::vector<LanguageKey>>{{LanguageKey::en, LanguageKey::zh_tw}}));
  EXPECT_TRUE(decoded.at("zz").empty());
}

TEST(LanguagePrioritiesAssign, ReplacesForLaterReadsAndResets) {
  // Taken before the replacement, so that the checks below can show this pointer still works and
  // is the one that comes back.
  const auto builtIn = languagePrioritiesByCountry();
  auto small = std::make_shared<const LanguagePrioritiesByCountry>(
      LanguagePrioritiesByCountry{{"us", {{LanguageKey::de, LanguageKey::fr}}}});
  setLanguagePrioritiesByCountry(small);
  // shared_ptr equality compares addresses, so this demands the very map that was installed, not
  // an equal copy.
  EXPECT_EQ(languagePrioritiesByCountry(), small);
  EXPECT_EQ(builtIn->size(), 262u) << "an earlier read stays valid";
  // Also needed for the other tests in the process, which would otherwise read the small map.
  setLanguagePrioritiesByCountry(nullptr);
  // The same address again shows that the built-in text was not decoded a second time.
  EXPECT_EQ(languagePrioritiesByCountry(), builtIn);
}

}  // namespace
}  // namespace translationkit
