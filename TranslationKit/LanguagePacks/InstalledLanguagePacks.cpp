// Where packs lie on disk and what a pack folder holds. Everything is read
// from names alone: no pack file is opened here.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>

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

// stat follows links, so a dangling link counts as absent, as does anything else stat fails on,
// such as a folder that may not be searched.
bool itemExists(const Path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// The names of a folder's own entries, hidden ones left out, sorted by their
// bytes so that every "first entry" is the same on every run. Absent when
// the folder cannot be listed (a file, a dangling link, no folder at all).
std::optional<std::vector<std::string>> listNames(const Path& folder) {
  DIR* directory = ::opendir(folder.c_str());
  if (!directory) return std::nullopt;
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error, and errno alone tells them apart, so it
  // has to be zero before the loop.
  errno = 0;
  while (const dirent* entry = ::readdir(directory)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  // Taken before closedir, which may set errno itself.
  const bool failed = errno != 0;
  ::closedir(directory);
  // A partial listing is dropped whole: layouts are chosen by the number of entries, and a short
  // list could pass for another layout.
  if (failed) return std::nullopt;
  std::sort(names.begin(), names.end());
  return names;
}

// The text after the last dot, as a file URL's extension: none for a name
// without a dot or one that starts with its only dot.
std::string_view extensionOf(std::string_view name) {
  // "en_de_de.vocab.enc" gives "enc", which is why isVocabulary tests that ending separately. The
  // result points into the argument and is valid just as long as it.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool isVocabulary(std::string_view name) {
  return extensionOf(name) == "vocab" || name.ends_with(".vocab.enc");
}

// Entries of a pack folder by name, with the location each one was given by.
struct Entries {
  // Held by reference: the names must outlive this object. Both callers keep them in a local for
  // the whole detectLayout call.
  const std::vector<std::string>& names;
  // Takes an index into names, which lets the same layout code serve a listed folder and a list of
  // files given by the caller.
  std::function<Path(std::size_t)> location;
};

// What locating packs reads of the system: the packs directory and the
// bundle's resources. A list operation makes one for all its packs, so that
// the directory and the bundle's names are read once, not per pack.
class PackLocations {
 public:
  explicit PackLocations(bool forManyPacks)
      : folder_(LanguagePack::languagePacksDirectoryURL()),
        bundle_(platform::files::Bundle::main()),
        forManyPacks_(forManyPacks) {}

  const std::optional<Path>& folder() const { return folder_; }

  // An empty name matches nothing. For many packs the first call fills names_, even though the
  // method is const, and without a lock, so an instance belongs to one thread; the callers each
  // make their own.
  std::optional<Path> resource(const std::string& name) const {
    if (name.empty()) return std::nullopt;
    if (!forManyPacks_) return bundle_.pathForResource(name);
    if (!names_) {
      // One listing of the roots instead of a lookup per pack; localized
      // folders, when the bundle ships any, are still asked name by name.
      names_.emplace();
      // emplace keeps the first entry for a file name, so when two resources share one, the
      // earlier in the listing wins.
      for (const Path& resource : bundle_.pathsForResources({}))
        names_->emplace(resource.filename().string(), resource);
      localized_ = !bundle_.localizations().empty();
    }
    if (const auto found = names_->find(name); found != names_->end()) return found->second;
    return localized_ ? bundle_.pathForResource(name) : std::nullopt;
  }

 private:
  std::optional<Path> folder_;
  platform::files::Bundle bundle_;
  bool forManyPacks_;
  // Absent until the first lookup for many packs, then a snapshot: resources added later are not
  // seen through this instance.
  mutable std::optional<std::map<std::string, Path>> names_;
  // Has no meaning until names_ is filled, when it gets its real value.
  mutable bool localized_ = true;
};

// Looks in a fixed order: the pack's own file URL, the bundle's resources, the packs directory.
// The first is returned without checking that it exists, so callers that care must test the path
// themselves. A URL path that cannot be decoded falls through to the other two places.
std::optional<std::string> packPath(const LanguagePack& pack, const PackLocations& at) {
  if (pack.installationDirectory && pack.installationDirectory->scheme() == "file") {
    if (const std::optional<std::string> path =
            platform::net::percentDecode(pack.installationDirectory->path()))
      return path;
  }
  if (const std::optional<Path> resource = at.resource(pack.packName)) return resource->string();
  if (at.folder() && !pack.packName.empty()) {
    // Checked for existence here, so a pack that is nowhere gives no path instead of the place
    // where it would go.
    const Path candidate = *at.folder() / pack.packName;
    if (itemExists(candidate)) return candidate.string();
  }
  return std::nullopt;
}

bool installed(const LanguagePack& pack, const PackLocations& at) {
  if (pack.provider.isPlaceholder()) return true;
  // A pack with its own folder must skip the shortcut below. Otherwise a folder of the same name
  // in the packs directory would make it count as installed while packPath still pointed to the
  // missing one.
  const bool explicitFolder =
      pack.installationDirectory && pack.installationDirectory->scheme() == "file";
  // Found in the packs directory or among the resources, the pack is
  // installed either way: the cheap test first.
  if (!explicitFolder && at.folder() && !pack.packName.empty() &&
      itemExists(*at.folder() / pack.packName))
    return true;
  const std::optional<std::string> path = packPath(pack, at);
  // The existence test matters for an explicit folder, which packPath returns unchecked.
  return path && itemExists(*path);
}

// Does not ask whether the pack is installed. One that has no path, or whose folder cannot be
// listed, gets the unknown layout, and canUpgrade decides from that and the provider.
bool upgradeable(const LanguagePack& pack, const PackLocations& at) {
  if (pack.provider.isPlaceholder()) return false;
  const std::optional<std::string> path = packPath(pack, at);
  const Configuration layout =
      path ? LanguagePack::guessConfiguration(Path(*path), std::nullopt) : Configuration::unknown();
  return layout.canUpgrade(pack.provider);
}

// The graph's direction is one the hint asks for: source key or language,
// then target key or language, in that order of pairs.
bool graphMatchesHint(std::string_view graph, const DialectPair& hint) {
  // Trying the language after the key lets a file named for plain languages, such as "en_pl.pb",
  // match a hint for British English. Just the start of the name is compared, so the extension
  // need not be cut off.
  const std::string_view sources[] = {rawValue(hint.source.key()),
                                      rawValue(hint.source.language())};
  const std::string_view targets[] = {rawValue(hint.target.key()),
                                      rawValue(hint.target.language())};
  for (std::string_view source : sources)
    for (std::string_view target : targets)
      if (graph.starts_with(std::string(source) + "_" + std::string(target))) return true;
  return false;
}

// Wants exactly two "pb" graphs and two "pbs" companions; a fifth entry may be a version file or
// something unrelated. The result pairs one graph with the companion of the same language prefix.
Configuration quorvexLayout(const Entries& entries, const std::optional<DialectPair>& hint) {
  const std::vector<std::string>& names = entries.names;
  int64_t version = 2;
  const auto versionFile = std::find_if(names.begin(), names.end(), [](const std::string& name) {
    return extensionOf(name) == "pv";
  });
  // The version is the file's own name: "4.pv" gives 4, while "x.pv" or no such file gives 2. The
  // rfind cannot miss, since an extension was found.
  if (versionFile != names.end())
    version = parseWholeNumber(std::string_view(*versionFile).substr(0, versionFile->rfind('.')))
                  .value_or(2);

  std::vector<std::size_t> graphs, companions;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (extensionOf(names[i]) == "pb") graphs.push_back(i);
    if (extensionOf(names[i]) == "pbs") companions.push_back(i);
  }
  if (graphs.size() != 2 || companions.size() != 2) return Configuration::unknown();

  // Stops at the first graph that fits, so graphs after it are not checked for a companion. One
  // before it that lacks a prefix or companion makes the whole folder unknown, even when the hint
  // is for the other.
  for (std::size_t graph : graphs) {
    const std::optional<std::string> prefix = findLanguagePrefix(names[graph]);
    if (!prefix) return Configuration::unknown();
    const auto companion = std::find_if(companions.begin(), companions.end(), [&](std::size_t c) {
      return findLanguagePrefix(names[c]) == prefix;
    });
    if (companion == companions.end()) return Configuration::unknown();
    // Without a hint the first graph in the order of names wins.
    if (!hint || graphMatchesHint(names[graph], *hint))
      return {
          Configuration::Quorvex{entries.location(graph), entries.location(*companion), version}};
  }
  return Configuration::unknown();
}

Configuration transformerLayout(const Entries& entries, const Path& folder,
                                const std::optional<DialectPair>& hint) {
  const std::vector<std::string>& names = entries.names;
  // Here the version comes from the folder's name, "en-de-v12" giving 12, with 5 when there is no
  // suffix.
  const int64_t version = findVersionSuffix(folder, "-").value_or(5);
  std::vector<std::size_t> graphs, vocabularies;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (extensionOf(names[i]) == "pb") graphs.push_back(i);
    if (isVocabulary(names[i])) vocabularies.push_back(i);
  }
  // Two graphs and two vocabularies for each of them. With eight entries at most, up to two
  // unrelated files are tolerated.
  if (graphs.size() != 2 || vocabularies.size() != 4) return Configuration::unknown();

  // A hint overrides the folder's name. It supplies languages, not dialect keys, so for this
  // layout a regional hint looks for the same files as its plain language.
  const std::optional<std::string> input =
      hint ? std::optional<std::string>(rawValue(hint->source.language()))
           : inputLanguagePrefix(folder, "-");
  const std::optional<std::string> output =
      hint ? std::optional<std::string>(rawValue(hint->target.language()))
           : outputLanguagePrefix(folder, "-");
  if (!input || !output) return Configuration::unknown();

  auto first = [&](const std::vector<std::size_t>& among,
                   const std::string& prefix) -> std::optional<std::size_t> {
    for (std::size_t i : among)
      if (names[i].starts_with(prefix)) return i;
    return std::nullopt;
  };
  // For English to German the direction is "en_de", the graph starts with it, and the vocabularies
  // start with "en_de_en" for the input and "en_de_de" for the output.
  const std::string direction = *input + "_" + *output;
  const auto graph = first(graphs, direction);
  const auto inVocabulary = first(vocabularies, direction + "_" + *input);
  const auto outVocabulary = first(vocabularies, direction + "_" + *output);
  if (!graph || !inVocabulary || !outVocabulary) return Configuration::unknown();
  return {Configuration::Transformer{entries.location(*graph), entries.location(*inVocabulary),
                                     *input, entries.location(*outVocabulary), *output, version}};
}

// The number of entries alone picks the layout to try, before any name is looked at: two more
// unrelated files turn a folder of four into a transformer candidate, which then fails.
Configuration detectLayout(const Entries& entries, const Path& folder,
                           const std::optional<DialectPair>& hint) {
  switch (entries.names.size()) {
    case 4:
    case 5:
      return quorvexLayout(entries, hint);
    case 6:
    case 7:
    case 8:
      return transformerLayout(entries, folder, hint);
    default:
      return Configuration::unknown();
  }
}

}  // namespace

std::optional<Path> LanguagePack::languagePacksDirectoryURL() {
  // The qualification is needed: the bare name would find this member itself and recurse without
  // end.
  return translationkit::languagePacksDirectoryURL();
}

std::optional<std::string> LanguagePack::languagePackPath() const {
  return packPath(*this, PackLocations(false));
}

// Where the pack would go, by its name. Nothing on disk is checked or created.
std::optional<Path> LanguagePack::proposedInstallationDirectory() const {
  const std::optional<Path> folder = languagePacksDirectoryURL();
  if (!folder) return std::nullopt;
  return *folder / packName;
}

bool LanguagePack::isInstalled() const { return installed(*this, PackLocations(false)); }

// The result keeps the catalogue's order, whatever order the folders were made or listed in.
std::vector<LanguagePack> LanguagePack::installedLanguagePacks() {
  const PackLocations at(true);
  std::vector<LanguagePack> found;
  for (const LanguagePack& pack : all())
    if (installed(pack, at)) found.push_back(pack);
  return found;
}

Configuration LanguagePack::guessConfiguration(const std::optional<DialectPair>& hint) const {
  const std::optional<std::string> path = languagePackPath();
  if (!path) return Configuration::unknown();
  return guessConfiguration(Path(*path), hint);
}

Configuration LanguagePack::guessConfiguration(const Path& forUrl,
                                               const std::optional<DialectPair>& hint) {
  const std::optional<std::vector<std::string>> names = listNames(forUrl);
  if (!names) return Configuration::unknown();
  // The lambda refers to the local names, which is fine as the entries last just for this call.
  return detectLayout({*names, [&](std::size_t i) { return forUrl / (*names)[i]; }}, forUrl, hint);
}

// Names are taken in the caller's order, unsorted and with hidden ones counted, unlike a listed
// folder. The folder argument serves for its name alone, which gives the version and languages of
// a transformer.
Configuration LanguagePack::guessConfiguration(const std::vector<Path>& withFiles, const Path& at,
                                               const std::optional<DialectPair>& hint) {
  std::vector<std::string> names;
  for (const Path& file : withFiles) names.push_back(file.filename().string());
  return detectLayout({names, [&](std::size_t i) { return withFiles[i]; }}, at, hint);
}

bool LanguagePack::canUpgrade() const { return upgradeable(*this, PackLocations(false)); }

std::vector<LanguagePack> LanguagePack::upgradeablePacks() {
  return upgradeablePacks(installedLanguagePacks());
}

// Filters the list as given, so packs that are not installed can be in the result; the overload
// without arguments starts from installed ones.
std::vector<LanguagePack> LanguagePack::upgradeablePacks(const std::vector<LanguagePack>& packs) {
  const PackLocations at(true);
  std::vector<LanguagePack> found;
  for (const LanguagePack& pack : packs)
    if (upgradeable(pack, at)) found.push_back(pack);
  return found;
}

void LanguagePack::remove() const {
  const std::optional<Path> folder = languagePacksDirectoryURL();
  // A pack without a name (the placeholder) has no folder of its own: its
  // "folder" would be the packs directory itself.
  if (!folder || packName.empty() || !isInstalled()) return;
  const Path target = *folder / packName;
  struct stat status {};
  // A pack found among the bundle's resources passes the test above but has nothing here, and this
  // check is what reports it: remove_all counts a missing path as success. lstat sees a link
  // itself, which remove_all also removes without touching its target.
  if (::lstat(target.c_str(), &status) != 0) throw detail::fileErrorFromErrno(errno, target);
  std::error_code error;
  std::filesystem::remove_all(target, error);
  if (error) throw detail::fileErrorFromErrorCode(error, target);
}

void LanguagePack::removeAll() {
  const std::optional<Path> folder = languagePacksDirectoryURL();
  if (!folder) return;
  struct stat status {};
  // A missing directory is no error: there is nothing to remove.
  if (::lstat(folder->c_str(), &status) != 0) return;
  std::error_code error;
  std::filesystem::remove_all(*folder, error);
  if (error) throw detail::fileErrorFromErrorCode(error, *folder);
}

// Measures the packs directory alone, so an installed pack that lies among the resources gives 0,
// as does one that cannot be measured. An empty name is turned away because it would measure the
// whole directory.
int64_t LanguagePack::sizeOnDisk() const {
  const std::optional<Path> folder = languagePacksDirectoryURL();
  if (!folder || packName.empty()) return 0;
  try {
    return sizeOfItem(*folder / packName);
  } catch (const platform::Error&) {
    return 0;
  }
}

// Goes from the current region to its first language pair, to that pair's first language other
// than the common one, to the first catalogue pack for it. A locale without a region is treated as
// "us".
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
  // When that pack is installed there is no suggestion; the region's later pairs are not tried.
  if (candidate == catalogue.end() || candidate->isInstalled()) return std::nullopt;
  return *candidate;
}

std::optional<Path> LanguagePack::suggestedPackUrl() const {
  const std::optional<Path> folder = languagePacksDirectoryURL();
  if (!folder) return std::nullopt;
  // Uses the identifier, not the pack name that remove and the lookups use, so the two folder
  // names can differ: "ar-en" here against "en-ar-v3".
  return *folder / identifier();
}

}  // namespace translationkit
