#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foundationkit {

// The deployment settings of the system (service hosts, identifiers, keys):
// never compiled in, never logged.
//
// Two JSON layers. The shipped default is always read: config/default.json of
// the main bundle (copied into the build tree's bundle, where build steps may
// add generated entries). One override file is read on top of it: the file
// named by STILORA_CONFIG, else $XDG_CONFIG_HOME/stilora/config.json (default
// ~/.config/stilora/). The override replaces entries one by one (objects are
// merged member by member), so a file that only changes one host keeps every
// other default.
//
// Entries are addressed by dotted paths such as "api.secureHost".
//
// Some entries are secrets (keys, salts, IVs, passwords, tokens): the
// configuration that becomes current registers their values with the log
// redaction, and the redaction makes the configuration current before it
// masks its first line, so no log line can carry one in the clear.
class Configuration {
 public:
  Configuration() = default;
  explicit Configuration(nlohmann::json entries);

  // The configuration in force, loaded on first use.
  static std::shared_ptr<const Configuration> current();
  // Replaces it (tests); null makes the next `current()` load the files again.
  // The secrets of the new one are masked from then on.
  static void setCurrent(std::shared_ptr<const Configuration> configuration);

  // The paths of the secret entries.
  static const std::vector<std::string_view>& secretPaths();
  // The values of the secret entries that are texts, empty ones left out.
  std::vector<std::string> secretValues() const;

  // Reads both layers now. A layer that is missing counts as empty; one that
  // is not a JSON object is ignored with a note on stderr naming the file.
  static Configuration load();
  static std::filesystem::path overridePath();

  // `overlay` on top of `base`: objects merge member by member, anything
  // else replaces.
  static nlohmann::json merged(nlohmann::json base, const nlohmann::json& overlay);

  // The entry when it is a text; absent otherwise.
  std::optional<std::string> text(std::string_view path) const;
  // The texts of an array entry, skipping empty and non-text elements.
  std::vector<std::string> texts(std::string_view path) const;
  const nlohmann::json* value(std::string_view path) const;

  const nlohmann::json& entries() const { return entries_; }

 private:
  nlohmann::json entries_ = nlohmann::json::object();
};

}  // namespace foundationkit
