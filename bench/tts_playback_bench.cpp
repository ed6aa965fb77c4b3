// Playback and device speech against the tools that do the same work.
//
// Decoding: the 60-s MP3 decoded whole, against `mpg123 -q -w /dev/null`
// on the same file; target: at most 1.5x its wall time.
//
// Synthesis: a 1,000-word text spoken by eSpeak NG into a WAV output (the
// output's clock is virtual, so the sound is written as fast as it is
// made), against `espeak-ng -w`; target: at most 1.3x.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/Fastest.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioOutput.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/speech/EspeakSynthesizer.h"

namespace {

namespace fs = std::filesystem;

using stilora::bench::wallTimeFastestOfFive;

fs::path fixture(const char* name) { return fs::path(STILORA_SPEECH_FIXTURES) / name; }

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  return std::vector<uint8_t>(s.begin(), s.end());
}

// A thousand words of plain English, sentence after sentence.
const std::string& thousandWords() {
  static const std::string text = [] {
    const std::string sentence =
        "The keyboard reads each translation aloud, slowly and clearly, once for every "
        "sentence it is given. ";  // 18 words
    std::string out;
    for (int words = 0; words < 1000; words += 18) out += sentence;
    return out;
  }();
  return text;
}

const fs::path& scratch() {
  static const fs::path folder = [] {
    auto path = fs::temp_directory_path() / ("tts-playback-bench-" + std::to_string(::getpid()));
    fs::create_directories(path);
    return path;
  }();
  return folder;
}

void BM_DecodeLongMp3(benchmark::State& state) {
  const auto bytes = readFile(fixture("long.mp3"));
  for (auto _ : state) {
    auto decoded = platform::audio::decodeAudio(bytes);
    if (decoded.isFailure()) state.SkipWithError("long.mp3 did not decode");
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_DecodeLongMp3)->Apply(wallTimeFastestOfFive);

void BM_Mpg123LongMp3(benchmark::State& state) {
  const std::string command = "mpg123 -q -w /dev/null '" + fixture("long.mp3").string() + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("mpg123 failed");
}
BENCHMARK(BM_Mpg123LongMp3)->Apply(wallTimeFastestOfFive);

void BM_SynthesizeThousandWords(benchmark::State& state) {
  const fs::path out = scratch() / "ours.wav";
  for (auto _ : state) {
    platform::dispatch::ScopedVirtualTime time;
    auto synthesizer = platform::speech::EspeakSynthesizer::make(
        std::make_shared<platform::audio::WavFileOutput>(out));
    synthesizer->speak(std::make_shared<platform::speech::SpeechUtterance>(
        platform::speech::SpeechUtterance{thousandWords(), std::nullopt, 1.0f, std::nullopt}));
    while (synthesizer->isSpeaking()) time.advance(1.0);
  }
}
BENCHMARK(BM_SynthesizeThousandWords)->Apply(wallTimeFastestOfFive);

void BM_EspeakCliThousandWords(benchmark::State& state) {
  const fs::path text = scratch() / "words.txt";
  std::ofstream(text) << thousandWords();
  const std::string command =
      "espeak-ng -v en-us -w '" + (scratch() / "cli.wav").string() + "' -f '" + text.string() + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("espeak-ng failed");
}
BENCHMARK(BM_EspeakCliThousandWords)->Apply(wallTimeFastestOfFive);

}  // namespace

BENCHMARK_MAIN();
