/*
 * Checks the numbers a request to speak carries: the volume clamped to its range, the rate derived
 * from a configuration's speed, and the rate scales of the two back ends. Everything here is plain
 * computation on values, so no audio, server or queue is involved.
 */
#include <gtest/gtest.h>

#include "SpeechKit/TextToSpeech/QuorvexTTS.h"
#include "SpeechKit/TextToSpeech/TTSConfiguration.h"
#include "SpeechKit/TextToSpeech/Utterance.h"

namespace speechkit {
namespace {

using translationkit::DialectKey;
using translationkit::Voice;

const Voice kVoice{translationkit::VoiceKey::alice, Voice::Gender::female,
                   Voice::Provider::quorvex()};

TEST(Utterance, NormalizedVolume) {
  struct Case {
    std::optional<double> volume;
    double expected;
  };
  // Covers each way out of the clamp: absent, below, above and within the range. The last must
  // come back unchanged.
  for (const Case& c : {Case{std::nullopt, 1.0}, Case{-0.5, 0.0}, Case{1.7, 1.0}, Case{0.3, 0.3}}) {
    const Utterance utterance("hello", kVoice, DialectKey::en_us, 0.5, c.volume);
    EXPECT_DOUBLE_EQ(utterance.normalizedVolume(), c.expected)
        << (c.volume ? std::to_string(*c.volume) : "absent");
  }
}

TEST(Utterance, RateFromTheConfigurationSpeed) {
  struct Case {
    double speed;
    double rate;
  };
  const double midpoint = (Voice::minSpeed + Voice::maxSpeed) / 2;
  // The last speed lies beyond the scale and shows that nothing clamps it: half a unit over the
  // maximum adds 0.5 to the rate, as the speed scale is one unit wide.
  for (const Case& c : {Case{Voice::minSpeed, 0.0}, Case{midpoint, 0.5}, Case{Voice::maxSpeed, 1.0},
                        Case{Voice::maxSpeed + 0.5, 1.5}}) {
    const translationkit::Dialect::Configuration configuration{DialectKey::fr_fr, kVoice, c.speed};
    // Three arguments pick the constructor that derives the rate, so 0.25 is the volume here and
    // not a rate.
    const Utterance utterance("bonjour", configuration, 0.25);
    ASSERT_TRUE(utterance.rate.has_value());
    EXPECT_DOUBLE_EQ(*utterance.rate, c.rate) << c.speed;
    EXPECT_EQ(utterance.dialect, DialectKey::fr_fr);
    EXPECT_EQ(utterance.voice, kVoice);
    EXPECT_EQ(utterance.volume, 0.25);
  }
  // With an explicit rate the speed is ignored, an absent rate included.
  const translationkit::Dialect::Configuration configuration{DialectKey::fr_fr, kVoice, 0.9};
  // Four arguments pick the other constructor; the empty rate stays empty and is not filled in
  // from the speed of 0.9.
  EXPECT_EQ(Utterance("x", configuration, std::nullopt, std::nullopt).rate, std::nullopt);
  EXPECT_EQ(Utterance("x", configuration, 0.2, std::nullopt).rate, 0.2);
}

TEST(TTSConfiguration, RateScalesAndCaching) {
  struct Case {
    const char* name;
    // A reference, because the type is abstract; the configurations below have to outlive the
    // table.
    const TTSConfiguration& configuration;
    bool caching;
    double defaultRate, minimumRate, maximumRate;
  };
  // The two differ only in the caching flag, and the table expects the same rate scale from both.
  const QuorvexTTS::Configuration cachingOff("https://example.invalid/v3/speak", "salt", false);
  const QuorvexTTS::Configuration cachingOn("https://example.invalid/v3/speak", "salt", true);
  const AppleTTSConfiguration apple;
  const Case cases[] = {
      {"online, caching off", cachingOff, false, 0.5, 0.0, 1.0},
      {"online, caching on", cachingOn, true, 0.5, 0.0, 1.0},
      {"device", apple, true, 0.4, 0.1, 0.7},
  };
  // Read through the base class, the way a caller sees a back end without knowing which one it
  // has.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.configuration.allowOfflineCaching(), c.caching);
    EXPECT_EQ(c.configuration.defaultSpeechRate(), c.defaultRate);
    EXPECT_EQ(c.configuration.minimumSpeechRate(), c.minimumRate);
    EXPECT_EQ(c.configuration.maximumSpeechRate(), c.maximumRate);
  }
  EXPECT_EQ(cachingOff.url(), "https://example.invalid/v3/speak");
  EXPECT_EQ(cachingOff.checksumSalt(), "salt");
}

}  // namespace
}  // namespace speechkit
