#include "tools/keylayouts/xkb/XkbRows.h"

#include <gtest/gtest.h>

namespace keylayouts {
namespace {

using Row = std::vector<std::string>;

// Debian's xkb-data, compiled through libxkbcommon.
constexpr const char* kRoot = "/usr/share/X11/xkb";

TEST(XkbRowsTest, LettersOfTheThreeRowsWithTheShiftLevelWhereItIsNotTheCapital) {
  struct Case {
    const char* layout;
    size_t row;
    Row keys;
  };
  const Case cases[] = {
      // The full stop on the "/" key is left out.
      {"ru", 2, {"я", "ч", "с", "м", "и", "т", "ь", "б", "ю"}},
      // Dotless and dotted i are two keys; the capitals come from shift.
      {"tr", 0, {"q", "w", "e", "r", "t", "y", "u", "ı", "o", "p", "ğ", "ü"}},
      // "/" and "'" on the first two keys are left out.
      {"il", 0, {"ק", "ר", "א", "ט", "ו", "ן", "ם", "פ"}},
      {"se", 1, {"a", "s", "d", "f", "g", "h", "j", "k", "l", "ö", "ä"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const XkbLetterRows rows = xkbLetterRows(kRoot, c.layout);
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(rows.rows[c.row], c.keys);
    // Capitals and Latin letters on a Hebrew shift level are no options.
    EXPECT_TRUE(c.layout == std::string("ara") || rows.options.empty());
  }
  const XkbLetterRows arabic = xkbLetterRows(kRoot, "ara");
  EXPECT_EQ(arabic.options.at("ض"), Row{"\u064E"});  // fatha
  EXPECT_EQ(arabic.options.at("ا"), Row{"أ"});
  // The lam-alef ligature of the "b" key is a presentation form, not a key.
  for (const Row& row : arabic.rows)
    for (const std::string& key : row) EXPECT_NE(key, "\uFEFB");
}

TEST(XkbRowsTest, AnUnknownLayoutFails) {
  EXPECT_THROW(xkbLetterRows(kRoot, "no-such-layout"), GeneratorError);
  EXPECT_THROW(xkbLetterRows("/nonexistent", "ru"), GeneratorError);
}

TEST(XkbRowsTest, TheLayoutFileHoldsRowsAndOptionsOnlyWhenThereAreAny) {
  const XkbLetterRows rows{{{"a", "b"}, {"c"}, {}}, {}};
  EXPECT_EQ(layoutFromRows(rows),
            nlohmann::json::parse(R"({"key_rows": [["a", "b"], ["c"], []]})"));
  const XkbLetterRows withOptions{{{"a"}}, {{"a", {"á"}}}};
  EXPECT_EQ(layoutFromRows(withOptions)["options"]["a"], nlohmann::json::array({"á"}));
}

}  // namespace
}  // namespace keylayouts
