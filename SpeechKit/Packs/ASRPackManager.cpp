/*
 * Joins the fixed speech pack catalogue to the generic download core it inherits from. Lists and
 * lookups filter the catalogue by what is on disk and by the core's running tasks, both asked anew
 * at each call. Actions wrap a pack in a SpeechPackEntry and hand it to the core, which calls back
 * through the hooks at the end; those unwrap the pack again and pass each step on to the
 * observers. Progress comes from the core's stored state first and from the disk second. The
 * process-wide instance sits behind a mutex and a replaceable once flag.
 */
#include "SpeechKit/Packs/ASRPackManager.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/files/Files.h"

namespace speechkit {

namespace {

using Observer = ASRPackManagerObserver;
using translationkit::PackManagerCore;

// Built before the base class is constructed, so it is a free function that needs no manager. The
// two errors go in ready-made because the core has no knowledge of ASRPackError.
PackManagerCore<SpeechPackEntry>::Parameters parameters() {
  PackManagerCore<SpeechPackEntry>::Parameters out;
  out.folderName = "ASRPacks";
  // Names the configuration entry that holds the key, not the key itself.
  out.keySetting = "asrPacks.apiKey";
  out.settingsPrefix = "asrPacks";
  out.invalidInstallLocation =
      ASRPack::ASRPackError::error(ASRPack::ASRPackError::Code::invalidInstallLocation);
  out.userCancelled = ASRPack::ASRPackError::error(ASRPack::ASRPackError::Code::userCancelled);
  out.reuseRunningTask = false;
  return out;
}

// The shared instance is made once, also when first asked from two threads
// at once; a test reset starts a new round.
struct Shared {
  // Guards both members below, but is not held while a manager is being made.
  std::mutex mutex;
  // A once_flag can be neither copied nor rearmed, so a reset swaps the pointer; a thread still
  // inside call_once keeps the old flag alive through its own copy.
  std::shared_ptr<std::once_flag> once = std::make_shared<std::once_flag>();
  std::shared_ptr<ASRPackManager> instance;
};

Shared& shared() {
  // Allocated and not deleted, so it stays usable by code that runs during static destruction.
  static Shared* value = new Shared();
  return *value;
}

// Compares whole packs, not names: a copy with a different explicit folder does not match its
// catalogue entry.
bool contains(const std::vector<ASRPack>& packs, const ASRPack& pack) {
  return std::find(packs.begin(), packs.end(), pack) != packs.end();
}

}  // namespace

std::shared_ptr<ASRPackManager> ASRPackManager::sharedInstance(
    foundationkit::TranslationApp application, foundationkit::DeviceInfo deviceInfo) {
  Shared& state = shared();
  std::shared_ptr<std::once_flag> once;
  {
    // The lock ends with this block. The lambda below takes the same non-recursive mutex, so
    // holding it across call_once would deadlock.
    std::lock_guard lock(state.mutex);
    once = state.once;
  }
  // Threads that arrive during the creation wait here until it is done. If creation throws, the
  // flag stays unset and the next caller tries again.
  std::call_once(*once, [&] {
    auto made = create(application, std::move(deviceInfo));
    std::lock_guard lock(state.mutex);
    state.instance = std::move(made);
  });
  std::lock_guard lock(state.mutex);
  return state.instance;
}

void ASRPackManager::resetSharedInstanceForTesting() {
  Shared& state = shared();
  std::lock_guard lock(state.mutex);
  state.instance.reset();
  state.once = std::make_shared<std::once_flag>();
}

std::shared_ptr<ASRPackManager> ASRPackManager::create(foundationkit::TranslationApp application,
                                                       foundationkit::DeviceInfo deviceInfo) {
  return std::make_shared<ASRPackManager>(application, std::move(deviceInfo));
}

ASRPackManager::ASRPackManager(foundationkit::TranslationApp application,
                               foundationkit::DeviceInfo deviceInfo)
    : PackManagerCore(parameters(), application, std::move(deviceInfo)) {}

// The folder name has to stay equal to the one in parameters() and to the parent folder that
// ASRPack proposes, or the parts would look in different places.
std::optional<std::filesystem::path> ASRPackManager::asrPacksDirectoryURL() {
  const std::optional<std::filesystem::path> support = platform::files::applicationSupport();
  if (!support) return std::nullopt;
  return *support / "ASRPacks";
}

// --- Lists -------------------------------------------------------------------

std::vector<ASRPack> ASRPackManager::allPacks() const { return ASRPack::all(); }

std::vector<ASRPack> ASRPackManager::installedPacks() const {
  std::vector<ASRPack> out;
  for (const ASRPack& pack : allPacks())
    if (pack.isInstalled()) out.push_back(pack);
  return out;
}

std::vector<ASRPack> ASRPackManager::availablePacks() const {
  std::vector<ASRPack> out;
  for (const ASRPack& pack : allPacks())
    if (!pack.isInstalled()) out.push_back(pack);
  return out;
}

std::vector<ASRPack> ASRPackManager::currentlyDownloadingPacks() const {
  // One snapshot of the tasks serves the whole loop, so a download that ends meanwhile cannot make
  // the list inconsistent.
  const auto running = tasks();
  std::vector<ASRPack> out;
  for (const ASRPack& pack : allPacks())
    if (running.count(pack.packName())) out.push_back(pack);
  return out;
}

// --- Progress ----------------------------------------------------------------

ASRPackManager::Progress ASRPackManager::progress(const ASRPack& pack) {
  // The stored state wins over the disk, so a pack removed after its installation still reads as
  // finished.
  if (std::optional<Progress> stored = storedProgress(pack.packName())) return *stored;
  return pack.isInstalled() ? Progress::finished() : Progress::inactive();
}

double ASRPackManager::downloadProgress(const ASRPack& pack) {
  const Progress state = progress(pack);
  switch (state.kind) {
    case Progress::Kind::inactive:
      return 0.0;
    case Progress::Kind::extracting:
      return 0.99;
    case Progress::Kind::finished:
      return 1.0;
    case Progress::Kind::downloading:
      // Lifts a download that has just begun off zero, so that it can be told from an inactive
      // one: 0.0 shows as 0.01, while 0.5 stays.
      return std::max(state.progress, 0.01);
  }
  return 0.0;
}

double ASRPackManager::downloadProgress(const std::vector<ASRPack>& packs) {
  // Also keeps the division below from being 0 / 0.
  if (packs.empty()) return 1.0;
  double sum = 0;
  // Every pack weighs the same whatever its download size: one at 0.5 and one extracting give (0.5
  // + 0.99) / 2 = 0.745.
  for (const ASRPack& pack : packs) sum += downloadProgress(pack);
  return sum / static_cast<double>(packs.size());
}

// --- Actions -------------------------------------------------------------------

bool ASRPackManager::download(const ASRPack& pack) {
  return startDownload(SpeechPackEntry(pack), false);
}

void ASRPackManager::download(const std::vector<ASRPack>& packs) {
  for (const ASRPack& pack : packs) download(pack);
}

// Packs with a task are left out because download() would start a second transfer for them and
// replace the registered task.
void ASRPackManager::downloadAll() {
  std::vector<ASRPack> wanted;
  for (const ASRPack& pack : allPacks())
    if (!pack.isInstalled() && !hasTask(pack.packName())) wanted.push_back(pack);
  download(wanted);
}

bool ASRPackManager::toggleDownload(const ASRPack& pack) {
  // Running downloads are tested first, since a pack that is still downloading is not installed
  // yet and so is among the available ones too.
  if (contains(currentlyDownloadingPacks(), pack)) {
    cancelDownload(pack);
    return false;
  }
  if (contains(availablePacks(), pack)) {
    download(pack);
    return true;
  }
  // Reached for an installed pack, and for one that equals no catalogue entry; nothing is started
  // or cancelled.
  return false;
}

void ASRPackManager::remove(const ASRPack& pack) {
  Error error;
  try {
    pack.remove();
  } catch (const platform::Error& failure) {
    error = failure;
  }
  // Observers are told of a failed removal as well; the error is empty on success.
  for (const auto& observer : observersOf<Observer>()) observer->didRemove(*this, pack, error);
}

void ASRPackManager::cancelDownload(const ASRPack& pack) { cancelTask(SpeechPackEntry(pack)); }

void ASRPackManager::cancelAllDownloads() {
  std::vector<SpeechPackEntry> catalogue;
  for (const ASRPack& pack : allPacks()) catalogue.emplace_back(pack);
  cancelAllTasks(catalogue);
}

// --- Lookups -------------------------------------------------------------------

std::optional<ASRPack> ASRPackManager::pack(const translationkit::Dialect& forDialect) const {
  // Dialects of one language share a pack, so US, UK and Australian English give the same one.
  return pack(forDialect.language());
}

std::optional<ASRPack> ASRPackManager::pack(translationkit::LanguageKey language) const {
  for (const ASRPack& candidate : allPacks())
    if (candidate.language() == language) return candidate;
  return std::nullopt;
}

std::optional<ASRPack> ASRPackManager::pack(const std::string& packName) const {
  for (const ASRPack& candidate : allPacks())
    if (candidate.packName() == packName) return candidate;
  return std::nullopt;
}

// --- Hooks ---------------------------------------------------------------------

bool ASRPackManager::isInstalled(const SpeechPackEntry& entry) const {
  return entry.pack.isInstalled();
}

std::optional<SpeechPackEntry> ASRPackManager::packNamed(const std::string& packName) const {
  if (std::optional<ASRPack> found = pack(packName)) return SpeechPackEntry(*found);
  return std::nullopt;
}

// Speech packs are never upgraded, so no folder is ever judged.
bool ASRPackManager::isKnownLayout(const std::filesystem::path&) const { return true; }

// Nothing is derived from the installed speech packs.
void ASRPackManager::packsChanged() {}

void ASRPackManager::didStartDownload(const SpeechPackEntry& entry) {
  for (const auto& observer : observersOf<Observer>())
    observer->didStartDownloadOf(*this, entry.pack);
}

void ASRPackManager::didUpdateProgress(const Progress& progress, const SpeechPackEntry& entry) {
  for (const auto& observer : observersOf<Observer>())
    observer->didUpdateProgress(*this, progress, entry.pack);
}

void ASRPackManager::didEndDownload(const SpeechPackEntry& entry, const Error& error) {
  for (const auto& observer : observersOf<Observer>())
    observer->didEndDownloadOf(*this, entry.pack, error);
}

void ASRPackManager::didFinishInstalling(const SpeechPackEntry& entry, const Error& error) {
  for (const auto& observer : observersOf<Observer>())
    observer->didFinishInstalling(*this, entry.pack, error);
}

// The unnamed flag is the upgrade flag, which has no meaning here. The completion goes on
// unchanged and receives the first unpacking error or none.
void ASRPackManager::install(const std::filesystem::path& archive, const SpeechPackEntry& entry,
                             bool, std::function<void(const Error&)> completion) {
  entry.pack.extractAndInstallFromURL(archive, std::move(completion));
}

}  // namespace speechkit
