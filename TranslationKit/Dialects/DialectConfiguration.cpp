/*
 * Adapts a speech setting to a dialect's voices and converts it to and from the dictionary it is
 * stored as. Choosing a voice asks the current voice catalogue what is installed, so the result
 * depends on the machine and the moment. The parser and the serializer share their key names and
 * raw values, so a key renamed in one has to be renamed in the other.
 */
#include "TranslationKit/Dialects/DialectConfiguration.h"

#include <algorithm>
#include <string>

#include "platform/speech/VoiceCatalogue.h"

namespace translationkit {
namespace {

using platform::defaults::Dictionary;
using platform::defaults::Value;

// A missing key and a value that is not a text both come back empty, so the parser treats them
// alike.
std::optional<std::string> textAt(const Dictionary& values, const char* key) {
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return it->second.asString();
}

bool isInstalled(const Voice& voice,
                 const std::vector<platform::speech::InstalledVoice>& installed) {
  return std::any_of(installed.begin(), installed.end(),
                     [&](const auto& candidate) { return candidate.name == rawValue(voice.key); });
}

}  // namespace

Dialect::Configuration Dialect::Configuration::copy(const Dialect& with,
                                                    std::optional<DialectKey> newDialect,
                                                    std::optional<Voice::Gender> gender,
                                                    std::optional<double> newSpeed) const {
  if (!with.voices()) return *this;
  // The fallback for the returns below: new key and speed, voice unchanged.
  Configuration result{newDialect.value_or(dialect), voice, newSpeed.value_or(speed)};
  if (!gender) return result;

  // Points into the voice list of the given dialect and keeps its order, so the first match below
  // is also the preferred one.
  std::vector<const Voice*> ofGender;
  for (const Voice& candidate : *with.voices())
    if (candidate.gender == *gender) ofGender.push_back(&candidate);
  if (ofGender.empty()) return result;

  const Voice* chosen = nullptr;
  for (const Voice* candidate : ofGender) {
    if (!candidate->provider.isApple()) continue;
    // Asked afresh for every platform voice, as a voice may be installed
    // while the user picks.
    if (isInstalled(*candidate, platform::speech::VoiceCatalogue::current().installedVoices())) {
      chosen = candidate;
      break;
    }
  }
  // No platform voice of this gender is installed. With two platform voices followed by an online
  // one, the online voice is taken; without it, the first platform voice is, so that the wanted
  // gender still holds.
  if (chosen == nullptr) {
    auto online = std::find_if(ofGender.begin(), ofGender.end(),
                               [](const Voice* v) { return !v->provider.isApple(); });
    chosen = online != ofGender.end() ? *online : ofGender.front();
  }
  result.voice = *chosen;
  return result;
}

bool Dialect::Configuration::voiceIsAvailableOnDevice(std::string_view language) {
  return platform::speech::VoiceCatalogue::current().hasVoice(language);
}

// Each required text is fetched and then looked up in its vocabulary, and the first failure ends
// the parse, so a partly read configuration is never returned.
std::optional<Dialect::Configuration> DialectConfigurationParser::parse(const Dictionary& values) {
  const auto dialectText = textAt(values, "dialect");
  const auto dialect = dialectText ? fromString<DialectKey>(*dialectText) : std::nullopt;
  if (!dialect) return std::nullopt;

  const std::string language = textAt(values, "language").value_or("");
  const auto genderText = textAt(values, "gender");
  const auto gender = genderText ? fromString<Voice::Gender>(*genderText) : std::nullopt;
  if (!gender) return std::nullopt;
  const auto voiceText = textAt(values, "voice");
  const auto voiceKey = voiceText ? fromString<VoiceKey>(*voiceText) : std::nullopt;
  if (!voiceKey) return std::nullopt;
  const auto providerText = textAt(values, "provider");
  if (!providerText) return std::nullopt;
  // A language tag without a case is not rejected by itself: it arrives as an empty optional, and
  // the provider text decides whether one is needed.
  const auto provider =
      Voice::Provider::fromValue(*providerText, fromString<AppleVoiceLanguage>(language));
  if (!provider) return std::nullopt;

  // Unlike the texts above, an unreadable speed does not cost the user the stored voice.
  double speed = Voice::defaultSpeed;
  if (auto it = values.find("speed"); it != values.end())
    speed = it->second.asDouble().value_or(Voice::defaultSpeed);
  return Dialect::Configuration{*dialect, Voice{*voiceKey, *gender, *provider}, speed};
}

Dictionary DialectConfigurationParser::serialize(const Dialect::Configuration& configuration) {
  Dictionary values{
      {"dialect", Value(std::string(rawValue(configuration.dialect)))},
      {"speed", Value(configuration.speed)},
      {"gender", Value(std::string(rawValue(configuration.voice.gender)))},
      {"provider", Value(std::string(configuration.voice.provider.rawValue()))},
      {"voice", Value(std::string(rawValue(configuration.voice.key)))},
  };
  // For a provider without a platform language the key is left out rather than written empty.
  if (auto language = configuration.voice.provider.appleLanguage())
    values.emplace("language", Value(std::string(rawValue(*language))));
  return values;
}

}  // namespace translationkit
