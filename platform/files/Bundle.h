#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::files {

// A bundle: an information list (Info.json) and resources found by name in
// one or more folders, searched in order, so that generated files in the
// build tree and hand-written ones in resources/ read as one tree.
//
// The main bundle is the running program's: the Info.json beside its binary
// names its resource roots ("StiloraResourceRoots", relative entries against
// the Info.json folder). STILORA_BUNDLE, when set, names a folder that is the
// bundle instead: its own Info.json (if any) and, unless that names roots,
// the folder itself as the only root.
//
// Resource names may hold folders. Only safe names are looked up: letters,
// digits, "_", "-" and "." inside a component (never at its start, so never
// "." or ".."), "/" only between components; anything else finds nothing.
class Bundle {
 public:
  using Path = std::filesystem::path;

  // The program's bundle, read again when STILORA_BUNDLE changes.
  static Bundle main();

  // The bundle whose Info.json (optional) and resources are in `folder`;
  // absent when it is not a folder.
  static std::optional<Bundle> atPath(const Path& folder);

  Bundle(std::vector<Path> resourceRoots, nlohmann::json info);

  // The first resource root.
  Path bundlePath() const;
  const std::vector<Path>& resourceRoots() const { return roots_; }

  // The entry of Info.json under `key` when it is a text; any other entry
  // counts as absent.
  std::optional<std::string> infoText(std::string_view key) const;
  std::optional<std::string> bundleIdentifier() const { return infoText("CFBundleIdentifier"); }
  // Where the app's store receipt lies: the Info.json entry
  // "StiloraStoreReceipt", a path against the bundle folder. Absent without
  // that entry, which no program built here writes; the file itself need
  // not exist.
  std::optional<Path> appStoreReceiptURL() const;

  // The first file or folder named `name` (plus "." and `type` when a type
  // is given) under `subdirectory` of a root: first outside any
  // localization, then in the ".lproj" folders of the preferred
  // localizations.
  std::optional<Path> pathForResource(std::string_view name, std::string_view type = {},
                                      std::string_view subdirectory = {}) const;
  // Every file or folder of that type (extension; none for every entry)
  // directly in `subdirectory`, one per name (an earlier root shadows a
  // later one), sorted by name.
  std::vector<Path> pathsForResources(std::string_view type,
                                      std::string_view subdirectory = {}) const;

  // The nested bundle in "<name>.bundle" folders of the roots, merged the
  // same way; absent when no root has one.
  std::optional<Bundle> nestedBundle(std::string_view name) const;

  // The shipped localizations: the names of the "<name>.lproj" folders, sorted.
  std::vector<std::string> localizations() const;
  // The shipped localizations, those the user prefers first in the order of
  // preference, then "en", then the rest.
  std::vector<std::string> preferredLocalizations() const;

  // The user's languages, most preferred first: the colon-separated
  // LANGUAGE list, then LC_ALL, LC_MESSAGES and LANG, without encoding or
  // modifier ("de_DE.UTF-8" gives "de_DE"); "C" and "POSIX" are skipped.
  static std::vector<std::string> preferredLanguages();
  // Replaces the environment's languages in tests; absent restores it.
  static void setPreferredLanguagesOverride(std::optional<std::vector<std::string>> languages);

  // The translation of `key` in the strings table `table` ("Localizable"
  // when empty): `<localization>.lproj/<table>.json`, a JSON object from
  // key to text, of the first preferred localization, in the first root
  // that has it. A missing table, a broken one, a missing key or a value
  // that is not text gives `value`.
  std::string localizedString(std::string_view key, std::string_view value,
                              std::string_view table = {}) const;

  // Whether `name` is a safe resource name (see above).
  static bool isSafeResourceName(std::string_view name);

 private:
  std::vector<Path> roots_;
  std::shared_ptr<const nlohmann::json> info_;
};

}  // namespace platform::files
