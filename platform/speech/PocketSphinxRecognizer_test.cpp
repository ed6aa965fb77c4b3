/*
 * Runs the PocketSphinx recognizer end to end on recorded commands and checks what its handler
 * receives, then tests the request and the error helpers without a decoder. A test makes a system
 * from a model, gets a recognizer from it, and feeds a WAV file to a task through recognize(),
 * which blocks until a final result or an error lands in a Collector. The handler runs on another
 * thread, so the test reads the collected calls as a copy taken under a lock. Expected words come
 * from a JSON fixture or from the package's own command line program.
 */
#include "platform/speech/PocketSphinxRecognizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/speech/testing/WavSamples.h"

namespace platform::speech {
namespace {

namespace fs = std::filesystem;
using testing::WavSamples;

// A path supplied by the build as a macro, so the fixtures are found whatever the working
// directory is.
const fs::path kFixtures = STILORA_SPEECH_FIXTURES;

// The five commands of the fixtures: file name to words.
std::map<std::string, std::string> commands() {
  // A file that cannot be opened makes parse() throw, which fails the calling test instead of
  // leaving it to loop over an empty map.
  std::ifstream in(kFixtures / "recognition.json");
  std::map<std::string, std::string> out;
  const nlohmann::json parsed = nlohmann::json::parse(in);
  for (const auto& [name, words] : parsed.items()) out[name] = words;
  return out;
}

// Cuts the four characters of ".wav" and adds the suffix: "recognition-good-morning.wav" gives
// "recognition-good-morning-48k-stereo.wav". The name must end in a four-character extension.
std::string stereoName(const std::string& name) {
  return name.substr(0, name.size() - 4) + "-48k-stereo.wav";
}

// Everything a task's handler got, in order, and on which thread.
class Collector {
 public:
  // The handler keeps a bare pointer to this collector, so the collector has to outlive the last
  // call to it.
  RecognitionResultHandler handler() {
    return
        [this](const std::optional<RecognitionResult>& result, const std::optional<Error>& error) {
          std::lock_guard lock(mutex_);
          calls_.push_back({result, error, std::this_thread::get_id()});
          changed_.notify_all();
        };
  }
  // Waits (at most a minute) for a final result or an error.
  bool waitForEnd() {
    std::unique_lock lock(mutex_);
    // The condition is checked under the lock before any waiting, so an end that arrived earlier
    // is not missed. Partial results wake the wait but do not end it; false means the minute ran
    // out.
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (const Call& call : calls_)
        if (call.error || (call.result && call.result->isFinal)) return true;
      return false;
    });
  }
  struct Call {
    std::optional<RecognitionResult> result;
    std::optional<Error> error;
    std::thread::id thread;
  };
  // Hands out a copy, so a test can walk through the calls while the handler's thread may still be
  // adding to them.
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
};

// The grammar narrows recognition to the fixture's phrases, which is what lets tests expect exact
// words. The other model files stay the package's.
PocketSphinxModel withGrammar() {
  PocketSphinxModel model = PocketSphinxModel::packageDefaults();
  model.grammar = kFixtures / "recognition.gram";
  return model;
}

// Appends the file in 0.2 s buffers, ends the audio and waits for the end.
std::vector<Collector::Call> recognize(Recognizer& recognizer, const fs::path& file,
                                       bool partials = true, double seconds = 0.2) {
  auto request = std::make_shared<RecognitionRequest>();
  // Has to be set before the task is made, since the settings are read when it starts.
  request->shouldReportPartialResults = partials;
  Collector collector;
  auto task = recognizer.recognitionTask(request, collector.handler());
  EXPECT_TRUE(task);
  // An ASSERT macro cannot be used in a function that returns a value, so the null task is
  // reported by the EXPECT above and left here. The empty list then fails the caller's comparison
  // as well.
  if (!task) return {};
  EXPECT_FALSE(task->error());
  for (auto& buffer : WavSamples::read(file).buffers(seconds)) request->append(*buffer);
  request->endAudio();
  EXPECT_TRUE(collector.waitForEnd()) << file;
  return collector.calls();
}

// Without a final result it returns a marker that equals none of the spoken commands, so a
// comparison fails and its message shows why.
std::string finalText(const std::vector<Collector::Call>& calls) {
  for (const auto& call : calls)
    if (call.result && call.result->isFinal) return call.result->bestTranscription.formattedString;
  return "<no final result>";
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  // A pipe that cannot be opened looks like a program that printed nothing. The exit status is not
  // looked at either, so callers must check for empty output themselves.
  if (!pipe) return out;
  char chunk[4096];
  while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
  ::pclose(pipe);
  return out;
}

// What the package's own program prints for the file: one line per
// utterance, joined with spaces.
std::string referenceText(const PocketSphinxModel& model, const fs::path& file) {
  // The model's grammar is not passed on, so the text is comparable only with a recognizer that
  // has none. Log output and stderr are discarded to leave just the recognised lines on stdout.
  const std::string printed =
      run("pocketsphinx_continuous -logfn /dev/null -hmm '" + model.acousticModel.string() +
          "' -dict '" + model.dictionary.string() + "' -lm '" + model.languageModel.string() +
          "' -infile '" + file.string() + "' 2>/dev/null");
  std::string joined;
  size_t start = 0;
  while (start < printed.size()) {
    size_t end = printed.find('\n', start);
    // A last line without a newline runs to the end of the text; start then passes the size and
    // the loop stops. Blank lines add nothing, so "open\n\nthe door\n" becomes "open the door".
    if (end == std::string::npos) end = printed.size();
    std::string line = printed.substr(start, end - start);
    if (!line.empty()) joined += (joined.empty() ? "" : " ") + line;
    start = end + 1;
  }
  return joined;
}

TEST(PocketSphinxRecognizer, GrammarGivesTheSpokenCommandsAtAnyFormat) {
  PocketSphinxRecognizers system(withGrammar());
  ASSERT_EQ(system.supportedLocales(), std::vector<std::string>{"en-US"});
  // Asked for with an underscore although the system lists "en-US": both spellings must lead to
  // the same recognizer.
  auto recognizer = system.make("en_US");
  ASSERT_TRUE(recognizer);
  int exact = 0;
  for (const auto& [name, words] : commands()) {
    const auto calls = recognize(*recognizer, kFixtures / name);
    const std::string text = finalText(calls);
    // Counted rather than asserted, because the decoder may mishear a recording. The stereo check
    // below compares with the text heard, not the text spoken, so it holds for a misheard command
    // too.
    if (text == words) ++exact;
    // The same sound at 48 kHz stereo, appended as it is, is converted to
    // the same result.
    EXPECT_EQ(finalText(recognize(*recognizer, kFixtures / stereoName(name))), text) << name;
    // The final result's segments are its words, with posteriors.
    for (const auto& call : calls) {
      if (!call.result || !call.result->isFinal) continue;
      std::string joined;
      for (const auto& segment : call.result->bestTranscription.segments) {
        joined += (joined.empty() ? "" : " ") + segment.substring;
        EXPECT_GT(segment.confidence, 0.0f);
        EXPECT_LE(segment.confidence, 1.0f);
      }
      EXPECT_EQ(joined, text);
    }
  }
  // With five commands this tolerates one that is not recognised word for word.
  EXPECT_GE(exact, 4);
}

// The recorder's own format: 16 kHz mono float in 0.1 s buffers.
TEST(PocketSphinxRecognizer, FloatBuffersGiveTheSameWords) {
  PocketSphinxRecognizers system(withGrammar());
  auto recognizer = system.make("en-US");
  ASSERT_TRUE(recognizer);
  const WavSamples wav = WavSamples::read(kFixtures / "recognition-what-time-is-it.wav");
  auto request = std::make_shared<RecognitionRequest>();
  Collector collector;
  auto task = recognizer->recognitionTask(request, collector.handler());
  ASSERT_TRUE(task);
  const audio::PcmFormat floats{16000, 1, audio::CommonFormat::float32, false};
  for (size_t at = 0; at < wav.samples.size(); at += 1600) {
    // The last buffer takes what is left: 4000 samples would give buffers of 1600, 1600 and 800
    // frames.
    const size_t count = std::min<size_t>(1600, wav.samples.size() - at);
    auto buffer = audio::PcmBuffer::make(floats, uint32_t(count));
    // append() copies only the frames in use, so the length must be set for the samples written
    // below to reach the task.
    buffer->setFrameLength(uint32_t(count));
    for (size_t i = 0; i < count; ++i)
      buffer->floatChannelData()[0][i] = float(wav.samples[at + i]) / 32767.0f;
    request->append(*buffer);
  }
  request->endAudio();
  ASSERT_TRUE(collector.waitForEnd());
  EXPECT_EQ(finalText(collector.calls()), "what time is it");
}

TEST(PocketSphinxRecognizer, WithoutGrammarMatchesThePackagesProgram) {
  const PocketSphinxModel model = PocketSphinxModel::packageDefaults();
  PocketSphinxRecognizers system(model);
  auto recognizer = system.make("en-US");
  ASSERT_TRUE(recognizer);
  for (const auto& [name, words] : commands()) {
    const std::string expected = referenceText(model, kFixtures / name);
    // Empty output would mean the program did not run or heard nothing, and comparing with it
    // would prove little.
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_EQ(finalText(recognize(*recognizer, kFixtures / name)), expected) << name;
  }
  // However the sound is cut into buffers.
  const std::string name = "recognition-open-the-door.wav";
  // Sizes that do not divide evenly into each other: at 16 kHz, 208 and 5920 frames per buffer.
  // Neither may change the words.
  for (double seconds : {0.013, 0.37})
    EXPECT_EQ(finalText(recognize(*recognizer, kFixtures / name, false, seconds)),
              referenceText(model, kFixtures / name))
        << seconds;
}

TEST(PocketSphinxRecognizer, PartialResultsComeFirstAndOnlyWhenAsked) {
  PocketSphinxRecognizers system(withGrammar());
  auto recognizer = system.make("en-US");
  ASSERT_TRUE(recognizer);
  const fs::path file = kFixtures / "recognition-turn-on-the-light.wav";

  const auto calls = recognize(*recognizer, file, true);
  ASSERT_FALSE(calls.empty());
  ASSERT_TRUE(calls.back().result && calls.back().result->isFinal);
  // At least one partial result has to come before the final one.
  ASSERT_GE(calls.size(), 2u);
  // Starts empty, so the first partial is also required to contain some text.
  std::string previous;
  // Stops before the last call, which is the final result checked above.
  for (size_t i = 0; i + 1 < calls.size(); ++i) {
    ASSERT_TRUE(calls[i].result);
    EXPECT_FALSE(calls[i].result->isFinal);
    // Each partial is a new hypothesis.
    EXPECT_NE(calls[i].result->bestTranscription.formattedString, previous);
    previous = calls[i].result->bestTranscription.formattedString;
  }
  // Results must come from the recognizer's queue, never from the thread that appends the audio.
  for (const auto& call : calls) EXPECT_NE(call.thread, std::this_thread::get_id());

  const auto quiet = recognize(*recognizer, file, false);
  ASSERT_EQ(quiet.size(), 1u);
  EXPECT_TRUE(quiet[0].result && quiet[0].result->isFinal);
}

TEST(PocketSphinxRecognizer, NothingComesAfterCancel) {
  PocketSphinxRecognizers system(withGrammar());
  auto recognizer = system.make("en-US");
  ASSERT_TRUE(recognizer);
  const auto buffers = WavSamples::read(kFixtures / "recognition-good-morning.wav").buffers(0.2);

  auto request = std::make_shared<RecognitionRequest>();
  Collector cancelled;
  auto task = recognizer->recognitionTask(request, cancelled.handler());
  ASSERT_TRUE(task);
  // Half of the recording leaves an utterance open in the shared decoder when the cancel comes.
  for (size_t i = 0; i < buffers.size() / 2; ++i) request->append(*buffers[i]);
  task->cancel();
  // Counted only after cancel() has returned: results delivered before that are allowed, later
  // ones are not.
  const size_t before = cancelled.calls().size();
  for (size_t i = buffers.size() / 2; i < buffers.size(); ++i) request->append(*buffers[i]);
  request->endAudio();
  // Audio, end and finish arriving after the cancel must neither reach the handler nor disturb the
  // next task.
  task->finish();

  // The decoder and the handlers run in order, so once the next task has
  // ended everything the cancelled one queued has run.
  const auto next = recognize(*recognizer, kFixtures / "recognition-good-morning.wav");
  EXPECT_EQ(finalText(next), "good morning");
  EXPECT_EQ(cancelled.calls().size(), before);
}

// The first task stays alive and unfinished while the second runs on the same decoder, so words
// from "hello world" would show up in the second result if its utterance were carried over.
TEST(PocketSphinxRecognizer, AbandonedTaskDoesNotSpoilTheNext) {
  PocketSphinxRecognizers system(withGrammar());
  auto recognizer = system.make("en-US");
  ASSERT_TRUE(recognizer);
  auto request = std::make_shared<RecognitionRequest>();
  Collector abandoned;
  auto task = recognizer->recognitionTask(request, abandoned.handler());
  for (auto& buffer : WavSamples::read(kFixtures / "recognition-hello-world.wav").buffers(0.2))
    request->append(*buffer);
  // Never ended: the next task's utterance replaces it.
  EXPECT_EQ(finalText(recognize(*recognizer, kFixtures / "recognition-open-the-door.wav")),
            "open the door");
}

TEST(PocketSphinxRecognizer, LocalesAndMissingModels) {
  PocketSphinxRecognizers installed(PocketSphinxModel::packageDefaults());
  EXPECT_TRUE(installed.supportsLocale("en-US"));
  EXPECT_TRUE(installed.supportsLocale("en_US"));
  EXPECT_FALSE(installed.supportsLocale("de-DE"));
  EXPECT_FALSE(installed.make("de-DE"));
  // Another region of the same language is not accepted in place of en-US.
  EXPECT_FALSE(installed.make("en-GB"));

  PocketSphinxModel missing = PocketSphinxModel::packageDefaults();
  // One missing part is enough: the dictionary and the language model are still the package's, yet
  // no locale is offered.
  missing.acousticModel = "/nonexistent/en-us";
  PocketSphinxRecognizers absent(missing);
  EXPECT_TRUE(absent.supportedLocales().empty());
  EXPECT_FALSE(absent.make("en-US"));

  // A grammar that cannot be read: the task carries the error and is silent.
  PocketSphinxModel badGrammar = PocketSphinxModel::packageDefaults();
  // The three other model files are in place, so make() still gives a recognizer and the failure
  // appears only when a task is started.
  badGrammar.grammar = "/nonexistent/commands.gram";
  PocketSphinxRecognizers broken(badGrammar);
  auto recognizer = broken.make("en-US");
  ASSERT_TRUE(recognizer);
  Collector collector;
  auto task =
      recognizer->recognitionTask(std::make_shared<RecognitionRequest>(), collector.handler());
  ASSERT_TRUE(task);
  ASSERT_TRUE(task->error());
  EXPECT_EQ(task->error()->code(), static_cast<int64_t>(RecognizerErrorCode::modelUnavailable));
}

TEST(RecognitionRequest, AudioBeforeTheTaskIsKeptAndNothingAfterTheEnd) {
  auto buffer = audio::PcmBuffer::make(audio::PcmFormat::pcm16k(), 160);
  buffer->setFrameLength(160);
  buffer->int16ChannelData()[0][5] = 1234;
  struct Sink : RecognitionRequest::Sink {
    std::vector<std::shared_ptr<const audio::PcmBuffer>> got;
    bool ended = false;
    void requestAppended(std::shared_ptr<const audio::PcmBuffer> b) override { got.push_back(b); }
    void requestEnded() override { ended = true; }
  };
  RecognitionRequest request;
  request.append(*buffer);
  buffer->int16ChannelData()[0][5] = 99;  // the request kept a copy
  // The request keeps only a weak reference to its sink, so this pointer is what keeps the sink
  // alive during the test.
  auto sink = std::make_shared<Sink>();
  request.attach(sink);
  request.append(*buffer);
  request.endAudio();
  // Comes after the end, so it is neither delivered nor counted: three of the four appends would
  // be wrong, two of three is right.
  request.append(*buffer);
  ASSERT_EQ(sink->got.size(), 2u);
  EXPECT_EQ(sink->got[0]->int16ChannelData()[0][5], 1234);
  EXPECT_EQ(sink->got[1]->int16ChannelData()[0][5], 99);
  EXPECT_TRUE(sink->ended);
  EXPECT_EQ(request.appendedBufferCount(), 2u);
}

// The outer error keeps its own code 203 while the cause stays reachable with 202. An error
// without a cause and an error of another kind both give null.
TEST(RecognizerError, CarriesItsCause) {
  const Error error = recognizerError(203, "outer", recognizerError(202, "inner"));
  EXPECT_EQ(error.code(), 203);
  ASSERT_TRUE(underlyingError(error));
  EXPECT_EQ(underlyingError(error)->code(), 202);
  EXPECT_FALSE(underlyingError(recognizerError(4, "alone")));
  EXPECT_FALSE(underlyingError(Error::text("other")));
}

}  // namespace
}  // namespace platform::speech
