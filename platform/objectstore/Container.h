#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/Model.h"
#include "platform/objectstore/StoreDescription.h"

namespace platform::objectstore {

// A model, its coordinator, the store descriptions to load, and the contexts
// that work on the store.
class Container {
 public:
  // The handler gets the description and, for a failed load, the error.
  using LoadHandler = std::function<void(const StoreDescription&, std::optional<Error>)>;

  Container(std::string name, const std::shared_ptr<Model>& model);
  ~Container();
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  const std::string& name() const { return name_; }
  std::shared_ptr<const Model> managedObjectModel() const;
  const std::shared_ptr<Coordinator>& persistentStoreCoordinator() const { return coordinator_; }

  // The stores to load; a coordinator holds one, so only the first loads.
  std::vector<StoreDescription> persistentStoreDescriptions;

  // Loads each description. A synchronous one runs its handler on the
  // calling thread before this returns; an asynchronous one runs it later on
  // a thread of this layer, never on main.
  void loadPersistentStores(LoadHandler handler);

  // Bound to the main run loop.
  const std::shared_ptr<Context>& viewContext() const { return viewContext_; }
  // A context with a serial queue of its own.
  std::shared_ptr<Context> newBackgroundContext();
  // Runs `work` on a new private context's queue.
  void performBackgroundTask(std::function<void(const std::shared_ptr<Context>&)> work);

 private:
  std::string name_;
  std::shared_ptr<Coordinator> coordinator_;
  std::shared_ptr<Context> viewContext_;
};

}  // namespace platform::objectstore
