/*
 * Checks how the settings layers are found, merged, looked up and cached. The loading tests point
 * STILORA_CONFIG, or the XDG and HOME variables, into a temporary home and then read the real
 * shipped default beneath the override, so they depend on that file's contents. One test walks the
 * shipped entries and compares names that look secret with the declared secret paths. The caching
 * test changes process-wide state and therefore resets it at both ends.
 */
#include "FoundationKit/Configuration/Configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/testing/ScopedEnvironment.h"
#include "platform/files/testing/TemporaryHome.h"

namespace foundationkit {
namespace {

using platform::files::testing::ScopedEnvironment;
using platform::files::testing::TemporaryHome;

void write(const std::filesystem::path& file, const std::string& content) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << content;
}

TEST(Configuration, TheShippedDefaultIsAlwaysRead) {
  TemporaryHome home;
  // Naming a file that does not exist leaves the override layer empty and keeps the developer's
  // own configuration out of the result.
  ScopedEnvironment config("STILORA_CONFIG", (home.path() / "absent.json").string());
  const Configuration configuration = Configuration::load();
  // The hosts are deployment values: the shipped file leaves them empty.
  EXPECT_EQ(configuration.text("api.secureHost"), "");
  EXPECT_EQ(configuration.text("identity.fallbackBundleIdentifier"), "com.quorvex.stilora.ios");
  EXPECT_EQ(configuration.texts("identity.keyboardBundleIdentifiers"),
            std::vector<std::string>{"com.quorvex.stilora.ios.keyboard"});
}

TEST(Configuration, TheOverrideReplacesEntriesOneByOne) {
  TemporaryHome home;
  write(home.path() / "config.json", R"({"api": {"secureHost": "127.0.0.1:8443"},
                                         "extra": {"key": "k"}})");
  ScopedEnvironment config("STILORA_CONFIG", (home.path() / "config.json").string());
  const Configuration configuration = Configuration::load();
  EXPECT_EQ(configuration.text("api.secureHost"), "127.0.0.1:8443");
  // A sibling of the overridden host still has its shipped empty text, which shows that "api" was
  // merged and not replaced.
  EXPECT_EQ(configuration.text("api.stagingHost"), "");
  EXPECT_EQ(configuration.text("identity.fallbackBundleIdentifier"), "com.quorvex.stilora.ios");
  EXPECT_EQ(configuration.text("extra.key"), "k");
}

TEST(Configuration, OverrideFileLocation) {
  TemporaryHome home;
  // This variable wins over the other two, so it has to be out of the way before the XDG and HOME
  // branches can be reached.
  ScopedEnvironment unset("STILORA_CONFIG", std::nullopt);
  {
    ScopedEnvironment xdg("XDG_CONFIG_HOME", (home.path() / "xdg").string());
    EXPECT_EQ(Configuration::overridePath(), home.path() / "xdg/stilora/config.json");
    write(home.path() / "xdg/stilora/config.json", R"({"api": {"medicalHost": "m.test"}})");
    EXPECT_EQ(Configuration::load().text("api.medicalHost"), "m.test");
  }
  // Not an absolute path, so overridePath() passes over it and builds the location from HOME.
  ScopedEnvironment relative("XDG_CONFIG_HOME", "relative/ignored");
  ScopedEnvironment userHome("HOME", home.path().string());
  EXPECT_EQ(Configuration::overridePath(), home.path() / ".config/stilora/config.json");
}

TEST(Configuration, AnOverrideThatIsNotAnObjectIsIgnored) {
  TemporaryHome home;
  // The first content fails to parse; the other two are valid JSON of the wrong kind. All three
  // must leave the shipped entries in force.
  for (const char* content : {"not json", "[1, 2]", "\"text\""}) {
    write(home.path() / "config.json", content);
    ScopedEnvironment config("STILORA_CONFIG", (home.path() / "config.json").string());
    EXPECT_EQ(Configuration::load().text("identity.fallbackBundleIdentifier"),
              "com.quorvex.stilora.ios")
        << content;
  }
}

TEST(Configuration, MergeAndLookup) {
  // The three keys cover the cases of a merge: "a" is an object on both sides and merges at two
  // depths, "b" turns from a text into an object, and "c" is an array, replaced whole instead of
  // joined.
  const nlohmann::json merged = Configuration::merged(
      {{"a", {{"x", 1}, {"y", {{"deep", 1}, {"keep", 2}}}}}, {"b", "text"}, {"c", {1, 2}}},
      {{"a", {{"y", {{"deep", 9}}}}}, {"b", {{"now", "object"}}}, {"c", {3}}});
  EXPECT_EQ(merged, nlohmann::json::parse(R"({"a": {"x": 1, "y": {"deep": 9, "keep": 2}},
                                              "b": {"now": "object"}, "c": [3]})"));
  const Configuration configuration(merged);
  EXPECT_EQ(configuration.text("b.now"), "object");
  EXPECT_EQ(configuration.text("a.x"), std::nullopt);  // not a text
  // The path runs on past a number, so the lookup stops there and reports the entry as absent.
  EXPECT_EQ(configuration.text("a.x.z"), std::nullopt);
  EXPECT_EQ(configuration.text("missing"), std::nullopt);
  EXPECT_TRUE(configuration.texts("a").empty());
  // The constructor turns anything but an object into an empty object, so entries() is an object
  // here too.
  EXPECT_EQ(Configuration(nlohmann::json::array()).entries(), nlohmann::json::object());
}

// The words of an entry's name, lower-cased: "quorvexTTSChecksumSalt" is
// quorvex, tts, checksum, salt; "keyboardBundleIdentifiers" holds no "key".
std::vector<std::string> wordsOf(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // A capital starts a word after a non-capital, or when a lower-case letter follows it. In
    // "TTSChecksum" the second T and the S meet neither condition, while the C is followed by "h",
    // so the split is tts, checksum.
    const bool startsWord =
        upper(c) && i > 0 && (!upper(name[i - 1]) || (i + 1 < name.size() && lower(name[i + 1])));
    if ((startsWord || c == '_' || c == '-' || c == '.') && !word.empty()) {
      words.push_back(word);
      word.clear();
    }
    // Separators end a word but are not part of one.
    if (c != '_' && c != '-' && c != '.') word += static_cast<char>(upper(c) ? c - 'A' + 'a' : c);
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Walks objects depth first and adds the dotted path of each leaf whose own name contains a secret
// word. An array counts as a leaf, so its elements are not searched.
void collectSecretLooking(const nlohmann::json& node, const std::string& path,
                          std::vector<std::string>& out) {
  static const std::vector<std::string> secretWords = {"key",    "salt",  "iv",
                                                       "secret", "token", "password"};
  if (node.is_object()) {
    for (const auto& [name, child] : node.items())
      collectSecretLooking(child, path.empty() ? name : path + "." + name, out);
    return;
  }
  // Only the last segment is judged, and by whole words: "models.vocabularyIV" gives vocabulary,
  // iv and matches, while a name that merely contains the letters "iv" inside a longer word does
  // not.
  for (const std::string& word : wordsOf(path.substr(path.rfind('.') + 1)))
    if (std::find(secretWords.begin(), secretWords.end(), word) != secretWords.end()) {
      out.push_back(path);
      return;
    }
}

TEST(Configuration, EverySecretLookingEntryOfTheShippedDefaultIsASecret) {
  TemporaryHome home;
  ScopedEnvironment config("STILORA_CONFIG", (home.path() / "absent.json").string());
  const Configuration shipped = Configuration::load();
  // The check runs one way: a name that looks secret must be declared. Declared paths that the
  // shipped file lacks, or whose names hold no such word, are not reported.
  std::vector<std::string> looking;
  collectSecretLooking(shipped.entries(), "", looking);
  const auto& secrets = Configuration::secretPaths();
  for (const std::string& path : looking)
    EXPECT_NE(std::find(secrets.begin(), secrets.end(), path), secrets.end())
        << path << " is not marked secret";
  // The walk above does find the entries it should.
  for (const char* known : {"textChecking.key", "global.speechAsrApiKey",
                            "global.quorvexTTSChecksumSalt", "models.vocabularyIV"})
    EXPECT_NE(std::find(looking.begin(), looking.end(), known), looking.end()) << known;
}

TEST(Configuration, CurrentIsLoadedOnceAndReplaceable) {
  TemporaryHome home;
  write(home.path() / "config.json", R"({"api": {"secureHost": "first"}})");
  ScopedEnvironment config("STILORA_CONFIG", (home.path() / "config.json").string());
  // Drops whatever an earlier caller in this process left cached, so the next current() reads the
  // file written above.
  Configuration::setCurrent(nullptr);
  EXPECT_EQ(Configuration::current()->text("api.secureHost"), "first");
  write(home.path() / "config.json", R"({"api": {"secureHost": "second"}})");
  // The file has changed on disk, but the cached instance still answers until the slot is cleared.
  EXPECT_EQ(Configuration::current()->text("api.secureHost"), "first");
  Configuration::setCurrent(nullptr);
  EXPECT_EQ(Configuration::current()->text("api.secureHost"), "second");
  // An instance set directly is used as it is, with no file layer merged in.
  Configuration::setCurrent(
      std::make_shared<const Configuration>(nlohmann::json{{"api", {{"secureHost", "set"}}}}));
  EXPECT_EQ(Configuration::current()->text("api.secureHost"), "set");
  // Leaves the slot empty, so code running later in the process does not inherit the "set" host.
  Configuration::setCurrent(nullptr);
}

}  // namespace
}  // namespace foundationkit
