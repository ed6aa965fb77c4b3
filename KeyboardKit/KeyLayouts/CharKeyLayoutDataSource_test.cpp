/*
 * Runs the catalogue against a temporary bundle with a small tree of layout files, then checks the
 * scan, the lookups and their fallbacks. The name check and a bundle without layouts have tests of
 * their own, which don't need that tree.
 */
#include "KeyboardKit/KeyLayouts/CharKeyLayoutDataSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeyboardKit/testing/TemporaryBundle.h"

namespace keyboardkit {
namespace {

using Names = std::vector<std::string>;
using testing::TemporaryBundle;

class CharKeyLayoutDataSourceTest : public ::testing::Test {
 protected:
  // The files hold only "{}" because the catalogue goes by names and never reads their contents.
  // The tree mixes usable layouts with a wrong extension, names containing dots and a language
  // that has only numbers.
  void SetUp() override {
    for (const char* file :
         {"KeyLayouts/de/layouts/qwertz.json", "KeyLayouts/de/layouts/qwerty.json",
          "KeyLayouts/de/layouts/neo-2.json", "KeyLayouts/de/layouts/notes.txt",
          "KeyLayouts/de/layouts/old.v1.json", "KeyLayouts/de/numbers.json",
          "KeyLayouts/de/symbols.json", "KeyLayouts/en/layouts/qwerty.json",
          "KeyLayouts/en/numbers.json", "KeyLayouts/fr/numbers.json", "KeyLayouts/README",
          "KeyLayouts/en.old/layouts/qwerty.json"})
      resources.write(file, "{}");
    // Made as a folder because no file is written into it. It separates "es", which is listed with
    // no layouts, from "fr", which has no "layouts" folder and isn't listed.
    resources.makeFolder("KeyLayouts/es/layouts");
  }

  TemporaryBundle resources;
};

TEST_F(CharKeyLayoutDataSourceTest, ListsLanguagesAndSortedLayouts) {
  // Built after `SetUp` has written the tree, since the constructor takes its only scan of the
  // folders.
  const CharKeyLayoutDataSource catalogue(resources.bundle());
  // "fr" has no layouts folder; "en.old" and "old.v1" are no safe names.
  EXPECT_EQ(catalogue.availableLanguages(),
            (std::map<std::string, Names>{
                {"de", {"neo-2", "qwerty", "qwertz"}}, {"en", {"qwerty"}}, {"es", {}}}));
  struct Case {
    const char* language;
    bool multiple;
    const char* first;
  };
  // "qwerty" arises in different ways here: for "en" it is a real file, while "es", "fr" and "xx"
  // get it as the default, from an empty list or a missing entry.
  const std::vector<Case> cases = {
      {"de", true, "neo-2"},   {"en", false, "qwerty"}, {"es", false, "qwerty"},
      {"fr", false, "qwerty"}, {"xx", false, "qwerty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(catalogue.hasMultipleLayoutsForDialect(c.language), c.multiple);
    EXPECT_EQ(catalogue.getLayout(c.language), c.first);
  }
}

TEST_F(CharKeyLayoutDataSourceTest, LayoutUrls) {
  const CharKeyLayoutDataSource catalogue(resources.bundle());
  struct Case {
    const char* language;
    const char* layout;
    std::optional<std::string> expected;  // inside the bundle
  };
  // "bottomKeys" isn't among the additional layouts, so it is treated as an unknown letter layout
  // and yields "neo-2". "en" with "symbols" shows the opposite: that name never falls back,
  // although "en" has a letter layout.
  const std::vector<Case> cases = {
      {"de", "numbers", "KeyLayouts/de/numbers.json"},
      {"de", "symbols", "KeyLayouts/de/symbols.json"},
      {"fr", "numbers", "KeyLayouts/fr/numbers.json"},
      {"en", "symbols", std::nullopt},
      {"de", "qwertz", "KeyLayouts/de/layouts/qwertz.json"},
      // An unknown layout falls back to the language's first one.
      {"de", "dvorak", "KeyLayouts/de/layouts/neo-2.json"},
      {"de", "bottomKeys", "KeyLayouts/de/layouts/neo-2.json"},
      {"es", "qwerty", std::nullopt},
      {"fr", "qwerty", std::nullopt},
      {"xx", "qwerty", std::nullopt},
      // Unsafe names find nothing, not even the first layout.
      {"de", "../numbers", std::nullopt},
      {"de", "old.v1", std::nullopt},
      {"de", "a b", std::nullopt},
      {"de", "", std::nullopt},
      {"en/..", "numbers", std::nullopt},
      {"../x", "qwerty", std::nullopt},
      {"en.old", "qwerty", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.layout);
    std::optional<std::filesystem::path> expected;
    // Expected paths are written relative to the bundle and completed here, because the temporary
    // folder's location isn't fixed in the table.
    if (c.expected) expected = resources.path(*c.expected);
    EXPECT_EQ(catalogue.getLayoutURL(c.language, c.layout), expected);
  }
}

// The bundle holds an unrelated file, so it is the "KeyLayouts" folder that is missing.
// `getLayout` still names "qwerty" while `getLayoutURL` finds nothing: a returned name doesn't
// promise that a file exists.
TEST(CharKeyLayoutDataSourceEmptyTest, ABundleWithoutLayoutsHasAnEmptyCatalogue) {
  TemporaryBundle resources;
  resources.write("Colors/basicKeyColor.json", "{}");
  const CharKeyLayoutDataSource catalogue(resources.bundle());
  EXPECT_TRUE(catalogue.availableLanguages().empty());
  EXPECT_EQ(catalogue.getLayout("en"), "qwerty");
  EXPECT_EQ(catalogue.getLayoutURL("en", "qwerty"), std::nullopt);
}

TEST(SafeLayoutNameTest, OnlyLettersDigitsUnderscoresAndHyphens) {
  for (const char* name : {"en", "de-CH", "neo_2", "QWERTY", "x1"})
    EXPECT_TRUE(isSafeLayoutName(name)) << name;
  // Both kinds of slash are refused, as is a single dot inside a name. "é" fails because its UTF-8
  // bytes lie outside the accepted ranges.
  for (const char* name : {"", ".", "..", "../x", "en/..", "a b", "a.b", "é", "a\\b", "a/b"})
    EXPECT_FALSE(isSafeLayoutName(name)) << name;
}

}  // namespace
}  // namespace keyboardkit
