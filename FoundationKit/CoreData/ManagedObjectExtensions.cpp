/*
 * Turns a class's qualified name into its entity name, finds entities by going from context to
 * coordinator to model, and hands a single object's callbacks to a context observer. A null link
 * along either path ends the call with null instead of an exception.
 */
#include "FoundationKit/CoreData/ManagedObjectExtensions.h"

#include "FoundationKit/CoreData/ContextObserver.h"
#include "FoundationKit/CoreData/PredicateBuilders.h"

namespace foundationkit {

namespace os = platform::objectstore;

std::string entityNameOfClass(std::string_view className) {
  const size_t dot = className.rfind('.');
  // Only the part after the last point counts, so "App.Records.Text" gives "Text", and a name
  // ending in a point gives an empty string.
  return std::string(dot == std::string_view::npos ? className : className.substr(dot + 1));
}

std::shared_ptr<const os::Entity> entityDescriptionNamed(const os::Context& context,
                                                         std::string_view name) {
  const auto& coordinator = context.persistentStoreCoordinator();
  auto model = coordinator ? coordinator->managedObjectModel() : nullptr;
  return model ? model->entityNamed(name) : nullptr;
}

std::shared_ptr<ContextObserver<os::ManagedObject>> observe(
    const std::shared_ptr<os::ManagedObject>& object, std::function<void()> updated,
    std::function<void()> deleted) {
  auto context = object ? object->managedObjectContext() : nullptr;
  if (!context) return nullptr;
  return ContextObserver<os::ManagedObject>::make(
      context, predicate("objectID", os::Argument(object), PredicateOperator::equal), true,
      [updated = std::move(updated), deleted = std::move(deleted)](
          const auto& /*inserted*/, const auto& updatedObjects, const auto& deletedObjects) {
        // Updates are looked at first: a notice carrying both updated and deleted objects calls
        // `updated` alone. Either callback may be empty.
        if (updatedObjects && !updatedObjects->empty()) {
          if (updated) updated();
        } else if (deletedObjects && !deletedObjects->empty()) {
          if (deleted) deleted();
        }
      });
}

}  // namespace foundationkit
