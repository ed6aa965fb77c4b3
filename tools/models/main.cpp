// Writes the on-device models of every keyboard language into the bundle of
// the build tree: for "en", "de" and "es", and for "correction" and
// "prediction", model.tflite, model.vocab.encrypted and
// deployment_config.json; and the data the quality tests check them with.
//
//   stilora-models --bundle DIR --testdata DIR --stamp FILE [--cache DIR] [--sources FILE...]
//   stilora-models --bundle DIR --only LANG/KIND
//
// The vocabularies are enciphered with the key and IV of the configuration in
// force. A run whose inputs (data files, the sources given, the key) hash to
// the value in the stamp file writes nothing.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "FoundationKit/Configuration/Configuration.h"
#include "StiloraKeyboard/TextEngine/SubwordsEncoder.h"
#include "platform/crypto/AesCbc.h"
#include "platform/crypto/Digest.h"
#include "tools/models/Generator.h"

namespace fs = std::filesystem;
using namespace tools::models;

namespace {

// Bumped when the output format changes in a way the sources do not show.
constexpr std::string_view kFormat = "on-device models 3";

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Writes only when the content differs, so that unchanged files keep their
// times; through a temporary file so that a stopped run leaves no half file.
void writeIfChanged(const fs::path& path, std::string_view bytes) {
  if (fs::exists(path) && readBytes(path) == bytes) return;
  fs::create_directories(path.parent_path());
  const fs::path temporary = path.string() + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

std::string asText(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string inputsHash(const std::vector<fs::path>& files,
                       const stilora::VocabularyCipherKey& key) {
  std::string all(kFormat);
  all += '\0' + platform::crypto::hexFromBytes(key.key) + platform::crypto::hexFromBytes(key.iv);
  for (const auto& file : files) {
    const std::string bytes = readBytes(file);
    all += '\0' + file.string() + '\0' + std::to_string(bytes.size()) + '\0' + bytes;
  }
  return platform::crypto::hexFromBytes(
      platform::crypto::digest(platform::crypto::DigestAlgorithm::sha256, all).value());
}

void writeModel(const fs::path& folder, const ModelFiles& files,
                const stilora::VocabularyCipherKey& key) {
  const auto& text = files.vocabulary;
  auto cipher = platform::crypto::aes256CbcEncrypt(
      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), key.key, key.iv);
  writeIfChanged(folder / "model.tflite", asText(files.model));
  writeIfChanged(folder / "model.vocab.encrypted", asText(cipher.value()));
  writeIfChanged(folder / "deployment_config.json", asText(files.configuration));
}

const char* kindName(Kind kind) { return kind == Kind::correction ? "correction" : "prediction"; }

int run(int argc, char** argv) {
  fs::path bundle, testdata, stamp, cache;
  std::string only;
  std::vector<fs::path> sources;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--bundle") {
      bundle = value();
    } else if (arg == "--testdata") {
      testdata = value();
    } else if (arg == "--stamp") {
      stamp = value();
    } else if (arg == "--cache") {
      cache = value();
    } else if (arg == "--only") {
      only = value();
    } else if (arg == "--sources") {
      while (i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--")
        sources.emplace_back(argv[++i]);
    } else {
      throw std::invalid_argument("unknown argument " + arg);
    }
  }
  if (bundle.empty() || (only.empty() && (testdata.empty() || stamp.empty())))
    throw std::invalid_argument(
        "usage: stilora-models --bundle DIR (--testdata DIR --stamp FILE | --only LANG/KIND)");

  auto key = stilora::VocabularyCipherKey::fromConfiguration(foundationkit::Configuration::load());
  if (!key)
    throw std::runtime_error("the configuration has no vocabulary key and IV (" +
                             std::string(stilora::VocabularyCipherKey::keyEntry) + ", " +
                             std::string(stilora::VocabularyCipherKey::ivEntry) + ")");

  const auto languages = systemLanguageSources(cache);
  if (!only.empty()) {
    for (const auto& language : languages) {
      for (Kind kind : {Kind::correction, Kind::prediction}) {
        if (only != language.code + "/" + kindName(kind)) continue;
        auto models = buildLanguage(language, {kind});
        writeModel(bundle / language.code / kindName(kind),
                   kind == Kind::correction ? models.correction : models.prediction, *key);
        return 0;
      }
    }
    throw std::invalid_argument("no model " + only);
  }

  std::vector<fs::path> inputs = sources;
  for (const auto& language : languages)
    for (const auto& file : inputFiles(language)) inputs.push_back(file);
  const std::string hash = inputsHash(inputs, *key);
  bool complete = fs::exists(stamp) && readBytes(stamp) == hash + "\n";
  for (const auto& language : languages)
    for (Kind kind : {Kind::correction, Kind::prediction})
      for (const char* name : {"model.tflite", "model.vocab.encrypted", "deployment_config.json"})
        complete = complete && fs::exists(bundle / language.code / kindName(kind) / name);
  if (complete) {
    // The build compares times: the stamp must be newer than the generator.
    fs::last_write_time(stamp, fs::file_time_type::clock::now());
    std::cout << "On-device models are up to date\n";
    return 0;
  }
  for (const auto& language : languages) {
    const auto start = std::chrono::steady_clock::now();
    auto models = buildLanguage(language, {Kind::correction, Kind::prediction});
    writeModel(bundle / language.code / "correction", models.correction, *key);
    writeModel(bundle / language.code / "prediction", models.prediction, *key);
    writeModel(testdata / "baseline" / language.code / "prediction", models.baselinePrediction,
               *key);
    writeModel(testdata / "baseline" / language.code / "correction", models.baselineCorrection,
               *key);
    // The prediction model's sources and where their licences are stated.
    writeIfChanged(bundle / language.code / "prediction" / "sources.txt",
                   models.testData.at("prediction_sources.txt"));
    for (const auto& [name, text] : models.testData)
      writeIfChanged(testdata / language.code / name, text);
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "On-device models of \"" << language.code << "\": " << seconds << " s\n";
  }
  writeIfChanged(stamp, hash + "\n");
  fs::last_write_time(stamp, fs::file_time_type::clock::now());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "stilora-models: " << e.what() << "\n";
    return 1;
  }
}
