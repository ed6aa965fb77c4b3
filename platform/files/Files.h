#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Where the programs keep their files: the stand-in for the app-group
// containers and the per-app Library folders of the phone.
//
// Everything lives under one root so that tests can point it at a temp folder:
//   data root   $STILORA_HOME, else $XDG_DATA_HOME/stilora (~/.local/share/stilora)
//   cache root  $STILORA_HOME/caches, else $XDG_CACHE_HOME/stilora (~/.cache/stilora)
//
//   <data root>/app-groups/<group id>/                     appGroupContainer
//   <data root>/apps/<bundle id>/Library/Preferences/      preferences
//   <data root>/apps/<bundle id>/Library/Application Support/   applicationSupport
//   <data root>/apps/<bundle id>/tmp/                      temporary
//   <data root>/apps/<bundle id>/Documents/                documents
//   <cache root>/<bundle id>/                              caches
//
// The environment is read on every call, so a test may change STILORA_HOME
// in-process. Folders are made on demand with mode 0700. Only safe names (see
// `isSafeName`) become path components, so no path built here leaves its root.
namespace platform::files {

using Path = std::filesystem::path;

// Letters and digits of ASCII, '.', '-' and '_'; 1 to 200 characters; not
// starting with '.' (which also rules out "." and "..").
bool isSafeName(std::string_view name);

// The roots, made absolute; they are not created by these calls.
Path dataRoot();
Path cacheRoot();

// The running program's bundle identifier, which keys its preferences and
// caches. Set once at start-up; refuses (returns false, keeps the old one) an
// unsafe name. Until it is set, the main bundle's identifier stands in, else
// the program's file name when it is a safe name, else "stilora".
bool setBundleIdentifier(std::string_view identifier);
std::string bundleIdentifier();

// `<data root>/app-groups/<groupId>/`, created when missing. Absent for an
// unsafe group id or when the folder cannot be made.
std::optional<Path> appGroupContainer(std::string_view groupId);

// The program's preferences and caches folders, created when missing; absent
// when they cannot be made.
std::optional<Path> preferences();
std::optional<Path> caches();

// The program's Application Support and temporary folders, created when
// missing; absent when they cannot be made. The temporary folder is the
// program's own, never a shared one such as /tmp.
std::optional<Path> applicationSupport();
std::optional<Path> temporary();
// The program's own Documents folder (never the user's ~/Documents), made
// when missing; absent when it cannot be made.
std::optional<Path> documents();

// For tests: while off, `applicationSupport()` is absent, as on a device whose
// file manager reports no such folder. On by default.
void setApplicationSupportAvailable(bool available);

// Makes `folder` and its missing parents, each with mode 0700 (whatever the
// umask). True when `folder` is a directory afterwards; existing folders keep
// their mode.
bool makeFolder(const Path& folder);

}  // namespace platform::files
