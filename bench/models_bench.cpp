// The on-device models as the keyboard runs them: one inference of each
// shipped model, the whole work of one keystroke (encode, run, decode,
// filter) for both models, the encoder's indexed cover against the linear
// scan, keystroke savings on held-out English text beside presage's
// simulator, and the memory one language's two models take.
//
// Needs the generated models of the build tree (target on_device_models).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "StiloraKeyboard/TextEngine/ModelInference.h"
#include "StiloraKeyboard/TextEngine/OnDeviceModels.h"
#include "StiloraKeyboard/TextEngine/TextEngineContext.h"
#include "bench/ModelsBenchContext.h"
#include "bench/Percentiles.h"
#include "platform/files/Bundle.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"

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

// Typing each word letter by letter; before every letter (and at the start
// of a word) one tap takes a suggestion that is the word; the space after a
// word is typed. KSR = 1 - (keys typed + taps) / characters, as presage's
// simulator reports it.
double modelKeystrokeSavings(const std::vector<std::string>& lines) {
  BenchContext context("en");
  OnDeviceModels models(context);
  models.loadPredictionModel();
  size_t characters = 0, typed = 0, taps = 0;
  for (const auto& line : lines) {
    std::string text;
    const auto ws = words(line);
    for (size_t w = 0; w < ws.size(); ++w) {
      const auto letters = platform::text::characters(ws[w]);
      characters += letters.size() + (w + 1 < ws.size() ? 1 : 0);
      std::string prefix;
      bool taken = false;
      // Once the whole word is typed a tap saves nothing.
      for (size_t k = 0; k < letters.size() && !taken; ++k) {
        if (!text.empty() || !prefix.empty()) {
          const std::string input = text + prefix;
          context.before = input;
          auto predictions =
              prefix.empty() ? models.modelPredictions(input, "", Range<CharacterPosition>(0, 0),
                                                       Range<CharacterPosition>(0, 0), false)
                             : models.modelPredictions(input, prefix, before(prefix),
                                                       Range<CharacterPosition>(0, 0), false);
          for (const auto& p : predictions) taken = taken || p.newString == ws[w];
          if (taken) {
            ++taps;
            break;
          }
        }
        prefix += letters[k];
        ++typed;
      }
      text += ws[w];
      if (w + 1 < ws.size()) {
        text += " ";
        ++typed;
      }
    }
  }
  return 100.0 * (1.0 - static_cast<double>(typed + taps) / static_cast<double>(characters));
}

// presage's own simulator on the same text, three suggestions.
std::optional<double> presageKeystrokeSavings(const std::vector<std::string>& lines) {
  std::ifstream in("/etc/presage.xml");
  if (!in) return std::nullopt;
  std::stringstream config;
  config << in.rdbuf();
  std::string xml = config.str();
  const size_t open = xml.find("<SUGGESTIONS>");
  const size_t close = xml.find("</SUGGESTIONS>");
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  xml.replace(open, close - open, "<SUGGESTIONS>3");
  const fs::path folder = fs::temp_directory_path() / ("models-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  // The stock configuration learns into a model in the home folder, which
  // would carry this text into the next run: each run learns afresh here.
  const std::string userModel = "${HOME}/.presage/lm.db";
  xml = platform::text::replacingOccurrences(xml, userModel, (folder / "lm.db").string());
  std::ofstream(folder / "presage.xml") << xml;
  std::ofstream text(folder / "text.txt");
  for (const auto& line : lines) text << line << "\n";
  text.close();
  const std::string command = "presage_simulator -q -c " + (folder / "presage.xml").string() + " " +
                              (folder / "text.txt").string() + " 2>/dev/null";
  std::optional<double> ksr;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) {
      std::string line(buffer);
      if (line.starts_with("KSR:")) ksr = std::stod(line.substr(4));
    }
    pclose(pipe);
  }
  fs::remove_all(folder);
  return ksr;
}

void keystrokeSavings(benchmark::State& state) {
  const auto lines = heldOutLines("en", 300);
  for (auto _ : state) {
    state.counters["KSR_models"] = modelKeystrokeSavings(lines);
    if (auto presage = presageKeystrokeSavings(lines)) state.counters["KSR_presage"] = *presage;
  }
}

}  // namespace

BENCHMARK_CAPTURE(inference, en_correction, "en", true);
BENCHMARK_CAPTURE(inference, en_prediction, "en", false);
BENCHMARK_CAPTURE(inference, de_correction, "de", true);
BENCHMARK_CAPTURE(inference, de_prediction, "de", false);
BENCHMARK_CAPTURE(inference, es_correction, "es", true);
BENCHMARK_CAPTURE(inference, es_prediction, "es", false);
BENCHMARK_CAPTURE(keystroke, en, "en");
BENCHMARK_CAPTURE(keystroke, de, "de");
BENCHMARK_CAPTURE(keystroke, es, "es");
BENCHMARK_CAPTURE(encoder, indexed_cover, true);
BENCHMARK_CAPTURE(encoder, linear_scan, false);
BENCHMARK_CAPTURE(memory, en, "en")->Iterations(1);
BENCHMARK(keystrokeSavings)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
