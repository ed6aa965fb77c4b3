#pragma once
// Hunspell, as the generator asks it: is this word spelled right?

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class Hunspell;

namespace tools::models {

class Spelling {
 public:
  // Reads <folder>/<name>.aff and .dic; throws when they are missing.
  Spelling(const std::filesystem::path& folder, const std::string& name);
  ~Spelling();

  // Every space-separated word is known.
  bool accepts(std::string_view text) const;

 private:
  std::unique_ptr<Hunspell> hunspell_;
};

}  // namespace tools::models
