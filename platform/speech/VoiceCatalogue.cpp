#include "platform/speech/VoiceCatalogue.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/files/Bundle.h"

namespace platform::speech {
namespace {

std::atomic<const VoiceCatalogue*> installedCatalogue{nullptr};

// eSpeak NG keeps its data path and voice list in process-wide state.
std::mutex& espeakMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<std::string> listEspeakVoices(const std::optional<std::filesystem::path>& dataPath) {
  std::lock_guard lock(espeakMutex());
  const std::string path = dataPath ? dataPath->string() : std::string();
  espeak_ng_InitializePath(dataPath ? path.c_str() : nullptr);
  std::vector<std::string> files;
  const espeak_VOICE** voices = espeak_ListVoices(nullptr);
  for (; voices != nullptr && *voices != nullptr; ++voices)
    if ((*voices)->identifier != nullptr) files.emplace_back((*voices)->identifier);
  std::sort(files.begin(), files.end());
  return files;
}

std::optional<std::vector<EspeakVoiceCatalogue::Mapping>> readMappings(
    const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const auto document = nlohmann::json::parse(in, nullptr, false);
  if (!document.is_object() || !document.contains("voices") || !document["voices"].is_array())
    return std::nullopt;
  std::vector<EspeakVoiceCatalogue::Mapping> mappings;
  for (const auto& entry : document["voices"]) {
    auto text = [&](const char* key) -> std::optional<std::string> {
      if (!entry.is_object() || !entry.contains(key) || !entry[key].is_string())
        return std::nullopt;
      return entry[key].get<std::string>();
    };
    auto name = text("name");
    auto language = text("language");
    auto espeak = text("espeak");
    if (!name || !language || !espeak) return std::nullopt;
    mappings.push_back({{*name, *language}, *espeak});
  }
  return mappings;
}

}  // namespace

bool VoiceCatalogue::hasVoice(std::string_view forLanguage) const {
  const std::string wanted = comparableTag(forLanguage);
  const auto voices = installedVoices();
  return std::any_of(voices.begin(), voices.end(), [&](const InstalledVoice& voice) {
    return comparableTag(voice.language) == wanted;
  });
}

std::string VoiceCatalogue::comparableTag(std::string_view tag) {
  std::string out;
  for (char c : tag) {
    if (c == ' ') continue;
    if (c == '_') c = '-';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out.push_back(c);
  }
  return out;
}

const VoiceCatalogue& VoiceCatalogue::current() {
  if (const VoiceCatalogue* catalogue = installedCatalogue.load(std::memory_order_acquire))
    return *catalogue;
  return EspeakVoiceCatalogue::shared();
}

void VoiceCatalogue::install(const VoiceCatalogue* catalogue) {
  installedCatalogue.store(catalogue, std::memory_order_release);
}

EspeakVoiceCatalogue::EspeakVoiceCatalogue(std::vector<Mapping> mappings,
                                           std::vector<std::string> espeakVoices)
    : mappings_(std::move(mappings)), espeakVoices_(std::move(espeakVoices)) {
  for (const Mapping& mapping : mappings_)
    if (std::binary_search(espeakVoices_.begin(), espeakVoices_.end(), mapping.espeakVoice))
      installed_.push_back(mapping.voice);
}

std::optional<EspeakVoiceCatalogue> EspeakVoiceCatalogue::load(
    const std::filesystem::path& mapping, std::optional<std::filesystem::path> espeakDataPath) {
  auto mappings = readMappings(mapping);
  if (!mappings) return std::nullopt;
  return EspeakVoiceCatalogue(std::move(*mappings), listEspeakVoices(espeakDataPath));
}

const EspeakVoiceCatalogue& EspeakVoiceCatalogue::shared() {
  static const EspeakVoiceCatalogue catalogue = [] {
    if (auto path = files::Bundle::main().pathForResource("platform-voices", "json", "speech"))
      if (auto loaded = load(*path)) return std::move(*loaded);
    return EspeakVoiceCatalogue({}, {});
  }();
  return catalogue;
}

}  // namespace platform::speech
