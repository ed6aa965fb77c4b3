/*
 * Trims, encodes, measures, parses, styles and hyphenates strings through free functions. Markdown
 * and HTML both end in an attributed string: Markdown by matching and deleting asterisks, HTML by
 * replacing placeholders, parsing with libxml2, walking the tree and then merging in the caller's
 * font. Hyphenation goes from the locale to a dictionary path, to a cached dictionary, to break
 * points in each word. The dictionary cache is the only state that changes between calls, and a
 * mutex guards it. Offsets come in bytes, UTF-16 units and characters, so each step converts
 * before it mixes them.
 */
#include "SharedAppKit/Extensions/StringExtensions.h"

#include <hyphen.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "SharedAppKit/Extensions/ColorExtensions.h"
#include "platform/text/CaseMap.h"
#include "platform/text/Charset.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Regex.h"
#include "platform/text/Segments.h"
#include "platform/text/Utf16.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Context.h"
#include "platform/ui/TextMeasurer.h"

namespace sharedappkit {

using namespace platform::ui;
namespace text = platform::text;

std::string trimmedString(const std::string& s) {
  return std::string(text::trimmingWhitespaceAndNewlines(s));
}

std::optional<std::string> escapedString(const std::string& s) {
  const std::string trimmed = trimmedString(s);
  if (!text::isValidUtf8(trimmed)) return std::nullopt;
  // Tested one byte at a time, so this list can hold ASCII characters only.
  static const std::string kept = "!$&'()*+,-./:=@_~";
  std::string out;
  for (unsigned char c : trimmed) {
    // The bound keeps bytes of multi-byte characters out even if the C locale calls them letters:
    // é is C3 A9 and becomes %C3%A9.
    if (std::isalnum(c) && c < 0x80) {
      out += static_cast<char>(c);
    } else if (kept.find(static_cast<char>(c)) != std::string::npos) {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two hex digits and the terminating null.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

double widthForFont(const std::string& s, const Font& font) {
  const TextMeasurer& m = Context::current().textMeasurer();
  double widest = 0;
  size_t start = 0;
  // The bound includes s.size(), so an empty string or the empty line after a final newline is
  // still measured once. The step to end + 1 then ends the loop.
  while (start <= s.size()) {
    size_t end = s.find('\n', start);
    if (end == std::string::npos) end = s.size();
    widest = std::max(widest, m.width(s.substr(start, end - start), font));
    start = end + 1;
  }
  return widest;
}

std::optional<VersionComponents> asVersionComponents(const std::string& s) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('.', start);
    if (end == std::string::npos) end = s.size();
    // Empty pieces are skipped before counting: "1..2.3" has three pieces and is accepted as 1, 2,
    // 3.
    if (end > start) pieces.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  if (pieces.size() != 3) return std::nullopt;
  int64_t values[3];
  for (size_t i = 0; i < 3; ++i) {
    std::string_view p = pieces[i];
    // An optional sign, then digits only.
    bool negative = false;
    if (!p.empty() && (p[0] == '+' || p[0] == '-')) {
      negative = p[0] == '-';
      p.remove_prefix(1);
    }
    if (p.empty() || !std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    // std::from_chars takes a minus sign but no plus sign, so only the minus is put back. Parsing
    // it together with the digits lets the lowest int64_t value through, which negating afterwards
    // would not.
    std::string digits = (negative ? "-" : "") + std::string(p);
    int64_t v = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // A number beyond int64_t sets the error code and makes the whole version absent; it is never
    // clamped.
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
    values[i] = v;
  }
  return VersionComponents{values[0], values[1], values[2]};
}

std::string longestWord(const std::string& s) {
  std::string kept;
  size_t keptCount = 0;
  for (const auto& range : text::wordTokenRanges(s, "en")) {
    const std::string_view word = range.of(s);
    const size_t count = text::characterCount(word);
    // Strictly greater, so the first of several equally long words wins: "a bb cc" gives "bb".
    // Lengths are in characters, so an accented letter does not count double.
    if (count > keptCount) {
      kept = std::string(word);
      keptCount = count;
    }
  }
  return kept;
}

// Replaces the first three characters with "pop": "abcdef" gives "popdef". The cut is found by
// character and then turned into a byte offset, so an emoji in front counts as one and is not
// split.
std::optional<std::string> ABTestTrackingCode(const std::string& s) {
  if (text::characterCount(s) < 3) return std::nullopt;
  return "pop" + s.substr(*text::byteOffsetOfCharacter(s, 3));
}

// Marks each match bold while the asterisks are still there, then deletes them. Ranges are in
// UTF-16 units, while the matches are in bytes. In "**😀** and **b**" the second match covers bytes
// 13 to 18 but the range {11, 5}. A single asterisk inside a pair prevents the match, so "**a*b**"
// stays as written.
AttributedString attributedStringFromMarkdown(const std::string& s, const TextAttributes& regular,
                                              const TextAttributes& bold) {
  const auto pattern = text::Regex::make("\\*\\*[^\\*]+\\*\\*");
  if (!pattern) return AttributedString(s);
  const auto matches = pattern->allMatches(s);
  AttributedString out(s, regular);
  std::vector<TextRange> ranges;
  for (const auto& m : matches) {
    const size_t from = text::utf16OffsetOfByte(s, m.range.begin);
    const size_t to = text::utf16OffsetOfByte(s, m.range.end);
    ranges.push_back({from, to - from});
    out.addAttributes(bold, ranges.back());
  }
  // Backwards, so that the ranges of earlier matches stay valid.
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
    const std::string inside = out.substring(*it);
    std::vector<size_t> hits;
    // The pattern allows no asterisk between the markers, so each match yields two hits, its
    // opening and closing pair.
    for (size_t p = inside.find("**"); p != std::string::npos; p = inside.find("**", p + 2))
      hits.push_back(p);
    // The closing pair goes first; deleting the opening one would shift it by two.
    for (auto h = hits.rbegin(); h != hits.rend(); ++h)
      out.replaceCharacters({it->location + text::utf16OffsetOfByte(inside, *h), 2}, std::string());
  }
  return out;
}

AttributedString attributedStringConvertingMarkdownBoldStyleWithSize(const std::string& s,
                                                                     double size) {
  TextAttributes regular, bold;
  regular.font = Font::systemFont(size);
  bold.font = Font::boldSystemFont(size);
  return attributedStringFromMarkdown(s, regular, bold);
}

// HTML --------------------------------------------------------------------------

namespace {

// Accepts # followed by three or six hex digits, after dropping white space anywhere in the value.
// Anything else, such as a colour name, gives no colour, and the walker then keeps the inherited
// one.
std::optional<Color> parseHtmlColor(const std::string& value) {
  std::string v;
  for (char c : value)
    if (!std::isspace(static_cast<unsigned char>(c))) v += c;
  if (v.size() == 7 && v[0] == '#' && std::all_of(v.begin() + 1, v.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
      }))
    return safeRgbaColor(v);
  if (v.size() == 4 && v[0] == '#' && std::all_of(v.begin() + 1, v.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
      }))
    return safeRgbaColor(v);
  return std::nullopt;
}

// The style in force at a point of the tree. It is passed by value, so what an element sets
// reaches its descendants but not its siblings.
struct HtmlStyle {
  std::optional<Color> color;
  bool bold = false;
  bool italic = false;
};

// Builds the attributed text from a parsed tree in document order. Line breaks and spaces are held
// as pending flags and written only when a visible character follows, so neither a closing
// paragraph nor trailing white space leaves anything at the end.
class HtmlWalker {
 public:
  // Grows by appending only; its last character tells whether the walker stands at the start of a
  // line.
  AttributedString result;

  void walk(xmlNode* node, HtmlStyle style) {
    for (xmlNode* n = node; n; n = n->next) {
      if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
        appendText(reinterpret_cast<const char*>(n->content), style);
        continue;
      }
      if (n->type != XML_ELEMENT_NODE) continue;
      std::string name = reinterpret_cast<const char*>(n->name);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      // Skipped with the whole subtree, so script source or a page title never shows up as text.
      if (name == "script" || name == "style" || name == "head" || name == "title") continue;
      if (name == "br") {
        // Written at once, unlike a paragraph break, so repeated <br> elements give repeated
        // newlines. The space before it is dropped.
        appendRaw("\n", style);
        spacePending_ = false;
        continue;
      }
      HtmlStyle inner = style;
      if (name == "b" || name == "strong") inner.bold = true;
      if (name == "i" || name == "em") inner.italic = true;
      if (name == "font") {
        // xmlGetProp returns a copy that the caller must release, hence the xmlFree whether or not
        // the colour could be read.
        if (xmlChar* c = xmlGetProp(n, reinterpret_cast<const xmlChar*>("color"))) {
          if (auto color = parseHtmlColor(reinterpret_cast<const char*>(c))) inner.color = color;
          xmlFree(c);
        }
      }
      const bool paragraph = name == "p" || name == "div";
      // A paragraph at the very start asks for no break. Setting the flag again after the children
      // separates whatever follows, and since it is a flag, the end of one paragraph and the start
      // of the next give one newline: "<p>one</p><p>two</p>" becomes "one\ntwo".
      if (paragraph && !result.string().empty()) breakPending_ = true;
      walk(n->children, inner);
      if (paragraph) breakPending_ = true;
    }
  }

 private:
  void appendRaw(const std::string& s, const HtmlStyle& style) {
    TextAttributes a;
    if (style.color) a.foregroundColor = style.color;
    if (style.bold || style.italic) {
      // The size 12 only fills the font; weight and italic are what the later merge takes from it.
      // Plain text gets no font at all.
      Font f = style.bold ? Font::boldSystemFont(12) : Font::systemFont(12);
      f.italic = style.italic;
      a.font = f;
    }
    result.append(AttributedString(s, a));
  }

  // White space collapses as a browser shows it, across element boundaries:
  // a run of spaces between two words becomes one space, and none is kept at
  // the start of a line.
  void appendText(const char* raw, const HtmlStyle& style) {
    if (!raw) return;
    std::string collapsed;
    for (const char* p = raw; *p; ++p) {
      if (std::isspace(static_cast<unsigned char>(*p))) {
        // Only remembered here, and kept after the call returns, so a space at the end of one text
        // node still separates it from the next element's text.
        spacePending_ = true;
        continue;
      }
      // A pending break is written before the first visible character of this node. No element can
      // intervene within a node, so later characters need no check. The break replaces any pending
      // space.
      if (collapsed.empty() && breakPending_) {
        if (!atLineStart()) appendRaw("\n", style);
        breakPending_ = false;
        spacePending_ = false;
      }
      // With text already collected the space is always due; before that, it depends on whether
      // the result stands at a line start.
      if (spacePending_ && !(collapsed.empty() && atLineStart())) collapsed += ' ';
      spacePending_ = false;
      collapsed += *p;
    }
    if (!collapsed.empty()) appendRaw(collapsed, style);
  }

  bool atLineStart() const { return result.string().empty() || result.string().back() == '\n'; }

  bool breakPending_ = false;
  bool spacePending_ = false;
};

// Resolves the colour for the given traits and keeps the first six hex digits, the form
// parseHtmlColor accepts. A colour without a hex value gives an empty string.
std::string htmlValue(const Color& color, const TraitCollection& traits) {
  auto hex = hexColorWithTraitCollection(color, traits);
  return hex ? "#" + hex->substr(0, 6) : std::string();
}

}  // namespace

AttributedString attributedStringFromHTML(const std::string& s,
                                          const std::optional<Color>& primaryColor,
                                          const std::vector<std::pair<std::string, Color>>& colors,
                                          const TextAttributes& fontAttributes,
                                          const std::optional<TraitCollection>& traitCollection) {
  const TraitCollection traits =
      traitCollection.value_or(TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::light));
  std::string html = s;
  if (primaryColor)
    html = "<font color=\"" + htmlValue(*primaryColor, traits) + "\">" + html + "</font>";
  // Longer keys first, so that a key inside another is never split.
  auto ordered = colors;
  // The tie on equal length is broken by the key itself, so the order of the caller's list does
  // not matter for distinct keys.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    if (a.first.size() != b.first.size()) return a.first.size() > b.first.size();
    return a.first < b.first;
  });
  for (const auto& [key, color] : ordered) {
    const std::string value = htmlValue(color, traits);
    // An empty key has no place to match, and an empty value would delete the key from the text.
    if (key.empty() || value.empty()) continue;
    html = text::replacingOccurrences(html, key, value);
  }
  // libxml2 takes the length as an int, so a longer text is refused before the cast could cut it.
  if (!text::isValidUtf8(html) ||
      html.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return AttributedString();
  // Network access stays off: the reader must never load what the text names.
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                  HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  if (!doc) return AttributedString();
  HtmlWalker walker;
  walker.walk(xmlDocGetRootElement(doc), {});
  xmlFreeDoc(doc);
  // The walker copied the text it needed, so the tree can be freed before the result is used.
  AttributedString out = std::move(walker.result);
  if (out.length() == 0) return out;
  // The font attributes cover everything; bold and italic runs keep their
  // traits in the given font.
  std::vector<std::pair<TextRange, TextAttributes>> runs;
  // Collected first, because addAttributes below changes the runs that would otherwise be
  // enumerated at the same time.
  out.enumerateRuns([&](const TextAttributes& a, TextRange r) { runs.emplace_back(r, a); });
  for (const auto& [range, attrs] : runs) {
    TextAttributes add = fontAttributes;
    // Merges per run: with a given font of size 14, a <b> run becomes bold at 14, not at the
    // walker's 12. Traits are only added, so a given font that is already bold or italic stays so.
    if (add.font && attrs.font) {
      if (attrs.font->weight == FontWeight::bold) add.font->weight = FontWeight::bold;
      add.font->italic = add.font->italic || attrs.font->italic;
    }
    out.addAttributes(add, range);
  }
  return out;
}

// Hyphenation ---------------------------------------------------------------------

std::optional<std::string> hyphenationDictionaryPath(const std::string& locale) {
  // Only the language part counts: "de-AT", "de_DE" and "DE" all lead to the German file. Without
  // a separator the whole string is the language.
  std::string language = locale.substr(0, locale.find_first_of("-_"));
  std::transform(language.begin(), language.end(), language.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const std::map<std::string, std::string> dictionaries = {
      {"en", "/usr/share/hyphen/hyph_en_US.dic"},
      {"de", "/usr/share/hyphen/hyph_de_DE.dic"},
      {"es", "/usr/share/hyphen/hyph_es_ES.dic"}};
  auto it = dictionaries.find(language);
  if (it == dictionaries.end()) return std::nullopt;
  std::error_code ec;
  // The error code overload does not throw, so a file that is absent or cannot be examined simply
  // means no dictionary.
  if (!std::filesystem::is_regular_file(it->second, ec)) return std::nullopt;
  return it->second;
}

namespace {

// Bytes that one scalar takes in UTF-8: é (U+00E9) takes 2, an emoji above U+FFFF takes 4. It
// turns character positions back into byte offsets.
size_t utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Owns the libhyphen handle together with the character set its words must be encoded in. A copy
// would free the handle twice, so it is held through unique_ptr.
struct Dictionary {
  HyphenDict* dict = nullptr;
  std::string charset;
  ~Dictionary() {
    if (dict) hnj_hyphen_free(dict);
  }
};

HyphenDict* loadHyphenDict(const std::string& path) {
  // libhyphen drops, without freeing, the earlier of two lines that give the
  // same pattern, and the German dictionary has such lines: that loss is the
  // library's and happens once per dictionary.
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler libraryLeaks;
#endif
  return hnj_hyphen_load(path.c_str());
}

// Loaded once per file and kept: the dictionaries are read-only.
const Dictionary* loadDictionary(const std::string& path) {
  // Held during loading too, so two threads asking for the same file load it once.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Dictionary>> cache;
  std::lock_guard lock(mutex);
  auto& slot = cache[path];
  if (!slot) {
    auto d = std::make_unique<Dictionary>();
    std::ifstream in(path);
    // The first line of a libhyphen dictionary names its character set. Trailing white space, such
    // as a carriage return, must go, or the comparison with "UTF-8" would fail.
    std::getline(in, d->charset);
    while (!d->charset.empty() && std::isspace(static_cast<unsigned char>(d->charset.back())))
      d->charset.pop_back();
    d->dict = loadHyphenDict(path);
    // The slot stays null, so the next call tries again. On success the cache keeps ownership and
    // never erases an entry, so the returned pointer outlives the call.
    if (!d->dict) return nullptr;
    slot = std::move(d);
  }
  return slot.get();
}

}  // namespace

// Looks up each word in lower case but inserts the hyphens into the original text, so case and
// punctuation stay. That works only while the original, lower-cased and encoded forms line up
// character by character; a word for which they do not is left as it is.
std::string hyphenated(const std::string& s, const std::string& locale) {
  const auto path = hyphenationDictionaryPath(locale);
  if (!path) return s;
  const Dictionary* d = loadDictionary(*path);
  if (!d) return s;
  // A dictionary without minima gets the usual two characters each side.
  const size_t lhmin = static_cast<size_t>(d->dict->lhmin > 0 ? d->dict->lhmin : 2);
  const size_t rhmin = static_cast<size_t>(d->dict->rhmin > 0 ? d->dict->rhmin : 2);
  // Soft hyphens go in at byte offsets, collected first, inserted backwards.
  std::vector<size_t> points;
  for (const auto& range : text::wordTokenRanges(s, "en")) {
    const std::string word(range.of(s));
    const std::u32string wordScalars = text::scalars(word);
    const std::string lower = text::lowercased(word);
    // Lower-casing can change the number of scalars, and the break positions would then point at
    // the wrong letters.
    if (text::scalars(lower).size() != wordScalars.size()) continue;
    const auto encoded = text::fromUtf8(lower, d->charset);
    if (!encoded || encoded->empty()) continue;  // a word the dictionary cannot hold
    // The answer counts characters; a legacy charset must hold each in one byte.
    if (d->charset != "UTF-8" && encoded->size() != wordScalars.size()) continue;
    // libhyphen needs five bytes beyond the word's length in this buffer.
    std::vector<char> hyphens(encoded->size() + 5, 0);
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    const int failed =
        hnj_hyphen_hyphenate2(d->dict, encoded->data(), static_cast<int>(encoded->size()),
                              hyphens.data(), nullptr, &rep, &pos, &cut);
    // The library may allocate these arrays for breaks that change the spelling. They are only
    // released here, before the failure check, so that neither outcome leaks them.
    if (rep) {
      for (size_t i = 0; i < encoded->size(); ++i) free(rep[i]);
      free(rep);
      free(pos);
      free(cut);
    }
    if (failed) continue;
    // hyphens[i] odd: a break after character i.
    size_t end = range.begin;
    // Stops before the last character, as a break after it would end the word. `end` is the byte
    // offset after character i: in "Übersetzung" the break after "Über" has i = 3 and lies 5 bytes
    // in, since Ü takes two.
    for (size_t i = 0; i + 1 < wordScalars.size(); ++i) {
      end += utf8Length(wordScalars[i]);
      const size_t before = i + 1;
      if (!(hyphens[i] & 1) || before < lhmin || wordScalars.size() - before < rhmin) continue;
      points.push_back(end);
    }
  }
  std::string out = s;
  // The points ascend, so going backwards keeps the remaining ones valid; each insertion moves the
  // bytes after it by two.
  for (auto it = points.rbegin(); it != points.rend(); ++it) out.insert(*it, "\u00AD");
  return out;
}

bool isUpper(const std::string& character) {
  // The second test excludes characters without case: "1" is unchanged by upper-casing, but by
  // lower-casing too.
  return text::uppercased(character) == character && text::lowercased(character) != character;
}

}  // namespace sharedappkit
