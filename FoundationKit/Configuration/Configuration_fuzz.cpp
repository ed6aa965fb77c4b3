// Reads arbitrary bytes as the configuration override file (a file anyone
// with the user's account can write) through the loader, over the shipped
// default: a file that is not a JSON object changes nothing, and an entry
// it sets is the entry in force.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FoundationKit/Configuration/Configuration.h"

namespace {

const std::filesystem::path& overrideFile() {
  static const std::filesystem::path path = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "configuration-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::filesystem::path file = std::filesystem::path(pattern) / "config.json";
    ::setenv("STILORA_CONFIG", file.c_str(), 1);
    return file;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using foundationkit::Configuration;
  const std::filesystem::path& file = overrideFile();
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  const Configuration loaded = Configuration::load();
  const nlohmann::json overlay =
      nlohmann::json::parse(data, data + size, /*callback=*/nullptr, /*allow_exceptions=*/false);
  if (!overlay.is_object()) {
    std::filesystem::remove(file);
    if (Configuration::load().entries() != loaded.entries()) std::abort();
    return 0;
  }
  for (const auto& [key, value] : overlay.items()) {
    if (key.empty() || key.find('.') != std::string::npos) continue;
    if (value.is_string() && loaded.text(key) != value.get<std::string>()) std::abort();
    (void)loaded.texts(key);
  }
  return 0;
}
