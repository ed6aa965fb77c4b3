/*
 * Tests the two timeline providers directly, without a host. Fixture databases supply the content,
 * a scoped virtual clock makes dates exact, and timelineOf() and snapshotOf() turn the callback
 * interface into a value plus a count of completions. The tests cover which content a family gets,
 * when a timeline reloads, that placeholders run no query, and what is answered and logged when
 * there is nothing to show. Drawn content is random, so tests either repeat the draw or leave just
 * one row to draw.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/VirtualTime.h"
#include "widget/Data/testing/FixtureBundle.h"
#include "widget/Timelines/CommonMistakesWidgetProvider.h"
#include "widget/Timelines/SynonymsWidgetProvider.h"

namespace widget {
namespace {

using platform::widgets::Timeline;
using platform::widgets::TimelineProviderContext;
using platform::widgets::TimelineReloadPolicy;
using platform::widgets::WidgetFamily;
using Row = testing::FixtureBundle::Row;

constexpr const char* kMistakesSchema =
    "CREATE TABLE words (correct TEXT, wrong TEXT); CREATE TABLE phrases (correct TEXT, wrong "
    "TEXT);";
constexpr const char* kSynonymsSchema =
    "CREATE TABLE synonyms (word TEXT, synonym TEXT, pos TEXT, score REAL);";

TimelineProviderContext contextFor(WidgetFamily family) {
  TimelineProviderContext context;
  context.family = family;
  return context;
}

// Sets the interval through the intent's own setter; unknown is the value that yields a reload
// without delay.
TimelineIntervalIntent intentWith(IntervalEnum interval) {
  TimelineIntervalIntent intent;
  intent.setInterval(interval);
  return intent;
}

// Counts the statements a connection runs.
class QueryCounter {
 public:
  // The connection keeps `this` as the callback's context, so the counter must stay where it was
  // built. A null connection is accepted and leaves the count at 0.
  explicit QueryCounter(sqlite3* db) : db_(db) {
    if (db_)
      sqlite3_trace_v2(
          db_, SQLITE_TRACE_STMT,
          [](unsigned, void* self, void*, void*) {
            ++static_cast<QueryCounter*>(self)->count;
            return 0;
          },
          this);
  }
  ~QueryCounter() {
    // Stops the tracing before the counter is gone. The connection has to be open still, so a
    // counter is declared after the provider that owns it.
    if (db_) sqlite3_trace_v2(db_, 0, nullptr, nullptr);
  }
  int count = 0;

 private:
  sqlite3* db_;
};

// What one request gave: how many completions before it returned, and the
// last one's value.
template <typename Value>
struct Answer {
  // Counted and not just flagged, so that a test can tell no completion from one and from a
  // repeated one.
  int completions = 0;
  std::optional<Value> value;
};

template <typename Provider>
Answer<Timeline<typename Provider::Entry>> timelineOf(const Provider& provider, WidgetFamily family,
                                                      IntervalEnum interval) {
  Answer<Timeline<typename Provider::Entry>> answer;
  // The callback writes to a local by reference, so this helper works only for providers that
  // complete before getTimeline() returns.
  provider.getTimeline(intentWith(interval), contextFor(family), [&](auto timeline) {
    ++answer.completions;
    answer.value = std::move(timeline);
  });
  return answer;
}

// The interval defaults to unknown because snapshots are not meant to depend on it; the tests that
// prove this pass two different ones.
template <typename Provider>
Answer<typename Provider::Entry> snapshotOf(const Provider& provider, WidgetFamily family,
                                            IntervalEnum interval = IntervalEnum::unknown) {
  Answer<typename Provider::Entry> answer;
  provider.getSnapshot(intentWith(interval), contextFor(family), [&](auto entry) {
    ++answer.completions;
    answer.value = std::move(entry);
  });
  return answer;
}

// Rows in the column order correct, wrong: pairs("word", 1) gives "word-right-0" and
// "word-wrong-0". The prefix shows which table a drawn pair came from.
std::vector<Row> pairs(const std::string& prefix, int count) {
  std::vector<Row> rows;
  for (int i = 0; i < count; ++i)
    rows.push_back(
        {prefix + "-right-" + std::to_string(i), prefix + "-wrong-" + std::to_string(i)});
  return rows;
}

class CommonMistakesTimelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bundle_.writeDatabase("common-mistakes.sqlite", kMistakesSchema, "words", pairs("word", 12));
    // The schema is empty because the first call has already made both tables in the same file.
    bundle_.writeDatabase("common-mistakes.sqlite", "", "phrases", pairs("phrase", 12));
  }
  // Returns a new provider on each call, so a test can rewrite the bundle first and then ask for
  // one.
  CommonMistakesWidgetProvider provider() const {
    return CommonMistakesWidgetProvider(std::make_shared<CommonMistakesProvider>());
  }

  testing::FixtureBundle bundle_;
  // Time moves only when a test advances it, which is why dates can be compared for equality.
  platform::dispatch::ScopedVirtualTime time_;
};

TEST_F(CommonMistakesTimelineTest, SmallShowsOnlyWordsAndOtherFamiliesOnlyPhrases) {
  std::set<std::pair<std::string, std::string>> words, phrases;
  for (const Row& r : pairs("word", 12)) words.insert({*r[0], *r[1]});
  for (const Row& r : pairs("phrase", 12)) phrases.insert({*r[0], *r[1]});
  const auto p = provider();
  const struct {
    WidgetFamily family;
    const std::set<std::pair<std::string, std::string>>* table;
  } cases[] = {{WidgetFamily::systemSmall, &words},
               {WidgetFamily::systemMedium, &phrases},
               {WidgetFamily::systemLarge, &phrases}};
  for (const auto& c : cases) {
    std::set<std::pair<std::string, std::string>> seen;
    // A wrong table would show up at the first draw; the repetition is there to see that the draw
    // varies.
    for (int i = 0; i < 200; ++i) {
      const auto answer = timelineOf(p, c.family, IntervalEnum::fifteenMinutes);
      ASSERT_EQ(answer.completions, 1);
      ASSERT_EQ(answer.value->entries.size(), 1u);
      const CommonMistake& m = answer.value->entries[0].commonMistake;
      seen.insert({m.correct, m.wrong});
      EXPECT_TRUE(c.table->count({m.correct, m.wrong})) << m.correct << " / " << m.wrong;
    }
    // Random draws: 200 of 12 rows reach more than one.
    EXPECT_GT(seen.size(), 1u);
  }
}

TEST_F(CommonMistakesTimelineTest, PlaceholdersByFamilyNeverQueryTheDatabase) {
  const auto p = provider();
  const CommonMistakesWidgetProvider without(nullptr);
  // Watches the connection of `p`; the provider without data has none to watch.
  QueryCounter queries(p.commonMistakesProvider->pointer());
  const struct {
    WidgetFamily family;
    CommonMistake expected;
  } cases[] = {
      {WidgetFamily::systemSmall, {"rhythm", "rythm"}},
      {WidgetFamily::systemMedium, {"I have bad news for you.", "I have a bad news for you."}},
      {WidgetFamily::systemLarge, {"I have bad news for you.", "I have a bad news for you."}},
  };
  // Moves the clock off its start, so that an entry dated with the start time would be noticed.
  time_.advance(42);
  for (const auto& c : cases) {
    for (const auto* provider : {&p, &without}) {
      const auto entry = provider->placeholder(contextFor(c.family));
      EXPECT_EQ(entry.commonMistake, c.expected);
      EXPECT_EQ(entry.date, platform::dispatch::Clock::current().wallNow());
    }
  }
  EXPECT_EQ(queries.count, 0);
  // The counter does count: one timeline is one query.
  timelineOf(p, WidgetFamily::systemSmall, IntervalEnum::unknown);
  // Shows that the 0 above comes from placeholders running no statement and not from a trace that
  // never fires.
  EXPECT_EQ(queries.count, 1);
}

TEST_F(CommonMistakesTimelineTest, OneEntryAtNowReloadingAfterTheInterval) {
  const auto p = provider();
  time_.advance(1000);
  // Stays valid for the whole test, since no request moves the virtual clock.
  const auto now = platform::dispatch::Clock::current().wallNow();
  const struct {
    IntervalEnum interval;
    int seconds;
  } cases[] = {{IntervalEnum::unknown, 0},
               {IntervalEnum::fifteenMinutes, 900},
               {IntervalEnum::thirtyMinutes, 1800},
               {IntervalEnum::fortyFiveMinutes, 2700},
               {IntervalEnum::sixtyMinutes, 3600}};
  for (const auto& c : cases) {
    const auto answer = timelineOf(p, WidgetFamily::systemMedium, c.interval);
    ASSERT_EQ(answer.completions, 1);
    ASSERT_EQ(answer.value->entries.size(), 1u);
    EXPECT_EQ(answer.value->entries[0].date, now);
    // The reload counts from the entry's date: fifteen minutes give now + 900 seconds, and an
    // unknown interval gives now itself.
    EXPECT_EQ(answer.value->policy,
              TimelineReloadPolicy::after(now + std::chrono::seconds(c.seconds)))
        << c.seconds;
  }
}

TEST_F(CommonMistakesTimelineTest, SnapshotsDoNotReadTheInterval) {
  // One row each, so that every draw is the same and only the intent could
  // tell two snapshots apart.
  bundle_.clear();
  // The fixture's tables hold 12 rows each, so the bundle is cleared and rewritten before the
  // provider is made.
  bundle_.writeDatabase("common-mistakes.sqlite", kMistakesSchema, "words", pairs("word", 1));
  bundle_.writeDatabase("common-mistakes.sqlite", "", "phrases", pairs("phrase", 1));
  const auto p = provider();
  for (WidgetFamily family : {WidgetFamily::systemSmall, WidgetFamily::systemMedium}) {
    const auto a = snapshotOf(p, family, IntervalEnum::unknown);
    const auto b = snapshotOf(p, family, IntervalEnum::sixtyMinutes);
    ASSERT_EQ(a.completions, 1);
    ASSERT_EQ(b.completions, 1);
    // Compares whole entries, dates included, which works because the clock stands still between
    // the two requests.
    EXPECT_EQ(*a.value, *b.value);
    // Rules out that both snapshots fell back to the placeholder, which would make them equal as
    // well.
    EXPECT_NE(a.value->commonMistake, placeholderCommonMistake(family));
  }
}

TEST_F(CommonMistakesTimelineTest, WithoutContentThePlaceholderOneLineAndOneCompletion) {
  bundle_.clear();
  // Creates the tables but no rows, so the database opens and the logged reason is the missing
  // row.
  bundle_.writeDatabase("common-mistakes.sqlite", kMistakesSchema);
  const struct {
    const char* name;
    std::shared_ptr<CommonMistakesProvider> provider;
    const char* reason;
  } cases[] = {{"empty tables", std::make_shared<CommonMistakesProvider>(), "no row in the table"},
               {"no data provider", nullptr, "no data provider"}};
  for (const auto& c : cases) {
    const CommonMistakesWidgetProvider p(c.provider);
    for (WidgetFamily family : {WidgetFamily::systemSmall, WidgetFamily::systemMedium}) {
      ::testing::internal::CaptureStderr();
      const auto timeline = timelineOf(p, family, IntervalEnum::thirtyMinutes);
      // Each request has a capture of its own, so that the line is proved for the timeline and for
      // the snapshot separately. Both captures end before the ASSERTs, which may leave the test
      // early.
      const std::string timelineLog = ::testing::internal::GetCapturedStderr();
      ::testing::internal::CaptureStderr();
      const auto snapshot = snapshotOf(p, family);
      const std::string snapshotLog = ::testing::internal::GetCapturedStderr();
      ASSERT_EQ(timeline.completions, 1) << c.name;
      ASSERT_EQ(snapshot.completions, 1) << c.name;
      EXPECT_EQ(timeline.value->entries.at(0).commonMistake, placeholderCommonMistake(family));
      EXPECT_EQ(snapshot.value->commonMistake, placeholderCommonMistake(family));
      // The reload follows the interval; the host's floor spaces the tries.
      EXPECT_EQ(
          timeline.value->policy,
          TimelineReloadPolicy::after(timeline.value->entries[0].date + std::chrono::minutes(30)));
      for (const std::string& log : {timelineLog, snapshotLog}) {
        // One newline means exactly one line in the log. The line must also name the widget's kind
        // and the cause of this case.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(kCommonMistakesWidgetKind), std::string::npos) << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
      }
    }
  }
}

TEST_F(CommonMistakesTimelineTest, AReloadDateThatCannotBeComputedEndsWithoutATimeline) {
  // Ten minutes are left before the largest time the clock type can hold. Fifteen more do not fit,
  // while the unknown interval adds nothing and still does.
  time_.executor().clock().setWallStart(platform::dispatch::Clock::WallTime::max() -
                                        std::chrono::minutes(10));
  const auto p = provider();
  // Zero completions is the expected answer here: the request returns without a timeline, and with
  // no placeholder in its place.
  EXPECT_EQ(timelineOf(p, WidgetFamily::systemSmall, IntervalEnum::fifteenMinutes).completions, 0);
  EXPECT_EQ(timelineOf(p, WidgetFamily::systemSmall, IntervalEnum::unknown).completions, 1);
  // The snapshot has no reload date to compute.
  EXPECT_EQ(snapshotOf(p, WidgetFamily::systemSmall).completions, 1);
}

// Words of every length from 1 to 16 letters, each with `synonymsPerWord`
// synonyms of 12 and 13 letters alternately, plus a one-synonym word.
std::vector<Row> synonymRows() {
  std::vector<Row> rows;
  // Ends at 17, one above the longest limit of 16, so that there is a word no family may show.
  for (int length = 1; length <= 17; ++length) {
    // Each length has its own letter: 1 gives "a", 3 gives "ccc", 17 gives seventeen times "q".
    const std::string word(static_cast<size_t>(length), static_cast<char>('a' + length - 1));
    for (int i = 0; i < 8; ++i) {
      const std::string synonym = std::string(i % 2 ? 13 : 12, 'x') + std::to_string(i);
      // Four of the eight rows have 12 letters and fit the limit; the four with 13 do not. The
      // medium widget wants six, so at least two of its synonyms have to be fillers.
      rows.push_back({word, synonym.substr(0, i % 2 ? 13 : 12), "adj", "1"});
    }
  }
  return rows;
}

class SynonymsTimelineTest : public ::testing::Test {
 protected:
  testing::FixtureBundle bundle_;
  platform::dispatch::ScopedVirtualTime time_;
};

// Checks both limits of a family on random draws: no word or synonym may be too long, and the
// number of synonyms must be exact.
TEST_F(SynonymsTimelineTest, FamiliesBoundTheWordAndFillTheSynonymsToTheirLimit) {
  bundle_.writeDatabase("synonyms-filtered.sqlite", kSynonymsSchema, "synonyms", synonymRows());
  const SynonymsWidgetProvider p(std::make_shared<SynonymProvider>(true));
  const struct {
    WidgetFamily family;
    size_t maxWord;
    size_t synonyms;
  } cases[] = {{WidgetFamily::systemSmall, 6, 3},
               {WidgetFamily::systemMedium, 16, 6},
               {WidgetFamily::systemLarge, 16, 6}};
  for (const auto& c : cases) {
    std::set<size_t> lengths;
    for (int i = 0; i < 200; ++i) {
      const auto answer = timelineOf(p, c.family, IntervalEnum::fifteenMinutes);
      ASSERT_EQ(answer.completions, 1);
      const Word& word = answer.value->entries.at(0).word;
      // size() counts bytes, which equals characters here because the fixture words are plain
      // ASCII.
      lengths.insert(word.text.size());
      EXPECT_LE(word.text.size(), c.maxWord) << word.text;
      ASSERT_EQ(word.synonyms.size(), c.synonyms) << word.text;
      for (const Synonym& s : word.synonyms) {
        EXPECT_LE(s.synonym.size(), 12u) << s.synonym;
        // Holds for fillers too, since they carry the word they were made for.
        EXPECT_EQ(s.word, word.text);
      }
    }
    // The longest allowed word has to turn up, or a bound that is too strict would pass. With 16
    // equally likely words, 200 draws miss one of them about 3 times in a million.
    EXPECT_EQ(*lengths.rbegin(), c.maxWord);
  }
}

TEST_F(SynonymsTimelineTest, FillersMakeUpMissingSynonyms) {
  const struct {
    WidgetFamily family;
    std::vector<Row> rows;
    // Real synonyms and fillers add up to the family's limit: 1 + 5 for medium, 0 + 3 for small,
    // where "accommodation" has 13 letters against a limit of 12.
    size_t real;
    size_t fillers;
  } cases[] = {
      {WidgetFamily::systemMedium, {{"house", "home", "n", "1"}}, 1, 5},
      // Its only synonym is too long for any widget.
      {WidgetFamily::systemSmall, {{"house", "accommodation", "n", "1"}}, 0, 3},
  };
  for (const auto& c : cases) {
    // Writing adds to an existing database, so without this the row of the first case would still
    // be there in the second.
    bundle_.clear();
    bundle_.writeDatabase("synonyms-filtered.sqlite", kSynonymsSchema, "synonyms", c.rows);
    const SynonymsWidgetProvider p(std::make_shared<SynonymProvider>(true));
    const auto answer = timelineOf(p, c.family, IntervalEnum::fifteenMinutes);
    ASSERT_EQ(answer.completions, 1);
    const Word& word = answer.value->entries.at(0).word;
    EXPECT_EQ(word.text, "house");
    ASSERT_EQ(word.synonyms.size(), c.real + c.fillers);
    for (size_t i = 0; i < word.synonyms.size(); ++i) {
      // Real synonyms come first and fillers only after them.
      if (i < c.real)
        EXPECT_EQ(word.synonyms[i].synonym, "home");
      else
        EXPECT_EQ(word.synonyms[i], fillerSynonym("house"));
    }
  }
}

TEST_F(SynonymsTimelineTest, ThePlaceholderHasSixSynonymsInEveryFamilyAndNoQuery) {
  bundle_.writeDatabase("synonyms-filtered.sqlite", kSynonymsSchema, "synonyms", synonymRows());
  const SynonymsWidgetProvider p(std::make_shared<SynonymProvider>(true));
  // Attached before the placeholders are asked for, so that any statement they ran would be
  // counted.
  QueryCounter queries(p.synonymProvider->pointer());
  for (WidgetFamily family :
       {WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::systemLarge}) {
    const Word word = p.placeholder(contextFor(family)).word;
    EXPECT_EQ(word.text, "house");
    EXPECT_EQ(word.tag, "n");
    EXPECT_EQ(word.range, (Utf16Range{0, 5}));
    std::vector<std::string> texts;
    for (const Synonym& s : word.synonyms) texts.push_back(s.synonym);
    // The same six texts in the same order for the small family as well, although its limit for
    // drawn words is 3.
    EXPECT_EQ(texts, (std::vector<std::string>{"apartment", "building", "home", "mansion",
                                               "residence", "domicile"}));
  }
  EXPECT_EQ(queries.count, 0);
  // Also over no database at all.
  bundle_.clear();
  const SynonymsWidgetProvider missing(std::make_shared<SynonymProvider>(true));
  // Makes sure that the cleared bundle really leaves the provider without a database, or the next
  // check would prove nothing.
  ASSERT_EQ(missing.synonymProvider->pointer(), nullptr);
  EXPECT_EQ(missing.placeholder(contextFor(WidgetFamily::systemSmall)).word, placeholderWord());
}

TEST_F(SynonymsTimelineTest, ReloadsAfterTheIntervalAndSnapshotsIgnoreIt) {
  // A single row makes each draw the same, so the two snapshots at the end can differ only through
  // the interval.
  bundle_.writeDatabase("synonyms-filtered.sqlite", kSynonymsSchema, "synonyms",
                        {{"house", "home", "n", "1"}});
  const SynonymsWidgetProvider p(std::make_shared<SynonymProvider>(true));
  // An offset from the clock's start, so that the entry's date must come from the current time.
  time_.advance(77);
  const auto now = platform::dispatch::Clock::current().wallNow();
  for (const auto& [interval, seconds] :
       {std::pair{IntervalEnum::sixtyMinutes, 3600}, std::pair{IntervalEnum::unknown, 0}}) {
    const auto answer = timelineOf(p, WidgetFamily::systemSmall, interval);
    ASSERT_EQ(answer.completions, 1);
    ASSERT_EQ(answer.value->entries.size(), 1u);
    EXPECT_EQ(answer.value->entries[0].date, now);
    EXPECT_EQ(answer.value->policy,
              TimelineReloadPolicy::after(now + std::chrono::seconds(seconds)));
  }
  const auto a = snapshotOf(p, WidgetFamily::systemMedium, IntervalEnum::unknown);
  const auto b = snapshotOf(p, WidgetFamily::systemMedium, IntervalEnum::sixtyMinutes);
  ASSERT_EQ(a.completions, 1);
  ASSERT_EQ(b.completions, 1);
  // The medium family pads "home" with five fillers; these are equal in both snapshots too, as is
  // the date.
  EXPECT_EQ(*a.value, *b.value);
}

TEST_F(SynonymsTimelineTest, WithoutAWordThePlaceholderOneLineAndOneCompletion) {
  const struct {
    const char* name;
    std::vector<Row> rows;  // none: no database at all
    // Empty rows occur both with an empty table and without a file; this flag tells the two apart,
    // as their logged reasons differ.
    bool database;
    const char* reason;
  } cases[] = {
      {"empty table", {}, true, "no word of at most"},
      {"missing database", {}, false, "missing or unreadable"},
      {"no short word", {{"elephants", "pachyderms", "n", "1"}}, true, "no word of at most 6"},
  };
  for (const auto& c : cases) {
    bundle_.clear();
    // When false, the bundle stays empty after clear(), which gives the missing database.
    if (c.database)
      bundle_.writeDatabase("synonyms-filtered.sqlite", kSynonymsSchema, "synonyms", c.rows);
    const SynonymsWidgetProvider p(std::make_shared<SynonymProvider>(true));
    ::testing::internal::CaptureStderr();
    // The small family is used because its limit of 6 excludes "elephants" with 9 letters; the
    // medium limit of 16 would let it through.
    const auto timeline = timelineOf(p, WidgetFamily::systemSmall, IntervalEnum::fifteenMinutes);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Runs outside the capture: its line is not checked, only that it completes once with the
    // placeholder.
    const auto snapshot = snapshotOf(p, WidgetFamily::systemSmall);
    ASSERT_EQ(timeline.completions, 1) << c.name;
    ASSERT_EQ(snapshot.completions, 1) << c.name;
    EXPECT_EQ(timeline.value->entries.at(0).word, placeholderWord()) << c.name;
    EXPECT_EQ(snapshot.value->word, placeholderWord()) << c.name;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find(kSynonymsWidgetKind), std::string::npos) << log;
    // Looks for a part of the line only, so the limit in the text is checked just in the case that
    // spells out the 6.
    EXPECT_NE(log.find(c.reason), std::string::npos) << c.name << ": " << log;
  }
  // A null provider has no database to ask either, but must log its own reason and not the one for
  // a missing database.
  const SynonymsWidgetProvider none(nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(snapshotOf(none, WidgetFamily::systemMedium).value->word, placeholderWord());
  // Reading the log also ends the capture. The check before it is an EXPECT, which does not leave
  // the test, so this line is reached when that check fails.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("no synonym provider"),
            std::string::npos);
}

}  // namespace
}  // namespace widget
