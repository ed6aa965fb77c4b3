/*
 * Creates the container of one object store, works out which file the store lives in and opens it,
 * passing the outcome to a completion and a shared load state. Both constructors end in load(),
 * which gets its path from storeURL(); that asks for the documents folder, which without a group
 * asks for the support folder. Each of these answers is kept, also when absent. One mutex guards
 * the kept paths and the container pointer, another the outcome of the load, and neither is held
 * while a completion or a task block runs.
 */
#include "FoundationKit/CoreData/CoreDataStack.h"

#include <system_error>

#include "FoundationKit/CoreData/CoreDataError.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/Files.h"
#include "platform/objectstore/ObjectStoreError.h"
#include "platform/systemlog/SystemLog.h"

namespace foundationkit {

namespace os = platform::objectstore;

namespace {

// An absent path and an unreadable file both become a null model, so the constructor carries on
// and the failure is reported by the load.
std::shared_ptr<os::Model> modelFromFile(const std::optional<std::filesystem::path>& url) {
  if (!url) return nullptr;
  return os::Model::fromFile(*url).resolveOrNull().value_or(nullptr);
}

}  // namespace

CoreDataStack::CoreDataStack(StoreType type, std::shared_ptr<Model> model,
                             std::optional<std::string> appGroupIdentifier, std::string name,
                             bool async, InitCompleted initCompleted)
    : groupIdentifier_(std::move(appGroupIdentifier)),
      managedObjectModel_(std::move(model)),
      storeName_(std::move(name)),
      storeType_(type) {
  // Reads the members, because the parameters were moved from in the initializer list.
  container_ = std::make_shared<Container>(storeName_, managedObjectModel_);
  load(async, std::move(initCompleted));
}

CoreDataStack::CoreDataStack(StoreType type, const std::optional<std::filesystem::path>& modelUrl,
                             std::optional<std::string> appGroupIdentifier, std::string name,
                             bool async, InitCompleted initCompleted)
    : CoreDataStack(type, modelFromFile(modelUrl), std::move(appGroupIdentifier), std::move(name),
                    async, std::move(initCompleted)) {}

CoreDataStack::~CoreDataStack() = default;

void CoreDataStack::load(bool async, InitCompleted initCompleted) {
  const std::string storeName = storeName_;
  // The callbacks share this state and a copy of the name instead of holding `this`, as an
  // asynchronous load may end after the stack is gone.
  auto state = loadState_;
  // Reports a failed load: one line for whoever reads the system log (the
  // stores that stand on this pass no completion), then the completion.
  auto fail = [storeName, state, initCompleted](const platform::Error& cause) {
    {
      // Released before the completion runs: a completion that calls loadError() or isLoaded()
      // takes this same mutex, which cannot be locked twice.
      std::lock_guard lock(state->mutex);
      state->error = cause;
    }
    platform::systemlog::error("Object store " + storeName +
                               " could not be loaded: " + cause.message());
    if (initCompleted)
      initCompleted(platform::Result<std::shared_ptr<Context>>::failure(
          CoreDataError::persistenceStoreCreationFailed()));
  };

  auto url = storeURL();
  // Holds for in-memory stores too, since the path is needed before the store type is looked at.
  if (!url) {
    fail(os::ObjectStoreError::make(os::ObjectStoreErrorCode::storeOpenFailed,
                                    "no folder for the store"));
    return;
  }
  os::StoreDescription description;
  description.url = *url;
  description.shouldInferMappingModelAutomatically = true;
  description.shouldMigrateStoreAutomatically = true;
  description.shouldAddStoreAsynchronously = async;
  description.type = storeType_ == StoreType::sqlite ? os::StoreDescription::StoreType::sqlite
                                                     : os::StoreDescription::StoreType::inMemory;
  auto container = container_;
  container->persistentStoreDescriptions = {description};
  // The handler keeps the container without owning it.
  std::weak_ptr<Container> weakContainer = container;
  container->loadPersistentStores(
      [weakContainer, state, fail, initCompleted](const os::StoreDescription&,
                                                  std::optional<platform::Error> error) {
        if (error) {
          fail(*error);
          return;
        }
        {
          // Set ahead of the completion, so isLoaded() already answers true inside it.
          std::lock_guard lock(state->mutex);
          state->loaded = true;
        }
        auto loaded = weakContainer.lock();
        if (!initCompleted) return;
        // The store did open but its container is gone, so there is no context to hand over. This
        // bypasses fail(): nothing is logged and no error is kept.
        if (!loaded) {
          initCompleted(platform::Result<std::shared_ptr<Context>>::failure(
              CoreDataError::persistenceStoreCreationFailed()));
          return;
        }
        initCompleted(platform::Result<std::shared_ptr<Context>>::success(loaded->viewContext()));
      });
}

std::optional<std::filesystem::path> CoreDataStack::storeURL() const {
  {
    std::lock_guard lock(mutex_);
    // The outer optional says whether the path was worked out, the inner one whether there is a
    // path.
    if (storeURL_) return *storeURL_;
  }
  auto folder = applicationDocumentsDirectory();
  std::lock_guard lock(mutex_);
  // Checked again because another thread or setStoreURL() may have filled it while the lock was
  // released; the earlier value wins.
  if (!storeURL_)
    storeURL_ = folder ? std::optional<std::filesystem::path>(*folder / storeName_) : std::nullopt;
  return *storeURL_;
}

void CoreDataStack::setStoreURL(std::optional<std::filesystem::path> url) {
  std::lock_guard lock(mutex_);
  // Passing nullopt still fills the outer optional, so storeURL() then answers absent instead of
  // computing a path. The store opened by the constructor stays where it is.
  storeURL_ = std::move(url);
}

std::shared_ptr<CoreDataStack::Container> CoreDataStack::container() const {
  std::lock_guard lock(mutex_);
  return container_;
}

void CoreDataStack::setContainer(std::shared_ptr<Container> container) {
  std::lock_guard lock(mutex_);
  // The load state is left alone: isLoaded() and loadError() keep describing the container made by
  // the constructor.
  container_ = std::move(container);
}

std::optional<std::filesystem::path> CoreDataStack::applicationDocumentsDirectory() const {
  {
    std::lock_guard lock(mutex_);
    if (documentsDirectory_) return *documentsDirectory_;
  }
  std::optional<std::filesystem::path> base =
      groupIdentifier_ ? platform::files::appGroupContainer(*groupIdentifier_)
                       : applicationSupportDirectory();
  std::optional<std::filesystem::path> result;
  if (base) {
    std::error_code ignored;
    // The error code overload does not throw; on an error it gives false and makeFolder() is
    // tried. If that fails too, the absent result is kept and not tried again.
    if (std::filesystem::is_directory(*base, ignored) || platform::files::makeFolder(*base))
      result = base;
  }
  std::lock_guard lock(mutex_);
  if (!documentsDirectory_) documentsDirectory_ = result;
  return *documentsDirectory_;
}

std::optional<std::filesystem::path> CoreDataStack::applicationSupportDirectory() const {
  {
    std::lock_guard lock(mutex_);
    if (supportDirectory_) return *supportDirectory_;
  }
  auto folder = platform::files::applicationSupport();
  std::lock_guard lock(mutex_);
  if (!supportDirectory_) supportDirectory_ = folder;
  return *supportDirectory_;
}

std::shared_ptr<CoreDataStack::Context> CoreDataStack::mainContext() const {
  return container()->viewContext();
}

bool CoreDataStack::isLoaded() const {
  std::lock_guard lock(loadState_->mutex);
  return loadState_->loaded;
}

std::optional<platform::Error> CoreDataStack::loadError() const {
  std::lock_guard lock(loadState_->mutex);
  return loadState_->error;
}

void CoreDataStack::performViewTask(
    const std::function<void(const std::shared_ptr<Context>&)>& block) const {
  if (platform::dispatch::RunLoop::isMainThread()) {
    block(mainContext());
    return;
  }
  // The block re-enters this method on main, where the check above holds. Capturing by reference
  // is enough because the hop returns after the block has run.
  platform::dispatch::RunLoop::main().sync([&] { performViewTask(block); });
}

void CoreDataStack::performBackgroundTask(
    std::function<void(const std::shared_ptr<Context>&)> block) const {
  container()->performBackgroundTask(std::move(block));
}

}  // namespace foundationkit
