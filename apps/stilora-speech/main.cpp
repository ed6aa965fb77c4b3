// stilora-speech: the speech recorder from the shell.
//
//   stilora-speech record [--device PCM | --input wav:PATH] [--no-feedback]
//                         [--seconds N] --out FILE.raw
//
// Records N seconds of sound (default 5) as 16 kHz mono 32-bit float samples
// into FILE.raw, printing the recorder's events as lines. The input is the
// ALSA PCM given, else the configuration's "audio.input".

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "SpeechKit/Recording/SpeechRecorder.h"
#include "platform/dispatch/RunLoop.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: stilora-speech record [--device PCM | --input wav:PATH] [--no-feedback] "
               "[--seconds N] --out FILE.raw\n");
  return 2;
}

class Printer final : public speechkit::SpeechRecorderDelegate {
 public:
  Printer(std::ofstream& out, size_t wantedFrames) : out_(out), wanted_(wantedFrames) {}

  void speechRecorderWillStart(speechkit::SpeechRecorder&) override { line("will-start"); }
  void speechRecorderDidStart(speechkit::SpeechRecorder&) override {
    line("did-start");
    std::lock_guard lock(mutex_);
    started_ = true;
  }
  void speechRecorderDidStop(speechkit::SpeechRecorder&, bool speech) override {
    line(speech ? "did-stop speech=true" : "did-stop speech=false");
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  void speechRecorderDidRecord(speechkit::SpeechRecorder&,
                               const platform::audio::PcmBuffer& buffer) override {
    std::lock_guard lock(mutex_);
    if (written_ >= wanted_) return;
    const size_t frames = std::min<size_t>(buffer.frameLength(), wanted_ - written_);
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
  void line(const char* text) {
    std::lock_guard lock(mutex_);
    std::printf("%s\n", text);
    std::fflush(stdout);
  }

  std::mutex mutex_;
  std::ofstream& out_;
  size_t wanted_;
  size_t written_ = 0;
  bool stopped_ = false;
  bool started_ = false;
};

int record(int argc, char** argv) {
  std::optional<std::string> input, out;
  double seconds = 5;
  bool feedback = true;
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    const bool hasValue = i + 1 < argc;
    if (flag == "--no-feedback") {
      feedback = false;
    } else if (flag == "--device" && hasValue) {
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
  if (!out || seconds <= 0) return usage();
  std::shared_ptr<platform::audio::CaptureSource> source;
  if (input) {
    source = platform::audio::makeCaptureSource(*input);
    if (!source) return usage();
  }
  std::ofstream file(*out, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "stilora-speech: cannot write %s\n", out->c_str());
    return 1;
  }
  const int options = feedback ? speechkit::SpeechRecorder::FeedbackOptions::all : 0;
  auto recorder = speechkit::SpeechRecorder::make({options}, {options}, {source, nullptr, nullptr});
  // Everything that is recorded is kept: a person decides when to stop.
  recorder->detectEndOfSpeech = false;
  auto printer = std::make_shared<Printer>(file, static_cast<size_t>(seconds * 16000 + 0.5));
  recorder->setDelegate(printer);
  try {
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
  recorder->stop();
  main.runUntil([&] { return printer->stopped(); }, 30);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (std::string(argv[1]) == "record") return record(argc, argv);
  return usage();
}
