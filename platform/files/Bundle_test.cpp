/*
 * Checks resource lookup, listing, nested bundles, localization order, strings tables and the main
 * bundle against real files. The fixture lays out two overlapping roots and fixes the user's
 * languages, and its tests build a Bundle over both roots when they need one. Tests outside the
 * fixture load an Info.json through atPath or main(). The language override and the environment
 * are process-wide, so a test that changes them has to put them back for the next one.
 */
#include "platform/files/Bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/files/testing/ScopedEnvironment.h"
#include "platform/files/testing/TemporaryHome.h"

namespace platform::files {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;

// Creates the parent folders as needed and replaces a file that is already there, which lets a
// test rewrite its Info.json case by case.
void write(const fs::path& file, const std::string& content = "x") {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// Two roots, as the build tree's bundle folder over resources/: the first
// shadows the second.
class BundleTest : public ::testing::Test {
 protected:
  // Must stay declared before the two folders, whose initializers call home.path(); members are
  // initialized in order of declaration.
  testing::TemporaryHome home;
  fs::path generated = home.path() / "generated";
  fs::path handWritten = home.path() / "resources";

  void SetUp() override {
    // The same name in both roots with different contents, so a lookup shows which root wins.
    write(generated / "config/default.json", "generated");
    write(handWritten / "config/default.json", "hand-written");
    write(handWritten / "en/emoji.json");
    write(handWritten / "de/emoji.json");
    write(handWritten / "KeyLayouts/en/layouts/qwerty.json");
    write(handWritten / "KeyLayouts/en/layouts/colemak.json");
    write(generated / "KeyLayouts/en/layouts/dvorak.json");
    write(handWritten / "KeyLayouts/en/layouts/notes.txt");
    write(handWritten / "KeyLayouts/en/layouts/.hidden.json");
    write(handWritten / "packs/en-de");
    write(handWritten / "synonyms.sqlite");
    write(handWritten / "en.lproj/Localizable.strings", "en");
    write(handWritten / "de.lproj/Localizable.strings", "de");
    // Spanish is not among the preferred languages set below, so this file is reachable only as
    // one of the remaining localizations.
    write(handWritten / "es.lproj/Only.strings", "es");
    write(handWritten / "Base.lproj/Main.storyboard");
    write(handWritten / "KeyboardResources.bundle/KeyLayouts/en/numbers.json");
    write(generated / "KeyboardResources.bundle/Colors/basicKeyColor.json");
    // Only the second root's nested folder has an Info.json; the merged bundle therefore has no
    // identifier, while this folder opened alone has one.
    write(handWritten / "KeyboardResources.bundle/Info.json",
          R"({"CFBundleIdentifier": "org.stilora.keyboard-resources"})");
    // Fixed languages keep the results independent of the machine's locale. They put "de" first,
    // then "en".
    Bundle::setPreferredLanguagesOverride(std::vector<std::string>{"de_DE", "en_US"});
  }
  void TearDown() override { Bundle::setPreferredLanguagesOverride(std::nullopt); }

  Bundle bundle() const {
    return Bundle({generated, handWritten}, {{"CFBundleIdentifier", "org.stilora.test-app"}});
  }
};

// Each row gives the arguments of pathForResource and the path expected. The rows cover a folder
// given as subdirectory or inside the name, an extension given as type or inside the name, and a
// file found in only one root. "synonyms" alone finds nothing because an extension is never
// guessed.
TEST_F(BundleTest, FindsResourcesByNameTypeAndFolder) {
  const Bundle b = bundle();
  struct Case {
    const char* name;
    const char* type;
    const char* subdirectory;
    std::optional<fs::path> expected;
  };
  const std::vector<Case> cases = {
      {"default", "json", "config", generated / "config/default.json"},
      {"config/default", "json", "", generated / "config/default.json"},
      {"de/emoji", "json", "", handWritten / "de/emoji.json"},
      {"fr/emoji", "json", "", std::nullopt},
      {"synonyms", "sqlite", "", handWritten / "synonyms.sqlite"},
      {"synonyms.sqlite", "", "", handWritten / "synonyms.sqlite"},
      {"synonyms", "", "", std::nullopt},
      {"en-de", "", "packs", handWritten / "packs/en-de"},
      {"KeyboardResources", "bundle", "", generated / "KeyboardResources.bundle"},
      // Outside every localization first, then in the preferred one.
      {"Localizable", "strings", "", handWritten / "de.lproj/Localizable.strings"},
      {"Only", "strings", "", handWritten / "es.lproj/Only.strings"},
  };
  for (const Case& c : cases) {
    // Names the failing row, since all of them share one expectation.
    SCOPED_TRACE(std::string(c.subdirectory) + "|" + c.name + "." + c.type);
    EXPECT_EQ(b.pathForResource(c.name, c.type, c.subdirectory), c.expected);
  }
}

TEST_F(BundleTest, UnsafeNamesFindNothing) {
  // This file and the next really exist, so an absent result shows that the name was refused and
  // not merely that nothing was there.
  write(home.path() / "outside.json");
  write(handWritten / ".secret.json");
  const Bundle b = bundle();
  // The list covers climbing out, an absolute path, empty components, a leading dot, characters
  // outside the allowed set and the empty name. The explicit length 3 keeps the NUL inside "a\0b";
  // without it the string would end after "a".
  for (const std::string& name :
       std::vector<std::string>{"../outside", "config/../../outside", "/etc/passwd",
                                "./config/default", "config//default", "config/", ".secret",
                                "con fig/default", "config\\default", std::string("a\0b", 3), ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(b.pathForResource(name, "json"), std::nullopt);
    EXPECT_FALSE(Bundle::isSafeResourceName(name));
  }
  // The type and the subdirectory are checked as strictly as the name. A type may not hold a "/"
  // at all, which is why "js/on" fails as well.
  EXPECT_EQ(b.pathForResource("outside", "json", ".."), std::nullopt);
  EXPECT_EQ(b.pathForResource("default", "../json", "config"), std::nullopt);
  EXPECT_EQ(b.pathForResource("default", "js/on", "config"), std::nullopt);
  EXPECT_TRUE(b.pathsForResources("json", "../resources/config").empty());
  EXPECT_TRUE(Bundle::isSafeResourceName("KeyLayouts/en-US/layouts_v2.1"));
}

TEST_F(BundleTest, ListsResourcesOfATypeInAFolder) {
  const Bundle b = bundle();
  const auto layouts = b.pathsForResources("json", "KeyLayouts/en/layouts");
  // The order is by file name across both roots, not root by root: "dvorak" from the first root
  // stands between two files of the second.
  EXPECT_EQ(layouts, (std::vector<fs::path>{handWritten / "KeyLayouts/en/layouts/colemak.json",
                                            generated / "KeyLayouts/en/layouts/dvorak.json",
                                            handWritten / "KeyLayouts/en/layouts/qwerty.json"}));
  EXPECT_EQ(b.pathsForResources("json", "config"),
            (std::vector<fs::path>{generated / "config/default.json"}));
  // Three layouts and notes.txt; the hidden file is not listed even when no type is asked for.
  EXPECT_EQ(b.pathsForResources("", "KeyLayouts/en/layouts").size(), 4u);
  EXPECT_TRUE(b.pathsForResources("json", "missing").empty());
  // Folders list like files, merged over the roots by name.
  write(generated / "KeyLayouts/de/layouts/qwertz.json");
  // "de" exists only in the first root, while "en" exists in both and is listed once, from the
  // first.
  EXPECT_EQ(b.pathsForResources("", "KeyLayouts"),
            (std::vector<fs::path>{generated / "KeyLayouts/de", generated / "KeyLayouts/en"}));
  EXPECT_EQ(b.pathsForResources("bundle"),
            (std::vector<fs::path>{generated / "KeyboardResources.bundle"}));
}

// The name is given without ".bundle", and each root that has such a folder adds one root to the
// nested bundle.
TEST_F(BundleTest, NestedBundlesMergeTheirRoots) {
  const auto nested = bundle().nestedBundle("KeyboardResources");
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->resourceRoots(),
            (std::vector<fs::path>{generated / "KeyboardResources.bundle",
                                   handWritten / "KeyboardResources.bundle"}));
  // One file lies only in the second folder and the other only in the first, so both lookups
  // succeed only if the folders are merged.
  EXPECT_TRUE(nested->pathForResource("KeyLayouts/en/numbers", "json"));
  EXPECT_TRUE(nested->pathForResource("Colors/basicKeyColor", "json"));
  EXPECT_FALSE(bundle().nestedBundle("Missing"));
  EXPECT_FALSE(bundle().nestedBundle("../resources/KeyboardResources"));
  EXPECT_EQ(Bundle::atPath(handWritten / "KeyboardResources.bundle")->bundleIdentifier(),
            "org.stilora.keyboard-resources");
}

TEST_F(BundleTest, PreferredLocalizationsFollowTheUsersLanguages) {
  // Drops the fixture's override, because otherwise the variables set below would never be read.
  Bundle::setPreferredLanguagesOverride(std::nullopt);
  // Sorted by name, and without the Base.lproj folder that the fixture also wrote.
  EXPECT_EQ(bundle().localizations(), (std::vector<std::string>{"de", "en", "es"}));
  struct Case {
    std::optional<std::string> language, lcAll, lcMessages, lang;
    std::vector<std::string> expected;
  };
  // In the second row French is not shipped, so "en" leads and the rest stay sorted. In the fourth
  // LC_ALL comes before LC_MESSAGES, giving "es" then "de". In the fifth "C" is skipped and
  // "de_AT@euro" is cut to "de_AT", which falls back to "de".
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt, "de_DE.UTF-8", {"de", "en", "es"}},
      {std::nullopt, std::nullopt, std::nullopt, "fr_FR.UTF-8", {"en", "de", "es"}},
      {"es:de", std::nullopt, std::nullopt, "en_US.UTF-8", {"es", "de", "en"}},
      {std::nullopt, "es_ES.UTF-8", "de_DE.UTF-8", "en_US.UTF-8", {"es", "de", "en"}},
      {std::nullopt, "C", "de_AT@euro", std::nullopt, {"de", "en", "es"}},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, {"en", "de", "es"}},
  };
  for (const Case& c : cases) {
    // All four variables are covered in each row because preferredLanguages reads all four; one
    // left out could change the order.
    ScopedEnvironment language("LANGUAGE", c.language);
    ScopedEnvironment lcAll("LC_ALL", c.lcAll);
    ScopedEnvironment lcMessages("LC_MESSAGES", c.lcMessages);
    ScopedEnvironment lang("LANG", c.lang);
    EXPECT_EQ(bundle().preferredLocalizations(), c.expected)
        << c.language.value_or("-") << " " << c.lcAll.value_or("-") << " "
        << c.lcMessages.value_or("-") << " " << c.lang.value_or("-");
  }
  // "es-MX" has no folder of its own and falls back to "es"; "en" then comes before "de" by the
  // fixed rule.
  Bundle::setPreferredLanguagesOverride(std::vector<std::string>{"es-MX"});
  EXPECT_EQ(bundle().preferredLocalizations(), (std::vector<std::string>{"es", "en", "de"}));
}

TEST_F(BundleTest, StringsTablesOfTheFirstPreferredLocalization) {
  write(generated / "de.lproj/Localizable.json",
        R"({"Close": "Schließen", "Count": 3, "Done": "Fertig"})");
  // The raw string needs its own delimiter here: the text contains a closing parenthesis followed
  // by a quote, which would end a plain one.
  write(handWritten / "de.lproj/Localizable.json", R"json({"Back": "Zurück (shadowed)"})json");
  // The closing brace is missing, so the file opens but does not parse.
  write(handWritten / "es.lproj/Localizable.json", R"({"Close": "Cerrar")");  // broken
  write(handWritten / "es.lproj/Other.json", R"({"Close": "Cerrar"})");
  struct Case {
    std::vector<std::string> languages;
    std::string key, table, expected;
  };
  // The key is also passed as the fallback, so a row that expects its own key expects that no
  // translation was found. The row with "../de.lproj/Localizable" names a table that exists, and
  // gets the fallback because a table name may not hold a "/".
  const std::vector<Case> cases = {
      {{"de_DE"}, "Close", "", "Schließen"},  {{"de_DE"}, "Done", "Localizable", "Fertig"},
      {{"de_DE"}, "Back", "", "Back"},  // the first root's table shadows the second's
      {{"de_DE"}, "Next", "", "Next"},        {{"de_DE"}, "Count", "", "Count"},  // not a text
      {{"de_DE"}, "Close", "Other", "Close"},                                     // no such table
      {{"es"}, "Close", "", "Close"},                                             // broken table
      {{"es"}, "Close", "Other", "Cerrar"},   {{"es"}, "Close", "../de.lproj/Localizable", "Close"},
      {{"fr"}, "Close", "", "Close"},  // English first, and it has no table
  };
  for (const Case& c : cases) {
    Bundle::setPreferredLanguagesOverride(c.languages);
    EXPECT_EQ(bundle().localizedString(c.key, c.key, c.table), c.expected)
        << c.languages.front() << " " << c.key << " " << c.table;
  }
  Bundle::setPreferredLanguagesOverride(std::vector<std::string>{"de"});
  // Key and fallback differ here, which shows that a missing key gives the fallback and not the
  // key.
  EXPECT_EQ(bundle().localizedString("Next", "Weiter?"), "Weiter?");
}

// A number and a null count as absent, and the 5 among the resource roots is skipped, leaving
// "res" as the only root.
TEST(BundleInfo, OnlyTextEntriesCount) {
  testing::TemporaryHome home;
  write(home.path() / "app/Info.json",
        R"({"CFBundleIdentifier": 42, "CFBundleVersion": "7", "APP_ID": null,
            "StiloraResourceRoots": ["res", 5]})");
  write(home.path() / "app/res/a.txt");
  const auto b = Bundle::atPath(home.path() / "app");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->bundleIdentifier(), std::nullopt);
  EXPECT_EQ(b->infoText("CFBundleVersion"), "7");
  EXPECT_EQ(b->infoText("APP_ID"), std::nullopt);
  EXPECT_EQ(b->infoText("missing"), std::nullopt);
  EXPECT_EQ(b->resourceRoots(), (std::vector<fs::path>{home.path() / "app/res"}));
  EXPECT_TRUE(b->pathForResource("a", "txt"));

  // Broken JSON does not make the bundle absent: it has no entries, and its folder serves as the
  // root. Only a missing folder gives no bundle.
  write(home.path() / "broken/Info.json", "{ not json");
  EXPECT_EQ(Bundle::atPath(home.path() / "broken")->bundleIdentifier(), std::nullopt);
  EXPECT_EQ(Bundle::atPath(home.path() / "broken")->bundlePath(), home.path() / "broken");
  EXPECT_FALSE(Bundle::atPath(home.path() / "missing"));
}

// An empty text and a number both count as no entry. A relative path is joined to the bundle
// folder and an absolute one is kept. No receipt file is written, since its existence is not
// checked.
TEST(BundleInfo, StoreReceiptIsAnOptionalEntryAgainstTheBundleFolder) {
  testing::TemporaryHome home;
  struct Case {
    std::string info;
    std::optional<fs::path> receipt;
  };
  const std::vector<Case> cases = {
      {R"({})", std::nullopt},
      {R"({"StiloraStoreReceipt": ""})", std::nullopt},
      {R"({"StiloraStoreReceipt": 3})", std::nullopt},
      {R"({"StiloraStoreReceipt": "StoreKit/sandboxReceipt"})",
       home.path() / "app/StoreKit/sandboxReceipt"},
      {R"({"StiloraStoreReceipt": "/var/receipt"})", fs::path("/var/receipt")},
  };
  for (const Case& c : cases) {
    // atPath reads Info.json on every call, so each row sees its own text; main() would keep the
    // first.
    write(home.path() / "app/Info.json", c.info);
    EXPECT_EQ(Bundle::atPath(home.path() / "app")->appStoreReceiptURL(), c.receipt) << c.info;
  }
}

TEST(BundleMain, TheBuildWritesInfoJsonBesideTheTestBinary) {
  // The variable must be absent, or main() would open the folder it names and not the one beside
  // the test binary.
  ScopedEnvironment unset("STILORA_BUNDLE", std::nullopt);
  const Bundle main = Bundle::main();
  EXPECT_EQ(main.bundleIdentifier(), "org.stilora.tests");
  EXPECT_TRUE(main.infoText("CFBundleShortVersionString"));
  EXPECT_TRUE(main.infoText("CFBundleVersion"));
  // An assertion rather than an expectation, because the lines below index both roots.
  ASSERT_EQ(main.resourceRoots().size(), 2u);
  EXPECT_EQ(main.resourceRoots()[0].filename(), "bundle");
  // CTest names the checkout; __FILE__ may be relative once a compiler cache
  // rewrites the paths it is given.
  const char* repository = std::getenv("STILORA_SOURCE_DIR");
  ASSERT_NE(repository, nullptr);
  // Both sides are resolved first, so symbolic links or ".." in either path do not make equal
  // folders differ.
  EXPECT_EQ(fs::weakly_canonical(main.resourceRoots()[1]),
            fs::weakly_canonical(fs::path(repository) / "resources"));
}

TEST(BundleMain, StiloraBundleNamesAnotherFolder) {
  testing::TemporaryHome home;
  // The files are written before main() is called, since it keeps the first Info.json it reads for
  // a folder. This one names no roots, so the folder itself is the only root and the lookup below
  // starts there.
  write(home.path() / "Info.json", R"({"CFBundleIdentifier": "org.stilora.other"})");
  write(home.path() / "config/default.json");
  ScopedEnvironment bundleFolder("STILORA_BUNDLE", home.path().string());
  const Bundle main = Bundle::main();
  EXPECT_EQ(main.bundleIdentifier(), "org.stilora.other");
  EXPECT_EQ(main.pathForResource("default", "json", "config"), home.path() / "config/default.json");
}

}  // namespace
}  // namespace platform::files
