#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace sharedappkit::debugmenu {

// Lists and removes files; tests inject failures through it.
class Remover {
 public:
  virtual ~Remover() = default;
  // The folder's top-level entries, hidden ones left out; false when the
  // folder cannot be read (with `error` set).
  virtual bool list(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out,
                    std::string& error);
  // Removes a file or a whole folder; false with `error` set when it fails.
  virtual bool remove(const std::filesystem::path& item, std::string& error);
};

// What one clean-up did.
struct RemovalReport {
  std::vector<std::filesystem::path> removed;
  // The items (or unreadable folders) that could not be removed.
  std::vector<std::filesystem::path> failed;
  bool succeeded() const { return failed.empty(); }
};

// The database files the clean-up keeps (extensions, exact and
// case-sensitive).
const std::set<std::string>& keptDatabaseExtensions();

// Removes every non-hidden top-level item of `folder` whose extension is not
// in `ignoreExtensions`; a failing item is reported and the walk goes on.
void removeContents(const std::filesystem::path& folder,
                    const std::set<std::string>& ignoreExtensions, Remover& remover,
                    RemovalReport& report);

}  // namespace sharedappkit::debugmenu
