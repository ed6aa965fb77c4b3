/*
 * Checks the localized texts at three levels. The table itself is tested for distinct, exactly
 * spelled keys; the cached lookup is tested against the keyboard's own bundle, from two threads
 * and with an unknown key; and the uncached lookup is tested against small translation tables
 * written into a temporary folder. The folder tests go through L10n::localized because L10n::text
 * keeps its first answer for the whole process and could not follow a change of language.
 */
#include "StiloraKeyboard/Localization/L10n.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "platform/files/testing/TemporaryHome.h"

namespace stilora {
namespace {

namespace fs = std::filesystem;
using platform::files::Bundle;

// Turns a missing entry into a visible marker, so a wrong key shows up as a failed comparison
// instead of a null dereference.
std::string english(std::string_view key) {
  const L10nEntry* entry = L10n::entry(key);
  return entry ? std::string(entry->english) : "<no entry>";
}

TEST(L10n, KeysAreDistinctAndKeepTheirExactSpelling) {
  std::set<std::string_view> keys;
  for (const L10nEntry& entry : L10n::entries()) {
    // insert reports false in second for a key already in the set, which names the duplicate in
    // the failure message.
    EXPECT_TRUE(keys.insert(entry.key).second) << entry.key;
    EXPECT_FALSE(entry.english.empty()) << entry.key;
    // With no per cent sign in any English text, the "%%" rule can alter translations only.
    EXPECT_EQ(entry.english.find('%'), std::string_view::npos) << entry.key;
  }
  EXPECT_EQ(keys.size(), L10n::entries().size());

  // Keys as the translated tables spell them: no-break spaces, curly
  // apostrophes, double blanks and the "where" of the no-result messages.
  const std::vector<std::string> exactKeys = {
      "You can ignore a correction by simply\u00A0tapping the Dismiss button.",
      "The Dictionary button adds words to your\u00A0personal dictionary. Scribora learns "
      "to\u00A0ignore these words.",
      "That’s it! You’re ready to get started\u00A0with Scribora!",
      "Welcome to Scribora! We’d like to quickly show you how to use the Scribora keyboard!",
      "The Scribora button in the toolbar helps  you correct Mistakes, check Alerts and  "
      "perform Text Improvements.",
      "The Apply button instantly updates your  text with the proposed correction.",
      "No mood found\nUnfortunately the results where inconclusive, please try again next time",
      "No synonyms found\nUnfortunately the results where inconclusive, please try again next "
      "time.",
  };
  for (const std::string& key : exactKeys) EXPECT_NE(L10n::entry(key), nullptr) << key;
  // Each of these differs from a real key by one kind of spelling: a plain blank for the no-break
  // space, straight apostrophes, "were" for "where", a single blank for the double one. Finding
  // one would mean that keys get normalized somewhere.
  const std::vector<std::string> nearMisses = {
      "You can ignore a correction by simply tapping the Dismiss button.",
      "That's it! You're ready to get started with Scribora!",
      "No mood found\nUnfortunately the results were inconclusive, please try again next time",
      "The Apply button instantly updates your text with the proposed correction.",
  };
  for (const std::string& key : nearMisses) EXPECT_EQ(L10n::entry(key), nullptr) << key;

  EXPECT_EQ(english("Improve your writing with Contextual Synonyms and get a glimpse of how your "
                    "text sounds with Mood Detection."),
            "<font color='blue'>Improve your writing</font> with <font "
            "color='green'>Contextual<br>Synonyms</font> and get a glimpse of how your "
            "text\u00A0sounds with <font color='orange'>Mood Detection</font>.");
  EXPECT_EQ(english("The Scribora button in the toolbar helps  you correct Mistakes, check Alerts "
                    "and  perform Text Improvements."),
            "The Scribora button in the toolbar helps you correct <font "
            "color='red'>Mistakes</font>, check <font color='orange'>Alerts</font> and  perform "
            "<font color='blue'>Text Improvements</font>.");
}

// The keyboard's bundle ships no translations: every text is the English one.
TEST(L10n, TheKeyboardsBundleGivesTheEnglishTexts) {
  struct Case {
    std::string key, expected;
  };
  // The first three cases have an English text that differs from the key, so returning the key
  // itself would fail them.
  const std::vector<Case> cases = {
      {"Scribora Keyboard Settings", "Keyboard Settings…"},
      {"No mood found\nUnfortunately the results where inconclusive, please try again next time",
       "**No mood found 👀**\nUnfortunately the results were inconclusive, please try again next "
       "time."},
      {"Scribora needs full access to check your writing. Learn more.",
       "Scribora needs full access to check your writing. **Learn more.**"},
      {"Allow Full Access", "Allow Full Access"},
      {"Word Order", "Word Order"},
  };
  for (const Case& c : cases) EXPECT_EQ(L10n::text(c.key), c.expected) << c.key;
}

class L10nTable : public ::testing::Test {
 protected:
  // Declared before folder, whose initializer calls home.path(); members are initialized in this
  // order.
  platform::files::testing::TemporaryHome home;
  fs::path folder = home.path() / "Keyboard";

  void write(const fs::path& relative, const std::string& content) {
    fs::create_directories((folder / relative).parent_path());
    std::ofstream(folder / relative, std::ios::binary) << content;
  }
  // Makes a new Bundle for each call, so the files and the language set just before are the ones
  // it works with. The entry is dereferenced unchecked: the key must be in the table.
  std::string localized(std::string_view key) const {
    return L10n::localized(Bundle({folder}, nlohmann::json::object()), *L10n::entry(key));
  }
  // The override is static and would otherwise carry over into the tests that run next.
  void TearDown() override { Bundle::setPreferredLanguagesOverride(std::nullopt); }
};

TEST_F(L10nTable, TheUsersLanguageTableWithEnglishForWhatItLacks) {
  write("en.lproj/Localizable.json", R"({"Close": "Close"})");
  write("de.lproj/Localizable.json",
        R"({"Close": "Schließen", "Scribora Keyboard Settings": "Tastatureinstellungen…",
            "Rate": "100%% sicher"})");
  Bundle::setPreferredLanguagesOverride(std::vector<std::string>{"de"});
  EXPECT_EQ(localized("Close"), "Schließen");
  EXPECT_EQ(localized("Scribora Keyboard Settings"), "Tastatureinstellungen…");
  EXPECT_EQ(localized("Mood"), "Mood");
  EXPECT_EQ(localized("Scribora needs full access to check your writing. Learn more."),
            "Scribora needs full access to check your writing. **Learn more.**");

  // No fr.lproj was written. "Close" would read the same from the English table or the entry, but
  // the settings text is in neither the English table nor equal to its key, so it has to come from
  // the entry.
  Bundle::setPreferredLanguagesOverride(std::vector<std::string>{"fr"});
  EXPECT_EQ(localized("Close"), "Close");
  EXPECT_EQ(localized("Scribora Keyboard Settings"), "Keyboard Settings…");
}

TEST_F(L10nTable, ABrokenOrMissingTableGivesEnglish) {
  // Three ways to have no usable table: an object whose closing brace is missing, valid JSON that
  // is an array instead of an object, and a language folder that holds only a table of another
  // name.
  write("de.lproj/Localizable.json", R"({"Close": "Schließen")");
  write("es.lproj/Localizable.json", R"(["Close", "Cerrar"])");
  write("it.lproj/Other.json", R"({"Close": "Chiudi"})");
  for (const char* language : {"de", "es", "it"}) {
    Bundle::setPreferredLanguagesOverride(std::vector<std::string>{language});
    EXPECT_EQ(localized("Close"), "Close") << language;
    EXPECT_EQ(localized("Scribora Keyboard Settings"), "Keyboard Settings…") << language;
  }
}

TEST_F(L10nTable, ADoublePerCentReadsAsOne) {
  write("de.lproj/Localizable.json", R"({"Close": "100%% sicher, 50% mehr %%%"})");
  Bundle::setPreferredLanguagesOverride(std::vector<std::string>{"de"});
  // The first pair shrinks to one sign, the lone sign after 50 stays, and the last three become
  // two.
  EXPECT_EQ(localized("Close"), "100% sicher, 50% mehr %%");
}

TEST(L10nThreads, TwoThreadsReadingANewEntryGetTheSameText) {
  const std::string key = "Tap & hold to change languages.";
  const std::string* seen[2] = {nullptr, nullptr};
  std::thread first([&] { seen[0] = &L10n::text(key); });
  std::thread second([&] { seen[1] = &L10n::text(key); });
  first.join();
  second.join();
  // Compares addresses, not contents: both threads must get the same cache slot, not two equal
  // strings.
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(*seen[0], "Tap & hold to change languages.");
}

TEST(L10nDeathTest, AKeyThatIsNoEntryStopsTheProcess) {
  // The threadsafe style runs the test binary anew for the death test, which avoids forking a
  // process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // This is the English text of an entry, not its key, so the test also shows that lookup goes by
  // key alone.
  EXPECT_DEATH(L10n::text("Keyboard Settings…"), "No localized string with the key");
}

}  // namespace
}  // namespace stilora
