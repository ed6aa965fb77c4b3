/*
 * Finds resources, Info.json entries and translations over an ordered list of root folders. The
 * factories read Info.json, derive the roots from it or from the folders found, and pass both to
 * the constructor; lookups then check their names and walk the roots afresh on each call, so
 * changes on disk show up. Localized lookups build on preferredLocalizations, which orders the
 * shipped ".lproj" folders by preferredLanguages. The cache of main bundles and the language
 * override are process-wide and share one mutex.
 */
#include "platform/files/Bundle.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

namespace platform::files {
namespace {

namespace fs = std::filesystem;

// Guards the cache in main() and the languages override. It is not recursive, so code that holds
// it must not call preferredLanguages or main().
std::mutex& stateMutex() {
  static std::mutex mutex;
  return mutex;
}

// Touch only with stateMutex held. An absent value means the environment decides; an empty list is
// still an override and means no languages.
std::optional<std::vector<std::string>>& languagesOverride() {
  static std::optional<std::vector<std::string>> value;
  return value;
}

// Refusing a leading dot rules out "..", "." and hidden names at once. A "/" is refused too, so
// callers split paths first. The ranges are spelled out to keep the answer independent of the C
// locale.
bool isSafeComponent(std::string_view component) {
  if (component.empty() || component.front() == '.') return false;
  return std::all_of(component.begin(), component.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

// With an error_code the check does not throw on a file system error; such a path counts as not
// present.
bool present(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

bool isFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// Info.json as an object; anything else (missing, unreadable, not JSON, not
// an object) is an empty information list.
nlohmann::json readInfo(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return nlohmann::json::object();
  // With exceptions off, broken text parses to a discarded value, which is not an object and so
  // ends as the empty list below.
  nlohmann::json info = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  return info.is_object() ? info : nlohmann::json::object();
}

// Entries that are not text are skipped, so ["res", 5] under "/app" gives only "/app/res". When no
// entry is usable the folder itself becomes the root, so the result is never empty.
std::vector<fs::path> rootsFrom(const nlohmann::json& info, const fs::path& folder) {
  std::vector<fs::path> roots;
  auto it = info.find("StiloraResourceRoots");
  if (it != info.end() && it->is_array()) {
    for (const auto& entry : *it) {
      if (!entry.is_string()) continue;
      fs::path root(entry.get<std::string>());
      roots.push_back(root.is_absolute() ? root : folder / root);
    }
  }
  if (roots.empty()) roots.push_back(folder);
  return roots;
}

Bundle bundleIn(const fs::path& folder) {
  nlohmann::json info = readInfo(folder / "Info.json");
  std::vector<fs::path> roots = rootsFrom(info, folder);
  return Bundle(std::move(roots), std::move(info));
}

fs::path executableFolder() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::current_path() : exe.parent_path();
}

// "de_DE.UTF-8@euro" -> "de_DE"; "C" and "POSIX" say nothing about language.
std::optional<std::string> languageOf(std::string value) {
  // Without "." or "@" the search gives npos and substr keeps the whole value.
  value = value.substr(0, value.find_first_of(".@"));
  if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
  return value;
}

// Lower case with "_" read as "-", so "de_DE" and "de-de" compare equal.
std::string normalized(std::string_view tag) {
  std::string out(tag);
  for (char& c : out) {
    if (c == '_') c = '-';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Cuts at the first separator of either kind: "de_DE" and "de-AT" both give "de".
std::string primaryLanguage(std::string_view tag) {
  return normalized(tag.substr(0, tag.find_first_of("-_")));
}

}  // namespace

// The cache is keyed by the value of STILORA_BUNDLE, with unset and empty sharing one key. A
// folder's Info.json is thus read once per process, and later edits to it are not seen through
// main(). The lock is held during the read, so two threads cannot load the same bundle twice.
Bundle Bundle::main() {
  const char* override = std::getenv("STILORA_BUNDLE");
  const std::string key = override ? std::string(override) : std::string();
  std::lock_guard lock(stateMutex());
  static std::map<std::string, Bundle> cache;
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  Bundle bundle = bundleIn(key.empty() ? executableFolder() : fs::path(key));
  cache.insert_or_assign(key, bundle);
  return bundle;
}

std::optional<Bundle> Bundle::atPath(const Path& folder) {
  if (!isFolder(folder)) return std::nullopt;
  return bundleIn(folder);
}

// The information list is immutable and shared, so copies of a Bundle do not copy the JSON.
// Anything but an object is replaced by an empty one.
Bundle::Bundle(std::vector<Path> resourceRoots, nlohmann::json info)
    : roots_(std::move(resourceRoots)),
      info_(std::make_shared<const nlohmann::json>(info.is_object() ? std::move(info)
                                                                    : nlohmann::json::object())) {}

// A bundle constructed without roots gives an empty path.
Bundle::Path Bundle::bundlePath() const { return roots_.empty() ? Path() : roots_.front(); }

std::optional<std::string> Bundle::infoText(std::string_view key) const {
  auto it = info_->find(key);
  if (it == info_->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<Bundle::Path> Bundle::appStoreReceiptURL() const {
  auto entry = infoText("StiloraStoreReceipt");
  if (!entry || entry->empty()) return std::nullopt;
  Path receipt(*entry);
  return receipt.is_absolute() ? receipt : bundlePath() / receipt;
}

bool Bundle::isSafeResourceName(std::string_view name) {
  if (name.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t slash = name.find('/', start);
    // For the last component slash is npos; the length is then huge and substr clamps it to the
    // end. "a//b" and "a/" both yield an empty component and are refused.
    if (!isSafeComponent(name.substr(start, slash - start))) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::optional<Bundle::Path> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                    std::string_view subdirectory) const {
  // All three parts are checked before any path is built, so the joined path cannot climb out of a
  // root through "..".
  if (!isSafeResourceName(name)) return std::nullopt;
  if (!type.empty() && !isSafeComponent(type)) return std::nullopt;
  if (!subdirectory.empty() && !isSafeResourceName(subdirectory)) return std::nullopt;
  std::string file(name);
  if (!type.empty()) file += "." + std::string(type);
  const Path relative = subdirectory.empty() ? Path(file) : Path(subdirectory) / file;
  for (const Path& root : roots_)
    if (present(root / relative)) return root / relative;
  // Localizations form the outer loop: the preferred language in a later root wins over a less
  // preferred one in an earlier root.
  for (const std::string& localization : preferredLocalizations())
    for (const Path& root : roots_)
      if (Path localized = root / (localization + ".lproj") / relative; present(localized))
        return localized;
  return std::nullopt;
}

std::vector<Bundle::Path> Bundle::pathsForResources(std::string_view type,
                                                    std::string_view subdirectory) const {
  if (!type.empty() && !isSafeComponent(type)) return {};
  if (!subdirectory.empty() && !isSafeResourceName(subdirectory)) return {};
  const std::string extension = type.empty() ? std::string() : "." + std::string(type);
  // The map does both jobs of the result: one entry per file name, and order by name.
  std::map<std::string, Path> found;
  for (const Path& root : roots_) {
    const Path folder = subdirectory.empty() ? root : root / subdirectory;
    std::error_code error;
    // A root without this folder sets error at once, which ends its loop and moves on to the next
    // root.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const std::string fileName = it->path().filename().string();
      // Folders are resources too ("KeyLayouts/en", "KeyboardResources.bundle").
      const bool listed = it->is_regular_file(error) || it->is_directory(error);
      if (!listed || fileName.front() == '.') continue;
      if (!extension.empty() && it->path().extension() != extension) continue;
      found.emplace(fileName, it->path());  // an earlier root keeps its file
    }
  }
  std::vector<Path> out;
  for (auto& [fileName, path] : found) out.push_back(std::move(path));
  return out;
}

// The information list comes from the first root that has the folder. If that folder has no
// Info.json the list stays empty, even when a later root's folder has one.
std::optional<Bundle> Bundle::nestedBundle(std::string_view name) const {
  if (!isSafeResourceName(name)) return std::nullopt;
  std::vector<Path> roots;
  nlohmann::json info = nlohmann::json::object();
  for (const Path& root : roots_) {
    const Path folder = root / (std::string(name) + ".bundle");
    if (!isFolder(folder)) continue;
    if (roots.empty()) info = readInfo(folder / "Info.json");
    roots.push_back(folder);
  }
  if (roots.empty()) return std::nullopt;
  return Bundle(std::move(roots), std::move(info));
}

std::vector<std::string> Bundle::localizations() const {
  std::set<std::string> names;
  for (const Path& root : roots_) {
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
      if (it->path().extension() != ".lproj" || !it->is_directory(error)) continue;
      const std::string stem = it->path().stem().string();
      // "Base" is no language and is left out, as are names that could not be looked up.
      if (isSafeComponent(stem) && stem != "Base") names.insert(stem);
    }
  }
  return {names.begin(), names.end()};
}

std::vector<std::string> Bundle::preferredLocalizations() const {
  std::vector<std::string> shipped = localizations();
  std::vector<std::string> ordered;
  // Moves the first match from shipped to ordered, so no localization is listed twice, and tells
  // whether there was one.
  auto take = [&](auto matches) {
    for (auto it = shipped.begin(); it != shipped.end(); ++it) {
      if (matches(*it)) {
        ordered.push_back(*it);
        shipped.erase(it);
        return true;
      }
    }
    return false;
  };
  // An exact match is tried before the bare language. With "de", "en" and "es" shipped, "de_DE"
  // finds no equal name and takes "de"; "en" follows by the fixed rule and "es" comes last.
  for (const std::string& language : preferredLanguages()) {
    const std::string wanted = normalized(language);
    if (take([&](const std::string& l) { return normalized(l) == wanted; })) continue;
    take([&](const std::string& l) { return normalized(l) == primaryLanguage(language); });
  }
  take([](const std::string& l) { return l == "en"; });
  ordered.insert(ordered.end(), shipped.begin(), shipped.end());
  return ordered;
}

std::string Bundle::localizedString(std::string_view key, std::string_view value,
                                    std::string_view table) const {
  const std::string tableName = table.empty() ? std::string("Localizable") : std::string(table);
  if (!isSafeComponent(tableName)) return std::string(value);
  const std::vector<std::string> preferred = preferredLocalizations();
  if (preferred.empty()) return std::string(value);
  for (const Path& root : roots_) {
    const Path file = root / (preferred.front() + ".lproj") / (tableName + ".json");
    std::ifstream in(file, std::ios::binary);
    // Only a table that cannot be opened sends the search to the next root. Once one opens, its
    // answer is final: a broken table or a missing key gives the fallback, and roots are not
    // merged key by key.
    if (!in) continue;
    const nlohmann::json strings = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (!strings.is_object()) return std::string(value);
    const auto found = strings.find(std::string(key));
    if (found == strings.end() || !found->is_string()) return std::string(value);
    return found->get<std::string>();
  }
  return std::string(value);
}

std::vector<std::string> Bundle::preferredLanguages() {
  {
    std::lock_guard lock(stateMutex());
    // Returns a copy made while the lock is held, so a later override cannot change it under the
    // caller.
    if (languagesOverride()) return *languagesOverride();
  }
  std::vector<std::string> out;
  auto add = [&](const std::string& value) {
    // A repeated language keeps its first, most preferred place.
    if (auto language = languageOf(value);
        language && std::find(out.begin(), out.end(), *language) == out.end())
      out.push_back(*language);
  };
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string_view rest(list);
    // Splits at colons. An empty item, as in "de::en", reaches add and is dropped there.
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      add(std::string(rest.substr(0, colon)));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(variable)) add(value);
  return out;
}

void Bundle::setPreferredLanguagesOverride(std::optional<std::vector<std::string>> languages) {
  std::lock_guard lock(stateMutex());
  languagesOverride() = std::move(languages);
}

}  // namespace platform::files
