// emoji-gen: writes the keyboard's emoji lists from Debian's Unicode data.
//
//   emoji-gen <unicode dir> <cldr dir> <out dir> <language>...
//
// reads <unicode dir>/emoji/emoji-test.txt and <unicode dir>/DerivedAge.txt,
// and for each language <cldr dir>/annotations/<language>.xml and
// <cldr dir>/annotationsDerived/<language>.xml (English as the fallback),
// and writes <out dir>/<language>/emoji.json: one object per fully
// qualified emoji of the grid's nine groups, in the test file's order,
// without the skin-tone variants.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Compared exactly with the text after "# group: ", so a group spelled in another way is left out
// of the lists.
const std::set<std::string> kGroups = {"Smileys & Emotion", "People & Body",   "Animals & Nature",
                                       "Food & Drink",      "Travel & Places", "Activities",
                                       "Objects",           "Symbols",         "Flags"};

struct Entry {
  // As listed in the test file, with U+FE0F kept; it is taken out just for looking up annotations.
  std::u32string codePoints;
  std::string emoji;
  std::string group;
  std::string emojiVersion;  // "13.1"
  std::string englishName;   // emoji-test.txt's
};

// The two parts come from separate XML elements and may come from different files, so either can
// be absent. An absent part, unlike an empty one, makes main fall back to English.
struct Annotation {
  std::optional<std::string> name;
  std::optional<std::vector<std::string>> keywords;
};
using Annotations = std::map<std::string, Annotation>;  // by sequence without U+FE0F

// Ends the program on the spot. Being noreturn, it also lets Ages::of end without a return value.
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "emoji-gen: %s\n", message.c_str());
  std::exit(1);
}

// Strips spaces and tabs only; a text of nothing else becomes empty.
std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Goes through ICU's UTF-16 string, whose append turns a code point above U+FFFF into a surrogate
// pair.
std::string utf8(const std::u32string& codePoints) {
  icu::UnicodeString text;
  for (char32_t c : codePoints) text.append(static_cast<UChar32>(c));
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Makes one key of both spellings of an emoji: U+2764 U+FE0F and U+2764 alone both become U+2764.
std::u32string withoutVariationSelector(const std::u32string& codePoints) {
  std::u32string out;
  for (char32_t c : codePoints)
    if (c != 0xFE0F) out.push_back(c);
  return out;
}

std::u32string fromUtf8(const std::string& text) {
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  std::u32string out;
  // moveIndex32 steps by code points, not by UTF-16 units: U+1F600 takes two units, so the index
  // moves by 2 and one char32_t is added.
  for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1))
    out.push_back(static_cast<char32_t>(unicode.char32At(i)));
  return out;
}

// Works in file order, since a "# group: " line sets the group for the lines after it. A data line
// looks like "1F600 ; fully-qualified # X E1.0 grinning face", where X is the emoji itself: code
// points before the semicolon, the status up to the hash, then the emoji, its version and its
// name.
std::vector<Entry> readTestFile(const fs::path& path) {
  std::ifstream in(path);
  if (!in) fail("cannot read " + path.string());
  std::vector<Entry> entries;
  std::string group;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# group: ", 0) == 0) {
      group = trim(line.substr(9));
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    const auto semicolon = line.find(';');
    // Without a semicolon the search starts at npos and finds nothing, so the next line can check
    // both results together.
    const auto hash = line.find('#', semicolon);
    if (semicolon == std::string::npos || hash == std::string::npos) continue;
    if (trim(line.substr(semicolon + 1, hash - semicolon - 1)) != "fully-qualified") continue;
    if (!kGroups.count(group)) continue;
    Entry entry;
    std::istringstream points(line.substr(0, semicolon));
    bool skinTone = false;
    for (std::string hex; points >> hex;) {
      const char32_t c = static_cast<char32_t>(std::stoul(hex, nullptr, 16));
      // U+1F3FB to U+1F3FF are the skin-tone modifiers; one of them anywhere in the sequence drops
      // the whole emoji.
      skinTone = skinTone || (c >= 0x1F3FB && c <= 0x1F3FF);
      entry.codePoints.push_back(c);
    }
    if (skinTone) continue;
    entry.emoji = utf8(entry.codePoints);
    entry.group = group;
    // "# 😀 E1.0 grinning face"
    std::istringstream comment(line.substr(hash + 1));
    // Reading by words takes the emoji and then "E1.0", and leaves the rest of the line, spaces
    // included, for getline as the name.
    std::string shown, version;
    comment >> shown >> version;
    if (version.size() < 2 || version[0] != 'E') fail("no emoji version in: " + line);
    // Drops the E: "E13.1" becomes "13.1".
    entry.emojiVersion = version.substr(1);
    std::getline(comment, entry.englishName);
    entry.englishName = trim(entry.englishName);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The Unicode version ("6.0") that each code point came with.
struct Ages {
  // Both ends are included; a single code point has first equal to last.
  struct Span {
    char32_t first, last;
    int major, minor;
  };
  std::vector<Span> spans;

  // Takes the first span that holds the code point. One that lies in no span ends the program, so
  // the age file has to cover every code point of the listed emoji, U+FE0F and joiners included.
  std::pair<int, int> of(char32_t c) const {
    for (const Span& span : spans)
      if (c >= span.first && c <= span.last) return {span.major, span.minor};
    fail("no age for U+" + std::to_string(uint32_t(c)));
  }
};

Ages readAges(const fs::path& path) {
  std::ifstream in(path);
  if (!in) fail("cannot read " + path.string());
  Ages ages;
  for (std::string line; std::getline(in, line);) {
    // The comment goes first, so that a semicolon or dots inside it cannot be taken for data; a
    // line left without a semicolon is skipped.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    const auto semicolon = line.find(';');
    if (semicolon == std::string::npos) continue;
    const std::string range = trim(line.substr(0, semicolon));
    const std::string age = trim(line.substr(semicolon + 1));
    const auto dots = range.find("..");
    Ages::Span span{};
    // "2600..2613" gives 0x2600 and 0x2613. For a single code point `dots` is npos, and substr(0,
    // npos) is the whole text.
    span.first = static_cast<char32_t>(std::stoul(range.substr(0, dots), nullptr, 16));
    span.last = dots == std::string::npos
                    ? span.first
                    : static_cast<char32_t>(std::stoul(range.substr(dots + 2), nullptr, 16));
    const auto dot = age.find('.');
    span.major = std::stoi(age.substr(0, dot));
    span.minor = std::stoi(age.substr(dot + 1));
    ages.spans.push_back(span);
  }
  return ages;
}

// Adds to what `into` already holds: a name or keyword list found here replaces the earlier one,
// and the rest stays. A missing file changes nothing, so a language may lack either file, but one
// that cannot be parsed ends the program.
void readAnnotations(const fs::path& path, Annotations& into) {
  if (!fs::exists(path)) return;
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOENT);
  if (!doc) fail("cannot parse " + path.string());
  // A lambda cannot call itself by name, so it is passed to itself as `self`. It loops over
  // siblings and recurses into children, which keeps the recursion as deep as the nesting rather
  // than as long as the list.
  const auto walk = [&](auto&& self, xmlNodePtr node) -> void {
    for (; node; node = node->next) {
      if (node->type == XML_ELEMENT_NODE &&
          xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>("annotation")) == 0) {
        // libxml2 returns copies that the caller must free, and null for an absent attribute. All
        // three are released below whether or not the element was used.
        xmlChar* cp = xmlGetProp(node, reinterpret_cast<const xmlChar*>("cp"));
        xmlChar* type = xmlGetProp(node, reinterpret_cast<const xmlChar*>("type"));
        xmlChar* content = xmlNodeGetContent(node);
        if (cp && content) {
          const std::string key =
              utf8(withoutVariationSelector(fromUtf8(reinterpret_cast<const char*>(cp))));
          const std::string text = reinterpret_cast<const char*>(content);
          Annotation& annotation = into[key];
          // The type "tts" marks the spoken name, and no type at all marks the keyword list; an
          // element with another type is ignored.
          if (type && xmlStrcmp(type, reinterpret_cast<const xmlChar*>("tts")) == 0) {
            annotation.name = trim(text);
          } else if (!type) {
            std::vector<std::string> keywords;
            std::set<std::string> seen;
            std::istringstream parts(text);
            for (std::string part; std::getline(parts, part, '|');) {
              part = trim(part);
              // Keeps the first of equal keywords and their order: "cat | face | cat" gives "cat"
              // and "face".
              if (!part.empty() && seen.insert(part).second) keywords.push_back(part);
            }
            annotation.keywords = std::move(keywords);
          }
        }
        xmlFree(cp);
        xmlFree(type);
        xmlFree(content);
      }
      self(self, node->children);
    }
  };
  walk(walk, xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
}

Annotations annotationsOf(const fs::path& cldr, const std::string& language) {
  Annotations annotations;
  // The derived file names the sequences (flags, keycaps, families).
  readAnnotations(cldr / "annotationsDerived" / (language + ".xml"), annotations);
  // Read second, so that its names and keywords win where both files have the same sequence.
  readAnnotations(cldr / "annotations" / (language + ".xml"), annotations);
  return annotations;
}

// "cara de gato" → "cara_de_gato": lower case, every run of characters that
// are not letters or digits one "_", none at the ends.
std::string aliasOf(const std::string& description) {
  icu::UnicodeString lower = icu::UnicodeString::fromUTF8(description);
  lower.toLower(icu::Locale::getRoot());
  icu::UnicodeString alias;
  bool gap = false;
  for (int32_t i = 0; i < lower.length(); i = lower.moveIndex32(i, 1)) {
    const UChar32 c = lower.char32At(i);
    const bool keep = (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
    if (!keep) {
      gap = true;
      continue;
    }
    // The "_" waits for the next kept character, so a gap at the end adds none, and the length
    // test stops one at the start: "Hello,  world!" becomes "hello_world".
    if (gap && alias.length() > 0) alias.append(u'_');
    gap = false;
    alias.append(c);
  }
  std::string out;
  alias.toUTF8String(out);
  return out;
}

// A sequence is as new as its newest code point. Pairs of numbers compare major first and then
// minor, so 13.0 ranks above 6.1, which a comparison as text would reverse. An empty sequence
// gives "0.0".
std::string versionOf(const std::u32string& codePoints, const Ages& ages) {
  std::pair<int, int> highest{0, 0};
  for (char32_t c : codePoints) highest = std::max(highest, ages.of(c));
  return std::to_string(highest.first) + "." + std::to_string(highest.second);
}

}  // namespace

int main(int argc, char** argv) {
  // The program's name, three folders and at least one language make five.
  if (argc < 5) {
    std::fprintf(stderr, "usage: emoji-gen <unicode dir> <cldr dir> <out dir> <language>...\n");
    return 2;
  }
  const fs::path unicode = argv[1], cldr = argv[2], out = argv[3];
  const std::vector<Entry> entries = readTestFile(unicode / "emoji" / "emoji-test.txt");
  const Ages ages = readAges(unicode / "DerivedAge.txt");
  // Read once and shared as the fallback for all the languages below.
  const Annotations english = annotationsOf(cldr, "en");
  for (int i = 4; i < argc; ++i) {
    const std::string language = argv[i];
    const Annotations own = annotationsOf(cldr, language);
    // The ordered kind of JSON writes an object's keys in the order they are set, not sorted by
    // name.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Entry& entry : entries) {
      // The same reduction that readAnnotations applies to its keys; without it on both sides, an
      // emoji listed with U+FE0F could miss its annotation.
      const std::string key = utf8(withoutVariationSelector(entry.codePoints));
      const auto lookup = [&](const Annotations& from) -> const Annotation* {
        auto found = from.find(key);
        return found == from.end() ? nullptr : &found->second;
      };
      const Annotation* mine = lookup(own);
      const Annotation* theirs = lookup(english);
      // Name and tags fall back separately: the language's own, then English, then the test file's
      // name. A language with a name but no keywords therefore gets its own description beside
      // English tags.
      std::string description = entry.englishName;
      if (mine && mine->name)
        description = *mine->name;
      else if (theirs && theirs->name)
        description = *theirs->name;
      std::vector<std::string> tags{entry.englishName};
      if (mine && mine->keywords)
        tags = *mine->keywords;
      else if (theirs && theirs->keywords)
        tags = *theirs->keywords;
      nlohmann::ordered_json item;
      item["emoji"] = entry.emoji;
      item["description"] = description;
      item["category"] = entry.group;
      item["aliases"] = std::vector<std::string>{aliasOf(description)};
      item["tags"] = tags;
      item["unicode_version"] = versionOf(entry.codePoints, ages);
      item["ios_version"] = entry.emojiVersion;
      list.push_back(std::move(item));
    }
    const fs::path file = out / language / "emoji.json";
    fs::create_directories(file.parent_path());
    std::ofstream written(file, std::ios::binary);
    written << list.dump(1) << "\n";
    if (!written) fail("cannot write " + file.string());
  }
  // Releases libxml2's global state, so it comes once, after the last document has been parsed and
  // freed.
  xmlCleanupParser();
  return 0;
}
