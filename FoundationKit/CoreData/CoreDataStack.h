#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/objectstore/Container.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Model.h"

namespace foundationkit {

// One object store for one data model: the store file lies in the app
// group's container (or, without a group, in Application Support), and is
// loaded synchronously or asynchronously. Saving and further contexts are
// left to the callers.
//
// A store that fails to load is reported three ways: the completion gets
// `persistenceStoreCreationFailed`, one line naming the store file and the
// cause goes to the system log, and `loadError()` keeps the cause. Contexts
// of an unloaded stack fail every fetch and save with "store unavailable".
// The file itself is never deleted, recreated or repaired.
class CoreDataStack {
 public:
  enum class StoreType { sqlite, memory };

  using Context = platform::objectstore::Context;
  using Model = platform::objectstore::Model;
  using Container = platform::objectstore::Container;
  using InitCompleted = std::function<void(const platform::Result<std::shared_ptr<Context>>&)>;

  // Without a model the load fails: there is no merged bundle model here.
  // With `async` false the completion has run on the calling thread when
  // this returns; with `async` true it runs later on a thread of the object
  // store, never on main.
  CoreDataStack(StoreType type, std::shared_ptr<Model> model,
                std::optional<std::string> appGroupIdentifier, std::string name, bool async,
                InitCompleted initCompleted = nullptr);
  // As above with the model read from a model file (absent when the file
  // cannot be read).
  CoreDataStack(StoreType type, const std::optional<std::filesystem::path>& modelUrl,
                std::optional<std::string> appGroupIdentifier, std::string name, bool async,
                InitCompleted initCompleted = nullptr);
  ~CoreDataStack();
  CoreDataStack(const CoreDataStack&) = delete;
  CoreDataStack& operator=(const CoreDataStack&) = delete;

  const std::optional<std::string>& groupIdentifier() const { return groupIdentifier_; }
  const std::shared_ptr<Model>& managedObjectModel() const { return managedObjectModel_; }
  const std::string& storeName() const { return storeName_; }
  StoreType storeType() const { return storeType_; }

  // The store file: the documents folder joined with the store name, absent
  // without a folder. Computed on first read and kept, also when absent.
  std::optional<std::filesystem::path> storeURL() const;
  void setStoreURL(std::optional<std::filesystem::path> url);

  std::shared_ptr<Container> container() const;
  void setContainer(std::shared_ptr<Container> container);

  // The folder of the store: the group container, or Application Support
  // without a group; created with its parents when missing. Computed once.
  std::optional<std::filesystem::path> applicationDocumentsDirectory() const;
  // Computed once.
  std::optional<std::filesystem::path> applicationSupportDirectory() const;

  // The view context, read each time.
  std::shared_ptr<Context> mainContext() const;

  // Whether the store loaded, and why it did not (absent while loading and
  // after a success).
  bool isLoaded() const;
  std::optional<platform::Error> loadError() const;

  // Runs `block` with the view context on the main thread and returns when it
  // has run: at once on main, through a synchronous hop from elsewhere (the
  // main loop must be running then).
  void performViewTask(const std::function<void(const std::shared_ptr<Context>&)>& block) const;
  // Runs `block` later with a fresh private context on its own queue.
  void performBackgroundTask(std::function<void(const std::shared_ptr<Context>&)> block) const;

 private:
  struct LoadState {
    std::mutex mutex;
    bool loaded = false;
    std::optional<platform::Error> error;
  };

  void load(bool async, InitCompleted initCompleted);

  std::optional<std::string> groupIdentifier_;
  std::shared_ptr<Model> managedObjectModel_;
  std::string storeName_;
  StoreType storeType_;

  mutable std::mutex mutex_;
  mutable std::optional<std::optional<std::filesystem::path>> storeURL_;
  mutable std::optional<std::optional<std::filesystem::path>> documentsDirectory_;
  mutable std::optional<std::optional<std::filesystem::path>> supportDirectory_;
  std::shared_ptr<Container> container_;
  std::shared_ptr<LoadState> loadState_ = std::make_shared<LoadState>();
};

}  // namespace foundationkit
