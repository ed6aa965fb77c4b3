/*
 * Builds character layouts in two ways, from a fixed in-memory configuration and from JSON files
 * written into a temporary bundle, and compares what they answer with tables of expected rows,
 * titles and appearances. A test sets the layout's state, chiefly the shift condition and the
 * return-key type, and then queries it, so the queries depend on the setters called before them.
 * One answer also depends on history: whether the extra full stop is shown is settled at its first
 * use and kept, so tests that touch it take a new layout for each case. The loading tests write
 * their files first and load afterwards, since a layout takes its rows and titles from disk at
 * loading.
 */
#include "KeyboardKit/KeyLayouts/CharKeyLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeyboardKit/testing/ScopedDeviceProfile.h"
#include "KeyboardKit/testing/TemporaryBundle.h"

namespace keyboardkit {
namespace {

namespace ui = platform::ui;
using Keys = std::vector<std::string>;
using KeyboardType = CharKeyLayout::KeyboardType;
using ReturnKeyType = CharKeyLayout::ReturnKeyType;
using testing::deviceProfile;
using testing::ScopedDeviceProfile;
using testing::TemporaryBundle;

// Three letter rows without a number row. The options hold one entry that must come back unchanged
// ("a") and one that must be ignored ("fullstop" with ";"), which the options test relies on; "b"
// has none, to stand for a key without alternatives.
const CharKeyLayoutConfiguration kQwerty{{{"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"},
                                          {"a", "s", "d", "f", "g", "h", "j", "k", "l"},
                                          {"z", "x", "c", "v", "b", "n", "m"}},
                                         {{"a", {"à", "á"}}, {"fullstop", {";"}}}};

// Returns a new layout over kQwerty by value, so no state set in one case reaches the next.
// Without titles the layout falls back to its built-in words, whatever the language.
CharKeyLayout makeLayout(KeyboardType type, bool hasSwitchKey = false,
                         bool hasAdditionalFullStopKey = false,
                         std::optional<CharKeyLayoutTitles> titles = std::nullopt,
                         std::string language = "en") {
  return CharKeyLayout(kQwerty, std::move(titles), type, hasSwitchKey, false,
                       hasAdditionalFullStopKey, "qwerty", std::move(language));
}

// Compares the left, centre and right groups of the bottom row. The layouts are left in their
// initial state, the regular shift condition and the default return type, so only the keyboard
// type and the two flags vary.
TEST(CharKeyLayoutTest, BottomRowForEveryKeyboardType) {
  struct Case {
    KeyboardType type;
    bool withSwitch;
    bool extra;
    BottomRowKeys expected;
  };
  using K = KeyboardType;
  // The switch key takes the emoji key's place on the left. The emoji key then moves to the right
  // group for the default, name-phone and web-search types, is dropped for URL and e-mail, and
  // stays on the left beside the switch key for twitter; asciiCapable has none to move. E-mail and
  // web search show the full stop with or without the extra flag, and the flag must not add a
  // second one.
  const std::vector<Case> cases = {
      {K::defaultType, false, false, {{"symbols", "emoji"}, {"space"}, {"return"}}},
      {K::defaultType, false, true, {{"symbols", "emoji"}, {"space"}, {"fullstop", "return"}}},
      {K::defaultType, true, false, {{"symbols", "switch"}, {"space"}, {"emoji", "return"}}},
      {K::defaultType,
       true,
       true,
       {{"symbols", "switch"}, {"space"}, {"fullstop", "emoji", "return"}}},
      {K::namePhonePad, false, true, {{"symbols", "emoji"}, {"space"}, {"fullstop", "return"}}},
      {K::namePhonePad, true, false, {{"symbols", "switch"}, {"space"}, {"emoji", "return"}}},
      {K::asciiCapable, false, false, {{"symbols"}, {"space"}, {"return"}}},
      {K::asciiCapable, false, true, {{"symbols"}, {"space"}, {"fullstop", "return"}}},
      {K::asciiCapable, true, false, {{"symbols", "switch"}, {"space"}, {"return"}}},
      {K::asciiCapable, true, true, {{"symbols", "switch"}, {"space"}, {"fullstop", "return"}}},
      // The full stop already stands in the centre group.
      {K::URL, false, false, {{"symbols", "emoji"}, {"fullstop", "/", ".com"}, {"return"}}},
      {K::URL, false, true, {{"symbols", "emoji"}, {"fullstop", "/", ".com"}, {"return"}}},
      {K::URL, true, false, {{"symbols", "switch"}, {"fullstop", "/", ".com"}, {"return"}}},
      {K::URL, true, true, {{"symbols", "switch"}, {"fullstop", "/", ".com"}, {"return"}}},
      {K::emailAddress,
       false,
       false,
       {{"symbols", "emoji"}, {"space"}, {"@", "fullstop", "return"}}},
      {K::emailAddress,
       false,
       true,
       {{"symbols", "emoji"}, {"space"}, {"@", "fullstop", "return"}}},
      {K::emailAddress,
       true,
       true,
       {{"symbols", "switch"}, {"space"}, {"@", "fullstop", "return"}}},
      {K::twitter, false, false, {{"symbols", "emoji"}, {"space"}, {"@", "#"}}},
      {K::twitter, false, true, {{"symbols", "emoji"}, {"space"}, {"fullstop", "@", "#"}}},
      {K::twitter, true, false, {{"symbols", "emoji", "switch"}, {"space"}, {"@", "#"}}},
      {K::twitter, true, true, {{"symbols", "emoji", "switch"}, {"space"}, {"fullstop", "@", "#"}}},
      {K::webSearch, false, false, {{"symbols", "emoji"}, {"space"}, {"fullstop", "return"}}},
      {K::webSearch, false, true, {{"symbols", "emoji"}, {"space"}, {"fullstop", "return"}}},
      {K::webSearch,
       true,
       false,
       {{"symbols", "switch"}, {"space"}, {"fullstop", "emoji", "return"}}},
      {K::webSearch,
       true,
       true,
       {{"symbols", "switch"}, {"space"}, {"fullstop", "emoji", "return"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::host::toString(c.type) + (c.withSwitch ? " switch" : "") +
                 (c.extra ? " extra" : ""));
    // A temporary layout per case matters here: its first bottom-row query settles the extra full
    // stop, and a shared layout would carry that answer into later cases.
    EXPECT_EQ(makeLayout(c.type, c.withSwitch, c.extra).bottomRowKeys(), c.expected);
  }
  // Number pads and unknown raw values have no bottom row.
  for (const KeyboardType type :
       {K::numbersAndPunctuation, K::numberPad, K::phonePad, K::decimalPad,
        K::asciiCapableNumberPad, static_cast<KeyboardType>(12), static_cast<KeyboardType>(-1)}) {
    // The extra full stop is asked for in both passes, so an empty result shows that neither flag
    // can put a key into a row that the type does not have.
    for (const bool withSwitch : {false, true}) {
      SCOPED_TRACE(platform::host::toString(type));
      EXPECT_EQ(makeLayout(type, withSwitch, true).bottomRowKeys(), BottomRowKeys{});
    }
  }
}

// The order of the three conditions is part of the test. The first query happens under symbols,
// where the extra full stop would be settled as absent if the return-only row asked for it, and
// the full stop expected under regular would then be missing.
TEST(CharKeyLayoutTest, TwitterShowsTheReturnKeyOnlyWithTheSymbols) {
  for (const bool withSwitch : {false, true}) {
    CharKeyLayout layout = makeLayout(KeyboardType::twitter, withSwitch, true);
    layout.setShiftCondition(ShiftCondition::symbols);
    EXPECT_EQ(layout.bottomRowKeys().rightKeys, Keys{"return"});
    // The return-only row does not decide the extra full stop...
    layout.setShiftCondition(ShiftCondition::regular);
    // This is the query that settles the extra full stop, under a letter condition, and so as
    // shown.
    EXPECT_EQ(layout.bottomRowKeys().rightKeys, (Keys{"fullstop", "@", "#"}));
    // ...and the numbers layout shows "@" and "#" like the letters.
    layout.setShiftCondition(ShiftCondition::numbers);
    // The full stop stays because it was settled under regular; it is not worked out again for
    // numbers, where a first use would have answered no.
    EXPECT_EQ(layout.bottomRowKeys().rightKeys, (Keys{"fullstop", "@", "#"}));
  }
}

// A first use under regular, shift or caps settles the extra full stop as shown, one under numbers
// or symbols as hidden. Code that calls the query earlier than before can therefore change what
// the user sees for the rest of the layout's life.
TEST(CharKeyLayoutTest, TheExtraFullStopIsDecidedAtItsFirstUse) {
  struct Case {
    ShiftCondition atFirstUse;
    bool shown;
  };
  const std::vector<Case> cases = {
      {ShiftCondition::regular, true},  {ShiftCondition::shift, true},
      {ShiftCondition::caps, true},     {ShiftCondition::numbers, false},
      {ShiftCondition::symbols, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rawValue(c.atFirstUse));
    CharKeyLayout layout = makeLayout(KeyboardType::defaultType, false, true);
    layout.setShiftCondition(c.atFirstUse);
    // This call is the first use and fixes the answer. The condition has to be set before it;
    // setting it afterwards has no effect on the full stop.
    EXPECT_EQ(layout.shouldShowAdditionalFullStopKey(), c.shown);
    // One later condition would answer yes on a new layout and the other no, so a layout that
    // decided afresh would fail in one of the two passes. Settled under numbers, for example, the
    // key stays hidden even after the return to regular.
    for (const ShiftCondition later : {ShiftCondition::regular, ShiftCondition::symbols}) {
      layout.setShiftCondition(later);
      EXPECT_EQ(layout.shouldShowAdditionalFullStopKey(), c.shown);
      // The bottom row has to follow the same settled answer as the direct query, not make a
      // decision of its own.
      EXPECT_EQ(layout.bottomRowKeys().rightKeys,
                (c.shown ? Keys{"fullstop", "return"} : Keys{"return"}));
    }
  }
  // Without the flag there is never one.
  EXPECT_FALSE(makeLayout(KeyboardType::defaultType).shouldShowAdditionalFullStopKey());
}

// Runs one table over three layouts: no titles, a full set of return-key words, and a set with a
// single word. Google and Yahoo are names and stay the same with titles, and raw values outside
// the enumeration give an empty title.
TEST(CharKeyLayoutTest, ReturnKeyTitles) {
  CharKeyLayoutTitles german;
  german.returnKey = "Zeilenumbruch";
  german.goKey = "Los";
  german.joinKey = "Beitreten";
  german.nextKey = "Weiter";
  german.routeKey = "Route";
  german.searchKey = "Suchen";
  german.sendKey = "Senden";
  german.doneKey = "Fertig";
  german.emergencyCallKey = "Notruf";
  german.continueKey = "Fortfahren";
  struct Case {
    ReturnKeyType type;
    const char* withoutTitles;
    const char* withTitles;
  };
  using R = ReturnKeyType;
  const std::vector<Case> cases = {
      {R::defaultType, "return", "Zeilenumbruch"},
      {R::go, "go", "Los"},
      {R::google, "Google", "Google"},
      {R::join, "join", "Beitreten"},
      {R::next, "next", "Weiter"},
      {R::route, "route", "Route"},
      {R::search, "search", "Suchen"},
      {R::send, "send", "Senden"},
      {R::yahoo, "Yahoo", "Yahoo"},
      {R::done, "done", "Fertig"},
      {R::emergencyCall, "call", "Notruf"},
      {R::continueType, "continue", "Fortfahren"},
      {static_cast<R>(12), "", ""},
      {static_cast<R>(-3), "", ""},
  };
  CharKeyLayout plain = makeLayout(KeyboardType::defaultType);
  CharKeyLayout translated = makeLayout(KeyboardType::defaultType, false, false, german, "de");
  // Titles that leave a word out fall back to the built-in word.
  CharKeyLayoutTitles partial;
  // With only this word present, "de" as the language must not bring in other German words: the go
  // key of this layout still reads "go". Translations come from the titles alone.
  partial.sendKey = "Abschicken";
  CharKeyLayout sparse = makeLayout(KeyboardType::defaultType, false, false, partial, "de");
  // Has to stand before the loop, which overwrites the type; it pins the value a layout starts
  // with.
  EXPECT_EQ(plain.returnKeyType(), R::defaultType);
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::host::toString(c.type));
    plain.setReturnKeyType(c.type);
    translated.setReturnKeyType(c.type);
    sparse.setReturnKeyType(c.type);
    EXPECT_EQ(plain.returnKeyTitle(), c.withoutTitles);
    EXPECT_EQ(translated.returnKeyTitle(), c.withTitles);
    // Only the send type finds a word in the partial titles; each other row must match the layout
    // without titles, including the empty strings for unknown types.
    EXPECT_EQ(sparse.returnKeyTitle(), c.type == R::send ? "Abschicken" : c.withoutTitles);
  }
}

TEST(CharKeyLayoutTest, IdentifiersOptionsAndPreviews) {
  const CharKeyLayout layout(kQwerty, std::nullopt, KeyboardType::defaultType, true, false, true,
                             "qwerty", "en");
  // The order is part of the contract: letter rows from top to bottom, then the bottom row's left,
  // centre and right groups, then shift and backspace. With the switch key and the extra full stop
  // on, the bottom row gives symbols, switch, space, fullstop, emoji, return.
  Keys expected = {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "a", "s", "d",
                   "f", "g", "h", "j", "k", "l", "z", "x", "c", "v", "b", "n", "m"};
  for (const char* key :
       {"symbols", "switch", "space", "fullstop", "emoji", "return", "shift", "backspace"})
    expected.push_back(key);
  EXPECT_EQ(layout.requiredKeyIdentifiers(), expected);

  // The full stop's options are fixed, whatever the file says.
  EXPECT_EQ(layout.options("fullstop"), (Keys{"!", "@", "#", ",", "?"}));
  // Ordinary keys take their alternatives from the configuration, in its order. A key without an
  // entry gives an absent value, not an empty list, so callers can tell by presence whether there
  // is something to offer.
  EXPECT_EQ(layout.options("a"), (Keys{"à", "á"}));
  EXPECT_EQ(layout.options("b"), std::nullopt);
  EXPECT_EQ(layout.options("space"), std::nullopt);
  // A layout built directly, without a layouter, gives no frames even for a real key area. Frames
  // come from layouts loaded with one, such as PhoneCharLayouter.
  EXPECT_TRUE(layout.keyRects({375, 216}, nullptr).empty());

  // The preview is decided by identifier alone: these control keys are the exceptions, and a name
  // the layout does not know, or does not show, still gets a preview.
  for (const char* key : {"shift", "symbols", "emoji", "space", "return", "backspace", "switch"})
    EXPECT_FALSE(layout.showKeyHighlight(key)) << key;
  for (const char* key : {"a", "1", "fullstop", ".com", "@", "unknown"})
    EXPECT_TRUE(layout.showKeyHighlight(key)) << key;
}

// Leaves the icon unset, so comparing with the result also checks that the layout set no icon
// beside the title. The font is passed as an optional because the full stop key is expected to
// have none.
KeyAppearance titled(KeyBackground background, std::string title, std::optional<ui::Font> font) {
  KeyAppearance appearance;
  appearance.background = background;
  appearance.title = std::move(title);
  appearance.font = std::move(font);
  return appearance;
}

// Leaves title and font unset, so an icon key that also carried a font or an old title would
// compare unequal.
KeyAppearance iconed(KeyBackground background, std::string icon) {
  KeyAppearance appearance;
  appearance.background = background;
  appearance.icon = std::move(icon);
  return appearance;
}

TEST(CharKeyLayoutTest, KeyAppearanceByIdentifierAndShiftCondition) {
  // 375 x 667 portrait: special keys at 17 points.
  ScopedDeviceProfile profile(deviceProfile(375, 667, 2));
  const ui::Font special = ui::Font::systemFont(17, ui::FontWeight::regular);
  // Letters shown in lower case use the larger light font; capitals, digits and signs use the
  // smaller regular one. Neither is the special-key font, which the test ties to the device
  // profile set above.
  const ui::Font lower = ui::Font::systemFont(26, ui::FontWeight::light);
  const ui::Font upper = ui::Font::systemFont(22, ui::FontWeight::regular);
  using B = KeyBackground;
  using S = ShiftCondition;
  struct Case {
    const char* identifier;
    S condition;
    KeyAppearance expected;
  };
  // The symbols key is labelled with where it leads: "123" from the letters, "ABC" from numbers
  // and symbols. Shift is an icon on the letters but a title on the other two, "#+=" from numbers
  // and "123" from symbols. Under numbers "ü" keeps its spelling yet takes the capitals' font, so
  // the font follows the condition as well as the character.
  const std::vector<Case> cases = {
      {"space", S::regular, titled(B::touchHighlight, "Leertaste", special)},
      {"symbols", S::regular, titled(B::special, "123", special)},
      {"symbols", S::caps, titled(B::special, "123", special)},
      {"symbols", S::numbers, titled(B::special, "ABC", special)},
      {"symbols", S::symbols, titled(B::special, "ABC", special)},
      {"switch", S::numbers, iconed(B::special, "icn_globe")},
      {"shift", S::regular, iconed(B::special, "icn_shift")},
      {"shift", S::shift, iconed(B::special, "icn_shift_pressed")},
      {"shift", S::caps, iconed(B::special, "icn_shift_locked")},
      {"shift", S::numbers, titled(B::special, "#+=", special)},
      {"shift", S::symbols, titled(B::special, "123", special)},
      {".com", S::regular, titled(B::regular, ".com", special)},
      {"backspace", S::caps, iconed(B::special, "icn_delete")},
      {"fullstop", S::regular, titled(B::special, ".", std::nullopt)},
      {"return", S::regular, titled(B::special, "Eingabe", special)},
      {"emoji", S::symbols, iconed(B::special, "icn_emoji")},
      {"a", S::regular, titled(B::regular, "a", lower)},
      {"a", S::shift, titled(B::regular, "A", upper)},
      {"ß", S::caps, titled(B::regular, "SS", upper)},
      {"ü", S::shift, titled(B::regular, "Ü", upper)},
      {"ü", S::numbers, titled(B::regular, "ü", upper)},
      // Digits on the letters are number-row digits.
      {"1", S::regular, titled(B::regular, "1", upper)},
      {"1", S::numbers, titled(B::regular, "1", upper)},
      {"@", S::symbols, titled(B::regular, "@", upper)},
  };
  // Only the two words the table needs are set. The return type stays at its default, which is
  // what gives the return key the special background here.
  CharKeyLayoutTitles titles;
  titles.spaceKey = "Leertaste";
  titles.returnKey = "Eingabe";
  CharKeyLayout layout = makeLayout(KeyboardType::defaultType, false, false, titles, "de");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.identifier) + " " + std::to_string(rawValue(c.condition)));
    // One layout serves all the cases, so keyAppearance must work from the current condition and
    // keep nothing from the previous row.
    layout.setShiftCondition(c.condition);
    EXPECT_EQ(layout.keyAppearance(c.identifier), c.expected);
  }
  // Without titles the built-in words; a return key of any other type is coloured.
  CharKeyLayout plain = makeLayout(KeyboardType::defaultType);
  EXPECT_EQ(plain.keyAppearance("space"), titled(B::touchHighlight, "space", special));
  plain.setReturnKeyType(ReturnKeyType::search);
  EXPECT_EQ(plain.keyAppearance("return"), titled(B::colored, "search", special));
  // An unknown return type still counts as not the default: the key is coloured, and its title is
  // present but empty, which is not the same as an absent title.
  plain.setReturnKeyType(static_cast<ReturnKeyType>(40));
  EXPECT_EQ(plain.keyAppearance("return"), titled(B::colored, "", special));
}

TEST(CharKeyLayoutTest, LettersTakeTheCaseOfTheLayoutsLanguage) {
  ScopedDeviceProfile profile(deviceProfile(375, 667, 2));
  struct Case {
    const char* language;
    const char* identifier;
    ShiftCondition condition;
    const char* title;
  };
  // Case mapping needs the language: "i" becomes "I" in English but "İ" in Turkish. The regular
  // condition also lowers a capital identifier, so "I" gives "i" or "ı", and a capital may be
  // longer than its letter, as "ß" becomes "SS".
  const std::vector<Case> cases = {
      {"en", "i", ShiftCondition::shift, "I"},   {"tr", "i", ShiftCondition::shift, "İ"},
      {"tr", "I", ShiftCondition::regular, "ı"}, {"en", "I", ShiftCondition::regular, "i"},
      {"de", "ß", ShiftCondition::caps, "SS"},   {"es", "ñ", ShiftCondition::caps, "Ñ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.identifier);
    CharKeyLayout layout =
        makeLayout(KeyboardType::defaultType, false, false, std::nullopt, c.language);
    layout.setShiftCondition(c.condition);
    EXPECT_EQ(layout.keyAppearance(c.identifier).title, c.title);
  }
}

// Each test gets its own fixture object and so its own bundle, and files written by one test are
// not seen by another.
class CharKeyLayoutLoadingTest : public ::testing::Test {
 protected:
  // A small valid layout file. Where a test expects loading to fail with these contents, the cause
  // can only be the path or the name.
  static constexpr const char* kLetters =
      R"({"key_rows": [["q", "w"], ["a"], ["z"]], "options": {"a": ["ä"]}})";

  // Passes the temporary bundle explicitly, in place of the keyboard's own resources, and fixes
  // the keyboard type and the other flags so that cases differ only in language, name and number
  // row.
  std::shared_ptr<CharKeyLayout> load(std::string_view language, std::string_view layout,
                                      bool hasNumberRow = false) const {
    return CharKeyLayout::load(language, layout, KeyboardType::defaultType, false, hasNumberRow,
                               false, resources.bundle());
  }

  TemporaryBundle resources;
};

// Letter layouts are looked up in the language's "layouts" folder, while numbers, symbols and
// bottomKeys lie directly in the language folder. The wrong place must give no layout, even if a
// valid file of that name is there.
TEST_F(CharKeyLayoutLoadingTest, FindsFilesByThePathRule) {
  resources.write("KeyLayouts/de/layouts/qwertz.json", kLetters);
  resources.write("KeyLayouts/de/numbers.json", R"({"key_rows": [["1"]], "options": {}})");
  resources.write("KeyLayouts/de/symbols.json", R"({"key_rows": [["["]], "options": {}})");
  resources.write("KeyLayouts/de/bottomKeys.json", R"({"key_rows": [["@"]], "options": {}})");
  resources.write("KeyLayouts/de/titles.json", R"({"space_key": "Leerzeichen"})");
  // A letter layout of that name outside "layouts" is not one.
  resources.write("KeyLayouts/de/qwerty.json", kLetters);
  // Nor a numbers layout inside it.
  resources.write("KeyLayouts/en/layouts/numbers.json", kLetters);
  resources.write("KeyLayouts/en/layouts/qwerty.json", kLetters);

  struct Case {
    const char* language;
    const char* layout;
    // Absent means that loading must return null; otherwise this is the first key row, which tells
    // which file was read.
    std::optional<Keys> firstRow;
  };
  const std::vector<Case> cases = {
      {"de", "qwertz", Keys{"q", "w"}},
      {"de", "numbers", Keys{"1"}},
      {"de", "symbols", Keys{"["}},
      {"de", "bottomKeys", Keys{"@"}},
      {"de", "qwerty", std::nullopt},
      {"en", "numbers", std::nullopt},
      {"en", "qwerty", Keys{"q", "w"}},
      {"fr", "qwerty", std::nullopt},
      // Names that could leave their folder find nothing.
      {"../x", "qwerty", std::nullopt},
      {"en/..", "de/layouts/qwertz", std::nullopt},
      {"de", "../qwerty", std::nullopt},
      {"de", "a b", std::nullopt},
      {"de", "qwertz.json", std::nullopt},
      {"", "qwertz", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.layout);
    const auto layout = load(c.language, c.layout);
    // A fatal check, because the lines below dereference both the layout and the expected row;
    // after it the two are known to be present or absent together.
    ASSERT_EQ(layout != nullptr, c.firstRow.has_value());
    if (!layout) continue;
    EXPECT_EQ(layout->configuration().keyRows.front(), *c.firstRow);
    EXPECT_EQ(layout->layout(), c.layout);
    EXPECT_EQ(layout->language(), c.language);
  }
  // Titles are found by language next to the layouts. English has no titles file in this bundle,
  // so it shows the built-in word, not the German one.
  EXPECT_EQ(load("de", "qwertz")->keyAppearance("space").title, "Leerzeichen");
  EXPECT_EQ(load("en", "qwerty")->keyAppearance("space").title, "space");
}

TEST_F(CharKeyLayoutLoadingTest, TheNumberRowGoesInFront) {
  resources.write("KeyLayouts/en/layouts/qwerty.json", kLetters);
  const auto layout = load("en", "qwerty", true);
  ASSERT_NE(layout, nullptr);
  EXPECT_TRUE(layout->hasNumberRow());
  // The digits become a row of the configuration itself, ahead of the file's three, so code that
  // counts rows sees four. The options from the file are kept.
  EXPECT_EQ(layout->configuration(),
            (CharKeyLayoutConfiguration{
                {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}, {"q", "w"}, {"a"}, {"z"}},
                {{"a", {"ä"}}}}));
  const Keys identifiers = layout->requiredKeyIdentifiers();
  // Ten digits and then the first letter: the eleventh identifier shows that the file's rows
  // follow directly.
  EXPECT_EQ(Keys(identifiers.begin(), identifiers.begin() + 11),
            (Keys{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "q"}));
}

TEST_F(CharKeyLayoutLoadingTest, BadLayoutFilesFailAndBadTitlesFallBack) {
  struct Case {
    const char* layout;
    bool loads;
  };
  // Both "key_rows" and "options" are required and unknown fields are ignored. One value of the
  // wrong type rejects the whole file. Only the first three rows count as letter rows, so a lone
  // "a" in a fourth row does not make a layout usable.
  const std::vector<Case> layouts = {
      {kLetters, true},
      {R"({"key_rows": [["a"]], "options": {}, "comment": "x"})", true},
      {R"({"key_rows": [["a"]]})", false},
      {R"({"options": {}})", false},
      {R"({"key_rows": [["a", 2]], "options": {}})", false},
      {R"({"key_rows": [["a"]], "options": {"a": "ä"}})", false},
      {"not json", false},
      {"", false},
      // No key to type in the letter rows.
      {R"({"key_rows": [], "options": {}})", false},
      {R"({"key_rows": [[], [], []], "options": {}})", false},
      {R"({"key_rows": [[], [], [], ["a"]], "options": {}})", false},
      // One letter row is enough.
      {R"({"key_rows": [[], [], ["z"]], "options": {}})", true},
  };
  for (const Case& c : layouts) {
    SCOPED_TRACE(c.layout);
    // Overwrites the same path each time, so the test needs load to read the file anew; a result
    // cached by language and name would break it.
    resources.write("KeyLayouts/en/layouts/qwerty.json", c.layout);
    EXPECT_EQ(load("en", "qwerty") != nullptr, c.loads);
  }
  // A folder where the file should be does not read.
  resources.makeFolder("KeyLayouts/en/layouts/folder.json");
  EXPECT_EQ(load("en", "folder"), nullptr);

  // Puts a good layout back, so that from here on only the titles file varies.
  resources.write("KeyLayouts/en/layouts/qwerty.json", kLetters);
  struct TitlesCase {
    std::optional<const char*> titles;
    const char* space;
    const char* doneWord;
  };
  // A null word falls back by itself: "done_key" still gives "OK". A word of the wrong type
  // discards the whole file, so the valid "espacio" next to the number 1 is lost as well.
  const std::vector<TitlesCase> titles = {
      {std::nullopt, "space", "done"},
      {R"({"space_key": "espacio", "done_key": "OK"})", "espacio", "OK"},
      {R"({"space_key": null, "done_key": "OK"})", "space", "OK"},
      {R"({"space_key": "espacio", "done_key": 1})", "space", "done"},
      {R"(["espacio"])", "space", "done"},
      {"{", "space", "done"},
  };
  for (const TitlesCase& c : titles) {
    SCOPED_TRACE(c.titles.value_or("no titles file"));
    // Clears the previous case's file, so the case without titles really has none. Removing a path
    // that does not exist is no error, which covers the first pass.
    std::filesystem::remove(resources.path("KeyLayouts/en/titles.json"));
    if (c.titles) resources.write("KeyLayouts/en/titles.json", *c.titles);
    auto layout = load("en", "qwerty");
    // Unlike a bad layout file, a bad titles file must not stop the layout from loading.
    ASSERT_NE(layout, nullptr);
    layout->setReturnKeyType(ReturnKeyType::done);
    EXPECT_EQ(layout->keyAppearance("space").title, c.space);
    EXPECT_EQ(layout->returnKeyTitle(), c.doneWord);
  }
}

TEST_F(CharKeyLayoutLoadingTest, LoadingFromFiles) {
  resources.write("layout.json", kLetters);
  resources.write("titles.json", R"({"return_key": "intro"})");
  // The argument order differs from load: name and language come after the switch-key flag, and
  // the number-row and full-stop flags stand last. Name and language are simply recorded here,
  // since the paths are given.
  const auto layout =
      CharKeyLayout::loadFromFiles(resources.path("layout.json"), resources.path("titles.json"),
                                   KeyboardType::twitter, true, "custom", "es", false, true);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->keyboardType(), KeyboardType::twitter);
  EXPECT_TRUE(layout->hasSwitchKey());
  EXPECT_FALSE(layout->hasNumberRow());
  EXPECT_TRUE(layout->hasAdditionalFullStopKey());
  EXPECT_EQ(layout->layout(), "custom");
  EXPECT_EQ(layout->language(), "es");
  EXPECT_EQ(layout->shiftCondition(), ShiftCondition::regular);
  EXPECT_EQ(layout->returnKeyTitle(), "intro");
  // A titles file that is not there is no error.
  EXPECT_NE(CharKeyLayout::loadFromFiles(resources.path("layout.json"), resources.path("none.json"),
                                         KeyboardType::defaultType, false, "x", "en", false, false),
            nullptr);
  // A missing layout file is a failure, in contrast to the missing titles file above.
  EXPECT_EQ(CharKeyLayout::loadFromFiles(resources.path("none.json"), std::nullopt,
                                         KeyboardType::defaultType, false, "x", "en", false, false),
            nullptr);
}

}  // namespace
}  // namespace keyboardkit
