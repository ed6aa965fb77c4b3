#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FoundationKit/AppContext/TranslationApp.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "FoundationKit/Observers/WeakObservable.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/LanguagePacks/LanguagePack.h"
#include "TranslationKit/LanguagePacks/LanguagePackManagerObserver.h"
#include "TranslationKit/LanguagePacks/LanguagePackProvider.h"
#include "TranslationKit/LanguagePacks/PackManagerCore.h"

namespace translationkit {

// The one manager of offline translation packs: what is installed,
// available, upgradeable or downloading; downloads, unpacking, upgrades and
// removals; a progress state per pack; observers told of each step.
//
// The archive key is the configuration entry "languagePacks.apiKey"; the
// unpacking bounds are "languagePacks.maxUnpackedBytes" and
// "languagePacks.maxEntries".
class LanguagePackManager : public PackManagerCore<LanguagePack>,
                            public foundationkit::Observable,
                            public LanguagePackProvider {
 public:
  using Progress = PackProgress;

  // The process's manager; the first call's arguments make it.
  static std::shared_ptr<LanguagePackManager> sharedInstance(
      foundationkit::TranslationApp application, foundationkit::DeviceInfo deviceInfo);
  // A manager of one's own (tests, tools); `sharedInstance` is unaffected.
  static std::shared_ptr<LanguagePackManager> create(foundationkit::TranslationApp application,
                                                     foundationkit::DeviceInfo deviceInfo);

  // "<Application Support>/LanguagePacks", as the packs know it too.
  static std::optional<std::filesystem::path> languagePacksDirectoryURL();

  LanguagePackManager(foundationkit::TranslationApp application,
                      foundationkit::DeviceInfo deviceInfo);

  void addObserver(const std::shared_ptr<foundationkit::AnyObject>& observer) override {
    PackManagerCore::addObserver(observer);
  }
  void removeObserver(const std::shared_ptr<foundationkit::AnyObject>& observer) override {
    PackManagerCore::removeObserver(observer);
  }

  // Held for the manager's users; the manager itself never reads it.
  std::shared_ptr<DialectDataSource> dialectDataSource() const { return dialectDataSource_; }
  void setDialectDataSource(std::shared_ptr<DialectDataSource> source) {
    dialectDataSource_ = std::move(source);
  }

  // --- Lists, in catalogue order ------------------------------------------

  virtual std::vector<LanguagePack> allPacks() const;
  virtual std::vector<LanguagePack> availablePacks() const;
  virtual std::vector<LanguagePack> upgradeablePacks() const;
  virtual std::vector<LanguagePack> installedPacks() const;
  virtual std::vector<LanguagePack> currentlyDownloadingPacks() const;

  // --- Progress ------------------------------------------------------------

  // A fraction for display: inactive 0, downloading at least 0.01,
  // extracting 0.99, finished 1.
  virtual double downloadProgress(const LanguagePack& pack);
  // The mean over the packs; 1 for none.
  virtual double downloadProgress(const std::vector<LanguagePack>& packs);
  // The stored state; without one, finished when installed, else inactive.
  virtual Progress progress(const LanguagePack& pack);

  // --- Actions -------------------------------------------------------------

  // True when a download of the pack runs afterwards.
  bool download(const LanguagePack& pack);
  void download(const std::vector<LanguagePack>& packs);
  // Every catalogue pack neither installed nor downloading.
  void downloadAll();
  // Cancels a running download (false), or starts one of an available pack.
  bool toggleDownload(const LanguagePack& pack);
  // Downloads the catalogue's version beside the installed pack and swaps it
  // in once it is whole; true when a download was started.
  bool upgrade(const LanguagePack& pack);
  // Deletes the pack's folder and tells the observers.
  void remove(const LanguagePack& pack);
  virtual void cancelDownload(const LanguagePack& pack);
  virtual void cancelAllDownloads();

  // --- Lookups ---------------------------------------------------------------

  virtual std::optional<LanguagePack> pack(const DialectPair& forPair) const;
  virtual std::optional<LanguagePack> pack(const std::string& packName) const;
  virtual std::optional<LanguagePack> pack(const Dialect& forDialect) const;
  std::optional<LanguagePack> languagePackForDownloadedDialectPair(
      const DialectPair& pair) const override;

  // For tests: the download task registered for the pack, and a fresh
  // shared instance.
  std::shared_ptr<foundationkit::HttpDownloadClientTask> downloadTaskForTesting(
      const LanguagePack& pack) const {
    return task(pack.packName);
  }
  static void resetSharedInstanceForTesting();

 protected:
  bool isInstalled(const LanguagePack& pack) const override;
  std::optional<LanguagePack> packNamed(const std::string& packName) const override;
  bool isKnownLayout(const std::filesystem::path& folder) const override;
  void packsChanged() override;
  void didStartDownload(const LanguagePack& pack) override;
  void didUpdateProgress(const PackProgress& progress, const LanguagePack& pack) override;
  void didEndDownload(const LanguagePack& pack, const Error& error) override;
  void didFinishInstalling(const LanguagePack& pack, const Error& error) override;

 private:
  std::shared_ptr<DialectDataSource> dialectDataSource_;
};

}  // namespace translationkit
