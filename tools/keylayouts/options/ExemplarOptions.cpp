/*
 * Turns a language's exemplar set into a sorted list of UTF-8 letters and attaches those letters
 * to the keys of a JSON layout. The letters come from the text of a CLDR file or from ICU's locale
 * data, and both routes give the same order. Matching by decomposition comes first, through
 * `withGeneratedOptions`; `withLeftoverLetters` then places what no key or option types yet. That
 * order matters: entries made by the second step would make the first skip those keys. The
 * functions share no state, and each layout step works on a copy of its input.
 */
#include "tools/keylayouts/options/ExemplarOptions.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ulocdata.h>
#include <unicode/uniset.h>
#include <unicode/uscript.h>
#include <unicode/usetiter.h>

#include <algorithm>
#include <map>
#include <set>

namespace keylayouts {
namespace {

// Decodes in a single pass, so decoded text is not decoded again: "&amp;lt;" gives "&lt;", not
// "<".
std::string xmlText(std::string_view escaped) {
  static const std::pair<std::string_view, char> entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < escaped.size();) {
    bool replaced = false;
    for (const auto& [entity, c] : entities) {
      if (escaped.substr(i, entity.size()) == entity) {
        out += c;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    // Anything that starts no listed entity is copied byte by byte, which leaves multi-byte UTF-8
    // sequences intact.
    if (!replaced) out += escaped[i++];
  }
  return out;
}

// ICU strings are UTF-16, where a character above U+FFFF takes two units. Sorting on whole code
// points puts U+FB01 before U+1F600; the raw units would put the surrogate 0xD83D first.
std::u32string codePoints(const icu::UnicodeString& s) {
  std::u32string out;
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    out += static_cast<char32_t>(c);
    i += U16_LENGTH(c);
  }
  return out;
}

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// The normal form is fully decomposed: "ǟ" gives a, U+0308, U+0304. The normalizer is a shared
// instance that ICU owns, so it is not deleted here.
std::u32string decomposition(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) throw GeneratorError("ICU has no NFD data");
  const icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::UnicodeString decomposed = nfd->normalize(s, status);
  if (U_FAILURE(status)) throw GeneratorError("cannot decompose " + std::string(text));
  return codePoints(decomposed);
}

// Whether `decomposed` is `base` followed by combining marks only: an
// accented form of that letter, where a string such as "ch" is two letters.
bool accents(const std::u32string& decomposed, const std::u32string& base) {
  // The strict length test keeps a letter from being an accented form of itself: with nothing
  // after the base, the test for marks below would hold for an empty range.
  if (decomposed.size() <= base.size() || !decomposed.starts_with(base)) return false;
  return std::all_of(
      decomposed.begin() + static_cast<std::ptrdiff_t>(base.size()), decomposed.end(),
      [](char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; });
}

}  // namespace

std::vector<std::string> exemplarCharacters(std::string_view cldrXml, std::string_view type) {
  // The element may carry other attributes ("draft" on contributed data);
  // an alternative set ("alt") is not the language's own.
  const std::string wanted = type.empty() ? "" : "type=\"" + std::string(type) + "\"";
  size_t start = std::string_view::npos;
  size_t contentStart = 0;
  for (size_t at = cldrXml.find("<exemplarCharacters"); at != std::string_view::npos;
       at = cldrXml.find("<exemplarCharacters", at + 1)) {
    const size_t close = cldrXml.find('>', at);
    // A tag that is never closed ends the search, and the missing set is then reported by the
    // exception below.
    if (close == std::string_view::npos) break;
    // The tag text stops before ">", so a bare element is exactly 19 characters long and has no
    // character at index 19 to check.
    const std::string_view tag = cldrXml.substr(at, close - at);
    // Another element whose name merely starts the same.
    if (tag.size() > 19 && tag[19] != ' ' && tag[19] != '\t' && tag[19] != '\n') continue;
    if (tag.find(" alt=") != std::string_view::npos) continue;
    const bool typed = tag.find(" type=") != std::string_view::npos;
    // Without a type, the first element that has no type attribute is the main set. With one, the
    // leading space makes the match start at an attribute name.
    if (wanted.empty() ? typed : tag.find(" " + wanted) == std::string_view::npos) continue;
    start = at;
    contentStart = close + 1;
    break;
  }
  const size_t end = start == std::string_view::npos
                         ? std::string_view::npos
                         : cldrXml.find("</exemplarCharacters>", contentStart);
  if (end == std::string_view::npos)
    throw GeneratorError("no exemplar set " + (type.empty() ? "main" : std::string(type)));
  // Entities are decoded before ICU parses the pattern, because "&amp;" would otherwise read as
  // five separate members.
  const std::string pattern = xmlText(cldrXml.substr(contentStart, end - contentStart));
  UErrorCode status = U_ZERO_ERROR;
  // ICU expands the pattern: "[a-c {ch}]" becomes a, b, c and the string "ch".
  const icu::UnicodeSet set(icu::UnicodeString::fromUTF8(pattern), status);
  if (U_FAILURE(status)) throw GeneratorError("exemplar set does not read: " + pattern);
  // The code points come first in the pair so that they decide the order; the UTF-8 text is
  // carried along for the result.
  std::vector<std::pair<std::u32string, std::string>> members;
  icu::UnicodeSetIterator it(set);
  while (it.next()) {
    const icu::UnicodeString member =
        it.isString() ? it.getString() : icu::UnicodeString(it.getCodepoint());
    members.emplace_back(codePoints(member), utf8(member));
  }
  // Strings of several code points come after the single ones from ICU;
  // one order for both.
  std::sort(members.begin(), members.end());
  std::vector<std::string> out;
  for (auto& [points, text] : members) out.push_back(std::move(text));
  return out;
}

std::vector<std::string> decomposedOptions(std::string_view key,
                                           const std::vector<std::string>& main,
                                           const std::vector<std::string>& auxiliary) {
  const std::u32string base = decomposition(key);
  // Only the first code point is tested. A named key such as "shift" passes, but gets options only
  // if some letter decomposes to that whole word plus marks.
  if (base.empty() || !u_hasBinaryProperty(static_cast<UChar32>(base.front()), UCHAR_ALPHABETIC))
    return {};
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto* set : {&main, &auxiliary}) {
    for (const std::string& letter : *set) {
      // A letter in both sets is listed once, at its place in the main set.
      if (letter == key || seen.count(letter)) continue;
      if (accents(decomposition(letter), base)) {
        out.push_back(letter);
        seen.insert(letter);
      }
    }
  }
  return out;
}

nlohmann::json withGeneratedOptions(const nlohmann::json& layout,
                                    const std::vector<std::string>& main,
                                    const std::vector<std::string>& auxiliary) {
  if (!layout.is_object()) throw GeneratorError("a layout is a JSON object");
  const auto rows = layout.find("key_rows");
  if (rows == layout.end() || !rows->is_array())
    throw GeneratorError("a layout needs \"key_rows\", a list of rows");
  nlohmann::json out = layout;
  // Indexing creates a null entry when the layout has no options, which the next line turns into
  // an object. Any other type is refused.
  nlohmann::json& options = out["options"];
  if (options.is_null()) options = nlohmann::json::object();
  if (!options.is_object()) throw GeneratorError("\"options\" is an object");
  for (const nlohmann::json& row : *rows) {
    if (!row.is_array()) throw GeneratorError("every key row is a list");
    for (const nlohmann::json& key : row) {
      if (!key.is_string()) throw GeneratorError("every key is a string");
      const std::string identifier = key.get<std::string>();
      // An empty list counts as written too, so it keeps generated options off that key. The check
      // also covers a key that appears twice in the rows.
      if (options.contains(identifier)) continue;
      std::vector<std::string> generated = decomposedOptions(identifier, main, auxiliary);
      if (!generated.empty()) options[identifier] = std::move(generated);
    }
  }
  return out;
}

namespace {

// Sorts in the same way as `exemplarCharacters`, so the source of a set does not change the order
// of its letters.
std::vector<std::string> membersOf(const icu::UnicodeSet& set) {
  std::vector<std::pair<std::u32string, std::string>> members;
  icu::UnicodeSetIterator it(set);
  while (it.next()) {
    const icu::UnicodeString member =
        it.isString() ? it.getString() : icu::UnicodeString(it.getCodepoint());
    members.emplace_back(codePoints(member), utf8(member));
  }
  std::sort(members.begin(), members.end());
  std::vector<std::string> out;
  for (auto& [points, text] : members) out.push_back(std::move(text));
  return out;
}

// A failed lookup, including a name too long for the buffer, gives an empty string, from which
// `baseNames` derives nothing.
std::string characterName(UChar32 c) {
  char buffer[256];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_charName(c, U_UNICODE_CHAR_NAME, buffer, sizeof buffer, &status);
  return U_SUCCESS(status) ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// "LATIN SMALL LETTER D WITH STROKE" names the letter "LATIN SMALL LETTER D"
// with something added; "LATIN SMALL LETTER AE" and "LATIN SMALL LIGATURE
// OE" are built on "LATIN SMALL LETTER A" and "...O".
std::vector<std::string> baseNames(const std::string& name) {
  std::vector<std::string> out;
  if (const size_t with = name.find(" WITH "); with != std::string::npos)
    out.push_back(name.substr(0, with));
  for (const char* word : {" LETTER ", " LIGATURE "}) {
    const size_t at = name.find(word);
    if (at == std::string::npos) continue;
    const size_t letter = at + std::string_view(word).size();
    // Just the first letter of the following word is kept, so "SHARP S" leads to S and "THORN" to
    // T.
    if (letter < name.size()) out.push_back(name.substr(0, at) + " LETTER " + name[letter]);
  }
  return out;
}

UScriptCode scriptOf(UChar32 c) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(c, &status);
  return U_SUCCESS(status) ? script : USCRIPT_INVALID_CODE;
}

}  // namespace

std::vector<std::string> icuExemplarCharacters(const std::string& language, bool auxiliary) {
  UErrorCode status = U_ZERO_ERROR;
  ULocaleData* data = ulocdata_open(language.c_str(), &status);
  // With no set passed in, ICU allocates one that this function must close. `membersOf` copies the
  // text out before that happens.
  USet* set = ulocdata_getExemplarSet(
      data, nullptr, 0, auxiliary ? ULOCDATA_ES_AUXILIARY : ULOCDATA_ES_STANDARD, &status);
  ulocdata_close(data);
  std::vector<std::string> out;
  // The root's set is nobody's alphabet.
  if (U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING)
    out = membersOf(*icu::UnicodeSet::fromUSet(set));
  if (set) uset_close(set);
  return out;
}

// Expects "key_rows" to be checked already, as `withGeneratedOptions` does; here a wrong shape
// surfaces as an exception from the JSON library.
nlohmann::json withLeftoverLetters(const nlohmann::json& layout,
                                   const std::vector<std::string>& main) {
  nlohmann::json out = layout;
  nlohmann::json& options = out["options"];
  if (options.is_null()) options = nlohmann::json::object();
  std::set<std::string> typeable;
  std::map<std::string, std::string> keyByName;
  std::map<UChar32, std::string> keyByCodePoint;
  std::string lastKey;
  for (const nlohmann::json& row : out.at("key_rows")) {
    for (const nlohmann::json& key : row) {
      const std::string identifier = key.get<std::string>();
      typeable.insert(identifier);
      lastKey = identifier;
      const icu::UnicodeString text = icu::UnicodeString::fromUTF8(identifier);
      // Keys of several characters, such as "shift", stay out of both lookups and can be chosen
      // only as the last key. When two keys share a character, the first one wins.
      if (text.countChar32() == 1) {
        keyByName.emplace(characterName(text.char32At(0)), identifier);
        keyByCodePoint.emplace(text.char32At(0), identifier);
      }
    }
  }
  for (const auto& [key, list] : options.items())
    for (const nlohmann::json& option : list) typeable.insert(option.get<std::string>());
  if (lastKey.empty()) return out;

  // The set removes duplicates and sorts by UTF-8 bytes, which is code-point order, so options are
  // appended in an order independent of `main`.
  std::set<std::string> letters;
  for (const std::string& member : main) {
    if (typeable.count(member)) continue;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(member);
    // A letter with marks ("ײַ") is placed whole, beside its letter.
    bool marked = text.countChar32() > 1;
    // Stays true only while every code point after the first is a mark; "ch" fails at the h and is
    // split below.
    for (int32_t i = text.moveIndex32(0, 1); marked && i < text.length();
         i = text.moveIndex32(i, 1))
      marked = (U_GET_GC_MASK(text.char32At(i)) & U_GC_M_MASK) != 0;
    if (marked && u_hasBinaryProperty(text.char32At(0), UCHAR_ALPHABETIC) &&
        !u_isupper(text.char32At(0))) {
      letters.insert(member);
      continue;
    }
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
      const UChar32 c = text.char32At(i);
      // The separate test for marks is needed because Unicode counts some combining vowel signs as
      // alphabetic.
      if (!u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_isupper(c) ||
          (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0)
        continue;
      std::string letter = utf8(icu::UnicodeString(c));
      if (!typeable.count(letter)) letters.insert(std::move(letter));
    }
  }
  for (const std::string& letter : letters) {
    // A letter with marks is placed by its first code point alone.
    const UChar32 c = icu::UnicodeString::fromUTF8(letter).char32At(0);
    std::string target;
    for (const std::string& base : baseNames(characterName(c))) {
      if (auto found = keyByName.find(base); found != keyByName.end()) {
        target = found->second;
        break;
      }
    }
    if (target.empty()) {
      // The entry before the lower bound is the nearest key below the letter: ж (U+0436) finds д
      // (U+0434). The script test stops a Cyrillic letter from landing on a Latin key that merely
      // precedes it.
      const auto after = keyByCodePoint.lower_bound(c);
      if (after != keyByCodePoint.begin() && scriptOf(std::prev(after)->first) == scriptOf(c))
        target = std::prev(after)->second;
    }
    if (target.empty()) target = lastKey;
    nlohmann::json& list = options[target];
    if (list.is_null()) list = nlohmann::json::array();
    list.push_back(letter);
  }
  return out;
}

}  // namespace keylayouts
