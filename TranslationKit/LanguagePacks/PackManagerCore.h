#pragma once

// The download-and-unpack machinery shared by the pack managers: one task
// per pack, a progress state per pack, the download client with the
// manager's key, unpacking into a private temporary folder with bounds, the
// move into place that never replaces, and the upgrade that keeps the
// installed pack until the new one is whole.
//
// A pack type `Pack` needs `packName` (its folder and archive name),
// `identifier()` (the key of its progress state), `downloadURL` (optional,
// with `text()`), and `provider.isPlaceholder()`. What differs between the
// managers (the pack folder, the key setting, how the installed packs are
// read, whom to tell) comes in through `Parameters` and the hooks.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "FoundationKit/AppContext/TranslationApp.h"
#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Dispatch/DispatchQueue.h"
#include "FoundationKit/Downloads/HttpDownloadClient.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "FoundationKit/Logging/Redaction.h"
#include "FoundationKit/Observers/WeakObservable.h"
#include "TranslationKit/LanguagePacks/PackUnpack.h"
#include "platform/core/Error.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/FileError.h"
#include "platform/files/Files.h"
#include "platform/files/Move.h"

namespace translationkit {

// The state of one pack as a manager last stored it.
struct PackProgress {
  enum class Kind { downloading, inactive, extracting, finished };

  Kind kind = Kind::inactive;
  // The fraction 0.0 to 1.0 of `downloading`; 0 otherwise.
  double progress = 0;

  static PackProgress downloading(double progress) { return {Kind::downloading, progress}; }
  static PackProgress inactive() { return {Kind::inactive, 0}; }
  static PackProgress extracting() { return {Kind::extracting, 0}; }
  static PackProgress finished() { return {Kind::finished, 0}; }

  friend bool operator==(const PackProgress&, const PackProgress&) = default;
};

template <typename Pack>
class PackManagerCore : public foundationkit::HttpDownloadClientTaskDelegate,
                        public std::enable_shared_from_this<PackManagerCore<Pack>> {
 public:
  using Error = std::optional<platform::Error>;
  using Task = foundationkit::HttpDownloadClientTask;

  struct Parameters {
    // The packs' folder in Application Support ("LanguagePacks").
    std::string folderName;
    // The configuration entry of the "X-API-Key" value.
    std::string keySetting;
    // The configuration prefix of the unpacking bounds (see `unpackLimits`).
    std::string settingsPrefix;
    // The error value of a failed upgrade whose archive reads as no known
    // layout, and of a missing packs folder / a cancel.
    platform::Error unrecognizedLayout = platform::Error::text("unrecognized layout");
    platform::Error invalidInstallLocation = platform::Error::text("invalid install location");
    platform::Error userCancelled = platform::Error::text("user cancelled");
    // Whether a download of a pack that has a running or paused task goes
    // on with that task; otherwise every call makes a new one, which
    // replaces the registered one.
    bool reuseRunningTask = true;
  };

  PackManagerCore(Parameters parameters, foundationkit::TranslationApp application,
                  foundationkit::DeviceInfo deviceInfo)
      : parameters_(std::move(parameters)),
        application_(application),
        deviceInfo_(std::move(deviceInfo)) {}
  ~PackManagerCore() override = default;

  foundationkit::TranslationApp application() const { return application_; }
  const foundationkit::DeviceInfo& deviceInfo() const { return deviceInfo_; }

  // "<Application Support>/<folderName>"; absent without Application
  // Support.
  std::optional<std::filesystem::path> packsDirectory() const {
    const auto support = platform::files::applicationSupport();
    if (!support) return std::nullopt;
    return *support / parameters_.folderName;
  }

  // --- Observers ---------------------------------------------------------

  void addObserver(const std::shared_ptr<foundationkit::AnyObject>& observer) {
    std::lock_guard lock(mutex_);
    observers_.addObserver(observer);
  }
  void removeObserver(const std::shared_ptr<foundationkit::AnyObject>& observer) {
    std::lock_guard lock(mutex_);
    observers_.removeObserver(observer);
  }
  // The live observers of type T, copied under the lock, to be called
  // outside it.
  template <typename T>
  std::vector<std::shared_ptr<T>> observersOf() const {
    std::lock_guard lock(mutex_);
    return observers_.template observers<T>();
  }

  // --- The download client -----------------------------------------------

  // Made on first use with the configured key, which is registered as a
  // secret so that no log line shows it. Its callbacks run on a serial
  // queue of the manager's own.
  std::shared_ptr<foundationkit::HttpDownloadClient> downloadClient() {
    std::lock_guard lock(clientMutex_);
    if (!client_) {
      std::map<std::string, std::string> headers;
      const std::string key =
          foundationkit::Configuration::current()->text(parameters_.keySetting).value_or("");
      if (!key.empty()) {
        foundationkit::Redaction::addSecretValues({key});
        headers.emplace("X-API-Key", key);
      }
      client_ = std::make_shared<foundationkit::HttpDownloadClient>(std::move(headers),
                                                                    application_, deviceInfo_);
      if (pendingSession_) {
        client_->setSession(std::move(pendingSession_));
      } else {
        resultQueue_->sync([&] { client_->session(); });
      }
    }
    return client_;
  }
  // For tests: the session the client is to use (before its first use, or
  // in place of the one it has).
  void setSession(std::shared_ptr<foundationkit::HttpSession> session) {
    std::lock_guard lock(clientMutex_);
    if (client_) {
      client_->setSession(std::move(session));
    } else {
      pendingSession_ = std::move(session);
    }
  }
  // The serial queue on which the client's results arrive.
  platform::dispatch::SerialQueue& resultQueue() { return *resultQueue_; }
  // The serial queue on which archives are unpacked.
  platform::dispatch::SerialQueue& unpackQueue() { return unpackQueue_; }

  // --- Tasks and states --------------------------------------------------

  std::shared_ptr<Task> task(const std::string& packName) const {
    std::lock_guard lock(mutex_);
    auto it = tasks_.find(packName);
    return it == tasks_.end() ? nullptr : it->second;
  }
  std::map<std::string, std::shared_ptr<Task>> tasks() const {
    std::lock_guard lock(mutex_);
    return tasks_;
  }
  bool hasTask(const std::string& packName) const { return task(packName) != nullptr; }

  std::optional<PackProgress> storedProgress(const std::string& identifier) {
    return progressQueue_.sync([&]() -> std::optional<PackProgress> {
      auto it = progressStates_.find(identifier);
      if (it == progressStates_.end()) return std::nullopt;
      return it->second;
    });
  }
  void storeProgress(const std::string& identifier, PackProgress progress) {
    progressQueue_.sync([&] { progressStates_[identifier] = progress; });
  }

  // Stores the state and tells the observers on the calling thread.
  void updateProgressState(PackProgress progress, const Pack& pack) {
    storeProgress(pack.identifier(), progress);
    didUpdateProgress(progress, pack);
  }

  // --- Actions -------------------------------------------------------------

  // Starts (or resumes) the pack's download; true when one runs afterwards.
  // An upgrade unpacks beside the installed pack and swaps the two only
  // when the new one reads as a known layout.
  bool startDownload(const Pack& pack, bool upgrade) {
    if (pack.provider.isPlaceholder()) return false;
    if (!upgrade && isInstalled(pack)) return false;
    if (!pack.downloadURL) return false;
    if (std::shared_ptr<Task> running =
            parameters_.reuseRunningTask ? task(pack.packName) : nullptr) {
      if (running->isResumable()) {
        updateProgressState(PackProgress::downloading(running->progress()), pack);
        return running->resume();
      }
      if (running->isRunning()) return true;
    }
    std::shared_ptr<foundationkit::HttpDownloadClient> client = downloadClient();
    auto weak = this->weak_from_this();
    auto holder = std::make_shared<std::weak_ptr<Task>>();
    std::shared_ptr<Task> created = client->downloadTaskWithURL(
        pack.downloadURL->text(), [weak, holder, pack, upgrade](Task::Result result) {
          auto self = weak.lock();
          std::shared_ptr<Task> task = holder->lock();
          if (self && task) self->handleResult(pack, task, upgrade, std::move(result));
        });
    *holder = created;
    created->setDelegate(std::static_pointer_cast<foundationkit::HttpDownloadClientTaskDelegate>(
        this->shared_from_this()));
    // Registered at once, not on the main queue, so that a second call from
    // any thread finds it and a result can never come before it.
    {
      std::lock_guard lock(mutex_);
      tasks_[pack.packName] = created;
    }
    storeProgress(pack.identifier(), PackProgress::downloading(0.0));
    foundationkit::DispatchQueue::onMainQueue([weak, pack] {
      if (auto self = weak.lock()) self->didStartDownload(pack);
    });
    return created->resume();
  }

  void cancelTask(const Pack& pack) {
    std::shared_ptr<Task> running = task(pack.packName);
    if (!running) return;
    running->cancel(false);
    endDownloadOnMain(pack, running, parameters_.userCancelled);
  }

  void cancelAllTasks(const std::vector<Pack>& catalogue) {
    for (const auto& [name, running] : tasks()) {
      running->cancel(false);
      for (const Pack& pack : catalogue)
        if (pack.packName == name) {
          endDownloadOnMain(pack, running, parameters_.userCancelled);
          break;
        }
    }
  }

  // The download client's progress report.
  void downloadTask(Task& reporting, double) override {
    for (const auto& [name, running] : tasks()) {
      if (running.get() != &reporting) continue;
      if (std::optional<Pack> pack = packNamed(name))
        updateProgressState(PackProgress::downloading(reporting.progress()), *pack);
    }
  }

  // --- Hooks -------------------------------------------------------------

  virtual bool isInstalled(const Pack& pack) const = 0;
  virtual std::optional<Pack> packNamed(const std::string& packName) const = 0;
  // Whether a freshly unpacked folder holds a layout a translator reads.
  virtual bool isKnownLayout(const std::filesystem::path& folder) const = 0;
  // The installed packs changed (or may have): drop what was derived.
  virtual void packsChanged() = 0;
  virtual void didStartDownload(const Pack& pack) = 0;
  virtual void didUpdateProgress(const PackProgress& progress, const Pack& pack) = 0;
  virtual void didEndDownload(const Pack& pack, const Error& error) = 0;
  virtual void didFinishInstalling(const Pack& pack, const Error& error) = 0;

  // Unpacks the downloaded archive into place and calls `completion` with
  // the error or none. Called while the downloaded file can still be read;
  // it need not be readable once this returns.
  virtual void install(const std::filesystem::path& archive, const Pack& pack, bool upgrade,
                       std::function<void(const Error&)> completion) {
    unpack(archive, pack, upgrade, std::move(completion));
  }

 private:
  bool isRegistered(const std::string& packName, const std::shared_ptr<Task>& task) const {
    std::lock_guard lock(mutex_);
    auto it = tasks_.find(packName);
    return it != tasks_.end() && it->second == task;
  }
  void unregister(const std::string& packName, const std::shared_ptr<Task>& task) {
    std::lock_guard lock(mutex_);
    auto it = tasks_.find(packName);
    if (it != tasks_.end() && it->second == task) tasks_.erase(it);
  }

  // The end of one task's download, on the main queue: its entry goes (if
  // it is still the pack's), the derived answers go, the observers hear.
  void endDownloadOnMain(const Pack& pack, const std::shared_ptr<Task>& ended, Error error) {
    auto weak = this->weak_from_this();
    foundationkit::DispatchQueue::onMainQueue([weak, pack, ended, error = std::move(error)] {
      auto self = weak.lock();
      if (!self) return;
      self->unregister(pack.packName, ended);
      self->packsChanged();
      self->didEndDownload(pack, error);
    });
  }

  // A result acts only while its task is the pack's registered one: a task
  // that was cancelled and replaced, or removed, has nothing more to say.
  void handleResult(const Pack& pack, const std::shared_ptr<Task>& task, bool upgrade,
                    Task::Result result) {
    if (!isRegistered(pack.packName, task)) return;
    if (const auto* cancelled = std::get_if<Task::Result::Cancelled>(&result.value)) {
      if (!cancelled->canResume) unregister(pack.packName, task);
    } else if (auto* failed = std::get_if<Task::Result::Failed>(&result.value)) {
      endDownloadOnMain(pack, task, std::move(failed->error));
    } else if (const auto* success = std::get_if<Task::Result::Success>(&result.value)) {
      updateProgressState(PackProgress::extracting(), pack);
      install(success->url, pack, upgrade,
              [weak = this->weak_from_this(), pack, task](const Error& error) {
                if (auto self = weak.lock()) self->unpackingEnded(pack, task, error);
              });
    }
  }

  // Steps that need the downloaded file run here, before the result
  // handling returns; the rest runs on the unpacking queue.
  void unpack(const std::filesystem::path& archive, const Pack& pack, bool upgrade,
              std::function<void(const Error&)> completion) {
    const std::optional<std::filesystem::path> directory = packsDirectory();
    if (!directory) {
      completion(parameters_.invalidInstallLocation);
      return;
    }
    auto prepared = std::make_shared<PreparedUnpack>();
    try {
      *prepared = prepareUnpack(archive, *directory);
    } catch (const platform::Error& error) {
      completion(error);
      return;
    }
    const std::filesystem::path destination = *directory / pack.packName;
    const foundationkit::TarReader::Limits limits = unpackLimits(parameters_.settingsPrefix);
    unpackQueue_.async([weak = this->weak_from_this(), prepared, destination, limits, upgrade,
                        packName = pack.packName, completion = std::move(completion)] {
      auto self = weak.lock();
      Error error;
      try {
        if (!upgrade) {
          extractArchive(*prepared, prepared->temporaryFolder, limits);
          platform::files::moveItem(prepared->temporaryFolder, destination);
        } else if (self) {
          self->unpackUpgrade(*prepared, destination, packName, limits);
        }
      } catch (const platform::Error& failure) {
        error = failure;
      }
      completion(error);
    });
  }

  // The new pack is unpacked under its own name (the layout rules read the
  // folder name) and swapped with the installed one only when it is whole
  // and readable; until the swap the installed pack is untouched.
  void unpackUpgrade(PreparedUnpack& prepared, const std::filesystem::path& destination,
                     const std::string& packName, const foundationkit::TarReader::Limits& limits) {
    const std::filesystem::path fresh = prepared.temporaryFolder / packName;
    extractArchive(prepared, fresh, limits);
    if (!isKnownLayout(fresh)) throw parameters_.unrecognizedLayout;
    struct stat installed {};
    if (::lstat(destination.c_str(), &installed) != 0) {
      // Nothing to swap with (removed meanwhile): a plain install.
      platform::files::moveItem(fresh, destination);
      removeEmptyFolder(prepared.temporaryFolder);
      return;
    }
    // Staged beside the installed pack, so that the swap is one rename on
    // one file system.
    const std::filesystem::path staging =
        platform::files::makeStagingFolderBeside(destination, "upgrade");
    try {
      platform::files::moveItem(fresh, staging / packName);
      platform::files::exchangeItems(staging / packName, destination);
    } catch (...) {
      std::error_code ignored;
      std::filesystem::remove_all(staging, ignored);
      throw;
    }
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
    removeEmptyFolder(prepared.temporaryFolder);
  }

  static void removeEmptyFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::remove(folder, ignored);  // refused unless empty
  }

  void unpackingEnded(const Pack& pack, const std::shared_ptr<Task>& task, const Error& error) {
    endDownloadOnMain(pack, task, error);
    packsChanged();
    updateProgressState(PackProgress::finished(), pack);
    didFinishInstalling(pack, error);
  }

  const Parameters parameters_;
  const foundationkit::TranslationApp application_;
  const foundationkit::DeviceInfo deviceInfo_;

  // Declared first so that they outlive the client and its session.
  platform::dispatch::SerialQueue progressQueue_{"com.quorvex.progress-states"};
  const std::shared_ptr<platform::dispatch::SerialQueue> resultQueue_ =
      std::make_shared<platform::dispatch::SerialQueue>("com.quorvex.pack-downloads");
  platform::dispatch::SerialQueue unpackQueue_{"com.quorvex.pack-unpacking"};
  std::map<std::string, PackProgress> progressStates_;

  // Guards the tasks and the observer list.
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Task>> tasks_;
  foundationkit::WeakObservable<foundationkit::AnyObject> observers_;

  std::mutex clientMutex_;
  std::shared_ptr<foundationkit::HttpDownloadClient> client_;
  std::shared_ptr<foundationkit::HttpSession> pendingSession_;
};

}  // namespace translationkit
