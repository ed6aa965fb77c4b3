/*
 * Ties one coordinator to the contexts that work through it: the main-queue context made with the
 * container and the private ones made on request. Loading hands each description to that
 * coordinator, inline or on a shared serial queue, and passes each result to the handler.
 */
#include "platform/objectstore/Container.h"

#include "platform/dispatch/SerialQueue.h"

namespace platform::objectstore {
namespace {

// Asynchronous loads run here, off main, one at a time.
dispatch::SerialQueue& loadQueue() {
  static auto* queue = new dispatch::SerialQueue("objectstore.load");  // lives for the process
  return *queue;
}

}  // namespace

Container::Container(std::string name, const std::shared_ptr<Model>& model)
    : name_(std::move(name)),
      coordinator_(std::make_shared<Coordinator>(model)),
      viewContext_(
          Context::make(Context::ConcurrencyType::mainQueueConcurrencyType, coordinator_)) {}

Container::~Container() = default;

std::shared_ptr<const Model> Container::managedObjectModel() const {
  return coordinator_->managedObjectModel();
}

void Container::loadPersistentStores(LoadHandler handler) {
  for (const auto& description : persistentStoreDescriptions) {
    // Holds copies of the coordinator, description and handler, so a queued load stays valid when
    // the container or its list goes away first.
    auto load = [coordinator = coordinator_, description, handler] {
      auto loaded = coordinator->addPersistentStore(description);
      if (handler)
        handler(description,
                loaded.isFailure() ? std::optional<Error>(loaded.failureError()) : std::nullopt);
    };
    if (description.shouldAddStoreAsynchronously) {
      loadQueue().async(std::move(load));
    } else {
      load();
    }
  }
}

std::shared_ptr<Context> Container::newBackgroundContext() {
  return Context::make(Context::ConcurrencyType::privateQueueConcurrencyType, coordinator_);
}

void Container::performBackgroundTask(std::function<void(const std::shared_ptr<Context>&)> work) {
  auto context = newBackgroundContext();
  // The block's own reference keeps the context alive until the work has run, since no caller
  // holds one.
  context->perform([context, work = std::move(work)] { work(context); });
}

}  // namespace platform::objectstore
