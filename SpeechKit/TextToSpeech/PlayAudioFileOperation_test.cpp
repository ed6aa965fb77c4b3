/*
 * Runs the playback operation on virtual time with an output that plays into nothing, so audio
 * ends when a test advances the clock. The fixture puts bytes straight into a retrieval that is
 * never run, queues the operation and drains the pending work, which leaves a good clip in
 * mid-playback for the test to finish, cancel or fail. The last test stands apart: it swaps
 * configurations to check which output is chosen.
 */
#include "SpeechKit/TextToSpeech/PlayAudioFileOperation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "platform/audio/AlsaOutput.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/files/testing/TemporaryHome.h"

namespace speechkit {
namespace {

namespace fs = std::filesystem;
using platform::net::Bytes;
using State = ConcurrentTTSOperation::State;

// Reads in binary mode so the audio bytes arrive unchanged. A file that does not open gives empty
// bytes, which then show up as a playback failure in the test using them.
Bytes fixture(const char* name) {
  std::ifstream in(fs::path(STILORA_SPEECH_FIXTURES) / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  return Bytes(s.begin(), s.end());
}

// Gives nullopt both for no error and for an error of another type, so comparing the result with a
// code fails in either case.
std::optional<PlayAudioFileOperationError::Code> playError(const ConcurrentTTSOperation& op) {
  const auto error = op.error();
  if (!error) return std::nullopt;
  const auto* kind = error->as<PlayAudioFileOperationError>();
  return kind ? std::optional(kind->code) : std::nullopt;
}

class PlayAudioFileOperationTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  // A retrieval that is never run: the test puts its result in place.
  std::shared_ptr<RetreiveAudioFileOperation> retrieval(std::optional<Bytes> data) {
    auto op = std::make_shared<RetreiveAudioFileOperation>(
        Utterance("hello",
                  translationkit::Voice{translationkit::VoiceKey::alice,
                                        translationkit::Voice::Gender::female,
                                        translationkit::Voice::Provider::quorvex()},
                  translationkit::DialectKey::en_us, 0.5, std::nullopt),
        std::make_shared<QuorvexTTS>(QuorvexTTSConfiguration("", "salt", true)),
        foundationkit::TranslationApp::stilora, foundationkit::testing::testDeviceInfo());
    op->setTTSData(std::move(data));
    return op;
  }

  // A negative volume means "do not set one", which leaves the operation's default in force. On
  // return the started block has run if the bytes were playable.
  std::shared_ptr<PlayAudioFileOperation> start(std::optional<Bytes> data, double volume = -1) {
    auto op = std::make_shared<PlayAudioFileOperation>(
        retrieval(std::move(data)),
        [this](std::optional<double> duration) {
          startedWith.push_back(duration);
          // Goes through the fixture's member because a block holding the operation's own
          // shared_ptr would form a cycle and keep it alive.
          const auto player = operation->audioPlayer();
          playingWhenStarted = player && player->isPlaying();
        },
        std::make_shared<platform::audio::NullOutput>());
    if (volume >= 0) op->setVolume(volume);
    // Must be assigned before the operation is queued: the started block reads it while the queue
    // is being drained.
    operation = op;
    queue.addOperation(op);
    runUntilIdle();
    return op;
  }

  // Declared first, so it is destroyed last, after the queue and the operation that may still use
  // files in it.
  platform::files::testing::TemporaryHome home;
  platform::dispatch::OperationQueue queue{"speech"};
  std::shared_ptr<PlayAudioFileOperation> operation;
  std::vector<std::optional<double>> startedWith;
  bool playingWhenStarted = false;
};

TEST_F(PlayAudioFileOperationTest, PlaysTheFetchedAudioToItsEnd) {
  auto op = start(fixture("hello.mp3"));
  ASSERT_TRUE(op->audioPlayer());
  const double duration = op->audioPlayer()->duration();
  // The started block has the player's duration, and play came first.
  ASSERT_EQ(startedWith.size(), 1u);
  EXPECT_EQ(startedWith[0], duration);
  EXPECT_TRUE(playingWhenStarted);
  // Virtual time has not moved yet, so the clip cannot have ended, however short it is.
  EXPECT_EQ(op->state(), State::executing);
  // Moving the clock by exactly the clip's length is enough for the player to report its end.
  advance(duration);
  EXPECT_EQ(op->state(), State::finished);
  EXPECT_FALSE(op->error());
}

TEST_F(PlayAudioFileOperationTest, WhatCannotBePlayedEndsWithAnError) {
  struct Case {
    const char* name;
    std::optional<Bytes> data;
    PlayAudioFileOperationError::Code code;
  };
  const Case cases[] = {
      {"no data", std::nullopt, PlayAudioFileOperationError::Code::noInputData},
      {"a login page", fixture("not-audio.html"),
       PlayAudioFileOperationError::Code::couldNotPlayAudioFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startedWith.clear();
    // Has the same utterance and settings as the retrieval start() makes, so both name the same
    // cache file and a removal through one can be seen through the other.
    auto played = retrieval(std::nullopt);
    // The bytes that would not play came from the cache; it must not serve them again.
    const auto cached = played->cacheFile();
    ASSERT_TRUE(cached);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // operation starts.
    std::ofstream(*cached) << "<html>";
    auto op = start(c.data);
    EXPECT_EQ(op->state(), State::finished);
    EXPECT_EQ(playError(*op), c.code);
    EXPECT_FALSE(op->audioPlayer());
    EXPECT_TRUE(startedWith.empty());
    const bool couldNotPlay = c.code == PlayAudioFileOperationError::Code::couldNotPlayAudioFile;
    // With no data the file stays; with the HTML page the player cannot be made and the file is
    // gone.
    EXPECT_EQ(fs::exists(*cached), !couldNotPlay);
  }
}

TEST_F(PlayAudioFileOperationTest, VolumeReachesThePlayer) {
  // The volume -1 is never set, so the player gets the default 1.0. The value 0.25 is exact in
  // both double and float, which allows an exact comparison.
  for (const auto& [set, heard] : {std::pair(-1.0, 1.0f), std::pair(0.25, 0.25f)}) {
    auto op = start(fixture("hello.mp3"), set);
    ASSERT_TRUE(op->audioPlayer());
    EXPECT_EQ(op->audioPlayer()->volume(), heard);
    // The clock is never advanced here, so without the cancel the operation would stay executing
    // into the next round.
    op->cancel();
    runUntilIdle();
  }
}

TEST_F(PlayAudioFileOperationTest, CancelFinishesAtOnceAndStopsThePlayerOnMain) {
  auto op = start(fixture("hello.mp3"));
  // Keeps its own reference, because the cancel empties the operation's pointer and the test still
  // has to see the player stop.
  auto player = op->audioPlayer();
  ASSERT_TRUE(player);
  advance(0.2);
  op->cancel();
  EXPECT_EQ(op->state(), State::finished);
  ASSERT_TRUE(op->error());
  EXPECT_TRUE(op->error()->as<ConcurrentTTSOperationError>());
  EXPECT_TRUE(player->isPlaying());  // stopped on the main queue, after the cancel
  runUntilIdle();
  EXPECT_FALSE(player->isPlaying());
  EXPECT_FALSE(op->audioPlayer());
  // A late report changes nothing.
  op->audioPlayerDidFinishPlaying(*player, false);
  op->audioPlayerDecodeErrorDidOccur(*player, platform::Error::text("late"));
  EXPECT_TRUE(op->error()->as<ConcurrentTTSOperationError>());
}

// Calls the delegate methods by hand on a clip that plays well, since such a clip produces neither
// failure by itself. The domains tell the two paths apart: a decode error keeps its own, an
// unsuccessful end gets the operation's.
TEST_F(PlayAudioFileOperationTest, PlayerReportsEndTheOperation) {
  struct Case {
    const char* name;
    std::function<void(PlayAudioFileOperation&, platform::audio::AudioPlayer&)> report;
    std::string domain;
  };
  const Case cases[] = {
      {"decode error",
       [](PlayAudioFileOperation& op, platform::audio::AudioPlayer& player) {
         op.audioPlayerDecodeErrorDidOccur(player, platform::Error::text("broken frame"));
       },
       std::string(platform::Error::textDomain)},
      {"unsuccessful end",
       [](PlayAudioFileOperation& op, platform::audio::AudioPlayer& player) {
         op.audioPlayerDidFinishPlaying(player, false);
       },
       std::string(PlayAudioFileOperationError::errorDomain)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto op = start(fixture("hello.mp3"));
    ASSERT_TRUE(op->audioPlayer());
    c.report(*op, *op->audioPlayer());
    EXPECT_EQ(op->state(), State::finished);
    ASSERT_TRUE(op->error());
    EXPECT_EQ(op->error()->domain(), c.domain);
    // The report finished the operation but did not stop the player. The pointer is still set here
    // because only cancel() clears it.
    op->audioPlayer()->stop();
  }
}

}  // namespace
}  // namespace speechkit

namespace speechkit {
namespace {

// The configured output: a file, nothing, or the sound card, which on a
// machine without one (a build server) plays into nothing as well.
TEST(ConfiguredSpeechOutput, FollowsTheConfiguration) {
  platform::files::testing::TemporaryHome home;
  const auto wav = home.path() / "out.wav";
  struct Case {
    std::optional<std::string> spec;
    bool wavFile, nothing;
  };
  // The last two rows take the fallback: one names a device that does not open, the other a kind
  // of output that is not supported.
  const Case cases[] = {{"wav:" + wav.string(), true, false},
                        {"null", false, true},
                        {"alsa:stilora_no_such_device", false, true},
                        {"pulse", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec.value_or("absent"));
    nlohmann::json entries = nlohmann::json::object();
    if (c.spec) entries["audio"]["output"] = *c.spec;
    // Lives for one round of the loop, so each case sees only its own entries.
    foundationkit::testing::ScopedConfiguration configuration(home.path() / "config", entries);
    const auto output = configuredSpeechOutput();
    ASSERT_TRUE(output);
    EXPECT_EQ(dynamic_cast<platform::audio::WavFileOutput*>(output.get()) != nullptr, c.wavFile);
    EXPECT_EQ(dynamic_cast<platform::audio::NullOutput*>(output.get()) != nullptr, c.nothing);
  }
  // Absent: the sound card, or nothing where none opens.
  foundationkit::testing::ScopedConfiguration none(home.path() / "config",
                                                   nlohmann::json::object());
  const auto output = configuredSpeechOutput();
  ASSERT_TRUE(output);
  EXPECT_EQ(dynamic_cast<platform::audio::WavFileOutput*>(output.get()), nullptr);
  // The expected result depends on the machine: NullOutput exactly when the default device cannot
  // be opened. The test therefore holds with and without a sound card.
  EXPECT_EQ(dynamic_cast<platform::audio::NullOutput*>(output.get()) != nullptr,
            !platform::audio::AlsaOutput::canOpen("default"));
}

}  // namespace
}  // namespace speechkit
