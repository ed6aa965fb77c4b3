/*
 * Loads the settings from two JSON layers, answers lookups by dotted path, and keeps one shared
 * instance for the process. load() reads the shipped file, then merges the override over it;
 * current() does this on first use and caches the result until setCurrent() swaps it. The slot is
 * touched only under its mutex, and secrets are registered for masking before an instance goes
 * into it. Callers hold shared pointers to const objects, so a swap leaves instances already
 * handed out intact.
 */
#include "FoundationKit/Configuration/Configuration.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "FoundationKit/Logging/Redaction.h"
#include "platform/files/Bundle.h"

namespace foundationkit {
namespace {

std::mutex& currentMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const Configuration>& currentSlot() {
  static std::shared_ptr<const Configuration> slot;
  return slot;
}

// A variable set to the empty string counts as unset, so the caller falls through to its next
// choice.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The file's object; an empty object when the file is missing. Contents are
// never printed: they may hold keys.
nlohmann::json readLayer(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return nlohmann::json::object();
  // With exceptions off, a syntax error yields a discarded value, which is not an object and so
  // takes the same branch as an array or a bare string.
  nlohmann::json layer = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!layer.is_object()) {
    std::fprintf(stderr, "configuration: %s is not a JSON object; ignored\n", file.c_str());
    return nlohmann::json::object();
  }
  return layer;
}

// Masks the secrets of a configuration that is about to become current, and
// the names of their entries wherever a line shows them as "name=value".
void registerSecrets(const Configuration& configuration) {
  std::vector<std::string> names;
  for (std::string_view path : Configuration::secretPaths())
    names.emplace_back(path.substr(path.rfind('.') + 1));
  Redaction::addSecretNames(names);
  Redaction::addSecretValues(configuration.secretValues());
}

}  // namespace

Configuration::Configuration(nlohmann::json entries)
    : entries_(entries.is_object() ? std::move(entries) : nlohmann::json::object()) {}

std::shared_ptr<const Configuration> Configuration::current() {
  std::lock_guard lock(currentMutex());
  // The lock is held through loading, so threads racing on first use get the same instance and the
  // files are read once.
  if (!currentSlot()) {
    auto loaded = std::make_shared<const Configuration>(load());
    registerSecrets(*loaded);
    currentSlot() = std::move(loaded);
  }
  return currentSlot();
}

void Configuration::setCurrent(std::shared_ptr<const Configuration> configuration) {
  std::lock_guard lock(currentMutex());
  if (configuration) registerSecrets(*configuration);
  currentSlot() = std::move(configuration);
}

const std::vector<std::string_view>& Configuration::secretPaths() {
  // Every entry that holds a key, salt, IV, password or token, or the
  // identifier that goes with such a key, whether the shipped default has it
  // or only a deployment's override. A new secret entry belongs here.
  static const std::vector<std::string_view> paths = {
      "textChecking.key",           "global.speechAsrApiId",
      "global.speechAsrApiKey",     "global.quorvexTTSChecksumSalt",
      "models.vocabularyKey",       "models.vocabularyIV",
      "translation.keyPrefix",      "translation.keySuffix",
      "debugMenu.passwordVerifier", "asrPacks.apiKey",
  };
  return paths;
}

std::vector<std::string> Configuration::secretValues() const {
  std::vector<std::string> values;
  for (std::string_view path : secretPaths())
    if (auto value = text(path); value && !value->empty()) values.push_back(std::move(*value));
  return values;
}

std::filesystem::path Configuration::overridePath() {
  if (auto path = environment("STILORA_CONFIG")) return *path;
  std::filesystem::path base;
  // A relative XDG_CONFIG_HOME is skipped, and HOME is tried as if the variable were unset.
  if (auto xdg = environment("XDG_CONFIG_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) {
    base = *xdg;
  } else if (auto home = environment("HOME")) {
    base = std::filesystem::path(*home) / ".config";
  } else {
    base = std::filesystem::current_path() / ".config";
  }
  return base / "stilora" / "config.json";
}

Configuration Configuration::load() {
  nlohmann::json entries = nlohmann::json::object();
  if (auto shipped = platform::files::Bundle::main().pathForResource("default", "json", "config"))
    entries = readLayer(*shipped);
  return Configuration(merged(std::move(entries), readLayer(overridePath())));
}

// Recurses only where both sides are objects. {"a": {"x": 1, "y": 2}} under {"a": {"y": 3}} gives
// {"a": {"x": 1, "y": 3}}. Arrays are replaced whole, and a null in the overlay is stored as null
// rather than removing the entry.
nlohmann::json Configuration::merged(nlohmann::json base, const nlohmann::json& overlay) {
  if (!base.is_object() || !overlay.is_object()) return overlay;
  for (const auto& [key, value] : overlay.items()) {
    auto it = base.find(key);
    base[key] = it == base.end() ? value : merged(std::move(*it), value);
  }
  return base;
}

// Descends one object per path segment and returns null when a segment is absent or its parent is
// not an object. An empty path gives the root. A key that itself contains a dot cannot be reached.
// The pointer refers into this object and must not outlive it.
const nlohmann::json* Configuration::value(std::string_view path) const {
  const nlohmann::json* node = &entries_;
  while (!path.empty()) {
    const size_t dot = path.find('.');
    const std::string key(path.substr(0, dot));
    if (!node->is_object()) return nullptr;
    auto it = node->find(key);
    if (it == node->end()) return nullptr;
    node = &*it;
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  }
  return node;
}

std::optional<std::string> Configuration::text(std::string_view path) const {
  const nlohmann::json* entry = value(path);
  if (entry == nullptr || !entry->is_string()) return std::nullopt;
  return entry->get<std::string>();
}

std::vector<std::string> Configuration::texts(std::string_view path) const {
  std::vector<std::string> out;
  const nlohmann::json* entry = value(path);
  if (entry == nullptr || !entry->is_array()) return out;
  for (const auto& element : *entry)
    if (element.is_string() && !element.get_ref<const std::string&>().empty())
      out.push_back(element.get<std::string>());
  return out;
}

}  // namespace foundationkit
