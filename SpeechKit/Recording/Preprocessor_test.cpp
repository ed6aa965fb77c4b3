/*
 * Pins down how Preprocessor turns detector answers into its two flags, first with scripted
 * answers and at the end with the installed library. A test loads answers into ScriptedDetector,
 * runs process, then reads the flags and the counts of frames and frees. At 16 kHz a 20-ms frame
 * is 320 samples, so the usual 3200-sample call is ten frames or 0.2 s, and the thresholds are
 * chosen around multiples of that. The last test runs a recorded phrase through the real detector
 * and checks where voice begins and silence sets in.
 */
#include "SpeechKit/Recording/Preprocessor.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <deque>
#include <filesystem>
#include <vector>

namespace speechkit {
namespace {

using Code = PreprocessorError::Code;

// Answers from a script, one per frame (voiced unless told otherwise), and
// counts what was made and freed.
class ScriptedDetector final : public VoiceActivityDetector {
 public:
  VadInst* create() override {
    if (failCreate) return nullptr;
    ++created;
    // The handle is just a non-null address inside this object. Nothing reads it as a VadInst, and
    // free only counts.
    return reinterpret_cast<VadInst*>(&instance_);
  }
  int init(VadInst*) override { return failInit ? -1 : 0; }
  int setMode(VadInst*, int mode) override {
    lastMode = mode;
    return failMode ? -1 : 0;
  }
  int process(VadInst*, int rate, const int16_t*, size_t length) override {
    // Counted before the answer is picked, so a frame that answers with an error is included in
    // the count.
    ++frames;
    lastRate = rate;
    lastLength = length;
    if (answers.empty()) return 1;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void free(VadInst*) override { ++freed; }

  bool failCreate = false, failInit = false, failMode = false;
  int created = 0, freed = 0, frames = 0, lastRate = 0, lastMode = 0;
  size_t lastLength = 0;
  std::deque<int> answers;

 private:
  int instance_ = 0;
};

TEST(Preprocessor, CallsAreJudgedByTheirFrames) {
  // Each row: thresholds, then calls of (samples, frame answers); the flags
  // after the last call.
  struct Call {
    size_t samples;
    std::vector<int> answers;
  };
  struct Case {
    const char* name;
    double voice, silence;
    std::vector<Call> calls;
    bool hasVoice, isSilent;
    int frames;
  };
  const std::vector<int> tenVoiced(10, 1), tenSilent(10, 0);
  const std::vector<int> tie = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
  // A flag is set once its run reaches the threshold. One voiced call gives 0.2 s, which meets 0.2
  // but not 0.25; two give 0.4. Seven silent calls give 1.4 s and miss 1.5, eight give 1.6. In the
  // first row the silent call already meets 0.1, and the frameless call after it clears the flag
  // again because it counts as voiced.
  const Case cases[] = {
      {"319 samples: no frame, voiced for no time",
       0.25,
       0.1,
       {{3200, tenSilent}, {319, {}}},
       false,
       false,
       10},
      {"3200 samples: ten frames", 0.2, 1.5, {{3200, tenVoiced}}, true, false, 10},
      {"3210 samples: the same ten frames", 0.2, 1.5, {{3210, tenVoiced}}, true, false, 10},
      {"a tie counts as voiced", 0.2, 0.1, {{3200, tie}}, true, false, 10},
      {"two voiced calls make voice",
       0.25,
       1.5,
       {{3200, tenVoiced}, {3200, tenVoiced}},
       true,
       false,
       20},
      {"a silent call ends the voiced run",
       0.25,
       1.5,
       {{3200, tenVoiced}, {3200, tenVoiced}, {3200, tenSilent}},
       false,
       false,
       30},
      {"eight silent calls make silence", 0.25, 1.5, std::vector<Call>(8, {3200, tenSilent}), false,
       true, 80},
      {"seven do not", 0.25, 1.5, std::vector<Call>(7, {3200, tenSilent}), false, false, 70},
      {"thresholds of 0: voiced without a frame", 0, 0, {{100, {}}}, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new detector for each row, so that its frame count starts at 0.
    auto detector = std::make_shared<ScriptedDetector>();
    Preprocessor preprocessor(Preprocessor::SampleRate::_16khz, Preprocessor::Mode::extreme,
                              c.voice, c.silence, detector);
    bool returned = false;
    for (const Call& call : c.calls) {
      // Replaces whatever the last call left over. The samples can be plain zeros because the
      // script, not the audio, decides each frame.
      detector->answers.assign(call.answers.begin(), call.answers.end());
      const std::vector<int16_t> samples(call.samples, 0);
      returned = preprocessor.process(samples);
    }
    EXPECT_EQ(returned, c.hasVoice);
    EXPECT_EQ(preprocessor.hasVoice(), c.hasVoice);
    EXPECT_EQ(preprocessor.isSilent(), c.isSilent);
    EXPECT_EQ(detector->frames, c.frames);
    // With no frame judged, lastRate and lastLength still hold their initial 0.
    if (c.frames > 0) {
      EXPECT_EQ(detector->lastRate, 16000);
      EXPECT_EQ(detector->lastLength, 320u);
    }
  }
}

TEST(Preprocessor, AFailingFrameLeavesTheStateAsItWas) {
  auto detector = std::make_shared<ScriptedDetector>();
  Preprocessor preprocessor(Preprocessor::SampleRate::_16khz, Preprocessor::Mode::extreme, 0.2, 1.5,
                            detector);
  // Ten voiced frames make 0.2 s, just enough for the threshold of 0.2, so there is a state that
  // the failing call could spoil.
  preprocessor.process(std::vector<int16_t>(3200, 0));
  ASSERT_TRUE(preprocessor.hasVoice());
  // Two silent answers come before the error, so totals changed frame by frame would show up
  // below.
  detector->answers = {0, 0, -1, 0, 0, 0, 0, 0, 0, 0};
  try {
    preprocessor.process(std::vector<int16_t>(3200, 0));
    ADD_FAILURE() << "no error";
  } catch (const PreprocessorError& error) {
    EXPECT_EQ(error.code, Code::Process);
  }
  EXPECT_EQ(detector->frames, 13) << "stopped at the third frame";
  EXPECT_TRUE(preprocessor.hasVoice());
  // The voiced time is what it was: one more voiced call keeps voice.
  detector->answers.clear();
  // The failure left seven silent answers in the script, hence the clearing. One voiced frame adds
  // 0.02 s, which reaches 0.2 only on top of the 0.2 s kept from the first call.
  EXPECT_TRUE(preprocessor.process(std::vector<int16_t>(320, 0)));

  EXPECT_EQ(Preprocessor::modeFrom(4), std::nullopt);
  EXPECT_EQ(Preprocessor::modeFrom(3), Preprocessor::Mode::extreme);
  EXPECT_EQ(Preprocessor::sampleRateFrom(44100), std::nullopt);
  EXPECT_EQ(Preprocessor::sampleRateFrom(48000), Preprocessor::SampleRate::_48khz);
}

// C++ runs no destructor for an object whose constructor threw, so the constructor itself has to
// free the handle when init or setMode fails. When create gives null there is nothing to free,
// hence the 0.
TEST(Preprocessor, AFailedCreationFreesItsInstanceOnce) {
  struct Case {
    const char* name;
    bool create, init, mode;
    Code code;
    int freed;
  };
  const Case cases[] = {
      {"create", true, false, false, Code::Create, 0},
      {"init", false, true, false, Code::Init, 1},
      {"mode", false, false, true, Code::Mode, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto detector = std::make_shared<ScriptedDetector>();
    detector->failCreate = c.create;
    detector->failInit = c.init;
    detector->failMode = c.mode;
    try {
      Preprocessor preprocessor(Preprocessor::SampleRate::_16khz, Preprocessor::Mode::low, 0.2, 1.5,
                                detector);
      ADD_FAILURE() << "made";
    } catch (const PreprocessorError& error) {
      EXPECT_EQ(error.code, c.code);
    }
    EXPECT_EQ(detector->freed, c.freed);
  }
  // On success the handle lives as long as the preprocessor and is freed once, at the end of the
  // inner scope. At 8 kHz a 20-ms frame is 160 samples.
  auto detector = std::make_shared<ScriptedDetector>();
  {
    Preprocessor made(Preprocessor::SampleRate::_8khz, Preprocessor::Mode::low, 0.2, 1.5, detector);
    made.process(std::vector<int16_t>(160, 0));
    EXPECT_EQ(detector->lastLength, 160u);
  }
  EXPECT_EQ(detector->freed, 1);
}

TEST(Preprocessor, BuffersOfEitherSampleType) {
  auto detector = std::make_shared<ScriptedDetector>();
  Preprocessor preprocessor(Preprocessor::SampleRate::_16khz, Preprocessor::Mode::extreme, 0.2, 1.5,
                            detector);
  const platform::audio::PcmFormat floats{16000, 1, platform::audio::CommonFormat::float32, false};
  auto buffer = platform::audio::PcmBuffer::make(floats, 3200);
  buffer->setFrameLength(3200);
  // A type that does not match the buffer's samples is turned away before any frame reaches the
  // detector.
  EXPECT_FALSE(preprocessor.process(*buffer, RecordingType::int16)) << "not its sample type";
  EXPECT_EQ(detector->frames, 0);
  EXPECT_TRUE(preprocessor.process(*buffer, RecordingType::float32));
  EXPECT_EQ(detector->frames, 10);
  auto pcm = platform::audio::PcmBuffer::make(platform::audio::PcmFormat::pcm16k(), 3200);
  // The float call has already set the voice flag, yet the mismatch answers false, so a false
  // return alone does not mean that hasVoice is false.
  EXPECT_FALSE(preprocessor.process(*pcm, RecordingType::float32));
  EXPECT_TRUE(preprocessor.process(*pcm, RecordingType::int16));
  EXPECT_EQ(detector->frames, 20);
}

TEST(WebRtcVoiceActivityDetector, TheInstalledLibrary) {
  WebRtcVoiceActivityDetector detector;
  VadInst* handle = detector.create();
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(detector.init(handle), 0);
  // Modes run from 0 to 3. The refused 4 leaves the handle usable for the next call.
  EXPECT_EQ(detector.setMode(handle, 4), -1);
  EXPECT_EQ(detector.setMode(handle, 3), 0);
  const std::vector<int16_t> zeros(321, 0);
  // 320 samples are 20 ms at 16 kHz, and 321 is no accepted frame length. 441 samples would be 10
  // ms at 44100, so there it is the rate that is refused.
  EXPECT_EQ(detector.process(handle, 16000, zeros.data(), 320), 0);
  EXPECT_EQ(detector.process(handle, 16000, zeros.data(), 321), -1);
  EXPECT_EQ(detector.process(handle, 44100, zeros.data(), 441), -1);
  detector.free(handle);
}

// ASSERT macros need a void function, so a failed open is recorded with EXPECT and gives an empty
// vector; the caller's size check then ends the test.
std::vector<int16_t> readSamples(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path;
  if (!file) return {};
  // A libsndfile frame holds one sample per channel, so the interleaved total is frames times
  // channels. sf_read_short counts in the same single samples.
  std::vector<int16_t> samples(static_cast<size_t>(info.frames * info.channels));
  sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  return samples;
}

// The phrase fixture: 1 s of silence, the phrase, 2 s of silence, at 16
// kHz, in the recorder's 0.2-s buffers.
TEST(Preprocessor, RealDetectorOnAPhrase) {
  const auto samples =
      readSamples(std::filesystem::path(STILORA_SPEECH_FIXTURES) / "phrase-16k-s16.wav");
  // More than 64000 samples give at least 20 buffers, so the first five entries and the last one
  // exist when they are read below.
  ASSERT_GT(samples.size(), 16000u * 4);
  Preprocessor preprocessor(Preprocessor::SampleRate::_16khz, Preprocessor::Mode::extreme, 0.25,
                            1.5);
  std::vector<bool> voice, silence;
  // A tail shorter than one buffer is left out.
  for (size_t at = 0; at + 3200 <= samples.size(); at += 3200) {
    preprocessor.process(std::span<const int16_t>(samples.data() + at, 3200));
    voice.push_back(preprocessor.hasVoice());
    silence.push_back(preprocessor.isSilent());
  }
  const size_t buffers = voice.size();
  // The first second holds no voice.
  for (size_t i = 0; i < 5; ++i) EXPECT_FALSE(voice[i]) << i;
  // Index 5 is the first buffer after the 1.0-s mark. One voiced buffer gives 0.2 s, short of
  // 0.25, so with the phrase starting there the flag can come at index 6 at the earliest.
  const size_t firstVoice = std::find(voice.begin(), voice.end(), true) - voice.begin();
  EXPECT_GE(firstVoice, 6u) << "two voiced buffers after the 1.0-s mark";
  EXPECT_LE(firstVoice, 7u);
  // After the phrase: silent from the eighth silent buffer on, and the
  // trailing two seconds are ten buffers.
  EXPECT_TRUE(silence.back());
  // The reverse search gives a distance from the end, turned into an index here: with 30 buffers
  // and a distance of 12 it is 30 - 1 - 12 = 17.
  const size_t lastVoice =
      buffers - 1 - (std::find(voice.rbegin(), voice.rend(), true) - voice.rbegin());
  // Starts at lastVoice so that an earlier pause is not taken for the final silence. With silence
  // from the next buffer on, the eighth one brings 1.6 s and lies 8 past lastVoice.
  const size_t firstSilence =
      std::find(silence.begin() + lastVoice, silence.end(), true) - silence.begin();
  EXPECT_LE(firstSilence - lastVoice, 9u);
  EXPECT_GE(firstSilence - lastVoice, 8u);
  EXPECT_GE(buffers - firstSilence, 2u);
}

}  // namespace
}  // namespace speechkit
