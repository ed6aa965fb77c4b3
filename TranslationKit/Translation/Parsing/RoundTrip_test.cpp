/*
 * Writes results with serialize and reads them back with parse. One test draws 2000 random results
 * from a domain where both halves agree and compares the dumps before and after. The other lists
 * sides outside that domain and pins down what the reader makes of them. The limits of the
 * generator and the rows of the second test belong together: a value the reader drops or changes
 * must be kept out of the first test and can be shown in the second.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Translation/Parsing/TextTranslationResultParser.h"
#include "TranslationKit/Translation/Parsing/testing/ResultDump.h"

namespace translationkit {
namespace {

using nlohmann::json;
using platform::text::ByteRange;
using Gender = TextTranslation::Gender;
using WordClass = TextTranslation::WordClass;

// The locale is fixed, so that of the machine running the test plays no part.
std::shared_ptr<DialectProvider> usDialects() {
  return std::make_shared<DialectDataSource>(nullptr, platform::text::Locale{"en_US", "en", "US"});
}

// Results inside the domain where writer and reader agree: texts of
// characters that are one UTF-16 unit each, every optional string non-empty,
// valid ranges, links, readable verb tables, no footer or alternatives, and
// no `other` payload that the reader would take for a code.
class RandomResults {
 public:
  // The standard fixes the engine's sequence but not how a distribution maps it to a range, so the
  // same seed can give other results with another standard library.
  explicit RandomResults(uint32_t seed) : rng_(seed) {}

  // Both sides start at depth 2, which allows two levels of entries below them.
  TextTranslationResult next() {
    auto source = side(2);
    auto target = side(2);
    auto didYouMean = maybe([&] { return word(); });
    auto wrongLanguage = maybe([&] { return dialect(); });
    return TextTranslationResult(std::move(source), std::move(target), std::move(didYouMean),
                                 std::move(wrongLanguage), json::object());
  }

 private:
  // Gives 0 to n - 1. n must be at least 1, as 0 would ask for a range that ends before it starts.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool coin() { return below(2) == 0; }
  // `make` runs just when the coin allows it, so an absent value uses up one draw and no more.
  template <typename F>
  auto maybe(F make) -> std::optional<decltype(make())> {
    if (coin()) return make();
    return std::nullopt;
  }

  // Gives 1 to 8 letters by default. An empty text would make the reader fail, and an empty
  // context would make it drop the meaning.
  std::string word(int minimum = 1) {
    // The letters take one to three bytes but one UTF-16 unit each, and none combines with its
    // neighbour. Units and characters therefore count alike, while byte offsets still differ from
    // both. The 12 in the loop below is the length of this list.
    static const std::vector<std::string> letters = {
        "a", "b", "z", "Q", " ", "\u00e9", "\u00df", "\u03a9", "\u0416", "\u4e2d", "-", "7"};
    std::string out;
    const int length = minimum + below(8);
    for (int i = 0; i < length; ++i) out += letters[static_cast<std::size_t>(below(12))];
    return out;
  }
  // Payloads that no reader code or name spells.
  std::string payload() { return "x" + word(); }
  Dialect dialect() {
    const auto keys = allCases<DialectKey>();
    return Dialect::dialects().at(
        keys[static_cast<std::size_t>(below(static_cast<int>(keys.size())))]);
  }
  // A non-empty character range of a text of `length` one-byte-per-unit
  // characters, as bytes of the text.
  ByteRange range(const std::string& text) {
    const platform::text::TextIndex index(text);
    const int count = static_cast<int>(index.characterCount());
    const int start = below(count);
    // The end is at least start + 1 and at most count. With 5 characters and start 3, below(2)
    // adds 0 or 1, so the end is 4 or 5. An empty range at the start would be written as 0 to 0,
    // which the reader drops.
    const int end = start + 1 + below(count - start);
    // Turns character numbers into bytes: in "aé", characters 1 to 2 are bytes 1 to 3.
    return {index.boundary(static_cast<std::size_t>(start)),
            index.boundary(static_cast<std::size_t>(end))};
  }

  // There is at least one tense, mood and conjugation at each level, as the reader drops a verb
  // without tenses.
  Verb verb() {
    std::vector<Verb::Form> forms;
    const int tenses = 1 + below(3);
    for (int t = 0; t < tenses; ++t) {
      std::vector<Verb::Modus> modi;
      const int moods = 1 + below(2);
      for (int m = 0; m < moods; ++m) {
        std::vector<Verb::Conjugation> conjugations;
        const int forms_ = 1 + below(3);
        for (int c = 0; c < forms_; ++c) {
          std::string text = word();
          // Drawn before the text is moved away, because the range is measured on it.
          auto pronoun = maybe([&] { return range(text); });
          conjugations.emplace_back(std::move(text), pronoun);
        }
        modi.push_back({word(), std::move(conjugations)});
      }
      // The number keeps the names apart. The present tense is written as a name alone, so two
      // tenses of one name could not be told apart on reading.
      forms.push_back({"tense" + std::to_string(t), std::move(modi)});
    }
    // A copy, made while `forms` still holds its elements; the vector is moved into the verb
    // below.
    const Verb::Form present = forms[static_cast<std::size_t>(below(tenses))];
    return Verb(word(), dialect(), maybe([&] { return word(); }), maybe([&] { return word(); }),
                present, std::move(forms));
  }

  // `depth` limits the recursion: a side at depth 0 has no meanings, so from depth 2 there are at
  // most three levels of sides. `text` has to stay in place until the return, since the
  // occurrences are measured on it.
  TextTranslation side(int depth) {
    std::string text = word();
    auto gender = maybe([&] {
      switch (below(4)) {
        case 0:
          return Gender::female();
        case 1:
          return Gender::male();
        case 2:
          return Gender::neuter();
        default:
          return Gender::other(payload());
      }
    });
    auto verbs = maybe([&] {
      std::vector<TextTranslation::VerbOccurrences> list;
      // May be 0, which tests that a present but empty list comes back as such and not as absent.
      const int n = below(3);
      for (int i = 0; i < n; ++i) {
        std::vector<TextTranslation::VerbContext> contexts;
        // At least one, since a verb whose occurrences are all dropped is dropped by the reader
        // too.
        const int occurrences = 1 + below(3);
        for (int o = 0; o < occurrences; ++o) contexts.push_back({range(text), word()});
        list.push_back({verb(), std::move(contexts)});
      }
      return list;
    });
    auto attribution = maybe([&] {
      const auto providers = allCases<TextTranslation::Provider>();
      // The link is given each time, because the reader drops an attribution without one.
      return TextTranslation::Attribution{
          platform::net::Url::parse("https://example.com/" + std::to_string(below(1000))),
          providers[static_cast<std::size_t>(below(3))]};
    });
    std::optional<std::vector<TextTranslation::Meaning>> meanings;
    if (depth > 0 && coin()) {
      meanings.emplace();
      const int n = below(3);
      for (int i = 0; i < n; ++i) {
        // Stays absent in the default branch, one draw in five, and is then written as a null
        // class.
        std::optional<WordClass> wordClass;
        switch (below(5)) {
          case 0:
            wordClass = WordClass::adjective();
            break;
          case 1:
            wordClass = WordClass::noun();
            break;
          case 2:
            wordClass = WordClass::verb();
            break;
          case 3:
            wordClass = WordClass::other(payload());
            break;
          default:
            break;
        }
        std::vector<TextTranslation> entries;
        const int e = below(3);
        for (int j = 0; j < e; ++j) entries.push_back(side(depth - 1));
        meanings->push_back({std::move(wordClass), word(), std::move(entries)});
      }
    }
    // Footer and alternatives stay absent: the writer leaves them out, so they could not come
    // back.
    return TextTranslation(std::move(text), dialect(), std::move(gender), std::move(verbs),
                           maybe([&] { return word(); }), std::move(attribution),
                           std::move(meanings), maybe([&] { return word(); }), std::nullopt,
                           std::nullopt);
  }

  std::mt19937 rng_;
};

TEST(RoundTripTest, WrittenResultsReadBackAsTheyWere) {
  const TextTranslationResultParser parser(usDialects());
  RandomResults random(20261218);
  for (int i = 0; i < 2000; ++i) {
    const auto result = random.next();
    const auto written = TextTranslationResultParser::serialize(
        result.source(), result.target(), result.didYouMean(), result.wrongLanguage());
    const auto read = parser.parse(written);
    // The message is evaluated just when the assertion fails, so failureError is not asked of a
    // success.
    ASSERT_TRUE(read.isSuccess()) << i << ": " << read.failureError().message();
    // `i` names the failing result. To reach it again, the generator has to run from its seed
    // through the results before it.
    ASSERT_EQ(testing::dump(*read.successValue()), testing::dump(result)) << i;
  }
}

const Dialect& de() { return Dialect::dialects().at(DialectKey::de); }

TextTranslation sideWith(std::string text, std::optional<Gender> gender = std::nullopt,
                         std::optional<std::vector<TextTranslation::VerbOccurrences>> verbs = {},
                         std::optional<TextTranslation::Attribution> attribution = {},
                         std::optional<std::vector<TextTranslation::Meaning>> meanings = {},
                         std::optional<TextTranslation::Footer> footer = {},
                         std::optional<TextTranslation::Alternatives> alternatives = {}) {
  return TextTranslation(std::move(text), de(), std::move(gender), std::move(verbs), std::nullopt,
                         std::move(attribution), std::move(meanings), std::nullopt, footer,
                         std::move(alternatives));
}

// The first form doubles as the present tense. Without forms a bare name stands in, as front() on
// an empty vector is undefined.
Verb simpleVerb(std::vector<Verb::Form> forms = {{"P", {{"I", {{"ich", std::nullopt}}}}}}) {
  const Verb::Form present = forms.empty() ? Verb::Form{"P", {}} : forms.front();
  return Verb("gehen", de(), std::nullopt, std::nullopt, present, std::move(forms));
}

// What the reader makes of what the writer wrote, where the two disagree.
TEST(RoundTripTest, WhereWriterAndReaderDisagree) {
  const TextTranslationResultParser parser(usDialects());
  const std::string grin = "\U0001F600";
  // Each row is written as the target side. In the row with bytes 1 to 9 of "ab", the end is past
  // the 2 bytes, so the writer gives 0 to 0; the reader drops that occurrence, and the verb is
  // left with none.
  const struct {
    const char* name;
    TextTranslation side;
    std::optional<std::string> didYouMean;
    // The target side as read back, or the failure message.
    std::function<void(const platform::Result<std::shared_ptr<const TextTranslationResult>>&)>
        check;
  } rows[] = {
      {"footer and alternatives are not written",
       sideWith("a", {}, {}, {}, {}, TextTranslation::Footer::rating,
                TextTranslation::Alternatives{true, std::vector<std::string>{"b"}}),
       {},
       [](const auto& read) {
         EXPECT_FALSE(read.successValue()->target().footer());
         EXPECT_FALSE(read.successValue()->target().alternatives());
       }},
      {"UTF-16 units are read as characters",
       sideWith(grin + "ab", {},
                std::vector<TextTranslation::VerbOccurrences>{{simpleVerb(), {{{4, 5}, "c"}}}}),
       {},
       [&](const auto& read) {
         // Written as 2..3, read back as the second character, "b".
         const auto& verbs = *read.successValue()->target().verbs();
         // The emoji fills bytes 0 to 4 and units 0 to 2, so bytes 4 to 5, the "a", are written as
         // 2 to 3. Counted in characters, the emoji is 0, "a" is 1 and "b" is 2, hence "b". The
         // size is asserted first because the next line indexes the list.
         ASSERT_EQ(verbs.size(), 1u);
         EXPECT_EQ(verbs[0].contexts[0].range.of(grin + "ab"), "b");
       }},
      {"0 to 0 drops the occurrence and with it the verb",
       sideWith("ab", {},
                std::vector<TextTranslation::VerbOccurrences>{{simpleVerb(), {{{1, 9}, "c"}}}}),
       {},
       [](const auto& read) { EXPECT_TRUE(read.successValue()->target().verbs()->empty()); }},
      {"an empty text fails",
       sideWith(""),
       {},
       [](const auto& read) {
         ASSERT_TRUE(read.isFailure());
         EXPECT_EQ(read.failureError().message(), "text must not be empty.");
       }},
      {"an attribution without link is dropped",
       sideWith(
           "a", {}, {},
           TextTranslation::Attribution{std::nullopt, TextTranslation::Provider::externalEngineA}),
       {},
       [](const auto& read) { EXPECT_FALSE(read.successValue()->target().attribution()); }},
      {"a verb without tenses is dropped",
       sideWith("ab", {},
                std::vector<TextTranslation::VerbOccurrences>{{simpleVerb({}), {{{0, 1}, "c"}}}}),
       {},
       [](const auto& read) { EXPECT_TRUE(read.successValue()->target().verbs()->empty()); }},
      {"a meaning with an empty context is dropped",
       sideWith("a", {}, {}, {},
                std::vector<TextTranslation::Meaning>{{WordClass::noun(), "", {sideWith("b")}}}),
       {},
       [](const auto& read) { EXPECT_TRUE(read.successValue()->target().meanings()->empty()); }},
      {"a payload that spells a code comes back as the case",
       sideWith("a", Gender::other("f"), {}, {},
                std::vector<TextTranslation::Meaning>{{WordClass::other("noun"), "c", {}}}),
       {},
       [](const auto& read) {
         // other("f") is written as "f", just like female(), so the reader cannot tell them apart.
         // For word classes it also takes the spelled-out "noun", although the writer's own code
         // for that case is "n".
         EXPECT_EQ(*read.successValue()->target().gender(), Gender::female());
         EXPECT_EQ(*read.successValue()->target().meanings()->front().wordClass, WordClass::noun());
       }},
      {"an empty did-you-mean comes back absent", sideWith("a"), std::string(),
       [](const auto& read) { EXPECT_FALSE(read.successValue()->didYouMean()); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto written = TextTranslationResultParser::serialize(
        TextTranslation::plain("s", de()), row.side, row.didYouMean, std::nullopt);
    const auto read = parser.parse(written);
    // One row is meant to fail and is picked out by its name, so renaming that row means changing
    // this string too. For the others a failed read ends the test here, before the check takes the
    // success value.
    if (std::string(row.name) != "an empty text fails") {
      ASSERT_TRUE(read.isSuccess()) << read.failureError().message();
    }
    row.check(read);
  }
}

}  // namespace
}  // namespace translationkit
