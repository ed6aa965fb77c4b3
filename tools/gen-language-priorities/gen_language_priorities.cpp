// gen-language-priorities <seed.json> <output.inc>
//
// Writes the popular translation directions of every country as a C++ raw
// string literal: one JSON object, one member per line in alphabetical
// order, each an array of [source, target] language keys, most popular
// first.
//
// The seed gives every member's pair count and most popular pair, and some
// members in full. The rest of a member is filled in this order until it has
// its count, never naming a pair twice:
//   the first pair the other way round;
//   for each language of the member (its first pair's two, then up to
//   `ownLanguagesPerMember` that ICU's likely subtags tie to the country,
//   then the seed's global order of popular languages): the hub language
//   (the first pair's source) into it and back; the hub into itself comes
//   right after the first two such directions, as people also check their
//   own language.
// A country's own languages are the likely language of "und_XX" and every
// language whose likely country is XX, in the seed's key order; only keys of
// the seed's language list count.

#include <unicode/locid.h>
#include <unicode/uclean.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::json;
using Pair = std::pair<std::string, std::string>;

// Keys whose code differs from the one ICU knows the language by.
const std::map<std::string, std::string> kKeyToIcu = {{"iw", "he"},         {"jw", "jv"},
                                                      {"tl", "fil"},        {"no", "nb"},
                                                      {"zh-CN", "zh_Hans"}, {"zh-TW", "zh_Hant"}};

icu::Locale likely(const std::string& tag) {
  icu::Locale locale(tag.c_str());
  UErrorCode status = U_ZERO_ERROR;
  locale.addLikelySubtags(status);
  if (U_FAILURE(status)) throw std::runtime_error("no likely subtags for " + tag);
  return locale;
}

class Generator {
 public:
  explicit Generator(const Json& seed)
      : seed_(seed), keys_(seed.at("languageKeys").get<std::vector<std::string>>()) {
    known_.insert(keys_.begin(), keys_.end());
    for (const std::string& key : keys_) {
      auto it = kKeyToIcu.find(key);
      icu::Locale locale = likely(it == kKeyToIcu.end() ? key : it->second);
      homeKeys_[locale.getCountry()].push_back(key);
    }
  }

  std::vector<Pair> member(const std::string& code) const {
    const Json& entry = seed_.at("members").at(code);
    const size_t count = entry.at("count").get<size_t>();
    std::vector<Pair> pairs;
    if (auto row = seed_.at("rows").find(code); row != seed_.at("rows").end()) {
      for (const auto& pair : *row) pairs.emplace_back(pair.at(0), pair.at(1));
      if (pairs.size() != count || pairs.front() != firstPair(entry))
        throw std::runtime_error("row " + code + " disagrees with its member entry");
      return pairs;
    }
    const Pair first = firstPair(entry);
    auto add = [&](const Pair& pair) {
      if (pairs.size() < count && std::find(pairs.begin(), pairs.end(), pair) == pairs.end())
        pairs.push_back(pair);
    };
    add(first);
    add({first.second, first.first});
    const std::string& hub = first.first;
    for (const std::string& language : languagesOf(code, first)) {
      if (language == hub) continue;
      add({hub, language});
      add({language, hub});
      if (pairs.size() == 4) add({hub, hub});
    }
    if (pairs.size() != count)
      throw std::runtime_error("member " + code + " cannot be filled to its count");
    return pairs;
  }

 private:
  Pair firstPair(const Json& entry) const {
    Pair pair{entry.at("first").at(0), entry.at("first").at(1)};
    if (!known_.count(pair.first) || !known_.count(pair.second))
      throw std::runtime_error("unknown language in " + entry.dump());
    return pair;
  }

  std::optional<std::string> keyOf(const icu::Locale& locale) const {
    std::string language = locale.getLanguage();
    if (language == "zh") return std::string(locale.getScript()) == "Hant" ? "zh-TW" : "zh-CN";
    for (const auto& [key, icu] : kKeyToIcu)
      if (icu == language) return key;
    if (known_.count(language)) return language;
    return std::nullopt;
  }

  std::vector<std::string> ownLanguages(const std::string& code) const {
    std::string region = code;
    std::transform(region.begin(), region.end(), region.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::vector<std::string> own;
    icu::Locale regional = likely("und_" + region);
    if (region == regional.getCountry())
      if (auto key = keyOf(regional)) own.push_back(*key);
    if (auto it = homeKeys_.find(region); it != homeKeys_.end())
      for (const std::string& key : it->second)
        if (std::find(own.begin(), own.end(), key) == own.end()) own.push_back(key);
    own.resize(std::min(own.size(), seed_.at("ownLanguagesPerMember").get<size_t>()));
    return own;
  }

  std::vector<std::string> languagesOf(const std::string& code, const Pair& first) const {
    std::vector<std::string> languages;
    auto add = [&](const std::string& language) {
      if (!known_.count(language)) throw std::runtime_error("unknown language " + language);
      if (std::find(languages.begin(), languages.end(), language) == languages.end())
        languages.push_back(language);
    };
    add(first.first);
    add(first.second);
    for (const std::string& language : ownLanguages(code)) add(language);
    for (const auto& language : seed_.at("globalOrder")) add(language.get<std::string>());
    return languages;
  }

  const Json& seed_;
  std::vector<std::string> keys_;
  std::set<std::string> known_;
  std::map<std::string, std::vector<std::string>> homeKeys_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen-language-priorities <seed.json> <output.inc>\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1]);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    const Json seed = Json::parse(in);
    Generator generator(seed);
    std::ostringstream text;
    text << "{\n";
    const Json& members = seed.at("members");
    size_t index = 0;
    // nlohmann::json keeps object members sorted by key.
    for (const auto& [code, entry] : members.items()) {
      Json pairs = Json::array();
      for (const auto& [source, target] : generator.member(code))
        pairs.push_back(Json::array({source, target}));
      text << Json(code).dump() << ':' << pairs.dump();
      text << (++index < members.size() ? ",\n" : "\n");
    }
    text << "}\n";
    const std::string json = text.str();
    if (json.find(")json\"") != std::string::npos) throw std::runtime_error("delimiter in text");
    std::ofstream out(argv[2], std::ios::binary);
    out << "// Generated by gen-language-priorities; do not edit.\n"
        << "R\"json(" << json << ")json\"\n";
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& error) {
    std::cerr << "gen-language-priorities: " << error.what() << "\n";
    u_cleanup();
    return 1;
  }
  u_cleanup();
  return 0;
}
