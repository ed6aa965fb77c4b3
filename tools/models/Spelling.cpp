/*
 * Checks text against a Hunspell dictionary loaded from two files, one space-separated piece at a
 * time.
 */
#include "tools/models/Spelling.h"

#include <hunspell/hunspell.hxx>

#include <stdexcept>

namespace tools::models {

Spelling::Spelling(const std::filesystem::path& folder, const std::string& name) {
  const auto aff = folder / (name + ".aff");
  const auto dic = folder / (name + ".dic");
  if (!std::filesystem::is_regular_file(aff) || !std::filesystem::is_regular_file(dic))
    throw std::runtime_error("no Hunspell dictionary " + name + " in " + folder.string());
  hunspell_ = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
}

// Defined here because the header only forward-declares Hunspell, and unique_ptr needs the
// complete type to delete it.
Spelling::~Spelling() = default;

bool Spelling::accepts(std::string_view text) const {
  size_t start = 0;
  bool any = false;
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    // Leading or repeated spaces give empty pieces, which are skipped; text with no word at all is
    // rejected.
    if (end > start) {
      any = true;
      if (!hunspell_->spell(std::string(text.substr(start, end - start)))) return false;
    }
    start = end + 1;
  }
  return any;
}

}  // namespace tools::models
