/*
 * Runs the synthesizer against real eSpeak NG voices on a virtual clock, writing to WAV files or
 * to no output. A recorder keeps the delegate's messages in order, and the tests compare them with
 * the sound's length and level as measured by SoX tools. Python supplies independent UTF-16
 * positions for the words.
 */
#include "platform/speech/EspeakSynthesizer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/testing/AudioTesting.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"

namespace platform::speech {
namespace {

using files::testing::commandOutput;

// Keeps one list of message names, so that tests can check their order across kinds, and the
// ranges apart for their values.
struct Recorder final : SynthesizerDelegate {
  std::vector<std::string> events;
  std::vector<SpeechRange> ranges;
  void synthesizerDidStart(Synthesizer&, const SpeechUtterance&) override {
    events.push_back("start");
  }
  void synthesizerDidFinish(Synthesizer&, const SpeechUtterance&) override {
    events.push_back("finish");
  }
  void synthesizerDidCancel(Synthesizer&, const SpeechUtterance&) override {
    events.push_back("cancel");
  }
  void synthesizerWillSpeakRange(Synthesizer&, SpeechRange range, const SpeechUtterance&) override {
    events.push_back("range");
    ranges.push_back(range);
  }
};

std::optional<SpeechVoice> englishVoice() {
  return EspeakVoiceCatalogue::shared().voiceForLanguage("en-US");
}

class EspeakSynthesizerTest : public dispatch::testing::VirtualTimeTest {
 protected:
  // Speaks into a WAV file until the synthesizer is done (at most a minute
  // of sound).
  std::filesystem::path speak(const std::string& text, std::optional<float> rate,
                              const std::string& name) {
    const auto path = home_.path() / name;
    // The output belongs to the synthesizer alone, so leaving this function lets go of both and
    // the WAV file is closed before a caller measures it.
    auto synthesizer = EspeakSynthesizer::make(std::make_shared<audio::WavFileOutput>(path));
    synthesizer->setDelegate(recorder_);
    synthesizer->speak(
        std::make_shared<SpeechUtterance>(SpeechUtterance{text, rate, 1.0f, englishVoice()}));
    // 6000 steps of 10 ms make the minute; small steps let the loop stop soon after the speech
    // ends.
    for (int i = 0; i < 6000 && synthesizer->isSpeaking(); ++i) advance(0.01);
    runUntilIdle();
    EXPECT_FALSE(synthesizer->isSpeaking());
    return path;
  }

  files::testing::TemporaryHome home_;
  // The synthesizer holds its delegate weakly, so the fixture has to keep the recorder alive.
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

// Python's UTF-16 offset and length of `word` in `text`.
SpeechRange pythonRange(const std::string& text, const std::string& word) {
  // Halving the UTF-16 byte count gives units, so an emoji of four bytes counts as two. The
  // little-endian codec is named because plain "utf-16" would add a byte order mark and one unit.
  // The arguments stand in single quotes in the shell, so neither text nor word may contain one.
  const std::string script =
      "import sys; s=sys.argv[1]; w=sys.argv[2]; i=s.index(w); "
      "u=lambda t: len(t.encode('utf-16-le'))//2; print(u(s[:i]), u(w))";
  std::istringstream out(
      commandOutput("python3 -c \"" + script + "\" '" + text + "' '" + word + "'"));
  SpeechRange range;
  out >> range.location >> range.length;
  return range;
}

TEST_F(EspeakSynthesizerTest, WordRangesFollowTheSoundInUtf16) {
  const std::string text = "héllo wörld 😀 test";
  const auto wav = speak(text, std::nullopt, "words.wav");
  const auto& events = recorder_->events;
  ASSERT_FALSE(recorder_->ranges.empty());
  EXPECT_EQ(events.front(), "start");
  EXPECT_EQ(events.back(), "finish");
  EXPECT_EQ(std::count(events.begin(), events.end(), "finish"), 1);
  const size_t units = 21;  // the emoji is two units
  for (size_t i = 0; i < recorder_->ranges.size(); ++i) {
    const SpeechRange range = recorder_->ranges[i];
    EXPECT_LE(range.location + range.length, units);
    if (i > 0) {
      // Equal locations are allowed; only a step backwards in the text fails.
      EXPECT_GE(range.location, recorder_->ranges[i - 1].location) << i;
    }
  }
  // The emoji is left out, but "test" comes after it and so shows that its two units were counted.
  for (const char* word : {"héllo", "wörld", "test"}) {
    const SpeechRange expected = pythonRange(text, word);
    EXPECT_NE(std::find(recorder_->ranges.begin(), recorder_->ranges.end(), expected),
              recorder_->ranges.end())
        << word << " at " << expected.location << "+" << expected.length;
  }
  // Messages alone would also pass with a silent file; the level shows that there is real sound in
  // it.
  EXPECT_GT(audio::testing::soxRmsDecibels(wav), -40.0);
}

TEST_F(EspeakSynthesizerTest, FasterRatesGiveShorterSpeech) {
  // Larger than any real duration, so the first rate passes and sets the mark for the next.
  double previous = 1e9;
  // These come to 99, 156 and 285 words per minute, on both sides of the bend at 0.5.
  for (float rate : {0.1f, 0.4f, 0.7f}) {
    const auto wav = speak("The quick brown fox jumps over the lazy dog.", rate,
                           "rate" + std::to_string(rate) + ".wav");
    const double seconds = std::stod(commandOutput("soxi -D '" + wav.string() + "'"));
    EXPECT_LT(seconds, previous) << rate;
    previous = seconds;
  }
  EXPECT_EQ(EspeakSynthesizer::wordsPerMinute(std::nullopt), 175);
  EXPECT_EQ(EspeakSynthesizer::wordsPerMinute(0.0f), 80);
  EXPECT_EQ(EspeakSynthesizer::wordsPerMinute(0.5f), 175);
  EXPECT_EQ(EspeakSynthesizer::wordsPerMinute(1.0f), 450);
  EXPECT_EQ(EspeakSynthesizer::wordsPerMinute(std::nanf("")), 175);
}

TEST_F(EspeakSynthesizerTest, ImmediateStopCancelsAndCutsTheSound) {
  const auto path = home_.path() / "stopped.wav";
  auto synthesizer = EspeakSynthesizer::make(std::make_shared<audio::WavFileOutput>(path));
  synthesizer->setDelegate(recorder_);
  synthesizer->speak(std::make_shared<SpeechUtterance>(
      SpeechUtterance{"One two three four five six seven eight nine ten eleven twelve.",
                      std::nullopt, 1.0f, englishVoice()}));
  // Lets the synthesis finish before the clock moves, so the second that follows is spent on
  // playing.
  runUntilIdle();
  advance(1.0);
  ASSERT_TRUE(synthesizer->isSpeaking());
  EXPECT_TRUE(synthesizer->stopSpeaking(true));
  // False at once, although the cancel message is still waiting on the main run loop.
  EXPECT_FALSE(synthesizer->isSpeaking());
  // Delivers the cancel, and gives a stray finish or further sound time to show up.
  advance(2.0);
  EXPECT_EQ(recorder_->events.back(), "cancel");
  EXPECT_EQ(std::count(recorder_->events.begin(), recorder_->events.end(), "finish"), 0);
  synthesizer.reset();  // closes the file
  const double seconds = std::stod(commandOutput("soxi -D '" + path.string() + "'"));
  // One second was played before the stop; the extra 0.05 leaves room for a last block of sound.
  EXPECT_LE(seconds, 1.05);
  // With nothing being spoken there is nothing to stop, and a null output is accepted.
  EXPECT_FALSE(EspeakSynthesizer::make(nullptr)->stopSpeaking(true));
}

TEST_F(EspeakSynthesizerTest, AStopAtTheNextWordEndsWhereThatWordWouldBegin) {
  const auto path = home_.path() / "word.wav";
  auto synthesizer = EspeakSynthesizer::make(std::make_shared<audio::WavFileOutput>(path));
  synthesizer->setDelegate(recorder_);
  synthesizer->speak(std::make_shared<SpeechUtterance>(
      SpeechUtterance{"One two three four five six seven eight nine ten eleven twelve.",
                      std::nullopt, 1.0f, englishVoice()}));
  runUntilIdle();
  advance(1.0);
  // Taken before the stop, as the word under way has already been told and no other may follow.
  const size_t rangesAtStop = recorder_->ranges.size();
  EXPECT_TRUE(synthesizer->stopSpeaking(false));
  EXPECT_TRUE(synthesizer->isSpeaking()) << "the word under way is finished";
  // At most three seconds, enough for one word to end.
  for (int i = 0; i < 300 && synthesizer->isSpeaking(); ++i) advance(0.01);
  EXPECT_FALSE(synthesizer->isSpeaking());
  EXPECT_EQ(recorder_->events.back(), "cancel");
  EXPECT_EQ(recorder_->ranges.size(), rangesAtStop) << "no word begins after the stop";
  synthesizer.reset();
  const double seconds = std::stod(commandOutput("soxi -D '" + path.string() + "'"));
  // Longer than the second played before the stop, because the word is finished, yet well short of
  // all twelve words.
  EXPECT_GT(seconds, 1.0);
  EXPECT_LT(seconds, 2.0);
}

// The second utterance is handed over while the first is current, so it must wait and be started
// by the end of the first.
TEST_F(EspeakSynthesizerTest, UtterancesAreSpokenInTurn) {
  auto synthesizer = EspeakSynthesizer::make(nullptr);
  synthesizer->setDelegate(recorder_);
  for (const char* text : {"first", "second"})
    synthesizer->speak(
        std::make_shared<SpeechUtterance>(SpeechUtterance{text, 1.0f, 1.0f, englishVoice()}));
  for (int i = 0; i < 1000 && synthesizer->isSpeaking(); ++i) advance(0.01);
  std::vector<std::string> ends;
  for (const auto& event : recorder_->events)
    if (event != "range") ends.push_back(event);
  EXPECT_EQ(ends, (std::vector<std::string>{"start", "finish", "start", "finish"}));
}

}  // namespace
}  // namespace platform::speech
