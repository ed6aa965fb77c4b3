#include "tools/keylayouts/options/ExemplarOptions.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>

#include <algorithm>
#include <set>

namespace keylayouts {
namespace {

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
    if (!replaced) out += escaped[i++];
  }
  return out;
}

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
  if (decomposed.size() <= base.size() || !decomposed.starts_with(base)) return false;
  return std::all_of(
      decomposed.begin() + static_cast<std::ptrdiff_t>(base.size()), decomposed.end(),
      [](char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; });
}

}  // namespace

std::vector<std::string> exemplarCharacters(std::string_view cldrXml, std::string_view type) {
  const std::string open = type.empty() ? std::string("<exemplarCharacters>")
                                        : "<exemplarCharacters type=\"" + std::string(type) + "\">";
  const size_t start = cldrXml.find(open);
  const size_t end = start == std::string_view::npos ? std::string_view::npos
                                                     : cldrXml.find("</exemplarCharacters>", start);
  if (end == std::string_view::npos)
    throw GeneratorError("no exemplar set " + (type.empty() ? "main" : std::string(type)));
  const std::string pattern =
      xmlText(cldrXml.substr(start + open.size(), end - start - open.size()));
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeSet set(icu::UnicodeString::fromUTF8(pattern), status);
  if (U_FAILURE(status)) throw GeneratorError("exemplar set does not read: " + pattern);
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
  if (base.empty() || !u_hasBinaryProperty(static_cast<UChar32>(base.front()), UCHAR_ALPHABETIC))
    return {};
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto* set : {&main, &auxiliary}) {
    for (const std::string& letter : *set) {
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
  nlohmann::json& options = out["options"];
  if (options.is_null()) options = nlohmann::json::object();
  if (!options.is_object()) throw GeneratorError("\"options\" is an object");
  for (const nlohmann::json& row : *rows) {
    if (!row.is_array()) throw GeneratorError("every key row is a list");
    for (const nlohmann::json& key : row) {
      if (!key.is_string()) throw GeneratorError("every key is a string");
      const std::string identifier = key.get<std::string>();
      if (options.contains(identifier)) continue;
      std::vector<std::string> generated = decomposedOptions(identifier, main, auxiliary);
      if (!generated.empty()) options[identifier] = std::move(generated);
    }
  }
  return out;
}

}  // namespace keylayouts
