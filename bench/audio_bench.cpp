// Recording's hot paths against the bare work they wrap.
//
// Voice activity: the preprocessor over 60 s of speech (16 kHz, 0.2-s
// buffers), against a bare loop of the detector's process call over the
// same 20-ms frames; target: at most 10 % overhead, and at least 100x real
// time (60 s in under 0.6 s).
//
// Conversion: 60 s of 48 kHz audio to 16 kHz 16-bit in 0.1-s buffers, as
// the engine recorder converts, against `sox in48.wav -r 16000 -b 16
// out.wav`; target: no slower than twice sox.

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SpeechKit/Recording/Preprocessor.h"
#include "bench/Fastest.h"
#include "platform/audio/AudioConverter.h"
#include "platform/audio/AudioDecoder.h"

namespace {

namespace fs = std::filesystem;
using platform::audio::AudioConverter;
using platform::audio::CommonFormat;
using platform::audio::ConverterInputStatus;
using platform::audio::PcmBuffer;
using platform::audio::PcmFormat;

using stilora::bench::wallTimeFastestOfFive;

// The 60-s speech fixture at `rate`, mono, in one buffer.
std::shared_ptr<PcmBuffer> longSpeech(const PcmFormat& format) {
  std::ifstream in(fs::path(STILORA_SPEECH_FIXTURES) / "long.mp3", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  auto decoded = platform::audio::decodeAudio(std::vector<uint8_t>(s.begin(), s.end()));
  const auto& audio = decoded.successValue();
  const PcmFormat source{static_cast<double>(audio.sampleRate),
                         static_cast<uint32_t>(audio.channels), CommonFormat::float32, true};
  // Room for exactly the decoded frames; the length set after the copy marks all of them as valid.
  auto input = PcmBuffer::make(source, static_cast<uint32_t>(audio.frameCount()));
  std::copy(audio.samples.begin(), audio.samples.end(), input->floatChannelData()[0]);
  input->setFrameLength(input->frameCapacity());
  auto converter = AudioConverter::make(source, format);
  // 60 s at the target rate plus 4,096 spare frames: 964,096 at 16 kHz, 2,884,096 at 48 kHz.
  auto out = PcmBuffer::make(format, static_cast<uint32_t>(60 * format.sampleRate) + 4096);
  // The converter asks for input through the callback. The first call hands over the whole
  // recording; the next one reports the end of the stream, so that the converter can finish its
  // output.
  bool given = false;
  converter->convert(*out, [&](uint32_t, ConverterInputStatus& status) -> const PcmBuffer* {
    status = given ? ConverterInputStatus::endOfStream : ConverterInputStatus::haveData;
    if (given) return nullptr;
    given = true;
    return input.get();
  });
  return out;
}

// Decoded and converted once, outside the timed loops. Both voice activity benchmarks read these
// samples, so their times differ only by the code around the detector. The copy is needed because
// the buffer is gone when the lambda returns.
const std::vector<int16_t>& speech16k() {
  static const std::vector<int16_t> samples = [] {
    auto buffer = longSpeech(PcmFormat::pcm16k());
    const int16_t* data = buffer->int16ChannelData()[0];
    return std::vector<int16_t>(data, data + buffer->frameLength());
  }();
  return samples;
}

void BM_Preprocessor60s(benchmark::State& state) {
  const auto& samples = speech16k();
  for (auto _ : state) {
    // Built anew for each iteration so that no state carries over; the bare loop likewise creates
    // and frees its detector every time.
    speechkit::Preprocessor preprocessor(speechkit::Preprocessor::SampleRate::_16khz,
                                         speechkit::Preprocessor::Mode::extreme, 0.25, 1.5);
    // 3,200 samples are 0.2 s at 16 kHz, so 60 s make 300 buffers. A shorter rest is skipped, here
    // and in the bare loop alike.
    for (size_t at = 0; at + 3200 <= samples.size(); at += 3200)
      benchmark::DoNotOptimize(
          preprocessor.process(std::span<const int16_t>(samples.data() + at, 3200)));
  }
}
BENCHMARK(BM_Preprocessor60s)->Apply(wallTimeFastestOfFive);

void BM_BareVad60s(benchmark::State& state) {
  const auto& samples = speech16k();
  for (auto _ : state) {
    speechkit::VadInst* vad = speechkit::WebRtcVad_Create();
    speechkit::WebRtcVad_Init(vad);
    // 3 is the most aggressive of the detector's modes.
    speechkit::WebRtcVad_set_mode(vad, 3);
    for (size_t at = 0; at + 3200 <= samples.size(); at += 3200)
      for (size_t frame = 0; frame < 3200; frame += 320)
        benchmark::DoNotOptimize(
            speechkit::WebRtcVad_Process(vad, 16000, samples.data() + at + frame, 320));
    speechkit::WebRtcVad_Free(vad);
  }
}
BENCHMARK(BM_BareVad60s)->Apply(wallTimeFastestOfFive);

// Written once as a 16-bit WAV and used by both conversion benchmarks, so that the converter and
// sox start from the same audio.
const fs::path& input48k() {
  static const fs::path path = [] {
    const PcmFormat format{48000, 1, CommonFormat::float32, false};
    auto buffer = longSpeech(format);
    auto file = fs::temp_directory_path() / ("audio-bench-" + std::to_string(::getpid()) + ".wav");
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    sf_write_float(out, buffer->floatChannelData()[0], buffer->frameLength());
    sf_close(out);
    return file;
  }();
  return path;
}

void BM_Convert48kTo16k(benchmark::State& state) {
  // The file is loaded before the timed loop, so the converter's time holds no file access.
  SF_INFO info{};
  SNDFILE* in = sf_open(input48k().c_str(), SFM_READ, &info);
  const PcmFormat format{48000, 1, CommonFormat::float32, false};
  auto whole = PcmBuffer::make(format, static_cast<uint32_t>(info.frames));
  sf_readf_float(in, whole->floatChannelData()[0], info.frames);
  sf_close(in);
  for (auto _ : state) {
    // One converter serves all buffers of an iteration, so the signal continues across their
    // borders; a new one per iteration starts without leftover state.
    auto converter = AudioConverter::make(format, PcmFormat::pcm16k());
    // 4,800 frames at 48 kHz are 0.1 s, and a third as many, 1,600, cover the same time at 16 kHz.
    auto chunk = PcmBuffer::make(format, 4800);
    auto out = PcmBuffer::make(PcmFormat::pcm16k(), 1600);
    for (int64_t at = 0; at + 4800 <= info.frames; at += 4800) {
      std::copy_n(whole->floatChannelData()[0] + at, 4800, chunk->floatChannelData()[0]);
      chunk->setFrameLength(4800);
      bool given = false;
      converter->convert(*out, [&](uint32_t, ConverterInputStatus& status) -> const PcmBuffer* {
        // Here the second request gets noDataNow instead of endOfStream: the stream goes on with
        // the next buffer, and an end would close it after the first 0.1 s.
        status = given ? ConverterInputStatus::noDataNow : ConverterInputStatus::haveData;
        if (given) return nullptr;
        given = true;
        return chunk.get();
      });
      benchmark::DoNotOptimize(out->int16ChannelData()[0][0]);
    }
  }
}
BENCHMARK(BM_Convert48kTo16k)->Apply(wallTimeFastestOfFive);

void BM_Sox48kTo16k(benchmark::State& state) {
  const auto out =
      fs::temp_directory_path() / ("audio-bench-out-" + std::to_string(::getpid()) + ".wav");
  // sox runs as a separate process, so its time also includes starting up, reading the input and
  // writing the result. Each iteration writes to the same output path.
  const std::string command =
      "sox '" + input48k().string() + "' -r 16000 -b 16 '" + out.string() + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("sox failed");
  fs::remove(out);
}
BENCHMARK(BM_Sox48kTo16k)->Apply(wallTimeFastestOfFive);

}  // namespace

BENCHMARK_MAIN();
