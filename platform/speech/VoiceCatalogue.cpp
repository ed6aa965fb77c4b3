/*
 * Joins a JSON mapping with what eSpeak NG reports as present, and answers lookups from vectors
 * computed once. Loading reads the mapping first, then lists the library's voices on the eSpeak
 * queue; the constructor then finds by binary search which mappings count as installed, so the
 * listings must arrive sorted. The catalogue in force is a process-wide atomic pointer, with a
 * lazily built shared instance behind it. Language tags are put into one comparable form before
 * they are compared.
 */
#include "platform/speech/VoiceCatalogue.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/dispatch/Clock.h"
#include "platform/files/Bundle.h"
#include "platform/speech/EspeakLibrary.h"

namespace platform::speech {
namespace {

// Not owned; null selects the shared catalogue. The release store in install pairs with the
// acquire load in current, so a thread that sees the pointer also sees the finished object behind
// it.
std::atomic<const VoiceCatalogue*> installedCatalogue{nullptr};

struct EspeakListing {
  std::vector<std::string> voices;
  std::vector<std::string> variants;
  std::vector<std::string> languages;
};

// The languages eSpeak NG's voices speak ("en-us", "de", …): each entry of a
// voice's list is a priority byte and a text, and an empty text ends it.
std::vector<std::string> spokenLanguages(const espeak_VOICE** voices) {
  std::vector<std::string> out;
  for (; voices != nullptr && *voices != nullptr; ++voices) {
    const char* entry = (*voices)->languages;
    // For the bytes 5, "en", 0, 0 the first pass takes "en" and moves on by 1 + 2 + 1 = 4 bytes,
    // onto the closing 0, which ends the loop.
    while (entry != nullptr && *entry != 0 && entry[1] != 0) {
      std::string language(entry + 1);
      entry += 1 + language.size() + 1;
      out.push_back(VoiceCatalogue::comparableTag(language));
    }
  }
  // espeakLanguage searches this list by binary search. Sorting also has to come before unique,
  // which drops only neighbouring duplicates, and several voices may speak one language.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::string> sortedIdentifiers(const espeak_VOICE** voices, std::string_view prefix) {
  std::vector<std::string> out;
  for (; voices != nullptr && *voices != nullptr; ++voices) {
    if ((*voices)->identifier == nullptr) continue;
    std::string_view identifier((*voices)->identifier);
    if (!identifier.starts_with(prefix)) continue;
    // With the prefix "!v/", "!v/f3" becomes "f3"; with an empty prefix each identifier is kept
    // whole.
    out.emplace_back(identifier.substr(prefix.size()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

EspeakListing listEspeak(const std::optional<std::filesystem::path>& dataPath) {
  // Setting the path, listing and setting it back form one job, so no other job on this queue runs
  // while the path points elsewhere.
  return espeakQueue().sync([&] {
    // A named string, so that the characters behind c_str() still exist during the call below.
    const std::string path = dataPath ? dataPath->string() : std::string();
    espeak().ng_InitializePath(dataPath ? path.c_str() : nullptr);
    EspeakListing listing;
    listing.voices = sortedIdentifiers(espeak().ListVoices(nullptr), "");
    listing.languages = spokenLanguages(espeak().ListVoices(nullptr));
    // Variants are asked for separately, through the language "variant". Their prefix is cut so
    // that they compare equal to the mapping's form, such as "f3".
    espeak_VOICE spec{};
    spec.languages = "variant";
    listing.variants = sortedIdentifiers(espeak().ListVoices(&spec), "!v/");
    // Synthesis that follows reads its voices from the default place.
    if (dataPath) espeak().ng_InitializePath(nullptr);
    return listing;
  });
}

// Other text gives no gender, which readMappings accepts rather than rejecting the file.
std::optional<VoiceGender> genderFromText(const std::string& text) {
  if (text == "male") return VoiceGender::male;
  if (text == "female") return VoiceGender::female;
  return std::nullopt;
}

std::optional<std::vector<EspeakVoiceCatalogue::Mapping>> readMappings(
    const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // With exceptions turned off, malformed or empty text yields a discarded value, which is not an
  // object and so fails the next check.
  const auto document = nlohmann::json::parse(in, nullptr, false);
  if (!document.is_object() || !document.contains("voices") || !document["voices"].is_array())
    return std::nullopt;
  std::vector<EspeakVoiceCatalogue::Mapping> mappings;
  for (const auto& entry : document["voices"]) {
    auto text = [&](const char* key) -> std::optional<std::string> {
      // The contains test has to precede the lookup: operator[] on a const object requires the key
      // to exist. A value of another type counts as missing.
      if (!entry.is_object() || !entry.contains(key) || !entry[key].is_string())
        return std::nullopt;
      return entry[key].get<std::string>();
    };
    auto name = text("name");
    auto language = text("language");
    auto espeak = text("espeak");
    // One entry without a required text rejects the whole mapping; it is not skipped.
    if (!name || !language || !espeak) return std::nullopt;
    EspeakVoiceCatalogue::Mapping mapping;
    mapping.voice = {*name, *language};
    mapping.espeakVoice = *espeak;
    // Without an identifier of its own, a voice is known by its name.
    mapping.identifier = text("identifier").value_or(*name);
    if (auto gender = text("gender")) mapping.gender = genderFromText(*gender);
    mapping.variant = text("variant").value_or("");
    mapping.isDefault =
        entry.contains("default") && entry["default"].is_boolean() && entry["default"].get<bool>();
    mappings.push_back(std::move(mapping));
  }
  return mappings;
}

}  // namespace

// The whole tag has to match: "uk" does not find a voice for "uk-UA".
bool VoiceCatalogue::hasVoice(std::string_view forLanguage) const {
  const std::string wanted = comparableTag(forLanguage);
  const auto voices = installedVoices();
  return std::any_of(voices.begin(), voices.end(), [&](const InstalledVoice& voice) {
    return comparableTag(voice.language) == wanted;
  });
}

// Folds ASCII letters only, independent of the process locale: "UK_ ua" becomes "uk-ua".
std::string VoiceCatalogue::comparableTag(std::string_view tag) {
  std::string out;
  for (char c : tag) {
    if (c == ' ') continue;
    if (c == '_') c = '-';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out.push_back(c);
  }
  return out;
}

std::optional<SpeechVoice> VoiceCatalogue::voiceWithIdentifier(std::string_view identifier) const {
  // The loop runs over a temporary copy of the list, so the match can be moved out without
  // touching the catalogue.
  for (SpeechVoice& voice : speechVoices())
    if (voice.identifier == identifier) return std::move(voice);
  return std::nullopt;
}

const VoiceCatalogue& VoiceCatalogue::current() {
  // The shared catalogue is built only when this finds none installed, so a replacement in force
  // avoids loading eSpeak NG here.
  if (const VoiceCatalogue* catalogue = installedCatalogue.load(std::memory_order_acquire))
    return *catalogue;
  return EspeakVoiceCatalogue::shared();
}

void VoiceCatalogue::install(const VoiceCatalogue* catalogue) {
  installedCatalogue.store(catalogue, std::memory_order_release);
}

EspeakVoiceCatalogue::EspeakVoiceCatalogue(std::vector<Mapping> mappings,
                                           std::vector<std::string> espeakVoices,
                                           std::vector<std::string> espeakVariants)
    : mappings_(std::move(mappings)),
      espeakVoices_(std::move(espeakVoices)),
      espeakVariants_(std::move(espeakVariants)) {
  // Each mapping adds one entry to voices_, installed or not, so both vectors share their indexes;
  // voiceForLanguage relies on that.
  for (const Mapping& mapping : mappings_) {
    const bool installed =
        std::binary_search(espeakVoices_.begin(), espeakVoices_.end(), mapping.espeakVoice) &&
        (mapping.variant.empty() ||
         std::binary_search(espeakVariants_.begin(), espeakVariants_.end(), mapping.variant));
    if (installed) installed_.push_back(mapping.voice);
    voices_.push_back({mapping.identifier, mapping.voice.name, mapping.voice.language,
                       mapping.gender, installed});
  }
}

// Returns the first default for the language even when it is not installed; the caller can tell
// from its `installed` field.
std::optional<SpeechVoice> EspeakVoiceCatalogue::voiceForLanguage(std::string_view language) const {
  const std::string wanted = comparableTag(language);
  for (size_t i = 0; i < mappings_.size(); ++i)
    if (mappings_[i].isDefault && comparableTag(mappings_[i].voice.language) == wanted)
      return voices_[i];
  return std::nullopt;
}

std::optional<std::string> EspeakVoiceCatalogue::espeakLanguage(std::string_view tag) const {
  std::string wanted = comparableTag(tag);
  // "de-DE" is first sought as "de-de", then as "de". A tag without "-" stays the same for the
  // second attempt, and an empty one is never sought.
  for (int attempt = 0; attempt < 2 && !wanted.empty(); ++attempt) {
    if (std::binary_search(espeakLanguages_.begin(), espeakLanguages_.end(), wanted)) return wanted;
    wanted = wanted.substr(0, wanted.find('-'));  // then the language alone
  }
  return std::nullopt;
}

// The pointer leads into mappings_, so it must not be used after the catalogue is gone.
const EspeakVoiceCatalogue::Mapping* EspeakVoiceCatalogue::mapping(
    std::string_view identifier) const {
  for (const Mapping& mapping : mappings_)
    if (mapping.identifier == identifier) return &mapping;
  return nullptr;
}

std::optional<EspeakVoiceCatalogue> EspeakVoiceCatalogue::load(
    const std::filesystem::path& mapping, std::optional<std::filesystem::path> espeakDataPath) {
  // Read before the listing, so an unusable mapping returns without calling eSpeak NG.
  auto mappings = readMappings(mapping);
  if (!mappings) return std::nullopt;
  auto listing = listEspeak(espeakDataPath);
  EspeakVoiceCatalogue catalogue(std::move(*mappings), std::move(listing.voices),
                                 std::move(listing.variants));
  catalogue.espeakLanguages_ = std::move(listing.languages);
  return catalogue;
}

const EspeakVoiceCatalogue& EspeakVoiceCatalogue::shared() {
  // Initialised once, even when several threads come first together. A missing resource and a
  // failed load both leave an empty catalogue, and neither is tried again.
  static const EspeakVoiceCatalogue catalogue = [] {
    if (auto path = files::Bundle::main().pathForResource("platform-voices", "json", "speech"))
      if (auto loaded = load(*path)) return std::move(*loaded);
    return EspeakVoiceCatalogue({}, {}, {});
  }();
  return catalogue;
}

dispatch::SerialQueue& espeakQueue() {
  // The clock the queue's worker reads is made first, so that it is
  // destroyed after the queue: at exit the queue lets a synthesis under way
  // finish and stops its worker while the clock still exists.
  (void)dispatch::RealClock::instance();
  static dispatch::SerialQueue queue("eSpeak NG");
  return queue;
}

}  // namespace platform::speech
