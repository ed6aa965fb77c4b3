#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "FoundationKit/Configuration/Configuration.h"

namespace foundationkit::testing {

// Writes `entries` as the override file in `folder`, points STILORA_CONFIG at
// it and makes the configuration load again, for the life of the object;
// afterwards the old override and configuration come back.
class ScopedConfiguration {
 public:
  ScopedConfiguration(const std::filesystem::path& folder, const nlohmann::json& entries)
      : file_(folder / "config.json") {
    if (const char* old = std::getenv("STILORA_CONFIG")) previous_ = old;
    std::filesystem::create_directories(folder);
    std::ofstream(file_) << entries.dump(2);
    ::setenv("STILORA_CONFIG", file_.c_str(), 1);
    Configuration::setCurrent(nullptr);
  }
  ~ScopedConfiguration() {
    if (previous_) {
      ::setenv("STILORA_CONFIG", previous_->c_str(), 1);
    } else {
      ::unsetenv("STILORA_CONFIG");
    }
    Configuration::setCurrent(nullptr);
  }
  ScopedConfiguration(const ScopedConfiguration&) = delete;
  ScopedConfiguration& operator=(const ScopedConfiguration&) = delete;

 private:
  std::filesystem::path file_;
  std::optional<std::string> previous_;
};

}  // namespace foundationkit::testing
