// The on-device models as the keyboard runs them: loading each shipped
// model and the size of its files, one inference of each shipped model, the whole work of one
// keystroke (encode, run, decode, filter) for both models, the encoder's indexed cover against the
// linear scan, keystroke savings on held-out text beside presage's, counted the way the keyboard's
// prediction bar works, and the memory one language's two models take (bench/memory_bench measures
// the whole process).
//
// Needs the generated models of the build tree (target on_device_models).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "StiloraKeyboard/TextEngine/KeystrokeSavings.h"
#include "StiloraKeyboard/TextEngine/ModelInference.h"
#include "StiloraKeyboard/TextEngine/OnDeviceModels.h"
#include "StiloraKeyboard/TextEngine/TextEngineContext.h"
#include "bench/ModelsBenchContext.h"
#include "bench/Percentiles.h"
#include "platform/files/Bundle.h"
#include "platform/text/CaseMap.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"
#include "tools/ksr/PresageSuggestions.h"

namespace {

using bench::Percentiles;
namespace fs = std::filesystem;
using keyboardkit::CharacterPosition;
using keyboardkit::Range;
using stilora::OnDeviceModels;

using bench::before;
using bench::heldOutLines;
using bench::words;
using BenchContext = bench::ModelsContext;

void inference(benchmark::State& state, std::string language, bool correction) {
  BenchContext context(language);
  OnDeviceModels models(context);
  correction ? models.loadCorrectionModel() : models.loadPredictionModel();
  const auto& model = correction ? models.correctionModel() : models.predictionModel();
  if (!model.interpreter || !model.encoder || !model.configuration) {
    state.SkipWithError("no generated model");
    return;
  }
  const std::string text = correction ? "I think that we shuold" : "I think that we sh";
  Percentiles percentiles;
  for (auto _ : state) {
    percentiles.start();
    auto items = stilora::modelOutputItems(*model.interpreter, *model.configuration, *model.encoder,
                                           text, nullptr);
    benchmark::DoNotOptimize(items);
    percentiles.stop();
  }
  percentiles.report(state);
}

// One model loaded as after a change of keyboard language (interpreter,
// deciphered vocabulary, configuration), and the size of its files.
void load(benchmark::State& state, std::string language, bool correction) {
  BenchContext context(language);
  const std::string folder = language + (correction ? "/correction/" : "/prediction/");
  const auto model = platform::files::Bundle::main().pathForResource(folder + "model", "tflite");
  const auto vocabulary =
      platform::files::Bundle::main().pathForResource(folder + "model", "vocab.encrypted");
  if (!model || !vocabulary) {
    state.SkipWithError("no generated model");
    return;
  }
  Percentiles percentiles;
  for (auto _ : state) {
    OnDeviceModels models(context);
    percentiles.start();
    correction ? models.loadCorrectionModel() : models.loadPredictionModel();
    percentiles.stop();
    benchmark::DoNotOptimize(models);
  }
  percentiles.report(state);
  state.counters["model_MiB"] = static_cast<double>(fs::file_size(*model)) / (1 << 20);
  state.counters["vocabulary_MiB"] = static_cast<double>(fs::file_size(*vocabulary)) / (1 << 20);
}

// Both models as one keystroke asks them, over the words of held-out text.
void keystroke(benchmark::State& state, std::string language) {
  BenchContext context(language);
  OnDeviceModels models(context);
  models.loadCorrectionModel();
  models.loadPredictionModel();
  std::vector<std::string> inputs;
  for (const auto& line : heldOutLines(language, 200)) {
    std::string typed;
    for (const auto& word : words(line)) {
      typed += (typed.empty() ? "" : " ") + word;
      inputs.push_back(typed);
    }
  }
  size_t i = 0;
  Percentiles percentiles;
  for (auto _ : state) {
    percentiles.start();
    const std::string& input = inputs[i++ % inputs.size()];
    context.before = input;
    const std::string word = input.substr(input.rfind(' ') + 1);
    auto corrections = models.modelCorrections(
        input, word, before(word), stilora::TextReplacementAnchor::relativeToCursor, false);
    auto predictions =
        models.modelPredictions(input, word, before(word), Range<CharacterPosition>(0, 0), false);
    benchmark::DoNotOptimize(corrections);
    benchmark::DoNotOptimize(predictions);
    percentiles.stop();
  }
  percentiles.report(state);
}

void encoder(benchmark::State& state, bool indexed) {
  BenchContext context("en");
  OnDeviceModels models(context);
  models.loadCorrectionModel();
  const auto& encoder = models.correctionModel().encoder;
  if (!encoder) {
    state.SkipWithError("no generated model");
    return;
  }
  const auto lines = heldOutLines("en", 300);
  size_t mismatches = 0, bytes = 0;
  for (const auto& line : lines)
    mismatches += encoder->encode(line) != encoder->encodeByLinearScan(line);
  for (auto _ : state) {
    for (const auto& line : lines) {
      auto ids = indexed ? encoder->encode(line) : encoder->encodeByLinearScan(line);
      benchmark::DoNotOptimize(ids);
      bytes += line.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["different_ids"] = static_cast<double>(mismatches);
}

size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void memory(benchmark::State& state, std::string language) {
  for (auto _ : state) {
    const size_t start = residentBytes();
    BenchContext context(language);
    auto models = std::make_unique<OnDeviceModels>(context);
    models->loadCorrectionModel();
    models->loadPredictionModel();
    state.counters["resident_MiB"] = static_cast<double>(residentBytes() - start) / (1 << 20);
  }
}

using stilora::SuggestWords;

double keystrokeSavings(const std::vector<std::string>& lines, const SuggestWords& suggest) {
  return stilora::countKeystrokes(lines, suggest).savings();
}

double modelKeystrokeSavings(const std::string& language, const std::vector<std::string>& lines) {
  BenchContext context(language);
  OnDeviceModels models(context);
  models.loadPredictionModel();
  return keystrokeSavings(lines, stilora::modelSuggestions(models, context));
}

// presage on the same text through its library, three suggestions, its
// n-gram database of the language, or one made from the models' training
// slice for a language presage ships none for; with `learning` it learns
// from the text as it goes into a user model of its own.
std::optional<double> presageKeystrokeSavings(const std::string& language,
                                              const std::vector<std::string>& lines,
                                              bool learning) {
  auto presage = tools::ksr::PresageSuggestions::open(language, learning);
  if (!presage)
    presage = tools::ksr::PresageSuggestions::trained(
        fs::path(STILORA_MODELS_TESTDATA) / language / "prediction_training.txt", learning);
  if (!presage) return std::nullopt;
  return keystrokeSavings(lines, [&](const std::string& text, const std::string& prefix) {
    return (*presage)(text, prefix);
  });
}

// Held-out text the models were not generated from; presage_stock_database
// says whether presage's own database was used (1) or one made from the
// models' training slice (0).
void keystrokeSavings(benchmark::State& state, std::string language) {
  const auto lines = heldOutLines(language, 200);
  for (auto _ : state) {
    const double models = modelKeystrokeSavings(language, lines);
    state.counters["KSR_models"] = models;
    if (auto presage = presageKeystrokeSavings(language, lines, false)) {
      state.counters["KSR_presage"] = *presage;
      state.counters["models_over_presage"] = *presage > 0 ? models / *presage : 0;
    }
    if (auto learning = presageKeystrokeSavings(language, lines, true))
      state.counters["KSR_presage_learning"] = *learning;
    state.counters["presage_stock_database"] =
        fs::exists("/usr/share/presage/database_" + language + ".db") ? 1 : 0;
  }
}

}  // namespace

BENCHMARK_CAPTURE(inference, en_correction, "en", true);
BENCHMARK_CAPTURE(inference, en_prediction, "en", false);
BENCHMARK_CAPTURE(inference, de_correction, "de", true);
BENCHMARK_CAPTURE(inference, de_prediction, "de", false);
BENCHMARK_CAPTURE(inference, es_correction, "es", true);
BENCHMARK_CAPTURE(inference, es_prediction, "es", false);
BENCHMARK_CAPTURE(load, en_correction, "en", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, en_prediction, "en", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, de_correction, "de", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, de_prediction, "de", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, es_correction, "es", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, es_prediction, "es", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(keystroke, en, "en");
BENCHMARK_CAPTURE(keystroke, de, "de");
BENCHMARK_CAPTURE(keystroke, es, "es");
BENCHMARK_CAPTURE(encoder, indexed_cover, true);
BENCHMARK_CAPTURE(encoder, linear_scan, false);
BENCHMARK_CAPTURE(memory, en, "en")->Iterations(1);
BENCHMARK_CAPTURE(memory, de, "de")->Iterations(1);
BENCHMARK_CAPTURE(memory, es, "es")->Iterations(1);
BENCHMARK_CAPTURE(keystrokeSavings, en, "en")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(keystrokeSavings, de, "de")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(keystrokeSavings, es, "es")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
