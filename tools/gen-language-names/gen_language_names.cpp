// gen-language-names <source.json> <output.inc>
//
// Writes the language-names table as a C++ raw string literal. The source
// holds the interface languages in table order, the English column as
// shipped, the keys only English names, and per language the names ICU cannot
// give (headings, short Chinese names, "auto") or that the product words its
// own way. Every other name comes from icu::LocaleDisplayNames without
// substitution, so a key ICU cannot name fails the build instead of shipping
// its code as its name. Output is deterministic: columns in table order, keys
// in the order of the English column.

#include <unicode/brkiter.h>
#include <unicode/locdspnm.h>
#include <unicode/normalizer2.h>
#include <unicode/resbund.h>
#include <unicode/uclean.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string icuLocaleOf(std::string tag) {
  for (char& c : tag)
    if (c == '-') c = '_';
  return tag;
}

// Keys whose code differs from the one ICU knows the language by.
const std::map<std::string, std::string> kLanguageAliases = {
    {"iw", "he"}, {"jw", "jv"}, {"tl", "fil"}};

class Namer {
 public:
  explicit Namer(const std::string& interfaceLanguage)
      : locale_(icuLocaleOf(interfaceLanguage).c_str()) {
    UDisplayContext contexts[] = {UDISPCTX_NO_SUBSTITUTE, UDISPCTX_STANDARD_NAMES,
                                  UDISPCTX_CAPITALIZATION_NONE};
    names_.reset(icu::LocaleDisplayNames::createInstance(locale_, contexts, 3));
    if (!names_) throw std::runtime_error("no display names for " + interfaceLanguage);
    UErrorCode status = U_ZERO_ERROR;
    icu::ResourceBundle bundle(U_ICUDATA_NAME "-lang", locale_, status);
    icu::ResourceBundle patterns = bundle.getWithFallback("localeDisplayPattern", status);
    pattern_ = patterns.getStringEx("pattern", status);
    if (U_FAILURE(status)) throw std::runtime_error("no display pattern for " + interfaceLanguage);
  }

  // The name of a language or dialect key, in the shape of the English
  // column: "Language (Region)", the French of France as plain French, and
  // the Chinese forms by script, or Cantonese beside Chinese. Absent when
  // ICU has no name.
  std::optional<icu::UnicodeString> name(const std::string& key) const {
    if (key == "zh-CN") return locale("zh_Hans");
    if (key == "zh-TW") return locale("zh_Hant");
    if (key == "zh-HK") {
      auto chinese = language("zh");
      auto cantonese = language("yue");
      if (!chinese || !cantonese) return std::nullopt;
      icu::UnicodeString out = pattern_;
      out.findAndReplace("{0}", *chinese);
      out.findAndReplace("{1}", *cantonese);
      return out;
    }
    if (key == "fr-FR") return language("fr");
    if (key == "en-UK") return locale("en_GB");
    if (key.find('-') != std::string::npos) return locale(icuLocaleOf(key));
    if (auto alias = kLanguageAliases.find(key); alias != kLanguageAliases.end())
      return language(alias->second);
    return language(key);
  }

  // The first character in title case, as names stand at the start of a
  // list entry.
  icu::UnicodeString capitalized(const icu::UnicodeString& text) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(locale_, status));
    if (U_FAILURE(status)) throw std::runtime_error("no character break iterator");
    characters->setText(text);
    characters->first();
    const int32_t end = characters->next();
    if (end == icu::BreakIterator::DONE) return text;
    icu::UnicodeString first = text.tempSubString(0, end);
    first.toTitle(nullptr, locale_, U_TITLECASE_NO_LOWERCASE);
    return first + text.tempSubString(end);
  }

 private:
  static std::optional<icu::UnicodeString> present(const icu::UnicodeString& text) {
    if (text.isBogus() || text.isEmpty()) return std::nullopt;
    return text;
  }
  std::optional<icu::UnicodeString> language(const std::string& code) const {
    icu::UnicodeString out;
    names_->languageDisplayName(code.c_str(), out);
    return present(out);
  }
  std::optional<icu::UnicodeString> locale(const std::string& id) const {
    icu::UnicodeString out;
    names_->localeDisplayName(id.c_str(), out);
    return present(out);
  }

  icu::Locale locale_;
  std::unique_ptr<icu::LocaleDisplayNames> names_;
  icu::UnicodeString pattern_;
};

std::string nfc(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString out = normalizer->normalize(icu::UnicodeString::fromUTF8(text), status);
  if (U_FAILURE(status)) throw std::runtime_error("cannot normalize " + text);
  return utf8(out);
}

Json column(const std::string& language, const Json& source) {
  const Json& english = source.at("en");
  const Json& englishOnly = source.at("englishOnly");
  const Json overrides = source.at("overrides").value(language, Json::object());
  Namer namer(language);
  Json out = Json::object();
  for (const auto& [key, englishName] : english.items()) {
    if (std::find(englishOnly.begin(), englishOnly.end(), key) != englishOnly.end()) continue;
    if (auto given = overrides.find(key); given != overrides.end()) {
      out[key] = nfc(given->get<std::string>());
      continue;
    }
    auto name = namer.name(key);
    if (!name) throw std::runtime_error("ICU has no " + language + " name for \"" + key + "\"");
    const std::string text = nfc(utf8(namer.capitalized(*name)));
    if (text == key)
      throw std::runtime_error("the " + language + " name of \"" + key + "\" is the key itself");
    out[key] = text;
  }
  for (const auto& [key, value] : overrides.items())
    if (!english.contains(key))
      throw std::runtime_error("override of unknown key \"" + key + "\" for " + language);
  return out;
}

int run(const char* sourcePath, const char* outputPath) {
  std::ifstream in(sourcePath, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + sourcePath);
  const Json source = Json::parse(in);

  Json table = Json::object();
  for (const auto& entry : source.at("interfaceLanguages")) {
    const std::string language = entry.get<std::string>();
    table[language] = language == "en" ? source.at("en") : column(language, source);
  }
  for (const auto& [language, names] : source.at("overrides").items())
    if (!table.contains(language))
      throw std::runtime_error("overrides for " + language + ", which is no interface language");

  const std::string json = table.dump();
  const std::string delimiter = "names";
  if (json.find(")" + delimiter + "\"") != std::string::npos)
    throw std::runtime_error("the table holds the raw string's closing delimiter");
  std::ostringstream text;
  text << "// Made by tools/gen-language-names from "
       << "resources/languages/language-names.json.\n"
       << "R\"" << delimiter << "(" << json << ")" << delimiter << "\"\n";

  // Write to a temporary and rename, so that a failed run leaves no output
  // behind for the build to take as current.
  const std::string temporary = std::string(outputPath) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text.str();
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
  }
  if (std::rename(temporary.c_str(), outputPath) != 0)
    throw std::runtime_error(std::string("cannot write ") + outputPath);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen-language-names <source.json> <output.inc>\n";
    return 2;
  }
  int status = 1;
  try {
    status = run(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::cerr << "gen-language-names: " << error.what() << "\n";
  }
  u_cleanup();
  return status;
}
