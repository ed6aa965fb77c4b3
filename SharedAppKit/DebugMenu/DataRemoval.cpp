/*
 * Empties the top level of a folder except for chosen extensions. The entries are collected before
 * the first removal, so the folder is not changed while it is being walked. File system errors
 * become a false result with a message, which removeContents logs and records in the caller's
 * report.
 */
#include "SharedAppKit/DebugMenu/DataRemoval.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace sharedappkit::debugmenu {

namespace fs = std::filesystem;

bool Remover::list(const fs::path& folder, std::vector<fs::path>& out, std::string& error) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) {
      error = ec.message();
      return false;
    }
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == '.') continue;
    out.push_back(it->path());
  }
  // Directory order is unspecified; sorting makes the removals and the report come in a fixed
  // order.
  std::sort(out.begin(), out.end());
  return true;
}

bool Remover::remove(const fs::path& item, std::string& error) {
  std::error_code ec;
  // A path that no longer exists is not an error for remove_all, so it counts as removed.
  fs::remove_all(item, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  return true;
}

const std::set<std::string>& keptDatabaseExtensions() {
  // SQLite keeps recent changes in the -wal file beside the database, so it has to stay together
  // with its .store file.
  static const std::set<std::string> kept{"sql", "sqlite3", "store-shm", "store-wal", "store"};
  return kept;
}

void removeContents(const fs::path& folder, const std::set<std::string>& ignoreExtensions,
                    Remover& remover, RemovalReport& report) {
  std::vector<fs::path> items;
  std::string error;
  if (!remover.list(folder, items, error)) {
    std::fprintf(stderr, "Could not list %s: %s\n", folder.c_str(), error.c_str());
    report.failed.push_back(folder);
    return;
  }
  for (const auto& item : items) {
    std::string extension = item.extension().string();
    // extension() includes the dot, while the set is written without it: "a.store" gives ".store",
    // then "store".
    if (!extension.empty()) extension.erase(0, 1);
    if (ignoreExtensions.count(extension)) continue;
    if (remover.remove(item, error)) {
      report.removed.push_back(item);
    } else {
      std::fprintf(stderr, "Could not remove %s: %s\n", item.c_str(), error.c_str());
      report.failed.push_back(item);
    }
  }
}

}  // namespace sharedappkit::debugmenu
