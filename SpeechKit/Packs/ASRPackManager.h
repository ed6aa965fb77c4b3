#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FoundationKit/AppContext/TranslationApp.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "FoundationKit/Observers/WeakObservable.h"
#include "SpeechKit/Packs/ASRPack.h"
#include "SpeechKit/Packs/ASRPackManagerObserver.h"
#include "TranslationKit/Dialects/Dialect.h"
#include "TranslationKit/LanguagePacks/PackManagerCore.h"

namespace speechkit {

// A speech pack as the shared download-and-unpack core handles it: its
// state is kept under its name.
struct SpeechPackEntry {
  struct Provider {
    bool isPlaceholder() const { return false; }
  };

  explicit SpeechPackEntry(ASRPack pack)
      : pack(std::move(pack)),
        packName(this->pack.packName()),
        downloadURL(this->pack.downloadURL()) {}

  ASRPack pack;
  std::string packName;
  std::optional<platform::net::Url> downloadURL;
  Provider provider;
  const std::string& identifier() const { return packName; }
};

// The one manager of offline speech-recognition packs: what is installed,
// available or downloading; downloads, unpacking and removals; a progress
// state per pack; observers told of each step. Unlike the translation pack
// manager it has no upgrades, and every download makes a new task.
//
// The archive key is the configuration entry "asrPacks.apiKey"; the
// unpacking bounds are "asrPacks.maxUnpackedBytes" and "asrPacks.maxEntries".
class ASRPackManager : public translationkit::PackManagerCore<SpeechPackEntry>,
                       public foundationkit::Observable {
 public:
  using Progress = translationkit::PackProgress;

  // The process's manager; the first call's arguments make it.
  static std::shared_ptr<ASRPackManager> sharedInstance(foundationkit::TranslationApp application,
                                                        foundationkit::DeviceInfo deviceInfo);
  // A manager of one's own (tests, tools); `sharedInstance` is unaffected.
  static std::shared_ptr<ASRPackManager> create(foundationkit::TranslationApp application,
                                                foundationkit::DeviceInfo deviceInfo);
  static void resetSharedInstanceForTesting();

  // "<Application Support>/ASRPacks"; none without Application Support.
  // Creates nothing.
  static std::optional<std::filesystem::path> asrPacksDirectoryURL();

  ASRPackManager(foundationkit::TranslationApp application, foundationkit::DeviceInfo deviceInfo);

  void addObserver(const std::shared_ptr<foundationkit::AnyObject>& observer) override {
    PackManagerCore::addObserver(observer);
  }
  void removeObserver(const std::shared_ptr<foundationkit::AnyObject>& observer) override {
    PackManagerCore::removeObserver(observer);
  }

  // --- Lists, in catalogue order ------------------------------------------

  virtual std::vector<ASRPack> allPacks() const;
  virtual std::vector<ASRPack> availablePacks() const;
  virtual std::vector<ASRPack> installedPacks() const;
  virtual std::vector<ASRPack> currentlyDownloadingPacks() const;

  // --- Progress ------------------------------------------------------------

  // The stored state; without one, finished when installed, else inactive.
  virtual Progress progress(const ASRPack& pack);
  // A fraction for display: inactive 0, downloading at least 0.01,
  // extracting 0.99, finished 1.
  virtual double downloadProgress(const ASRPack& pack);
  // The mean over the packs; 1 for none.
  virtual double downloadProgress(const std::vector<ASRPack>& packs);

  // --- Actions -------------------------------------------------------------

  // A new download task of a pack that is not installed; true when it runs.
  bool download(const ASRPack& pack);
  void download(const std::vector<ASRPack>& packs);
  // Every catalogue pack neither installed nor downloading.
  void downloadAll();
  // Cancels a running download (false), or starts one of an available pack.
  virtual bool toggleDownload(const ASRPack& pack);
  // Deletes the pack's folder and tells the observers; a running download
  // goes on.
  virtual void remove(const ASRPack& pack);
  virtual void cancelDownload(const ASRPack& pack);
  virtual void cancelAllDownloads();

  // --- Lookups ---------------------------------------------------------------

  virtual std::optional<ASRPack> pack(const translationkit::Dialect& forDialect) const;
  virtual std::optional<ASRPack> pack(translationkit::LanguageKey language) const;
  virtual std::optional<ASRPack> pack(const std::string& packName) const;

  // For tests: the download task registered for the pack.
  std::shared_ptr<foundationkit::HttpDownloadClientTask> downloadTaskForTesting(
      const ASRPack& pack) const {
    return task(pack.packName());
  }

 protected:
  bool isInstalled(const SpeechPackEntry& entry) const override;
  std::optional<SpeechPackEntry> packNamed(const std::string& packName) const override;
  bool isKnownLayout(const std::filesystem::path& folder) const override;
  void packsChanged() override;
  void didStartDownload(const SpeechPackEntry& entry) override;
  void didUpdateProgress(const Progress& progress, const SpeechPackEntry& entry) override;
  void didEndDownload(const SpeechPackEntry& entry, const Error& error) override;
  void didFinishInstalling(const SpeechPackEntry& entry, const Error& error) override;
  void install(const std::filesystem::path& archive, const SpeechPackEntry& entry, bool upgrade,
               std::function<void(const Error&)> completion) override;
};

}  // namespace speechkit
