/*
 * Tests loading, OS filtering, counts, recents, search, predictions and categories, mostly on
 * small JSON lists written into a temporary bundle. A fixture test writes a list, sets the OS
 * version if it matters, and then calls loadEmojies; until that call the lists in memory stay as
 * they were. Lists, counts and categories are process-wide, so the fixture resets them before and
 * after each test. The last two tests do without the fixture and read the bundle's own strings and
 * lists.
 */
#include "KeyboardKit/Emoji/EmojiModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "KeyboardKit/Emoji/EmojiSource.h"
#include "platform/defaults/Suite.h"
#include "platform/files/Bundle.h"
#include "platform/files/testing/ScopedEnvironment.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/Context.h"

namespace keyboardkit {
namespace {

using platform::files::testing::ScopedEnvironment;
using platform::files::testing::TemporaryHome;
using Json = nlohmann::json;

// Builds an entry with all seven fields parseList requires, versions as strings, so a test can
// break one field at a time. An empty description is replaced by "the " and the emoji, which
// matters to tests that search descriptions.
Json entry(const std::string& emoji, const std::string& category, const std::string& ios = "10.0",
           std::vector<std::string> tags = {}, std::vector<std::string> aliases = {},
           const std::string& description = "") {
  return Json{
      {"emoji", emoji},       {"description", description.empty() ? "the " + emoji : description},
      {"category", category}, {"aliases", aliases},
      {"tags", tags},         {"unicode_version", "6.0"},
      {"ios_version", ios}};
}

// A main bundle of fixture lists, a private home for the defaults and a
// device of a given OS version; the process-wide lists start empty.
class EmojiDataTest : public ::testing::Test {
 protected:
  // The constructor body runs after the members are set up and the destructor body before they are
  // torn down, so both resets happen while the temporary home exists.
  EmojiDataTest() { resetAll(); }
  ~EmojiDataTest() override { resetAll(); }

  static void resetAll() {
    EmojiModel::resetForTesting();
    EmojiCategory::resetForTesting();
  }
  void writeList(const std::string& language, const Json& list) {
    std::filesystem::create_directories(bundle_ / language);
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // the function returns.
    std::ofstream(bundle_ / language / "emoji.json") << list.dump();
  }
  // Takes effect at the next loadEmojies, which is when the available list is computed.
  void setSystemVersion(const std::string& version) {
    auto profile = *platform::ui::DeviceProfile::builtin("375x667@2");
    profile.systemVersion = version;
    platform::ui::Context::current().setProfile(profile);
  }
  std::vector<std::string> emojis(const std::vector<EmojiModel>& list) {
    std::vector<std::string> out;
    for (const auto& model : list) out.push_back(model.emoji);
    return out;
  }
  // Reads through a suite of its own, not through the one the model holds, so it checks what was
  // stored and not the counts in memory.
  std::optional<platform::defaults::Value> stored() {
    return platform::defaults::Suite::open()->object("EmojiUsages");
  }
  // "e0" … "e<n-1>", all "Objects".
  Json numbered(int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) list.push_back(entry("e" + std::to_string(i), "Objects"));
    return list;
  }

  // Declared first because the bundle path and the environment variable below are built from it;
  // members are destroyed in reverse order, so it also goes last.
  TemporaryHome home_;
  std::filesystem::path bundle_ = home_.path() / "bundle";
  ScopedEnvironment env_{"STILORA_BUNDLE", bundle_.string()};
  // Installs a known device, so results don't depend on the context that was there; install hands
  // back the earlier one for TearDown.
  std::shared_ptr<platform::ui::Context> previous_ = platform::ui::Context::install(
      std::make_shared<platform::ui::Context>(*platform::ui::DeviceProfile::builtin("375x667@2")));

 public:
  void TearDown() override { platform::ui::Context::install(previous_); }
};

TEST_F(EmojiDataTest, TheLanguagesListOrTheEnglishOne) {
  writeList("en", Json::array({entry("A", "Objects")}));
  writeList("de", Json::array({entry("D", "Objects")}));
  struct Case {
    const char* language;
    const char* first;
  };
  // The last four have no list of their own and must fall back to English. That includes names
  // with "..", where "en/.." leads to an emoji.json directly in the bundle, which was not written.
  for (const Case& c : {Case{"de", "D"}, Case{"en", "A"}, Case{"es", "A"}, Case{"../x", "A"},
                        Case{"en/..", "A"}, Case{"a b", "A"}}) {
    EmojiModel::loadEmojies(c.language);
    ASSERT_EQ(EmojiModel::allEmojis()->size(), 1u) << c.language;
    EXPECT_EQ(EmojiModel::allEmojis()->front().emoji, c.first) << c.language;
  }
  // Takes the fallback away as well. The load must then replace the list of the previous round
  // with an empty one and not keep it.
  std::filesystem::remove_all(bundle_);
  EmojiModel::loadEmojies("de");
  EXPECT_TRUE(EmojiModel::allEmojis()->empty()) << "no list at all";
  // An object at the root, which parseList refuses as a whole.
  writeList("en", Json{{"not", "an array"}});
  EmojiModel::loadEmojies("en");
  EXPECT_TRUE(EmojiModel::allEmojis()->empty());
  EXPECT_TRUE(EmojiModel::availableEmojisForSystem()->empty());
}

TEST_F(EmojiDataTest, MalformedEntriesAreSkippedAndVersionsReadStrictly) {
  Json number = entry("N", "Objects");
  // A JSON number, not the string the reader requires, although its value would be a fine version.
  number["ios_version"] = 10.2;
  Json noTags = entry("T", "Objects");
  noTags.erase("tags");
  Json badAlias = entry("L", "Objects");
  // One alias that is not a string costs the whole entry, not just that alias.
  badAlias["aliases"] = Json::array({1});
  // Of the eight entries six are broken, each in its own way. E comes last, which shows that
  // reading goes on after the bad ones.
  writeList("en", Json::array({entry("A", "Objects"), number, noTags, badAlias,
                               entry("B", "Objects", " 10.2"), entry("C", "Objects", "10.2x"),
                               entry("D", "Objects", ""), entry("E", "Objects", "10.2")}));
  EmojiModel::loadEmojies("en");
  EXPECT_EQ(emojis(*EmojiModel::allEmojis()), (std::vector<std::string>{"A", "E"}));
  EXPECT_FLOAT_EQ(EmojiModel::allEmojis()->back().ios_version, 10.2f);
  EXPECT_FALSE(EmojiModel::allEmojis()->back().hasModifiers);

  struct Version {
    const char* text;
    std::optional<float> value;
  };
  // Exact comparison works because from_chars rounds to the nearest float, just as the literal
  // does. "+-1" covers the second sign after a removed plus.
  for (const Version& v :
       {Version{"10.2", 10.2f}, Version{"6", 6.0f}, Version{" 10.2", {}}, Version{"10.2x", {}},
        Version{"", {}}, Version{"+1.5", 1.5f}, Version{"+-1", {}}, Version{"1.2.3", {}}})
    EXPECT_EQ(EmojiModel::parseVersion(v.text), v.value) << '"' << v.text << '"';
}

TEST_F(EmojiDataTest, TheSystemVersionDecidesWhatIsAvailable) {
  writeList("en", Json::array({entry("A", "Objects", "10.0"), entry("B", "Objects", "16.4"),
                               entry("C", "Objects", "16.0"), entry("D", "Objects", "17.4")}));
  struct Case {
    const char* version;
    std::vector<std::string> available;
  };
  // "16.3.9" reads as 16.3 and so leaves out 16.4, while "17.4.1" reads as 17.4 and includes the
  // record for exactly that version. "seventeen" becomes "seventeen.0", which doesn't read. The
  // empty version becomes ".0", which reads as 0 and is below each record here.
  for (const Case& c : {
           Case{"16.0", {"A", "C"}},
           Case{"16", {"A", "C"}},
           Case{"17.4.1", {"A", "B", "C", "D"}},
           Case{"16.3.9", {"A", "C"}},
           Case{"seventeen", {}},
           Case{"", {}},
       }) {
    setSystemVersion(c.version);
    EmojiModel::loadEmojies("en");
    // The version narrows the available list only; the full list keeps its four records.
    EXPECT_EQ(EmojiModel::allEmojis()->size(), 4u) << c.version;
    EXPECT_EQ(emojis(*EmojiModel::availableEmojisForSystem()), c.available) << c.version;
  }
}

TEST_F(EmojiDataTest, RecentsAreTheUsedByCountFilledUpFromTheList) {
  writeList("en", numbered(30));
  EmojiModel::loadEmojies("en");
  // With no counts stored, the result is simply the first 20 of the 30 records.
  auto recents = EmojiModel::recentEmojis();
  ASSERT_EQ(recents.size(), 20u);
  EXPECT_EQ(recents[0].emoji, "e0");
  EXPECT_EQ(recents[19].emoji, "e19");
  EXPECT_EQ(recents[5].usageCount(), 0);

  auto suite = platform::defaults::Suite::open();
  // "gone" has the highest count but no record in the list, so it must not take a place.
  suite->set("EmojiUsages", platform::defaults::Dictionary{{"e4", 3}, {"e9", 5}, {"gone", 9}});
  suite->synchronize();
  // No reload of the list is needed, since recentEmojis reads the counts afresh.
  recents = EmojiModel::recentEmojis();
  ASSERT_EQ(recents.size(), 20u);
  EXPECT_EQ(recents[0].emoji, "e9");
  EXPECT_EQ(recents[0].usageCount(), 5);
  EXPECT_EQ(recents[1].emoji, "e4");
  EXPECT_EQ(recents[2].emoji, "e0");
  EXPECT_EQ(recents[19].emoji, "e19") << "18 others in list order, e4 and e9 skipped";

  // Equal counts keep the order of their records in the list.
  suite->set("EmojiUsages", platform::defaults::Dictionary{{"e7", 2}, {"e3", 2}, {"e12", 2}});
  // The counts map is ordered by string, e12 before e3 before e7; the expected order comes from
  // sorting by list index, 3, 7, 12.
  recents = EmojiModel::recentEmojis();
  EXPECT_EQ(emojis(std::vector<EmojiModel>(recents.begin(), recents.begin() + 3)),
            (std::vector<std::string>{"e3", "e7", "e12"}));

  // Fewer records than the limit: all 12 are returned and nothing pads the rest.
  writeList("en", numbered(12));
  suite->remove("EmojiUsages");
  EmojiModel::loadEmojies("en");
  EXPECT_EQ(EmojiModel::recentEmojis().size(), 12u);
}

TEST_F(EmojiDataTest, RecentsFillUpFromEveryRecordNotOnlyTheAvailable) {
  setSystemVersion("16.0");
  writeList("en", Json::array({entry("new", "Objects", "16.4"), entry("old", "Objects")}));
  EmojiModel::loadEmojies("en");
  EXPECT_EQ(emojis(*EmojiModel::availableEmojisForSystem()), std::vector<std::string>{"old"});
  // "new" needs 16.4 and is not available on 16.0, yet it is among the recents and leads them,
  // being first in the list.
  EXPECT_EQ(emojis(EmojiModel::recentEmojis()), (std::vector<std::string>{"new", "old"}));
  EmojiSource source;
  // The same record, now with a tag that matches the word exactly, so only its version can keep it
  // out of the predictions.
  Json tagged = entry("new", "Objects", "16.4", {"fresh"});
  writeList("en", Json::array({tagged}));
  EmojiModel::loadEmojies("en");
  EXPECT_TRUE(source.predictedEmojis(std::optional<std::string>("fresh")).empty())
      << "never predicted";
}

TEST_F(EmojiDataTest, RecordingUsesStoresTheCountsAndOverwritesAWrongType) {
  writeList("en", numbered(3));
  auto suite = platform::defaults::Suite::open();
  // A string where a dictionary belongs. Loading must still leave the counts present, though
  // empty, because recording does nothing to the store while they are absent.
  suite->set("EmojiUsages", "not a dictionary");
  EmojiModel::loadEmojies("en");
  ASSERT_TRUE(EmojiSource::usedEmojis());
  EXPECT_TRUE(EmojiSource::usedEmojis()->empty()) << "a wrong type reads as no counts";

  // A copy, as the published list is const; the record in the list keeps its count of 0.
  EmojiModel model = EmojiModel::allEmojis()->at(1);
  model.recordUse();
  EXPECT_EQ(model.usageCount(), 1);
  // The first recorded use has replaced the string with a dictionary.
  EXPECT_EQ(stored(), platform::defaults::Value(platform::defaults::Dictionary{{"e1", 1}}));
  model.recordUse();
  EXPECT_EQ(stored(), platform::defaults::Value(platform::defaults::Dictionary{{"e1", 2}}));

  // Copies and non-positive counts store nothing.
  EmojiModel other = EmojiModel::allEmojis()->at(2);
  (void)other.withCount(7);
  other.setUsageCount(0);
  EXPECT_EQ(stored(), platform::defaults::Value(platform::defaults::Dictionary{{"e1", 2}}));
  // Its record in the list still says 0, so this also shows that recentEmojis takes the count from
  // the map and not from the record.
  EXPECT_EQ(EmojiModel::recentEmojis().front().emoji, "e1") << "the picked one leads";

  // A map of mixed values is no counts either.
  suite->set("EmojiUsages", platform::defaults::Dictionary{{"e0", 1}, {"e2", "x"}});
  // The valid count of e0 is lost together with the bad value of e2.
  EmojiModel::loadEmojies("en");
  EXPECT_TRUE(EmojiSource::usedEmojis()->empty());
}

TEST_F(EmojiDataTest, PredictionsMatchWholeTagsThenAliasesIgnoringCase) {
  writeList("en", Json::array({
                      entry("alias-only", "Objects", "10.0", {}, {"cat"}),
                      entry("tag-CAT", "Objects", "10.0", {"CAT"}),
                      entry("both", "Objects", "10.0", {"cat"}, {"cat"}),
                      entry("tag-cats", "Objects", "10.0", {"cats"}),
                      entry("smile", "Objects", "10.0", {"smile"}),
                      entry("ß", "Objects", "10.0", {"STRASSE"}),
                  }));
  EmojiModel::loadEmojies("en");
  EmojiSource source;
  struct Case {
    const char* word;
    std::vector<std::string> found;
  };
  // "alias-only" is first in the list but last in the result, as tag matches go before alias
  // matches, each group in list order. "both" matches twice and appears once. "ca" finds nothing
  // because only whole tags and aliases match.
  for (const Case& c : {
           Case{"cat", {"tag-CAT", "both", "alias-only"}},
           Case{"CaT", {"tag-CAT", "both", "alias-only"}},
           Case{"ca", {}},
           Case{"cats", {"tag-cats"}},
           Case{"strasse", {"ß"}},
           Case{"xyz", {}},
       })
    EXPECT_EQ(emojis(source.predictedEmojis(std::optional<std::string>(c.word))), c.found)
        << c.word;
  EXPECT_TRUE(source.predictedEmojis(std::optional<std::string>()).empty());
  using Words = std::optional<std::vector<std::string>>;
  // "xyz" finds nothing and "smile" finds one record; "cat", which alone finds three, adds nothing
  // once an earlier word has matched.
  EXPECT_EQ(emojis(source.predictedEmojis(Words({"xyz", "smile", "cat"}))),
            std::vector<std::string>{"smile"});
  EXPECT_TRUE(source.predictedEmojis(Words({"ab", "xyz"})).empty());
  // Absent words and, below, an empty vector of words are separate inputs, and both predict
  // nothing.
  EXPECT_TRUE(source.predictedEmojis(Words()).empty());
  EXPECT_TRUE(source.predictedEmojis(Words(std::vector<std::string>{})).empty());
}

TEST_F(EmojiDataTest, TheSearchFiltersByDescriptionAliasOrTag) {
  // "fac" is in the description of A, a tag of B and an alias of C, so each field is tested alone.
  // E has a matching tag too, but asks for 99.0 and must not appear in any result.
  writeList("en", Json::array({
                      entry("A", "Objects", "10.0", {}, {}, "Grinning Face"),
                      entry("B", "Objects", "10.0", {"FACE"}, {}, "smile"),
                      entry("C", "Objects", "10.0", {}, {"tomato_face"}, "red"),
                      entry("D", "Objects", "10.0", {}, {}, "two  spaces"),
                      entry("E", "Objects", "99.0", {"face"}),
                  }));
  EmojiModel::loadEmojies("en");
  EmojiSource source;
  // Empty until the first filterEmojis call, even though the lists are loaded.
  EXPECT_TRUE(source.filteredEmojis.empty());
  struct Case {
    std::optional<std::string> text;
    std::vector<std::string> found;
  };
  // No text and empty text both give the whole available list. Two spaces are searched for as they
  // are: only D has them in a row, so trimming the text would return all four.
  for (const Case& c : {
           Case{std::nullopt, {"A", "B", "C", "D"}},
           Case{"", {"A", "B", "C", "D"}},
           Case{"FAC", {"A", "B", "C"}},
           Case{"  ", {"D"}},
           Case{"zebra", {}},
       }) {
    source.filterEmojis(c.text);
    EXPECT_EQ(emojis(source.filteredEmojis), c.found) << c.text.value_or("(none)");
  }
}

TEST_F(EmojiDataTest, NineCategoriesMadeOnceFromTheAvailableEmoji) {
  writeList("en", Json::array({entry("smile", "Smileys & Emotion"), entry("hand", "People & Body"),
                               entry("grin", "Smileys & Emotion"), entry("cat", "Animals & Nature"),
                               entry("ball", "Activities"), entry("x", "Component"),
                               entry("flag", "Flags")}));
  EmojiModel::loadEmojies("en");
  // The first access, which fixes the categories; it has to come after the load.
  const auto& categories = EmojiCategory::allCategories();
  ASSERT_EQ(categories.size(), 9u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Frequently used", "icon_emoji_category_recents"},
      {"Smileys & People", "icon_emoji_category_smileys_people"},
      {"Animals & Nature", "icon_emoji_category_animals_nature"},
      {"Food & Drink", "icon_emoji_category_food_drink"},
      {"Travel & Places", "icon_emoji_category_travel_places"},
      {"Activity", "icon_emoji_category_activity"},
      {"Objects", "icon_emoji_category_objects"},
      {"Symbols", "icon_emoji_category_symbols"},
      {"Flags", "icon_emoji_category_flags"}};
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(categories[i].title, emojiString(expected[i].first));
    EXPECT_EQ(categories[i].imageName, expected[i].second);
  }
  // No counts are stored, so the recents are all seven records, among them "x", whose category is
  // "Component".
  EXPECT_EQ(categories[0].emojis.size(), 7u) << "the recents fill up from every record";
  // Two categories of the file share one on the keyboard, and list order is kept across them:
  // "hand" stands between the two smileys.
  EXPECT_EQ(emojis(categories[1].emojis), (std::vector<std::string>{"smile", "hand", "grin"}));
  // The file says "Activities" while the title is "Activity", so the two are matched by a mapping
  // and not by equal names.
  EXPECT_EQ(emojis(categories[5].emojis), std::vector<std::string>{"ball"});
  EXPECT_TRUE(categories[3].emojis.empty());

  // The new list has no "cat", so finding it below proves that the categories were not rebuilt.
  writeList("en", Json::array({entry("other", "Animals & Nature")}));
  EmojiModel::loadEmojies("en");
  EXPECT_EQ(emojis(EmojiCategory::allCategories()[2].emojis), std::vector<std::string>{"cat"})
      << "fixed at the first access";
}

// Predictions on another thread while the main thread reloads the lists:
// each prediction works on one whole list.
TEST_F(EmojiDataTest, ConcurrentPredictionsSeeWholeLists) {
  const auto tagged = [&](int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
      list.push_back(entry("c" + std::to_string(i), "Animals & Nature", "10.0", {"cat"}));
    return list;
  };
  // The two lists differ in length, so a count other than 5 or 9 would mean a prediction saw
  // something other than one complete list.
  writeList("en", tagged(5));
  writeList("de", tagged(9));
  EmojiModel::loadEmojies("en");
  std::atomic<bool> done{false};
  std::atomic<int> predictions{0}, torn{0};
  std::thread queue([&] {
    // The source belongs to this thread; what it shares with the main thread is the published
    // lists.
    EmojiSource source;
    while (!done.load()) {
      const size_t found = source.predictedEmojis(std::optional<std::string>("cat")).size();
      if (found != 5 && found != 9) ++torn;
      ++predictions;
    }
  });
  // Loads "de" on even rounds and "en" on odd ones, so each load changes the list's length.
  for (int i = 0; i < 1000; ++i) EmojiModel::loadEmojies(i % 2 ? "en" : "de");
  done = true;
  // Joined before the counters are read and before the locals the thread refers to go out of
  // scope.
  queue.join();
  EXPECT_EQ(torn.load(), 0);
  // Without a single prediction the zero above would prove nothing.
  EXPECT_GT(predictions.load(), 0);
}

// The shipped tables, under each localization.
TEST(EmojiStringsTest, TheModuleStringsAreTranslated) {
  const auto bundle = platform::files::Bundle::main();
  for (const char* language : {"en", "de", "es"}) {
    platform::files::Bundle::setPreferredLanguagesOverride(std::vector<std::string>{language});
    // The key doubles as the fallback text. A string missing in German or Spanish therefore comes
    // back equal to its key, which is what the inequality catches; English texts are the keys
    // themselves.
    for (const char* key : kEmojiStringKeys) {
      const std::string text = bundle.localizedString(key, key);
      if (std::string(language) == "en")
        EXPECT_EQ(text, key);
      else
        EXPECT_NE(text, key) << language << " lacks " << key;
    }
    EXPECT_EQ(bundle.localizedString("No such key", "No such key"), "No such key");
  }
  platform::files::Bundle::setPreferredLanguagesOverride(std::vector<std::string>{"de"});
  EXPECT_EQ(bundle.localizedString("Frequently used", "Frequently used"), "Häufig verwendet");
  // The override outlives the test, so it is removed for those that follow.
  platform::files::Bundle::setPreferredLanguagesOverride(std::nullopt);
}

// The lists the build generates.
TEST(GeneratedEmojiListsTest, PredictionsFindTheCatsOfEachLanguage) {
  // There is no fixture here, so the lists and counts of earlier tests are cleared by hand.
  EmojiModel::resetForTesting();
  // A home of its own keeps stored counts from elsewhere out of the test.
  TemporaryHome home;
  EmojiSource source;
  EmojiModel::loadEmojies("en");
  // Has to hold before the searches below, as predictions leave out records that are not
  // available.
  ASSERT_EQ(EmojiModel::availableEmojisForSystem()->size(), EmojiModel::allEmojis()->size())
      << "the built-in profile draws every emoji of the list";
  std::vector<std::string> found;
  for (const auto& model : source.predictedEmojis(std::optional<std::string>("cat")))
    found.push_back(model.emoji);
  EXPECT_NE(std::find(found.begin(), found.end(), "\U0001F431"), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), "\U0001F408"), found.end());

  EmojiModel::loadEmojies("de");
  found.clear();
  // The same source now answers from the German list, so it can't have kept the list of its
  // earlier call.
  for (const auto& model : source.predictedEmojis(std::optional<std::string>("katze")))
    found.push_back(model.emoji);
  EXPECT_NE(std::find(found.begin(), found.end(), "\U0001F408"), found.end());
  // Runs while the temporary home still exists, and leaves empty lists for the next test.
  EmojiModel::resetForTesting();
}

}  // namespace
}  // namespace keyboardkit
