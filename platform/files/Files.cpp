/*
 * Works out a program's folders from the environment and its bundle identifier, and makes them on
 * request. A folder call takes a root, appends checked names and hands the path to `made`, which
 * returns it only if `makeFolder` ends with a directory there. The identifier is shared by the
 * whole process under a mutex, and the Application Support switch is an atomic. Setting the
 * identifier after the first folder call splits the program's files between two places.
 */
#include "platform/files/Files.h"

#include "platform/files/Bundle.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace platform::files {
namespace {

std::mutex& bundleMutex() {
  static std::mutex mutex;
  return mutex;
}

std::atomic<bool>& applicationSupportAvailable() {
  static std::atomic<bool> available{true};
  return available;
}

std::optional<std::string>& bundleSlot() {
  static std::optional<std::string> slot;
  return slot;
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to nothing counts as unset, so `STILORA_HOME=` falls through to the XDG
  // folders.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

Path homeFolder() {
  if (auto home = environment("HOME")) return Path(*home);
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
    return Path(entry->pw_dir);
  // Without any home the current folder is the only place left that the user
  // plausibly owns.
  return std::filesystem::current_path();
}

// XDG asks to ignore relative values of its variables.
Path xdgFolder(const char* variable, const char* fallbackUnderHome) {
  // With HOME=/home/someone, a data variable of `relative/data` is passed over and gives
  // /home/someone/.local/share.
  if (auto value = environment(variable); value && Path(*value).is_absolute()) return Path(*value);
  return homeFolder() / fallbackUnderHome;
}

std::optional<Path> stiloraHome() {
  auto value = environment("STILORA_HOME");
  if (!value) return std::nullopt;
  std::error_code error;
  // Unlike the XDG variables, a relative value is accepted here. It is resolved against the
  // current folder at each call, so the roots move if the process changes folder.
  Path absolute = std::filesystem::absolute(Path(*value), error);
  return error ? Path(*value) : absolute;
}

std::string defaultBundleIdentifier() {
  if (auto identifier = Bundle::main().bundleIdentifier(); identifier && isSafeName(*identifier))
    return *identifier;
  std::error_code error;
  Path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  std::string name = error ? std::string() : exe.filename().string();
  return isSafeName(name) ? name : "stilora";
}

std::optional<Path> made(const Path& folder) {
  if (!makeFolder(folder)) return std::nullopt;
  return folder;
}

}  // namespace

bool isSafeName(std::string_view name) {
  if (name.empty() || name.size() > 200 || name.front() == '.') return false;
  // Plain byte ranges keep the answer independent of the locale. A UTF-8 "é" fails at its first
  // byte, 0xC3.
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Path dataRoot() {
  if (auto home = stiloraHome()) return *home;
  return xdgFolder("XDG_DATA_HOME", ".local/share") / "stilora";
}

Path cacheRoot() {
  if (auto home = stiloraHome()) return *home / "caches";
  return xdgFolder("XDG_CACHE_HOME", ".cache") / "stilora";
}

bool setBundleIdentifier(std::string_view identifier) {
  if (!isSafeName(identifier)) return false;
  std::lock_guard lock(bundleMutex());
  bundleSlot() = std::string(identifier);
  return true;
}

std::string bundleIdentifier() {
  std::lock_guard lock(bundleMutex());
  // The default is worked out once and then kept. This runs with the mutex held, and the mutex is
  // not recursive, so working out the default must not lead back into this function or the setter.
  if (!bundleSlot()) bundleSlot() = defaultBundleIdentifier();
  return *bundleSlot();
}

std::optional<Path> appGroupContainer(std::string_view groupId) {
  // The check must come before the join: appending an absolute path such as `/etc` with `/` would
  // replace the root altogether.
  if (!isSafeName(groupId)) return std::nullopt;
  return made(dataRoot() / "app-groups" / std::string(groupId));
}

std::optional<Path> preferences() {
  return made(dataRoot() / "apps" / bundleIdentifier() / "Library" / "Preferences");
}

std::optional<Path> caches() { return made(cacheRoot() / bundleIdentifier()); }

std::optional<Path> applicationSupport() {
  if (!applicationSupportAvailable()) return std::nullopt;
  return made(dataRoot() / "apps" / bundleIdentifier() / "Library" / "Application Support");
}

std::optional<Path> temporary() { return made(dataRoot() / "apps" / bundleIdentifier() / "tmp"); }

std::optional<Path> documents() {
  return made(dataRoot() / "apps" / bundleIdentifier() / "Documents");
}

void setApplicationSupportAvailable(bool available) { applicationSupportAvailable() = available; }

bool makeFolder(const Path& folder) {
  // Most calls find the folder made already: one stat instead of a mkdir per
  // component.
  struct stat existing {};
  if (::stat(folder.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return true;
  Path current;
  // For `/a/b` the parts are `/`, `a` and `b`, so `current` grows from `/` to `/a` to `/a/b`. A
  // trailing slash gives an empty last part, which is skipped.
  for (const Path& part : folder.lexically_normal()) {
    if (part.empty()) continue;
    current /= part;
    // EEXIST is passed over because the parent may be there already or another process may have
    // just made it.
    if (::mkdir(current.c_str(), 0700) == 0) {
      // The umask may have narrowed the mode; a wider one is never asked for.
      ::chmod(current.c_str(), 0700);
    } else if (errno != EEXIST && !std::filesystem::is_directory(current)) {
      return false;
    }
  }
  struct stat info {};
  // EEXIST also comes back when a plain file has the name, so only this last look decides the
  // result.
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace platform::files
