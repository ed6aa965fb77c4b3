/*
 * Manages the translation packs on top of PackManagerCore, which supplies the downloads, tasks and
 * stored progress. The lists and lookups are worked out anew on each call from the catalogue, the
 * installed state and the running tasks, so this class caches none of them. Actions check the
 * pack's state first and then go to the core. The hooks at the end carry the core's events to the
 * observers and clear the cached translator configurations when packs change. The process-wide
 * instance is made through a once flag that a test reset replaces.
 */
#include "TranslationKit/LanguagePacks/LanguagePackManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "TranslationKit/LanguagePacks/PackFileHelpers.h"

namespace translationkit {
namespace {

using Observer = LanguagePackManagerObserver;

// Folder, setting names and error values for the core, so that its failures carry this manager's
// own error codes.
PackManagerCore<LanguagePack>::Parameters parameters() {
  PackManagerCore<LanguagePack>::Parameters out;
  out.folderName = "LanguagePacks";
  out.keySetting = "languagePacks.apiKey";
  out.settingsPrefix = "languagePacks";
  out.unrecognizedLayout = languagePackError(LanguagePackError::unrecognizedLayout);
  out.invalidInstallLocation = languagePackError(LanguagePackError::invalidInstallLocation);
  out.userCancelled = languagePackError(LanguagePackError::userCancelled);
  return out;
}

// The shared instance is made once; a test reset starts a new round.
struct Shared {
  // Guards both pointers below, but is not held while a manager is being made.
  std::mutex mutex;
  // A once_flag cannot be rearmed, so a reset swaps in a new one through this pointer.
  std::shared_ptr<std::once_flag> once = std::make_shared<std::once_flag>();
  std::shared_ptr<LanguagePackManager> instance;
};
Shared& shared() {
  // Allocated and not freed, so it stays usable while other statics are destroyed at exit.
  static Shared* value = new Shared();
  return *value;
}

}  // namespace

// Later calls return the existing manager and their arguments have no effect.
std::shared_ptr<LanguagePackManager> LanguagePackManager::sharedInstance(
    foundationkit::TranslationApp application, foundationkit::DeviceInfo deviceInfo) {
  Shared& state = shared();
  std::shared_ptr<std::once_flag> once;
  {
    std::lock_guard lock(state.mutex);
    // The copy keeps this round's flag alive even if a reset replaces it while this thread waits
    // in call_once.
    once = state.once;
  }
  // Runs without the mutex, because the lambda locks it itself and would otherwise deadlock. If
  // create() throws, the flag stays unset and the next call tries again.
  std::call_once(*once, [&] {
    auto made = create(application, std::move(deviceInfo));
    std::lock_guard lock(state.mutex);
    state.instance = std::move(made);
  });
  std::lock_guard lock(state.mutex);
  return state.instance;
}

// Callers that still hold the old manager keep it; the next sharedInstance() makes another.
void LanguagePackManager::resetSharedInstanceForTesting() {
  Shared& state = shared();
  std::lock_guard lock(state.mutex);
  state.instance.reset();
  state.once = std::make_shared<std::once_flag>();
}

std::shared_ptr<LanguagePackManager> LanguagePackManager::create(
    foundationkit::TranslationApp application, foundationkit::DeviceInfo deviceInfo) {
  return std::make_shared<LanguagePackManager>(application, std::move(deviceInfo));
}

LanguagePackManager::LanguagePackManager(foundationkit::TranslationApp application,
                                         foundationkit::DeviceInfo deviceInfo)
    : PackManagerCore(parameters(), application, std::move(deviceInfo)) {}

std::optional<std::filesystem::path> LanguagePackManager::languagePacksDirectoryURL() {
  // The namespace qualification matters: the bare name would find this member and call itself
  // without end.
  return translationkit::languagePacksDirectoryURL();
}

// --- Lists -------------------------------------------------------------------

std::vector<LanguagePack> LanguagePackManager::allPacks() const { return LanguagePack::all(); }

std::vector<LanguagePack> LanguagePackManager::installedPacks() const {
  return LanguagePack::installedLanguagePacks();
}

// Includes packs that are downloading for the first time, since those are not installed yet.
std::vector<LanguagePack> LanguagePackManager::availablePacks() const {
  std::vector<LanguagePack> out;
  for (const LanguagePack& pack : allPacks())
    if (!pack.isInstalled()) out.push_back(pack);
  return out;
}

std::vector<LanguagePack> LanguagePackManager::upgradeablePacks() const {
  return LanguagePack::upgradeablePacks(installedPacks());
}

std::vector<LanguagePack> LanguagePackManager::currentlyDownloadingPacks() const {
  // One snapshot of the tasks serves the whole loop, so every pack is tested against the same set.
  const auto running = tasks();
  std::vector<LanguagePack> out;
  for (const LanguagePack& pack : allPacks())
    if (running.count(pack.packName)) out.push_back(pack);
  return out;
}

// --- Progress ----------------------------------------------------------------

LanguagePackManager::Progress LanguagePackManager::progress(const LanguagePack& pack) {
  // A stored state wins over the disk, so a pack cancelled halfway still shows its last
  // downloading fraction.
  if (std::optional<Progress> stored = storedProgress(pack.identifier())) return *stored;
  return pack.isInstalled() ? Progress::finished() : Progress::inactive();
}

double LanguagePackManager::downloadProgress(const LanguagePack& pack) {
  const Progress state = progress(pack);
  switch (state.kind) {
    case Progress::Kind::inactive:
      return 0.0;
    case Progress::Kind::extracting:
      return 0.99;
    case Progress::Kind::finished:
      return 1.0;
    case Progress::Kind::downloading:
      // Keeps a download that has just started apart from an inactive pack: 0.0 shows as 0.01,
      // while 0.5 stays 0.5.
      return std::max(state.progress, 0.01);
  }
  return 0.0;
}

double LanguagePackManager::downloadProgress(const std::vector<LanguagePack>& packs) {
  // Also avoids dividing by zero.
  if (packs.empty()) return 1.0;
  double sum = 0;
  for (const LanguagePack& pack : packs) sum += downloadProgress(pack);
  // One pack at 0.5 and one extracting give (0.5 + 0.99) / 2 = 0.745.
  return sum / static_cast<double>(packs.size());
}

// --- Actions -------------------------------------------------------------------

bool LanguagePackManager::download(const LanguagePack& pack) { return startDownload(pack, false); }

void LanguagePackManager::download(const std::vector<LanguagePack>& packs) {
  // A pack that does not start does not stop the ones after it.
  for (const LanguagePack& pack : packs) download(pack);
}

void LanguagePackManager::downloadAll() {
  for (const LanguagePack& pack : allPacks())
    if (!pack.isInstalled() && !hasTask(pack.packName)) download(pack);
}

bool LanguagePackManager::toggleDownload(const LanguagePack& pack) {
  // The running downloads come first because a pack on its first download is also listed as
  // available and would otherwise never be cancelled.
  const auto downloading = currentlyDownloadingPacks();
  if (std::find(downloading.begin(), downloading.end(), pack) != downloading.end()) {
    cancelDownload(pack);
    return false;
  }
  const auto available = availablePacks();
  if (std::find(available.begin(), available.end(), pack) != available.end()) {
    download(pack);
    return true;
  }
  // Reached by packs in neither list, such as an installed pack or the placeholder.
  return false;
}

bool LanguagePackManager::upgrade(const LanguagePack& pack) {
  if (pack.provider.isPlaceholder()) return false;
  // With nothing to replace, an ordinary download does the job.
  if (!pack.isInstalled()) return download(pack);
  // A pack installed only among the bundle's resources or at its own
  // installation directory has no folder here to replace.
  const std::optional<std::filesystem::path> folder = languagePacksDirectoryURL();
  struct stat status {};
  // lstat looks at the entry itself, so a link counts even when its target is gone. An empty name
  // would make the path the packs folder itself, hence the separate test.
  if (!folder || pack.packName.empty() || ::lstat((*folder / pack.packName).c_str(), &status) != 0)
    return false;
  // The flag marks an upgrade, which is allowed although the pack is installed.
  return startDownload(pack, true);
}

// A platform error is not thrown on but handed to the observers, who are told of failed removals
// too. The cache is cleared before they are told, so an observer asking for a configuration gets a
// fresh answer.
void LanguagePackManager::remove(const LanguagePack& pack) {
  Error error;
  try {
    pack.remove();
  } catch (const platform::Error& failure) {
    error = failure;
  }
  // Answers naming the removed pack must not outlive its files.
  LanguagePack::clearTranslatorConfigCache();
  for (const auto& observer : observersOf<Observer>()) observer->didRemove(*this, pack, error);
}

void LanguagePackManager::cancelDownload(const LanguagePack& pack) { cancelTask(pack); }

void LanguagePackManager::cancelAllDownloads() { cancelAllTasks(allPacks()); }

// --- Lookups -------------------------------------------------------------------

std::optional<LanguagePack> LanguagePackManager::pack(const DialectPair& forPair) const {
  // When several packs support the pair, the first in catalogue order is taken.
  for (const LanguagePack& candidate : allPacks())
    if (candidate.supports(forPair)) return candidate;
  return std::nullopt;
}

std::optional<LanguagePack> LanguagePackManager::pack(const std::string& packName) const {
  for (const LanguagePack& candidate : allPacks())
    if (candidate.packName == packName) return candidate;
  return std::nullopt;
}

std::optional<LanguagePack> LanguagePackManager::pack(const Dialect& forDialect) const {
  for (const LanguagePack& candidate : allPacks())
    if (candidate.supports(forDialect)) return candidate;
  return std::nullopt;
}

// Looks up the pair's pack first and then its installed state, so a known but absent pack gives
// nullopt.
std::optional<LanguagePack> LanguagePackManager::languagePackForDownloadedDialectPair(
    const DialectPair& pair) const {
  std::optional<LanguagePack> found = pack(pair);
  if (found && found->isInstalled()) return found;
  return std::nullopt;
}

// --- Hooks ---------------------------------------------------------------------

bool LanguagePackManager::isInstalled(const LanguagePack& pack) const { return pack.isInstalled(); }

std::optional<LanguagePack> LanguagePackManager::packNamed(const std::string& packName) const {
  return pack(packName);
}

// An upgrade whose unpacked folder fails this test ends with unrecognizedLayout and leaves the old
// pack in place.
bool LanguagePackManager::isKnownLayout(const std::filesystem::path& folder) const {
  return !LanguagePack::guessConfiguration(folder, std::nullopt).isUnknown();
}

// Without this, a "no pack" answer cached before an installation would still be given after it.
void LanguagePackManager::packsChanged() { LanguagePack::clearTranslatorConfigCache(); }

// This and the following hooks run on whichever thread the core calls them, and the observers are
// called directly on it.
void LanguagePackManager::didStartDownload(const LanguagePack& pack) {
  for (const auto& observer : observersOf<Observer>()) observer->didStartDownloadOf(*this, pack);
}

void LanguagePackManager::didUpdateProgress(const PackProgress& progress,
                                            const LanguagePack& pack) {
  for (const auto& observer : observersOf<Observer>())
    observer->didUpdateProgress(*this, progress, pack);
}

void LanguagePackManager::didEndDownload(const LanguagePack& pack, const Error& error) {
  for (const auto& observer : observersOf<Observer>())
    observer->didEndDownloadOf(*this, pack, error);
}

void LanguagePackManager::didFinishInstalling(const LanguagePack& pack, const Error& error) {
  for (const auto& observer : observersOf<Observer>())
    observer->didFinishInstalling(*this, pack, error);
}

}  // namespace translationkit
