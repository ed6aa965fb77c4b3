// stilora-speech: the speech recorder from the shell.
//
//   stilora-speech record [--device PCM | --input wav:PATH] [--no-feedback]
//                         [--seconds N] --out FILE.raw
//
// Records N seconds of sound (default 5) as 16 kHz mono 32-bit float samples
// into FILE.raw, printing the recorder's events as lines. The input is the
// ALSA PCM given, else the configuration's "audio.input".
//
//   stilora-speech recognize --service online|system|chain --input wav:PATH
//                            [--port N]
//
// Recognises the whole file, fed in real time, as US English: "online" with
// the online service at the configured "speechRecognition.host" (port 443
// unless given), with the configured speech keys; "system" with the system
// recognizer (its model and grammar from "systemRecognition.*"); "chain"
// with both, online first, falling back to the system recognizer. Prints
// "started" (online), each transcription, then "complete" with the final
// text, its confidence and the translation, or "error".

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "FoundationKit/Configuration/Configuration.h"
#include "SpeechKit/Online/QuorvexOnlineSpeechRecognitionService.h"
#include "SpeechKit/Recognition/SpeechRecognizer.h"
#include "SpeechKit/Recording/SpeechRecorder.h"
#include "SpeechKit/System/AppleSpeechRecognitionService.h"
#include "SpeechKit/System/SystemRecognizers.h"
#include "TranslationKit/Dialects/Dialect.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "platform/dispatch/NotificationCenter.h"
#include "platform/dispatch/RunLoop.h"

namespace {

// Also the answer to an input that cannot be opened, not just to a bad flag; the status is 2 in
// both cases.
int usage() {
  std::fprintf(stderr,
               "usage: stilora-speech record [--device PCM | --input wav:PATH] [--no-feedback] "
               "[--seconds N] --out FILE.raw\n"
               "       stilora-speech recognize --service online|system|chain --input wav:PATH "
               "[--port N]\n");
  return 2;
}

// The delegate of a plain recording: it prints the events, writes the samples up to a fixed number
// of frames, and answers the questions record() asks from the main loop. One mutex guards the
// flags, the counter and the output, so callbacks and questions may come from different threads.
class Printer final : public speechkit::SpeechRecorderDelegate {
 public:
  // The stream is held by reference and has to outlive the printer; record() declares it first, so
  // it is destroyed last.
  Printer(std::ofstream& out, size_t wantedFrames) : out_(out), wanted_(wantedFrames) {}

  void speechRecorderWillStart(speechkit::SpeechRecorder&) override { line("will-start"); }
  void speechRecorderDidStart(speechkit::SpeechRecorder&) override {
    // Printed before the lock is taken: line() locks the same mutex, which is not recursive, so
    // calling it with the lock held would hang.
    line("did-start");
    std::lock_guard lock(mutex_);
    started_ = true;
  }
  void speechRecorderDidStop(speechkit::SpeechRecorder&, bool speech) override {
    // The line comes before the flag, so when stopped() answers true the event is already on
    // stdout.
    line(speech ? "did-stop speech=true" : "did-stop speech=false");
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  void speechRecorderDidRecord(speechkit::SpeechRecorder&,
                               const platform::audio::PcmBuffer& buffer) override {
    std::lock_guard lock(mutex_);
    if (written_ >= wanted_) return;
    // Cuts the last buffer to what is still missing. With 80000 frames wanted (5 seconds) and
    // 79900 written, a buffer of 512 gives 100 frames, or 400 bytes.
    const size_t frames = std::min<size_t>(buffer.frameLength(), wanted_ - written_);
    // Only the first channel is written, as bare floats in the machine's byte order and with no
    // header, so a reader has to know the format beforehand.
    out_.write(reinterpret_cast<const char*>(buffer.floatChannelData()[0]),
               static_cast<std::streamsize>(frames * sizeof(float)));
    written_ += frames;
  }
  void speechRecorderDidUpdateLevel(speechkit::SpeechRecorder&, float) override {}
  void speechRecorderDidDetectEndOfSpeech(speechkit::SpeechRecorder&) override {
    line("end-of-speech");
  }
  void speechRecorderDidDetectSpeech(speechkit::SpeechRecorder&) override {
    line("speech-detected");
  }
  std::optional<float> speechRecorderFeedbackVolume(speechkit::SpeechRecorder&) override {
    return std::nullopt;
  }

  // Once true it stays true, as the counter never goes down.
  bool enough() {
    std::lock_guard lock(mutex_);
    return written_ >= wanted_;
  }
  bool stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
  }
  bool started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  // The lock keeps lines from different threads whole, and the flush lets a program reading the
  // pipe see each event as it happens.
  void line(const char* text) {
    std::lock_guard lock(mutex_);
    std::printf("%s\n", text);
    std::fflush(stdout);
  }

  std::mutex mutex_;
  std::ofstream& out_;
  size_t wanted_;
  // Counts frames, not bytes, and never passes wanted_.
  size_t written_ = 0;
  bool stopped_ = false;
  bool started_ = false;
};

int record(int argc, char** argv) {
  std::optional<std::string> input, out;
  double seconds = 5;
  bool feedback = true;
  // Starts at 2, since argv[1] is the command itself.
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    // A flag that needs a value but stands last matches no branch below and ends in usage(). Each
    // branch that takes a value moves i past it.
    const bool hasValue = i + 1 < argc;
    if (flag == "--no-feedback") {
      feedback = false;
    } else if (flag == "--device" && hasValue) {
      // "--device hw:0" becomes "alsa:hw:0", the same form that --input takes whole. Both set one
      // variable, so the later flag wins.
      input = "alsa:" + std::string(argv[++i]);
    } else if (flag == "--input" && hasValue) {
      input = argv[++i];
    } else if (flag == "--seconds" && hasValue) {
      seconds = std::stod(argv[++i]);
    } else if (flag == "--out" && hasValue) {
      out = argv[++i];
    } else {
      return usage();
    }
  }
  // Checked before anything is opened, so a refused command line leaves an existing output file as
  // it was.
  if (!out || seconds <= 0) return usage();
  // Stays null when no input is named, and the recorder then uses the configured one.
  std::shared_ptr<platform::audio::CaptureSource> source;
  if (input) {
    source = platform::audio::makeCaptureSource(*input);
    if (!source) return usage();
  }
  // Empties a file that exists. It is opened before the recorder is made, so a path that cannot be
  // written ends the run before any sound is taken.
  std::ofstream file(*out, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "stilora-speech: cannot write %s\n", out->c_str());
    return 1;
  }
  const int options = feedback ? speechkit::SpeechRecorder::FeedbackOptions::all : 0;
  auto recorder = speechkit::SpeechRecorder::make({options}, {options}, {source, nullptr, nullptr});
  // Everything that is recorded is kept: a person decides when to stop.
  recorder->detectEndOfSpeech = false;
  // The 0.5 makes the cast round to the nearest frame instead of cutting down, so a product just
  // under a whole number loses nothing: 2.5 seconds give 40000.5 and then 40000.
  auto printer = std::make_shared<Printer>(file, static_cast<size_t>(seconds * 16000 + 0.5));
  recorder->setDelegate(printer);
  try {
    // A failed start comes as an exception, of one of two unrelated types, so each has its own
    // handler.
    recorder->start();
  } catch (const speechkit::SpeechRecorderError& error) {
    std::fprintf(stderr, "stilora-speech: %d %s\n", error.status, error.errorMessage().c_str());
    return 1;
  } catch (const speechkit::PreprocessorError& error) {
    std::fprintf(stderr, "stilora-speech: %s\n", std::string(error.errorMessage()).c_str());
    return 1;
  }
  auto& main = platform::dispatch::RunLoop::main();
  // A file device gives its sound faster than real time: the start, told on
  // main, is waited for too, so that every event is printed.
  main.runUntil([&] { return printer->started() && (printer->enough() || printer->stopped()); },
                seconds + 600);
  // Needed when the wanted length was reached while the input still had sound to give.
  recorder->stop();
  // Leaves time for the stop to be reported, so that "did-stop" is printed before the process
  // ends. When the input ended by itself this is true at once.
  main.runUntil([&] { return printer->stopped(); }, 30);
  return 0;
}

// Feeds every recorded buffer to the service and prints its results.
class Recognizer final : public speechkit::SpeechRecorderDelegate,
                         public speechkit::SpeechRecognitionServiceDelegate {
 public:
  // Shares ownership of the service, so it lives at least as long as the callbacks that feed it.
  Recognizer(std::shared_ptr<speechkit::SpeechRecognitionService> service, size_t frames)
      : service_(std::move(service)), wanted_(frames) {}

  void speechRecorderWillStart(speechkit::SpeechRecorder&) override {}
  void speechRecorderDidStart(speechkit::SpeechRecorder&) override {}
  void speechRecorderDidStop(speechkit::SpeechRecorder&, bool) override {}
  void speechRecorderDidRecord(speechkit::SpeechRecorder&,
                               const platform::audio::PcmBuffer& buffer) override {
    std::lock_guard lock(mutex_);
    // Sound past the file's length is dropped and not sent to the service.
    if (recorded_ >= wanted_) return;
    // The recorder's buffer is const and may be longer than what is still wanted, so a copy is cut
    // to size. With 160000 frames wanted and 159800 recorded, a buffer of 512 gives a part with
    // room for 512 and a length of 200.
    auto part = platform::audio::PcmBuffer::make(buffer.format(), buffer.frameLength());
    const size_t frames = std::min<size_t>(buffer.frameLength(), wanted_ - recorded_);
    std::copy_n(buffer.floatChannelData()[0], frames, part->floatChannelData()[0]);
    // Copying samples does not change the length; this line tells the service how many of them
    // count.
    part->setFrameLength(static_cast<uint32_t>(frames));
    // Handed over under the lock and before the count goes up, so when recordedAll() answers true
    // the service already has the last part.
    service_->appendAudioPCMBuffer(*part);
    recorded_ += frames;
  }
  void speechRecorderDidUpdateLevel(speechkit::SpeechRecorder&, float) override {}
  void speechRecorderDidDetectEndOfSpeech(speechkit::SpeechRecorder&) override {}
  void speechRecorderDidDetectSpeech(speechkit::SpeechRecorder&) override {
    service_->speechDetected();
  }
  std::optional<float> speechRecorderFeedbackVolume(speechkit::SpeechRecorder&) override {
    return std::nullopt;
  }

  void speechRecognitionService(speechkit::SpeechRecognitionService&,
                                const speechkit::ASRError& error) override {
    std::printf("error %s %lld\n", error.underlyingError().domain().c_str(),
                static_cast<long long>(error.underlyingError().code()));
    std::fflush(stdout);
    std::lock_guard lock(mutex_);
    // An error ends the session just as a final result does, which frees the waits in recognize().
    ended_ = true;
  }
  // Sets no flag: several transcriptions may come before the session ends.
  void speechRecognitionService(speechkit::SpeechRecognitionService&,
                                const speechkit::Transcription& transcription) override {
    std::printf("transcription %s %.3f\n", transcription.text.c_str(), transcription.confidence);
    std::fflush(stdout);
  }
  void speechRecognitionServiceSessionComplete(
      speechkit::SpeechRecognitionService&, const std::optional<speechkit::Transcription>& best,
      const speechkit::TranslationResultPtr& translation) override {
    // Missing parts are printed as empty text and a confidence of 0.000, so the line keeps its
    // shape even when nothing was recognised.
    std::printf("complete %s %.3f translation=%s\n", best ? best->text.c_str() : "",
                best ? best->confidence : 0.0f,
                translation ? translation->target().text().c_str() : "");
    std::fflush(stdout);
    std::lock_guard lock(mutex_);
    ended_ = true;
  }

  // True from the start for a file with no frames.
  bool recordedAll() {
    std::lock_guard lock(mutex_);
    return recorded_ >= wanted_;
  }
  bool ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }

 private:
  std::shared_ptr<speechkit::SpeechRecognitionService> service_;
  std::mutex mutex_;
  size_t wanted_;
  size_t recorded_ = 0;
  bool ended_ = false;
};

int recognize(int argc, char** argv) {
  std::optional<std::string> input, serviceName;
  // Replaced by --port, for example to reach a server on another port of the configured host.
  int64_t port = 443;
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    const bool hasValue = i + 1 < argc;
    if (flag == "--service" && hasValue) {
      serviceName = argv[++i];
    } else if (flag == "--input" && hasValue) {
      input = argv[++i];
    } else if (flag == "--port" && hasValue) {
      port = std::stoll(argv[++i]);
    } else {
      return usage();
    }
  }
  // An optional that was never set is unequal to all three names, so a missing --service is
  // refused here too. The input must begin with "wav:" because the length of the file is read
  // further down.
  if ((serviceName != "online" && serviceName != "system" && serviceName != "chain") || !input ||
      input->rfind("wav:", 0) != 0)
    return usage();
  auto source = platform::audio::makeCaptureSource(*input);
  if (!source) return usage();
  const auto configuration = foundationkit::Configuration::current();
  // A missing configuration and a missing key both give an empty string, so the run goes on and
  // the service decides what to do with it.
  const auto text = [&](const char* key) {
    return configuration ? configuration->text(key).value_or("") : std::string();
  };
  // Built whichever service was named, though the system one alone makes no use of it.
  const speechkit::SpeechSocketConfiguration config(
      port, "/NmspServlet/", "stilora-speech", "com.quorvex.stilora.ios",
      text("global.speechAsrApiId"), text("global.speechAsrApiKey"), "1234", std::nullopt, true);
  const translationkit::Dialect dialect =
      translationkit::Dialect::dialects().at(translationkit::DialectKey::en_us);
  // The three services share this interface, so everything after the choice is the same code
  // except for the preparation of the system recognizer.
  std::shared_ptr<speechkit::SpeechRecognitionService> service;
  try {
    if (serviceName == "online") {
      service = speechkit::QuorvexOnlineSpeechRecognitionService::make(dialect, config);
    } else if (serviceName == "system") {
      service = speechkit::AppleSpeechRecognitionService::make(dialect, false);
    } else {
      service = speechkit::SpeechRecognizer::make(
          dialect, {}, config, speechkit::SpeechRecognizer::ServicePreference::preferOnline,
          std::nullopt, false);
    }
  } catch (const platform::Error& error) {
    std::fprintf(stderr, "stilora-speech: %s\n", error.what());
    return 1;
  }
  // The whole file: its frame count, read once.
  size_t frames = 0;
  {
    // Zeroed because libsndfile wants the format field to be 0 when it opens a file for reading.
    // It fills in the length and the rate, from which the frames are scaled: 441000 frames at
    // 44100 Hz are 10 seconds and become 160000. The lower bound of 1 on the rate rules out a
    // division by zero.
    SF_INFO info{};
    // Skips the four characters of "wav:", which the check above has made sure are there.
    SNDFILE* file = sf_open(input->substr(4).c_str(), SFM_READ, &info);
    if (!file) return usage();
    // As the recorder gives it: 16 kHz, whatever the file's rate.
    frames = static_cast<size_t>(static_cast<double>(info.frames) * 16000.0 /
                                 std::max(info.samplerate, 1));
    sf_close(file);
  }
  // One object has both roles: it takes sound from the recorder and results from the service, and
  // so can tell when either is done.
  auto recognizer = std::make_shared<Recognizer>(service, frames);
  // Set before recognition starts, so that an early error is printed and ends the waits.
  service->setRecognitionServiceDelegate(recognizer);
  auto center = platform::dispatch::NotificationCenter::defaultCenter();
  // The start is announced as a notification and not through the delegate; the token is kept to
  // take the observer away at the end.
  const auto token =
      center->addObserver(speechkit::quorvexOnlineSpeechRecognitionServiceStartedRecognition(),
                          nullptr, [](const platform::dispatch::Notification&) {
                            std::printf("started\n");
                            std::fflush(stdout);
                          });
  // Feedback sounds are off, and the file stands in for the microphone.
  auto recorder = speechkit::SpeechRecorder::make({0}, {0}, {source, nullptr, nullptr});
  // A pause in the file must not end the recording, since all of it is to be recognised.
  recorder->detectEndOfSpeech = false;
  recorder->setDelegate(recognizer);
  auto& main = platform::dispatch::RunLoop::main();
  if (serviceName != "online") {
    // Asked before recording, as the keyboard asks before its microphone
    // opens: the first answer may take a while to store, and the system
    // recognizer drops the audio that comes before it.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // The model loads ahead too: a fallback to the system recognizer then
    // takes the audio at once.
    speechkit::systemRecognizers()->prepare();
    // The flag is shared and captured by value: if the answer comes after the 30 second wait
    // below, it still writes to live memory. Which answer was given is not looked at, only that
    // there was one.
    speechkit::systemRecognizers()->requestAuthorization(
        [answered](int64_t) { answered->store(true); });
    main.runUntil([&] { return answered->load(); }, 30);
  }
  // Comes after the question of permission and before the recorder starts, so the service is under
  // way when the first buffer arrives.
  service->startRecognition();
  // The system service alone is given time to have its request, or to fail, before sound flows.
  // For the other two the cast gives null and nothing is waited for.
  if (auto system = std::dynamic_pointer_cast<speechkit::AppleSpeechRecognitionService>(service))
    main.runUntil([&] { return system->request() || recognizer->ended(); }, 30);
  try {
    recorder->start();
  } catch (const speechkit::SpeechRecorderError& error) {
    std::fprintf(stderr, "stilora-speech: %d %s\n", error.status, error.errorMessage().c_str());
    return 1;
  }
  // The file is fed in real time, so this lasts about as long as the sound, for at most ten
  // minutes. It ends early when the session is over before the sound is.
  main.runUntil([&] { return recognizer->recordedAll() || recognizer->ended(); }, 600);
  // Stopped before finish(), so that the service is told the sound is over only after the recorder
  // was told to give no more.
  recorder->stop();
  service->finish();
  // The final result comes some time after the last sound. The wait returns whether the session
  // ended within 60 seconds, and if it did not the exit status is 1.
  const bool ended = main.runUntil([&] { return recognizer->ended(); }, 60);
  center->removeObserver(token);
  return ended ? 0 : 1;
}

}  // namespace

// Both commands get the whole argument list and do their own parsing, so an unknown flag is
// refused there and only an unknown command here.
int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (std::string(argv[1]) == "record") return record(argc, argv);
  if (std::string(argv[1]) == "recognize") return recognize(argc, argv);
  return usage();
}
