#pragma once

#include <stdlib.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

namespace foundationkit::testing {

// A fresh folder with an extraction target inside it, so that a test can
// see whether anything appeared beside the target.
class Sandbox {
 public:
  Sandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stilora-sandbox-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    std::filesystem::create_directory(target());
  }
  ~Sandbox() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path target() const { return root_ / "target"; }

  // Every entry below the sandbox as "<kind> <relative path>", kind being
  // d, f, l (symbolic link) or o; links are listed, never followed.
  std::set<std::string> listing() const {
    std::set<std::string> entries;
    for (auto it = std::filesystem::recursive_directory_iterator(root_);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
      auto status = it->symlink_status();
      char kind = std::filesystem::is_symlink(status)        ? 'l'
                  : std::filesystem::is_directory(status)    ? 'd'
                  : std::filesystem::is_regular_file(status) ? 'f'
                                                             : 'o';
      entries.insert(std::string(1, kind) + " " + it->path().lexically_relative(root_).string());
    }
    return entries;
  }

  // What `after` holds that `before` did not and that breaks the rules of
  // an extraction: anything outside the target, and any symbolic link.
  static std::set<std::string> violations(const std::set<std::string>& before,
                                          const std::set<std::string>& after) {
    std::set<std::string> bad;
    for (const std::string& entry : after) {
      if (before.count(entry)) continue;
      bool inside = entry.rfind("d target/", 0) == 0 || entry.rfind("f target/", 0) == 0;
      if (!inside) bad.insert(entry);
    }
    return bad;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace foundationkit::testing
