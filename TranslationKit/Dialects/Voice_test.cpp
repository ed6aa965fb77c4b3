/*
 * Checks how a voice's provider is read back from stored text, how voices and speech recognition
 * entries compare and hash, and that the small vocabularies accept only their exact raw values.
 * Most tests build values directly and compare them with a written expectation. The provider tests
 * are the exception in needing two inputs, because an apple provider is rebuilt from its raw value
 * together with a language.
 */
#include "TranslationKit/Dialects/Voice.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "TranslationKit/Dialects/Asr.h"

namespace translationkit {
namespace {

using Provider = Voice::Provider;
using Source = Voice::Source;

// Only the text "apple" depends on the language: it gives a provider with en_gb and nothing
// without one. The three other accepted texts give the online provider whatever language comes
// along, so "ispeech" with en_gb and "ispeech" alone read the same. Matching is exact, so a
// capital letter or a leading blank is refused.
TEST(VoiceProvider, ReadBackFromStoredText) {
  struct Case {
    std::string_view value;
    std::optional<AppleVoiceLanguage> language;
    // Empty when the text, or the text with this language, must be refused.
    std::optional<Provider> expected;
  };
  const Case cases[] = {
      {"apple", std::nullopt, std::nullopt},
      {"apple", AppleVoiceLanguage::en_gb, Provider::apple(AppleVoiceLanguage::en_gb)},
      {"apple", AppleVoiceLanguage::uk_ua, Provider::apple(AppleVoiceLanguage::uk_ua)},
      {"Apple", std::nullopt, std::nullopt},
      {"Apple", AppleVoiceLanguage::en_gb, std::nullopt},
      {"quorvex", std::nullopt, Provider::quorvex()},
      {"qv_online", AppleVoiceLanguage::de_de, Provider::quorvex()},
      {"ispeech", std::nullopt, Provider::quorvex()},
      {"ispeech", AppleVoiceLanguage::en_gb, Provider::quorvex()},
      {"Quorvex", std::nullopt, std::nullopt},
      {"qv_offline", std::nullopt, std::nullopt},
      {"", AppleVoiceLanguage::en_us, std::nullopt},
      {" apple", AppleVoiceLanguage::en_us, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Provider::fromValue(c.value, c.language), c.expected)
        << "\"" << c.value << "\" with " << (c.language ? rawValue(*c.language) : "no language");
}

TEST(VoiceProvider, RawValueAndSource) {
  const Provider apple = Provider::apple(AppleVoiceLanguage::en_gb);
  EXPECT_EQ(apple.rawValue(), "apple");
  EXPECT_EQ(apple.source(), Source::offline);
  EXPECT_EQ(apple.appleLanguage(), AppleVoiceLanguage::en_gb);
  // A different language leaves the raw value unchanged, so the language has to be stored beside
  // it.
  EXPECT_EQ(Provider::apple(AppleVoiceLanguage::ja_jp).rawValue(), "apple");
  EXPECT_EQ(Provider::quorvex().rawValue(), "quorvex");
  EXPECT_EQ(Provider::quorvex().source(), Source::online);
  EXPECT_FALSE(Provider::quorvex().appleLanguage());
  // The raw value alone does not carry the language; read back it needs it.
  EXPECT_FALSE(Provider::fromValue(apple.rawValue(), std::nullopt));
  EXPECT_EQ(Provider::fromValue(apple.rawValue(), apple.appleLanguage()), apple);
  EXPECT_EQ(Provider::fromValue(Provider::quorvex().rawValue(), std::nullopt), Provider::quorvex());
}

TEST(Voice, EqualityAndHashingFollowEveryField) {
  const Voice daniel{VoiceKey::daniel, Voice::Gender::male,
                     Provider::apple(AppleVoiceLanguage::en_gb)};
  // Each later entry differs from the first in one respect: language, provider, gender, then key.
  // An equality that skipped one of these would make an entry equal to daniel.
  const Voice voices[] = {
      daniel,
      {VoiceKey::daniel, Voice::Gender::male, Provider::apple(AppleVoiceLanguage::en_us)},
      {VoiceKey::daniel, Voice::Gender::male, Provider::quorvex()},
      {VoiceKey::daniel, Voice::Gender::female, Provider::apple(AppleVoiceLanguage::en_gb)},
      {VoiceKey::daniel_fr, Voice::Gender::male, Provider::apple(AppleVoiceLanguage::en_gb)},
  };
  // All 25 ordered pairs are compared, so symmetry is covered along with each entry being equal to
  // itself.
  for (std::size_t i = 0; i < std::size(voices); ++i)
    for (std::size_t j = 0; j < std::size(voices); ++j)
      EXPECT_EQ(voices[i] == voices[j], i == j) << i << " vs " << j;

  const Voice copy = daniel;
  // Only equal voices are required to hash alike. Different hashes for unequal voices are not
  // asserted, since collisions are allowed.
  EXPECT_EQ(std::hash<Voice>{}(copy), std::hash<Voice>{}(daniel));
  std::unordered_set<Voice> set(std::begin(voices), std::end(voices));
  // The copy equals an entry already in the set, so the size must stay at five.
  set.insert(copy);
  EXPECT_EQ(set.size(), std::size(voices));

  std::unordered_set<Provider> providers = {
      Provider::quorvex(), Provider::quorvex(), Provider::apple(AppleVoiceLanguage::en_gb),
      Provider::apple(AppleVoiceLanguage::en_gb), Provider::apple(AppleVoiceLanguage::en_us)};
  // Five providers go in, two of them duplicates; the online one and apple with en_gb and en_us
  // remain.
  EXPECT_EQ(providers.size(), 3u);
}

TEST(Voice, SpeedScale) {
  EXPECT_LT(Voice::minSpeed, Voice::defaultSpeed);
  EXPECT_LT(Voice::defaultSpeed, Voice::maxSpeed);
  // Exact comparison of doubles works here because 0.0, 0.5 and 1.0 all have exact binary forms.
  EXPECT_EQ(Voice::defaultSpeed, (Voice::minSpeed + Voice::maxSpeed) / 2);
  EXPECT_EQ(Voice::minSpeed, 0.0);
  EXPECT_EQ(Voice::maxSpeed, 1.0);
}

TEST(SmallVocabularies, RawValuesReadBackExactly) {
  EXPECT_EQ(fromString<Voice::Gender>("female"), Voice::Gender::female);
  EXPECT_EQ(fromString<Voice::Gender>("male"), Voice::Gender::male);
  EXPECT_FALSE(fromString<Voice::Gender>("Male"));
  EXPECT_EQ(fromString<Asr::Provider>("qv_online"), Asr::Provider::quorvexOnline);
  EXPECT_EQ(fromString<Asr::Provider>("qv_offline"), Asr::Provider::quorvexOffline);
  EXPECT_EQ(fromString<Asr::Provider>("android"), Asr::Provider::android);
  // The enumerator's name is not its raw value, which is "qv_online".
  EXPECT_FALSE(fromString<Asr::Provider>("quorvexOnline"));
  // Running over allCases brings a newly listed case into the round trip without a change here.
  for (Asr::Provider provider : allCases<Asr::Provider>())
    EXPECT_EQ(fromString<Asr::Provider>(rawValue(provider)), provider);
  for (Voice::Gender gender : allCases<Voice::Gender>())
    EXPECT_EQ(fromString<Voice::Gender>(rawValue(gender)), gender);
}

TEST(Asr, EqualWhenKeyAndProviderAre) {
  const Asr entry{AsrKey::en_us, Asr::Provider::apple};
  EXPECT_EQ(entry, (Asr{AsrKey::en_us, Asr::Provider::apple}));
  EXPECT_NE(entry, (Asr{AsrKey::en_gb, Asr::Provider::apple}));
  EXPECT_NE(entry, (Asr{AsrKey::en_us, Asr::Provider::quorvexOffline}));
  // Two separately built but equal entries must hash alike, or an unordered container would keep
  // both.
  EXPECT_EQ(std::hash<Asr>{}(entry), std::hash<Asr>{}(Asr{AsrKey::en_us, Asr::Provider::apple}));
}

}  // namespace
}  // namespace translationkit
