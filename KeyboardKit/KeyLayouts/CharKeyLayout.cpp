/*
 * Holds a keyboard layout read from JSON and answers, for the current shift condition and return
 * key type, which keys are needed, what they look like and which options they offer. Names are
 * turned into paths by findFiles, and readFiles decodes those into the configuration and titles
 * that an object is constructed from. The letter rows come from that configuration, while the
 * bottom row is worked out from the keyboard type and the switch key flag. Geometry is left to
 * layouters, since keyRects here is empty. The decision about the extra full stop is kept from its
 * first use, so the condition at that moment matters later.
 */
#include "KeyboardKit/KeyLayouts/CharKeyLayout.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "KeyboardKit/Dimensions/KeyboardDimensions.h"
#include "KeyboardKit/KeyLayouts/CharKeyLayoutDataSource.h"
#include "platform/text/CaseMap.h"

namespace keyboardkit {
namespace {

// Offered for "fullstop" in every layout, whatever the configuration lists.
const std::vector<std::string> kAdditionalFullStopOptions = {"!", "@", "#", ",", "?"};

// An empty file gives an empty vector; no value means that the file is missing, is not a regular
// file or could not be read.
std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& path) {
  std::error_code error;
  // The overload with an error code reports a bad path as false where the other one would throw.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  try {
    std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return data;
  } catch (const std::ios_base::failure&) {
    // The stream buffer reports a failed read by throwing.
    return std::nullopt;
  }
}

// Looks at a single byte, so longer identifiers and digits of other scripts give false.
bool isDigit(const std::string& identifier) {
  return identifier.size() == 1 && identifier[0] >= '0' && identifier[0] <= '9';
}

}  // namespace

CharKeyLayout::CharKeyLayout(CharKeyLayoutConfiguration configuration,
                             std::optional<CharKeyLayoutTitles> keyTitles, KeyboardType type,
                             bool hasSwitchKey, bool hasNumberRow, bool hasAdditionalFullStopKey,
                             std::string layout, std::string language)
    : configuration_(std::move(configuration)),
      keyTitles_(std::move(keyTitles)),
      hasSwitchKey_(hasSwitchKey),
      hasNumberRow_(hasNumberRow),
      hasAdditionalFullStopKey_(hasAdditionalFullStopKey),
      keyboardType_(type),
      layout_(std::move(layout)),
      language_(std::move(language)) {}

std::optional<CharKeyLayout::Files> CharKeyLayout::findFiles(
    const platform::files::Bundle& resources, std::string_view language, std::string_view layout) {
  // Both names become part of a resource path, so they are checked before the path is put
  // together.
  if (!isSafeLayoutName(language) || !isSafeLayoutName(layout)) return std::nullopt;
  const std::string folder = "KeyLayouts/" + std::string(language);
  // These three files lie directly in the language's folder, the others one level deeper: "en"
  // with "numbers" gives KeyLayouts/en/numbers, "en" with "qwerty" gives
  // KeyLayouts/en/layouts/qwerty.
  const bool inLanguageFolder =
      layout == "numbers" || layout == "symbols" || layout == "bottomKeys";
  const std::string name = folder + (inLanguageFolder ? "/" : "/layouts/") + std::string(layout);
  std::optional<Path> layoutFile = resources.pathForResource(name, "json");
  if (!layoutFile) return std::nullopt;
  // A missing titles file is no failure; its path simply stays empty.
  return Files{*std::move(layoutFile), resources.pathForResource(folder + "/titles", "json")};
}

std::optional<CharKeyLayout::Contents> CharKeyLayout::readFiles(
    const Path& layoutURL, const std::optional<Path>& titlesURL, bool hasNumberRow) {
  const std::optional<std::vector<uint8_t>> data = readFile(layoutURL);
  if (!data) return std::nullopt;
  std::optional<CharKeyLayoutConfiguration> configuration =
      CharKeyLayoutConfiguration::decode(*data);
  if (!configuration) return std::nullopt;
  // The phone layout shows three letter rows; without a key among them
  // there is nothing to type and nothing to size the keys by.
  const auto& rows = configuration->keyRows;
  // The range is cut to the rows there are, and all_of is true for an empty range, so a
  // configuration without rows is refused too. The test has to come before the number row is
  // added, whose digits would otherwise count as keys.
  if (std::all_of(rows.begin(), rows.begin() + std::min<std::ptrdiff_t>(3, std::ssize(rows)),
                  [](const auto& row) { return row.empty(); }))
    return std::nullopt;
  // The name rows refers into the configuration moved from here and must not be used below this
  // line.
  Contents contents{*std::move(configuration), std::nullopt};
  if (titlesURL) {
    // Titles that cannot be read leave the layout usable, with the built-in English words.
    if (const std::optional<std::vector<uint8_t>> titles = readFile(*titlesURL))
      contents.titles = CharKeyLayoutTitles::decode(*titles);
  }
  if (hasNumberRow) {
    // The digits become row 0, so the letter rows move from 0, 1, 2 to 1, 2, 3.
    contents.configuration.keyRows.insert(contents.configuration.keyRows.begin(),
                                          {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"});
  }
  return contents;
}

// Decides once and remembers the answer, although the method is const. If the first call comes in
// numbers, the answer is false and stays false after a return to the letters, until the stored
// value is cleared.
bool CharKeyLayout::shouldShowAdditionalFullStopKey() const {
  if (!showsAdditionalFullStopKey_) {
    showsAdditionalFullStopKey_ = hasAdditionalFullStopKey_ &&
                                  shiftCondition_ != ShiftCondition::numbers &&
                                  shiftCondition_ != ShiftCondition::symbols;
  }
  return *showsAdditionalFullStopKey_;
}

// Gives the left, centre and right groups, each in order from left to right. A default keyboard
// with the extra full stop and no switch key has symbols, emoji, then space, then fullstop,
// return; with a switch key, that key takes the emoji's place and the emoji moves to the right
// group.
BottomRowKeys CharKeyLayout::bottomRowKeys() const {
  using Keys = std::vector<std::string>;
  const bool withSwitch = hasSwitchKey_;
  // The extra full stop is asked for only where the row can carry it, so
  // that the first-use decision is taken on a row that shows it.
  const auto extra = [this] { return shouldShowAdditionalFullStopKey(); };
  switch (keyboardType_) {
    case KeyboardType::defaultType:
    case KeyboardType::namePhonePad:
      if (!withSwitch)
        return {
            {"symbols", "emoji"}, {"space"}, extra() ? Keys{"fullstop", "return"} : Keys{"return"}};
      return {{"symbols", "switch"},
              {"space"},
              extra() ? Keys{"fullstop", "emoji", "return"} : Keys{"emoji", "return"}};
    case KeyboardType::asciiCapable:
      return {withSwitch ? Keys{"symbols", "switch"} : Keys{"symbols"},
              {"space"},
              extra() ? Keys{"fullstop", "return"} : Keys{"return"}};
    case KeyboardType::URL:
      // "fullstop" already stands in the centre group, and a second one
      // would share its frame; the extra full stop adds nothing here.
      return {withSwitch ? Keys{"symbols", "switch"} : Keys{"symbols", "emoji"},
              {"fullstop", "/", ".com"},
              {"return"}};
    case KeyboardType::emailAddress:
      return {withSwitch ? Keys{"symbols", "switch"} : Keys{"symbols", "emoji"},
              {"space"},
              {"@", "fullstop", "return"}};
    case KeyboardType::twitter: {
      // In the letters and numbers conditions this row has no return key, as "@" and "#" take its
      // place; it is offered under symbols.
      Keys right;
      if (shiftCondition_ == ShiftCondition::symbols) {
        right = {"return"};
      } else {
        right = extra() ? Keys{"fullstop", "@", "#"} : Keys{"@", "#"};
      }
      return {withSwitch ? Keys{"symbols", "emoji", "switch"} : Keys{"symbols", "emoji"},
              {"space"},
              std::move(right)};
    }
    case KeyboardType::webSearch:
      if (!withSwitch) return {{"symbols", "emoji"}, {"space"}, {"fullstop", "return"}};
      return {{"symbols", "switch"}, {"space"}, {"fullstop", "emoji", "return"}};
    // With three empty groups, only the configured rows, shift and backspace are left in
    // requiredKeyIdentifiers.
    default:
      // Number pads and types this system does not know.
      return {};
  }
}

std::string CharKeyLayout::returnKeyTitle() const {
  // A layout without titles gets an empty set, so each lookup below falls through to its English
  // word.
  const CharKeyLayoutTitles titles = keyTitles_.value_or(CharKeyLayoutTitles{});
  switch (returnKeyType_) {
    case ReturnKeyType::defaultType:
      return titles.returnKey.value_or("return");
    case ReturnKeyType::go:
      return titles.goKey.value_or("go");
    case ReturnKeyType::google:
      return "Google";
    case ReturnKeyType::join:
      return titles.joinKey.value_or("join");
    case ReturnKeyType::next:
      return titles.nextKey.value_or("next");
    case ReturnKeyType::route:
      return titles.routeKey.value_or("route");
    case ReturnKeyType::search:
      return titles.searchKey.value_or("search");
    case ReturnKeyType::send:
      return titles.sendKey.value_or("send");
    case ReturnKeyType::yahoo:
      return "Yahoo";
    case ReturnKeyType::done:
      return titles.doneKey.value_or("done");
    case ReturnKeyType::emergencyCall:
      return titles.emergencyCallKey.value_or("call");
    case ReturnKeyType::continueType:
      return titles.continueKey.value_or("continue");
  }
  // Reached only by a value outside the listed types; the key then has an empty title.
  return {};
}

// Lists the configured rows, the bottom row, then shift and backspace, which no bottom group
// contains. Repeated identifiers are kept. Asking for the bottom row can also settle the extra
// full stop, so the shift condition should be set before the first call.
std::vector<std::string> CharKeyLayout::requiredKeyIdentifiers() const {
  std::vector<std::string> out;
  for (const auto& row : configuration_.keyRows) out.insert(out.end(), row.begin(), row.end());
  const BottomRowKeys bottom = bottomRowKeys();
  for (const auto* group : {&bottom.leftKeys, &bottom.centerKeys, &bottom.rightKeys})
    out.insert(out.end(), group->begin(), group->end());
  out.push_back("shift");
  out.push_back("backspace");
  return out;
}

// There is no geometry at this level; a layouter has to supply the rectangles.
KeyRects CharKeyLayout::keyRects(platform::ui::Size, const platform::ui::Window*) const {
  return {};
}

std::optional<std::vector<std::string>> CharKeyLayout::options(
    const std::string& identifier) const {
  // Tested before the configuration, so an entry for "fullstop" there has no effect.
  if (identifier == "fullstop") return kAdditionalFullStopOptions;
  const auto it = configuration_.options.find(identifier);
  // No value means that the key has no options, which differs from an entry with an empty list.
  if (it == configuration_.options.end()) return std::nullopt;
  return it->second;
}

// Identifiers not in the list get a preview, among them "fullstop" and ".com".
bool CharKeyLayout::showKeyHighlight(const std::string& identifier) const {
  static const std::string_view kWithoutPreview[] = {"shift",  "symbols",   "emoji", "space",
                                                     "return", "backspace", "switch"};
  return std::find(std::begin(kWithoutPreview), std::end(kWithoutPreview), identifier) ==
         std::end(kWithoutPreview);
}

KeyAppearance CharKeyLayout::keyAppearance(const std::string& identifier) const {
  static const std::string_view kSpecial[] = {"shift",   "backspace", "return",  "emoji",
                                              "symbols", "switch",    "fullstop"};
  KeyAppearance appearance;
  // A first choice only: the branches for "space" and "return" replace it below.
  appearance.background =
      std::find(std::begin(kSpecial), std::end(kSpecial), identifier) != std::end(kSpecial)
          ? KeyBackground::special
          : KeyBackground::regular;
  const bool lettersShowing =
      shiftCondition_ != ShiftCondition::numbers && shiftCondition_ != ShiftCondition::symbols;
  const auto title = [&](std::string text, std::optional<platform::ui::Font> font) {
    appearance.title = std::move(text);
    appearance.font = std::move(font);
  };
  const auto icon = [&](std::string name) { appearance.icon = std::move(name); };
  const platform::ui::Font specialFont = KeyboardDimensions::specialKeyFont();

  if (identifier == "space") {
    const std::optional<std::string> word = keyTitles_ ? keyTitles_->spaceKey : std::nullopt;
    title(word.value_or("space"), specialFont);
    appearance.background = KeyBackground::touchHighlight;
  } else if (identifier == "symbols") {
    title(lettersShowing ? "123" : "ABC", specialFont);
  } else if (identifier == "switch") {
    icon("icn_globe");
  } else if (identifier == "shift") {
    // With letters showing, the key has an icon for the state of shift. Under numbers and symbols
    // it has a title instead, naming the layout it leads to, and no icon is set.
    switch (shiftCondition_) {
      case ShiftCondition::regular:
        icon("icn_shift");
        break;
      case ShiftCondition::shift:
        icon("icn_shift_pressed");
        break;
      case ShiftCondition::caps:
        icon("icn_shift_locked");
        break;
      case ShiftCondition::numbers:
        title("#+=", specialFont);
        break;
      case ShiftCondition::symbols:
        title("123", specialFont);
        break;
    }
  } else if (identifier == ".com") {
    title(".com", specialFont);
  } else if (identifier == "backspace") {
    icon("icn_delete");
  } else if (identifier == "fullstop") {
    // The font is left unset here, unlike for the other titled keys.
    title(".", std::nullopt);
  } else if (identifier == "return") {
    title(returnKeyTitle(), specialFont);
    // A return key with a particular action, such as go or search, stands out in colour; the plain
    // one looks like the other special keys.
    appearance.background = returnKeyType_ == ReturnKeyType::defaultType ? KeyBackground::special
                                                                         : KeyBackground::colored;
  } else if (identifier == "emoji") {
    icon("icn_emoji");
  } else {
    // The digit flag is set only for digits shown among letters, that is in the number row; in the
    // numbers layout "5" gets the ordinary font.
    const platform::ui::Font keyFont =
        KeyboardDimensions::defaultKeyFont(shiftCondition_, lettersShowing && isDigit(identifier));
    // The language decides the mapping: "i" in shift gives "I" for "en" but a dotted capital for
    // "tr". In the numbers and symbols conditions the lower case is used, which leaves digits and
    // signs as they are.
    const bool upper =
        shiftCondition_ == ShiftCondition::shift || shiftCondition_ == ShiftCondition::caps;
    title(upper ? platform::text::uppercased(identifier, language_)
                : platform::text::lowercased(identifier, language_),
          keyFont);
  }
  return appearance;
}

}  // namespace keyboardkit
