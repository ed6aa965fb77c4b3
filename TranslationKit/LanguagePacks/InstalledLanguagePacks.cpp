// Where packs lie on disk and what a pack folder holds. Everything is read
// from names alone: no pack file is opened here.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "TranslationKit/Dialects/RegionalPriorities.h"
#include "TranslationKit/LanguagePacks/LanguagePack.h"
#include "TranslationKit/LanguagePacks/PackFileHelpers.h"
#include "TranslationKit/LanguagePacks/PackFolderNames.h"
#include "TranslationKit/LanguagePacks/detail/PackErrors.h"
#include "platform/files/Bundle.h"
#include "platform/net/PercentEncoding.h"
#include "platform/text/CaseMap.h"
#include "platform/text/Locale.h"

namespace translationkit {
namespace {

using Path = LanguagePack::Path;
using Configuration = LanguagePack::Configuration;

bool itemExists(const Path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// A folder's own entries, hidden ones left out, sorted by the bytes of their
// names so that every "first entry" is the same on every run. Absent when
// the folder cannot be listed (a file, a dangling link, no folder at all).
std::optional<std::vector<Path>> listFolder(const Path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  std::vector<Path> listed;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (error) return std::nullopt;
    const std::string name = entries->path().filename().string();
    if (!name.empty() && name.front() != '.') listed.push_back(entries->path());
  }
  if (error) return std::nullopt;
  std::sort(listed.begin(), listed.end(), [](const Path& a, const Path& b) {
    return a.filename().string() < b.filename().string();
  });
  return listed;
}

bool hasExtension(const Path& file, std::string_view extension) {
  return file.extension().string() == "." + std::string(extension);
}

bool isVocabulary(const Path& file) {
  const std::string name = file.filename().string();
  static constexpr std::string_view kEnciphered = ".vocab.enc";
  return hasExtension(file, "vocab") ||
         (name.size() >= kEnciphered.size() &&
          name.compare(name.size() - kEnciphered.size(), kEnciphered.size(), kEnciphered) == 0);
}

bool nameStartsWith(const Path& file, const std::string& prefix) {
  return file.filename().string().rfind(prefix, 0) == 0;
}

// The graph's direction is one the hint asks for: source key or language,
// then target key or language, in that order of pairs.
bool graphMatchesHint(const Path& graph, const DialectPair& hint) {
  const std::string sources[] = {std::string(rawValue(hint.source.key())),
                                 std::string(rawValue(hint.source.language()))};
  const std::string targets[] = {std::string(rawValue(hint.target.key())),
                                 std::string(rawValue(hint.target.language()))};
  for (const std::string& source : sources)
    for (const std::string& target : targets)
      if (nameStartsWith(graph, source + "_" + target)) return true;
  return false;
}

Configuration quorvexLayout(const std::vector<Path>& files,
                            const std::optional<DialectPair>& hint) {
  int64_t version = 2;
  const auto versionFile =
      std::find_if(files.begin(), files.end(), [](const Path& f) { return hasExtension(f, "pv"); });
  if (versionFile != files.end())
    version = parseWholeNumber(versionFile->filename().replace_extension().string()).value_or(2);

  std::vector<Path> graphs, companions;
  for (const Path& file : files) {
    if (hasExtension(file, "pb")) graphs.push_back(file);
    if (hasExtension(file, "pbs")) companions.push_back(file);
  }
  if (graphs.size() != 2 || companions.size() != 2) return Configuration::unknown();

  for (const Path& graph : graphs) {
    const std::optional<std::string> prefix = findLanguagePrefix(graph);
    if (!prefix) return Configuration::unknown();
    const auto companion = std::find_if(companions.begin(), companions.end(), [&](const Path& c) {
      return findLanguagePrefix(c) == prefix;
    });
    if (companion == companions.end()) return Configuration::unknown();
    if (!hint || graphMatchesHint(graph, *hint))
      return {Configuration::Quorvex{graph, *companion, version}};
  }
  return Configuration::unknown();
}

Configuration transformerLayout(const std::vector<Path>& files, const Path& folder,
                                const std::optional<DialectPair>& hint) {
  const int64_t version = findVersionSuffix(folder, "-").value_or(5);
  std::vector<Path> graphs, vocabularies;
  for (const Path& file : files) {
    if (hasExtension(file, "pb")) graphs.push_back(file);
    if (isVocabulary(file)) vocabularies.push_back(file);
  }
  if (graphs.size() != 2 || vocabularies.size() != 4) return Configuration::unknown();

  const std::optional<std::string> input =
      hint ? std::optional<std::string>(rawValue(hint->source.language()))
           : inputLanguagePrefix(folder, "-");
  const std::optional<std::string> output =
      hint ? std::optional<std::string>(rawValue(hint->target.language()))
           : outputLanguagePrefix(folder, "-");
  if (!input || !output) return Configuration::unknown();

  auto first = [](const std::vector<Path>& among, const std::string& prefix) -> const Path* {
    const auto found = std::find_if(among.begin(), among.end(),
                                    [&](const Path& file) { return nameStartsWith(file, prefix); });
    return found == among.end() ? nullptr : &*found;
  };
  const std::string direction = *input + "_" + *output;
  const Path* graph = first(graphs, direction);
  const Path* inVocabulary = first(vocabularies, direction + "_" + *input);
  const Path* outVocabulary = first(vocabularies, direction + "_" + *output);
  if (!graph || !inVocabulary || !outVocabulary) return Configuration::unknown();
  return {
      Configuration::Transformer{*graph, *inVocabulary, *input, *outVocabulary, *output, version}};
}

}  // namespace

std::optional<Path> LanguagePack::languagePacksDirectoryURL() {
  return translationkit::languagePacksDirectoryURL();
}

std::optional<std::string> LanguagePack::languagePackPath() const {
  if (installationDirectory && installationDirectory->scheme() == "file") {
    if (const std::optional<std::string> path =
            platform::net::percentDecode(installationDirectory->path()))
      return path;
  }
  if (!packName.empty()) {
    if (const std::optional<Path> resource =
            platform::files::Bundle::main().pathForResource(packName))
      return resource->string();
  }
  if (const std::optional<Path> folder = languagePacksDirectoryURL()) {
    const Path candidate = *folder / packName;
    if (!packName.empty() && itemExists(candidate)) return candidate.string();
  }
  return std::nullopt;
}

std::optional<Path> LanguagePack::proposedInstallationDirectory() const {
  const std::optional<Path> folder = languagePacksDirectoryURL();
  if (!folder) return std::nullopt;
  return *folder / packName;
}

bool LanguagePack::isInstalled() const {
  if (provider.isPlaceholder()) return true;
  const std::optional<std::string> path = languagePackPath();
  return path && itemExists(*path);
}

std::vector<LanguagePack> LanguagePack::installedLanguagePacks() {
  std::vector<LanguagePack> installed;
  for (const LanguagePack& pack : all())
    if (pack.isInstalled()) installed.push_back(pack);
  return installed;
}

Configuration LanguagePack::guessConfiguration(const std::optional<DialectPair>& hint) const {
  const std::optional<std::string> path = languagePackPath();
  if (!path) return Configuration::unknown();
  return guessConfiguration(Path(*path), hint);
}

Configuration LanguagePack::guessConfiguration(const Path& forUrl,
                                               const std::optional<DialectPair>& hint) {
  const std::optional<std::vector<Path>> files = listFolder(forUrl);
  if (!files) return Configuration::unknown();
  return guessConfiguration(*files, forUrl, hint);
}

Configuration LanguagePack::guessConfiguration(const std::vector<Path>& withFiles, const Path& at,
                                               const std::optional<DialectPair>& hint) {
  switch (withFiles.size()) {
    case 4:
    case 5:
      return quorvexLayout(withFiles, hint);
    case 6:
    case 7:
    case 8:
      return transformerLayout(withFiles, at, hint);
    default:
      return Configuration::unknown();
  }
}

bool LanguagePack::canUpgrade() const {
  if (provider.isPlaceholder()) return false;
  return guessConfiguration().canUpgrade(provider);
}

std::vector<LanguagePack> LanguagePack::upgradeablePacks() {
  return upgradeablePacks(installedLanguagePacks());
}

std::vector<LanguagePack> LanguagePack::upgradeablePacks(const std::vector<LanguagePack>& packs) {
  std::vector<LanguagePack> upgradeable;
  for (const LanguagePack& pack : packs)
    if (!pack.provider.isPlaceholder() && pack.canUpgrade()) upgradeable.push_back(pack);
  return upgradeable;
}

void LanguagePack::remove() const {
  const std::optional<Path> folder = languagePacksDirectoryURL();
  // A pack without a name (the placeholder) has no folder of its own: its
  // "folder" would be the packs directory itself.
  if (!folder || packName.empty() || !isInstalled()) return;
  const Path target = *folder / packName;
  struct stat status {};
  if (::lstat(target.c_str(), &status) != 0) throw detail::fileErrorFromErrno(errno, target);
  std::error_code error;
  std::filesystem::remove_all(target, error);
  if (error) throw detail::fileErrorFromErrorCode(error, target);
}

void LanguagePack::removeAll() {
  const std::optional<Path> folder = languagePacksDirectoryURL();
  if (!folder) return;
  struct stat status {};
  if (::lstat(folder->c_str(), &status) != 0) return;
  std::error_code error;
  std::filesystem::remove_all(*folder, error);
  if (error) throw detail::fileErrorFromErrorCode(error, *folder);
}

int64_t LanguagePack::sizeOnDisk() const {
  const std::optional<Path> folder = languagePacksDirectoryURL();
  if (!folder || packName.empty()) return 0;
  try {
    return sizeOfItem(*folder / packName);
  } catch (const platform::Error&) {
    return 0;
  }
}

std::optional<LanguagePack> LanguagePack::systemDefaultLanguagePackToInstall() {
  const std::optional<std::string> region = platform::text::Locale::current().region;
  const std::string code = region ? platform::text::lowercased(*region) : "us";
  const auto priorities = languagePrioritiesByCountry();
  const auto found = priorities->find(code);
  if (found == priorities->end() || found->second.empty()) return std::nullopt;
  const std::vector<LanguageKey>& pair = found->second.front();
  std::optional<LanguageKey> wanted;
  for (LanguageKey language : pair) {
    if (language != commonLanguageKey) {
      wanted = language;
      break;
    }
  }
  if (!wanted) return std::nullopt;
  const auto& catalogue = all();
  const auto candidate =
      std::find_if(catalogue.begin(), catalogue.end(),
                   [&](const LanguagePack& p) { return p.packLanguage() == *wanted; });
  if (candidate == catalogue.end() || candidate->isInstalled()) return std::nullopt;
  return *candidate;
}

std::optional<Path> LanguagePack::suggestedPackUrl() const {
  const std::optional<Path> folder = languagePacksDirectoryURL();
  if (!folder) return std::nullopt;
  return *folder / identifier();
}

}  // namespace translationkit
