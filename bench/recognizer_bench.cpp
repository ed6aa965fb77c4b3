// The system recognizer against the package's own program: 60 s of speech
// decoded through the recognition service (the model loaded, the audio
// appended in 0.2 s buffers, the final result awaited) and by
// `pocketsphinx_continuous -infile` with the same model. Target: the
// service's wall time at most 10 % above the program's.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "SpeechKit/System/AppleSpeechRecognitionService.h"
#include "TranslationKit/Dialects/Dialect.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "bench/BenchHome.h"
#include "bench/Fastest.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/speech/PocketSphinxRecognizer.h"
#include "platform/speech/testing/WavSamples.h"

namespace {

namespace fs = std::filesystem;
using platform::speech::PocketSphinxModel;
using platform::speech::PocketSphinxRecognizers;

// long.mp3 of the fixtures (60 s of speech) as 16 kHz mono 16-bit, made
// once by sox.
const fs::path& speech60s() {
  static const fs::path path = [] {
    const fs::path out = bench::home().path / "long-16k.wav";
    const std::string command = "sox -D '" + std::string(STILORA_SPEECH_FIXTURES) +
                                "/long.mp3' -r 16000 -c 1 -b 16 -e signed-integer -t wavpcm '" +
                                out.string() + "'";
    if (std::system(command.c_str()) != 0) std::abort();
    return out;
  }();
  return path;
}

class Waiter final : public speechkit::SpeechRecognitionServiceDelegate {
 public:
  void speechRecognitionService(speechkit::SpeechRecognitionService&,
                                const speechkit::ASRError&) override {
    failed = true;
    ended = true;
  }
  void speechRecognitionService(speechkit::SpeechRecognitionService&,
                                const speechkit::Transcription&) override {}
  void speechRecognitionServiceSessionComplete(speechkit::SpeechRecognitionService&,
                                               const std::optional<speechkit::Transcription>& best,
                                               const speechkit::TranslationResultPtr&) override {
    words = best ? best->text.size() : 0;
    ended = true;
  }
  std::atomic<size_t> words{0};
  std::atomic<bool> ended{false};
  std::atomic<bool> failed{false};
};

void BM_Service60s(benchmark::State& state) {
  const auto buffers = platform::speech::testing::WavSamples::read(speech60s()).buffers(0.2);
  const translationkit::Dialect dialect =
      translationkit::Dialect::dialects().at(translationkit::DialectKey::en_us);
  for (auto _ : state) {
    // A fresh recognizer each time: the model loads as the program's does.
    PocketSphinxRecognizers recognizers(PocketSphinxModel::packageDefaults());
    platform::speech::RecognizerSystem::install(&recognizers);
    auto service = speechkit::AppleSpeechRecognitionService::make(dialect, false);
    // The whole minute is decoded: the session waits for the final result
    // however long it takes.
    service->model()->setFinalizeTimeout(600);
    auto waiter = std::make_shared<Waiter>();
    service->setRecognitionServiceDelegate(waiter);
    service->startRecognition({}, false, speechkit::SpeechRecognizableTaskHint::dictation);
    auto& main = platform::dispatch::RunLoop::main();
    main.runUntil([&] { return service->request() != nullptr || waiter->ended.load(); }, 60);
    service->speechDetected();
    for (const auto& buffer : buffers) service->appendAudioPCMBuffer(*buffer);
    service->finish();
    main.runUntil([&] { return waiter->ended.load(); }, 600);
    platform::speech::RecognizerSystem::install(nullptr);
    if (waiter->failed || !waiter->ended || waiter->words.load() == 0)
      state.SkipWithError("recognition failed");
    state.counters["characters"] = static_cast<double>(waiter->words.load());
  }
}

void BM_PocketSphinxContinuous60s(benchmark::State& state) {
  const PocketSphinxModel model = PocketSphinxModel::packageDefaults();
  const std::string command = "pocketsphinx_continuous -logfn /dev/null -hmm '" +
                              model.acousticModel.string() + "' -dict '" +
                              model.dictionary.string() + "' -lm '" + model.languageModel.string() +
                              "' -infile '" + speech60s().string() + "' > /dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("pocketsphinx_continuous failed");
}

void fastestOfThree(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(3)
      ->ComputeStatistics("min", stilora::bench::fastest);
}

BENCHMARK(BM_Service60s)->Apply(fastestOfThree);
BENCHMARK(BM_PocketSphinxContinuous60s)->Apply(fastestOfThree);

}  // namespace

BENCHMARK_MAIN();
