// The models, vocabularies and configurations the build generates: present
// for every language, readable with the configured key, runnable, and the
// same bytes when made again.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>

#include "StiloraKeyboard/TextEngine/ModelConfiguration.h"
#include "StiloraKeyboard/TextEngine/ModelInference.h"
#include "StiloraKeyboard/TextEngine/SubwordsEncoder.h"
#include "platform/files/Bundle.h"
#include "platform/files/testing/Command.h"
#include "platform/tflite/Interpreter.h"
#include "platform/tflite/Model.h"

namespace stilora {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they lie on disk, which the comparisons of whole files need. A
// file that cannot be opened reads as an empty string.
std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct ModelPaths {
  fs::path model, vocabulary, configuration;
};

// Gives all three paths or nothing, so a caller checks once. For "es" and "prediction" the model
// is looked up as es/prediction/model with the extension tflite.
std::optional<ModelPaths> resources(const std::string& language, const std::string& kind) {
  const auto bundle = platform::files::Bundle::main();
  const std::string base = language + "/" + kind;
  auto model = bundle.pathForResource(base + "/model", "tflite");
  auto vocabulary = bundle.pathForResource(base + "/model", "vocab.encrypted");
  auto configuration = bundle.pathForResource(base + "/deployment_config", "json");
  if (!model || !vocabulary || !configuration) return std::nullopt;
  return ModelPaths{*model, *vocabulary, *configuration};
}

// What one inference needs, kept together. The interpreter stays null when the model could not be
// created, and the configuration keeps its default when decoding fails.
struct Loaded {
  std::shared_ptr<const SubwordsEncoder> encoder;
  ModelConfiguration configuration;
  std::unique_ptr<platform::tflite::Interpreter> interpreter;
};

// Failures are recorded with EXPECT because the ASSERT macros need a function returning void.
// Loading therefore goes on after a failure, and the caller has to check the pointers before using
// them.
Loaded load(const ModelPaths& paths) {
  Loaded out;
  out.encoder = SubwordsEncoder::load(paths.vocabulary);
  const std::string json = readBytes(paths.configuration);
  auto configuration = ModelConfiguration::decode(
      std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
  EXPECT_TRUE(configuration.isSuccess());
  if (configuration.isSuccess()) out.configuration = configuration.successValue();
  auto model = platform::tflite::Model::createFromFile(paths.model.string());
  EXPECT_TRUE(model.isSuccess()) << (model.isFailure() ? model.error()->message() : "");
  if (model.isSuccess()) {
    out.interpreter = std::make_unique<platform::tflite::Interpreter>(model.successValue());
    // TensorFlow Lite needs its tensors allocated before inputs are written or the model is
    // invoked, so this is done once here for all later runs.
    EXPECT_TRUE(out.interpreter->allocateTensors().isSuccess());
  }
  return out;
}

std::vector<std::string> run(Loaded& loaded, const std::string& text) {
  auto items =
      modelOutputItems(*loaded.interpreter, loaded.configuration, *loaded.encoder, text, nullptr);
  EXPECT_TRUE(items.isSuccess());
  std::vector<std::string> out;
  if (items.isSuccess())
    for (const auto& item : items.successValue()) out.push_back(item.string);
  return out;
}

class GeneratedModels : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {};

TEST_P(GeneratedModels, LoadAndRun) {
  const auto& [language, kind] = GetParam();
  auto paths = resources(language, kind);
  ASSERT_TRUE(paths);
  // The model is mapped, and an inference touches a few of its rows: its
  // size bounds the language's memory only through the pages ever read.
  EXPECT_LE(fs::file_size(paths->model), 16u << 20);
  Loaded loaded = load(*paths);
  ASSERT_TRUE(loaded.encoder);
  ASSERT_TRUE(loaded.interpreter);
  const auto& vocabulary = loaded.encoder->vocabulary();
  // The letter and the digit are each looked up with and without a trailing underscore, as these
  // are separate vocabulary entries.
  for (std::string_view needed : {"<EOS>_", " _", "\\", "u", "_", "a", "a_", "0", "0_"})
    EXPECT_TRUE(loaded.encoder->idOf(needed)) << needed;
  EXPECT_GT(vocabulary.size(), 1000u);
  // Ties the configuration to the model: four bytes for each input position, so an input length of
  // 32 would need a tensor of 128 bytes.
  EXPECT_EQ(loaded.interpreter->inputTensor(0)->byteSize(),
            static_cast<size_t>(loaded.configuration.inputLength) * 4);
  EXPECT_EQ(loaded.interpreter->outputCount(), 2u);
  // Any text runs, whatever it holds.
  for (std::string text : {"", " ", "x", "\xf0\x9f\x91\x8d", "a  b c-d'e", "\\u_ 123"}) {
    SCOPED_TRACE(text);
    (void)run(loaded, text);
  }
}

// The mapped file and a copy of it on the heap compute the same bits: the
// weights are read where they lie, whatever their alignment in the file.
TEST_P(GeneratedModels, MappedAndLoadedModelsGiveIdenticalOutputs) {
  const auto& [language, kind] = GetParam();
  auto paths = resources(language, kind);
  ASSERT_TRUE(paths);
  Loaded mapped = load(*paths);
  ASSERT_TRUE(mapped.interpreter);
  const std::string bytes = readBytes(paths->model);
  auto copy = platform::tflite::Model::createFromBuffer(std::as_bytes(std::span(bytes)));
  ASSERT_TRUE(copy.isSuccess());
  // More than the size minus one means at least the whole file is counted as resident, which shows
  // that this model is held in memory and not mapped.
  EXPECT_GT(copy.successValue()->residentBytes(), bytes.size() - 1);
  // Encoder and configuration are shared with the mapped side, so the model's storage is the one
  // thing that differs between the two.
  Loaded loaded{mapped.encoder, mapped.configuration,
                std::make_unique<platform::tflite::Interpreter>(copy.successValue())};
  ASSERT_TRUE(loaded.interpreter->allocateTensors().isSuccess());
  for (std::string text :
       {"I think th", "we went there", "Ich habe", "el perro que", "x", "\\u_ 123 a  b"}) {
    SCOPED_TRACE(text);
    // Both runs have to come before the loop below, which reads the output tensors they leave
    // behind.
    EXPECT_EQ(run(mapped, text), run(loaded, text));
    for (size_t o = 0; o < mapped.interpreter->outputCount(); ++o) {
      const auto a = mapped.interpreter->outputTensor(o)->data();
      const auto b = loaded.interpreter->outputTensor(o)->data();
      // memcmp reads a.size() bytes from both buffers, so unequal sizes must end the test first.
      ASSERT_EQ(a.size(), b.size());
      // Compares bits and not numbers: 0.0 and -0.0 would count as different, and equal NaN
      // patterns as the same.
      EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0) << "output " << o;
    }
  }
}

// Three languages times two kinds run each parameterized test six times.
INSTANTIATE_TEST_SUITE_P(EveryLanguage, GeneratedModels,
                         ::testing::Combine(::testing::Values("en", "de", "es"),
                                            ::testing::Values("correction", "prediction")));

// A misspelling gives the words it may come from, the likeliest first; a
// correct word is echoed alone.
TEST(GeneratedModels, CorrectOrEchoTheLastWord) {
  Loaded en = load(*resources("en", "correction"));
  // An empty result becomes an empty string, so the comparison fails with a readable message where
  // front() on an empty vector would be undefined.
  const auto first = [&](const std::string& text) {
    auto out = run(en, text);
    return out.empty() ? std::string() : out.front();
  };
  EXPECT_EQ(first("i saw hte"), "the");
  EXPECT_EQ(run(en, "i saw the"), (std::vector<std::string>{"the"}));
  EXPECT_EQ(run(en, "we went there"), (std::vector<std::string>{"there"}));
  // The capital of the typed word carries over to the correction.
  EXPECT_EQ(first("Hte"), "The");
  EXPECT_LE(run(en, "i saw hte").size(), 3u);
}

TEST(GeneratedModels, CompleteTheWordOrProposeTheNext) {
  Loaded en = load(*resources("en", "prediction"));
  for (const auto& candidate : run(en, "I think th")) EXPECT_TRUE(candidate.starts_with("th"));
  EXPECT_EQ(run(en, "I think th").size(), 3u);
  // The trailing space ends the word, so there is no prefix to complete and three next words are
  // proposed.
  EXPECT_EQ(run(en, "I think ").size(), 3u);
  // A prefix that no candidate continues gives nothing, not unrelated words.
  EXPECT_TRUE(run(en, "I think thqx").empty());
}

// Runs the generator for the Spanish models alone and compares its three files byte for byte with
// those in the bundle, so anything that varies between runs, such as a time stamp in the output,
// would fail here.
TEST(GeneratedModels, AreTheSameBytesWhenMadeAgain) {
  for (const std::string kind : {"prediction", "correction"}) {
    SCOPED_TRACE(kind);
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path folder =
        fs::temp_directory_path() / ("models-again-" + std::to_string(getpid()));
    // Leak detection is switched off for the child process, since a leak report at its exit would
    // turn the status checked below into a failure.
    auto result = platform::files::testing::runCommand(std::string("ASAN_OPTIONS=detect_leaks=0 ") +
                                                       STILORA_MODELS_GENERATOR + " --bundle " +
                                                       folder.string() + " --only es/" + kind);
    ASSERT_EQ(result.status, 0) << result.output;
    auto shipped = resources("es", kind);
    ASSERT_TRUE(shipped);
    EXPECT_EQ(readBytes(folder / "es" / kind / "model.tflite"), readBytes(shipped->model));
    EXPECT_EQ(readBytes(folder / "es" / kind / "model.vocab.encrypted"),
              readBytes(shipped->vocabulary));
    EXPECT_EQ(readBytes(folder / "es" / kind / "deployment_config.json"),
              readBytes(shipped->configuration));
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace stilora
