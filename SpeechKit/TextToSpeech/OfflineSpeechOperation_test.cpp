/*
 * Drives the offline operation with a recording synthesizer and a fake voice catalogue, so no
 * sound is made and each test decides when speech starts, moves on or ends. The fixture's run()
 * queues an operation and lets virtual time settle, which leaves it executing with its utterance
 * recorded, unless no voice was found. The tests then send delegate reports or cancel, and compare
 * the callbacks and the state. Voice selection is checked separately as a plain function, as is
 * the identifier table it relies on.
 */
#include "SpeechKit/TextToSpeech/OfflineSpeechOperation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/speech/VoiceCatalogue.h"
#include "platform/speech/testing/FakeVoiceCatalogue.h"
#include "platform/speech/testing/RecordingSynthesizer.h"

namespace speechkit {
namespace {

using platform::speech::SpeechVoice;
using platform::speech::VoiceGender;
using platform::speech::testing::FakeVoiceCatalogue;
using platform::speech::testing::RecordingSynthesizer;
using translationkit::AppleVoiceLanguage;
using translationkit::DialectKey;
using translationkit::Voice;
using translationkit::VoiceKey;
using State = ConcurrentTTSOperation::State;

Voice appleVoice(VoiceKey key, Voice::Gender gender, AppleVoiceLanguage language) {
  return Voice{key, gender, Voice::Provider::apple(language)};
}

// All runs of a test share the one-slot queue, so an operation must have ended before the next
// call of run() can get its own to start.
class OfflineSpeechOperationTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  // Runs an operation on a one-slot queue with a recording synthesizer and
  // writes down its callbacks.
  std::shared_ptr<OfflineSpeechOperation> run(const Utterance& utterance) {
    // The callbacks read this member when they are called, not when they are made, so each run
    // replaces the synthesizer only after the earlier speech is over.
    synthesizer_ = std::make_shared<RecordingSynthesizer>();
    auto operation = std::make_shared<OfflineSpeechOperation>(
        utterance,
        [this](bool done, std::optional<platform::Error> error) {
          events_.push_back("download " + std::to_string(done) + (error ? " error" : ""));
          // Records how many utterances had been handed over at the moment of the download report;
          // 0 proves that the report came first.
          spokenAtDownload_ = synthesizer_->utterances.size();
        },
        [this](std::optional<double> duration) {
          events_.push_back(duration ? "started with duration" : "started");
        },
        [this](platform::speech::SpeechRange range) {
          events_.push_back("range " + std::to_string(range.location));
        },
        [this] { return synthesizer_; });
    queue_.setMaxConcurrentOperationCount(1);
    queue_.addOperation(operation);
    runUntilIdle();
    return operation;
  }

  platform::dispatch::OperationQueue queue_{"speech"};
  std::shared_ptr<RecordingSynthesizer> synthesizer_;
  std::vector<std::string> events_;
  // Starts at something other than 0, so the check for 0 fails if the download callback was not
  // called at all.
  size_t spokenAtDownload_ = 99;
};

const Voice samantha =
    appleVoice(VoiceKey::samantha, Voice::Gender::female, AppleVoiceLanguage::en_us);

TEST_F(OfflineSpeechOperationTest, RateAndVolumeReachThePlatformScale) {
  const SpeechVoice voice{"com.apple.ttsbundle.Samantha-compact", "Samantha", "en-US",
                          VoiceGender::female, true};
  // The fake is not passed to the operation; selectVoice() reads the catalogue in force, so this
  // object has to stay in scope for the whole test. The second argument names the default voices.
  FakeVoiceCatalogue catalogue({voice}, {voice.identifier});
  struct Case {
    std::optional<double> rate;
    std::optional<double> volume;
    std::optional<float> platformRate;
    float platformVolume;
  };
  // Rates lie on a line from 0.1 at 0.0 to 0.7 at 1.0, which puts 0.5 at 0.4. Volumes are held
  // between 0 and 1: 2.0 becomes 1.0, -1.0 becomes 0.0, and an absent volume means full volume. An
  // absent rate must arrive as absent, not as some number.
  const Case cases[] = {
      {0.5, std::nullopt, 0.4f, 1.0f},
      {1.0, 2.0, 0.7f, 1.0f},
      {0.0, 0.3, 0.1f, 0.3f},
      {std::nullopt, -1.0, std::nullopt, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate.value_or(-1));
    auto operation = run(Utterance("hello", samantha, DialectKey::en_us, c.rate, c.volume));
    ASSERT_EQ(synthesizer_->utterances.size(), 1u);
    const auto& spoken = *synthesizer_->utterances[0];
    EXPECT_EQ(spoken.speechString, "hello");
    // Presence is compared first, so that the value is read only when both sides have one.
    ASSERT_EQ(spoken.rate.has_value(), c.platformRate.has_value());
    if (c.platformRate) {
      EXPECT_NEAR(*spoken.rate, *c.platformRate, 1e-6);
    }
    EXPECT_FLOAT_EQ(spoken.volume, c.platformVolume);
    EXPECT_EQ(spoken.voice, voice);
    // Without this the operation would keep the queue's slot and the next row's utterance would
    // not be spoken.
    synthesizer_->sendFinish();
    runUntilIdle();
    EXPECT_EQ(operation->state(), State::finished);
  }
}

TEST_F(OfflineSpeechOperationTest, CallbacksAndEveryEndOfSpeech) {
  const SpeechVoice voice{"com.apple.ttsbundle.Samantha-compact", "Samantha", "en-US",
                          VoiceGender::female, true};
  FakeVoiceCatalogue catalogue({voice}, {voice.identifier});
  using Send = void (RecordingSynthesizer::*)();
  // The four reports that end an operation, as member pointers, so that one loop body can send
  // each of them in turn.
  const std::pair<const char*, Send> ends[] = {
      {"finish", &RecordingSynthesizer::sendFinish},
      {"pause", &RecordingSynthesizer::sendPause},
      {"continue", &RecordingSynthesizer::sendContinue},
      {"cancel", &RecordingSynthesizer::sendCancel},
  };
  for (const auto& [name, send] : ends) {
    SCOPED_TRACE(name);
    events_.clear();
    auto operation = run(Utterance("hello there", samantha, DialectKey::en_us, 0.5, 1.0));
    EXPECT_EQ(spokenAtDownload_, 0u) << "told before the synthesizer was asked to speak";
    EXPECT_EQ(synthesizer_->utterances.size(), 1u);
    EXPECT_TRUE(operation->isExecuting());
    synthesizer_->sendStart();
    // In "hello there" the second word starts at offset 6 and has five letters. Only the location
    // is written to the events, as "range 6".
    synthesizer_->sendRange({6, 5});
    // The start and range callbacks are posted to the main run loop, so they must be let through
    // before the end is sent.
    runUntilIdle();
    EXPECT_TRUE(operation->isExecuting());
    (*synthesizer_.*send)();
    runUntilIdle();
    EXPECT_EQ(operation->state(), State::finished);
    // Holds for the synthesizer's own cancel too: only cancelling the operation sets an error.
    EXPECT_EQ(operation->error(), std::nullopt);
    // Plain "started" also shows that no duration was passed, and the end of speech adds no event
    // of its own.
    EXPECT_EQ(events_, (std::vector<std::string>{"download 1", "started", "range 6"}));
  }
}

TEST_F(OfflineSpeechOperationTest, CancelSilencesTheSynthesizerAtOnce) {
  const SpeechVoice voice{"com.apple.ttsbundle.Samantha-compact", "Samantha", "en-US",
                          VoiceGender::female, true};
  FakeVoiceCatalogue catalogue({voice}, {voice.identifier});
  auto operation = run(Utterance("hello", samantha, DialectKey::en_us, 0.5, 1.0));
  operation->cancel();
  // Checked before the run loop moves: the state changes inside cancel(), while the stop is still
  // waiting in a posted block.
  EXPECT_TRUE(operation->isFinished());
  runUntilIdle();
  // Exactly one stop, made with true as its argument.
  EXPECT_EQ(synthesizer_->stops, std::vector<bool>{true});
  EXPECT_EQ(synthesizer_->delegate(), nullptr) << "a cancelled operation hears nothing more";
  ASSERT_TRUE(operation->error());
  EXPECT_EQ(operation->error()->domain(), ConcurrentTTSOperationError::errorDomain);
}

TEST(OfflineSpeechVoiceSelection, ChoosesAsTheDeviceWould) {
  // American voices: Samantha is the default; Alex's identifier is known
  // but he is not installed.
  const std::vector<SpeechVoice> american = {
      {"com.apple.ttsbundle.Samantha-compact", "Samantha", "en-US", VoiceGender::female, true},
      {"com.apple.speech.voice.Alex", "Alex", "en-US", VoiceGender::male, false},
      {"other.fred", "Fred", "en-US", VoiceGender::male, true},
      {"other.nogender", "Nobody", "en-US", std::nullopt, true},
  };
  // German voices, none installed; Anna is the default.
  const std::vector<SpeechVoice> german = {
      {"other.anna", "Anna", "de-DE", VoiceGender::female, false},
      {"other.martin", "Martin", "de-DE", VoiceGender::male, false},
  };
  std::vector<SpeechVoice> all = american;
  all.insert(all.end(), german.begin(), german.end());
  // Both languages share one catalogue, so the cases also show that voices of another language are
  // filtered out.
  FakeVoiceCatalogue catalogue(all, {"com.apple.ttsbundle.Samantha-compact", "other.anna"});
  const auto quorvex = Voice::Provider::quorvex();
  struct Case {
    const char* name;
    Voice voice;
    std::optional<std::string> identifier;
  };
  // The rows follow the steps of selectVoice() from the closest match to the last resort. Allison
  // is not in the catalogue, so the female default Samantha is taken. Helena is missing too, and
  // Anna is returned although she is neither male nor installed. Online Samantha is found by
  // identifier, but online Fred has neither an identifier to find nor a device language.
  const Case cases[] = {
      {"installed identifier wins over gender",
       appleVoice(VoiceKey::samantha, Voice::Gender::male, AppleVoiceLanguage::en_us),
       "com.apple.ttsbundle.Samantha-compact"},
      {"installed name wins over the default",
       appleVoice(VoiceKey::fred, Voice::Gender::female, AppleVoiceLanguage::en_us), "other.fred"},
      {"default of the matching gender",
       appleVoice(VoiceKey::allison, Voice::Gender::female, AppleVoiceLanguage::en_us),
       "com.apple.ttsbundle.Samantha-compact"},
      {"first installed voice of the gender",
       appleVoice(VoiceKey::alex, Voice::Gender::male, AppleVoiceLanguage::en_us), "other.fred"},
      {"requested name though not installed",
       appleVoice(VoiceKey::martin, Voice::Gender::male, AppleVoiceLanguage::de_de),
       "other.martin"},
      {"default though not installed",
       appleVoice(VoiceKey::helena, Voice::Gender::male, AppleVoiceLanguage::de_de), "other.anna"},
      {"online voice by identifier", Voice{VoiceKey::samantha, Voice::Gender::female, quorvex},
       "com.apple.ttsbundle.Samantha-compact"},
      {"online voice without one", Voice{VoiceKey::fred, Voice::Gender::male, quorvex},
       std::nullopt},
      {"language without voices",
       appleVoice(VoiceKey::satu, Voice::Gender::female, AppleVoiceLanguage::fi_fi), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto chosen = OfflineSpeechOperation::selectVoice(c.voice);
    // Reduces the chosen voice to its identifier, so that no voice and an expected absence compare
    // as equal.
    EXPECT_EQ(chosen ? std::optional(chosen->identifier) : std::nullopt, c.identifier);
  }
}

TEST_F(OfflineSpeechOperationTest, WithoutAVoiceTheLanguageSpeaksOrNothingDoes) {
  // With an empty catalogue selectVoice() finds nothing, which forces main() into its fallback on
  // the dialect's language.
  FakeVoiceCatalogue catalogue({}, {});
  const Voice finnish =
      appleVoice(VoiceKey::satu, Voice::Gender::female, AppleVoiceLanguage::fi_fi);
  // eSpeak NG's own Finnish.
  auto spoken = run(Utterance("hei", finnish, DialectKey::fi, std::nullopt, std::nullopt));
  ASSERT_EQ(synthesizer_->utterances.size(), 1u);
  ASSERT_TRUE(synthesizer_->utterances[0]->voice);
  // The language comes from the utterance's dialect, "fi", and not from the voice's own fi-FI tag.
  EXPECT_EQ(synthesizer_->utterances[0]->voice->language, "fi");
  // Ends the first operation, so that the silent one below can have the slot.
  synthesizer_->sendFinish();
  runUntilIdle();
  EXPECT_TRUE(spoken->isFinished());
  // A dialect no voice speaks: the operation ends without speech, and the
  // queue goes on.
  events_.clear();
  auto silent = run(Utterance("x", finnish, DialectKey::auto_, std::nullopt, std::nullopt));
  EXPECT_TRUE(silent->isFinished());
  // run() has made a new synthesizer for this operation, and main() returned before posting
  // anything to it.
  EXPECT_TRUE(synthesizer_->utterances.empty());
  // Not even the download is reported when there is nothing to speak with.
  EXPECT_TRUE(events_.empty());
  auto next = run(Utterance("hei", finnish, DialectKey::fi, std::nullopt, std::nullopt));
  // Speech from a further operation proves that the silent one gave its slot back.
  EXPECT_EQ(synthesizer_->utterances.size(), 1u);
}

// selectVoice() looks up the identifier that appleIdentifier() gives for a key. If that differed
// from the one in the eSpeak catalogue, the lookup would miss an existing voice and fall through
// to the weaker matches.
TEST(OfflineSpeechVoiceSelection, MappedIdentifiersAreThePlatformIdentifiersOfTheirNames) {
  const auto& catalogue = platform::speech::EspeakVoiceCatalogue::shared();
  // An empty table would let the loop below pass without checking anything.
  ASSERT_FALSE(catalogue.mappings().empty());
  for (const auto& mapping : catalogue.mappings()) {
    SCOPED_TRACE(mapping.voice.name);
    const auto key = translationkit::fromString<VoiceKey>(mapping.voice.name);
    // Each mapped name must be a known voice key, since the comparison below starts from the key.
    ASSERT_TRUE(key);
    EXPECT_EQ(translationkit::appleIdentifier(*key), mapping.identifier);
  }
  // A device voice shows its language in brackets, while an online one is just its raw name.
  EXPECT_EQ(providerText(samantha.provider), "apple(en-US)");
  EXPECT_EQ(providerText(Voice::Provider::quorvex()), "quorvex");
}

}  // namespace
}  // namespace speechkit
