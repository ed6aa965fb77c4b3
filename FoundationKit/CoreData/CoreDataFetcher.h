#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/CoreData/CoreDataError.h"
#include "FoundationKit/CoreData/ManagedObjectExtensions.h"
#include "FoundationKit/CoreData/PredicateBuilders.h"
#include "FoundationKit/CoreData/RequestConfig.h"
#include "platform/core/Result.h"
#include "platform/objectstore/ClassRegistry.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ObjectStoreError.h"

namespace foundationkit {

namespace detail {
// Fails when a fetched or created object is not of the class asked for: a
// model whose entity names another class than the fetcher's.
platform::Error objectOfAnotherClass(std::string_view className);
}  // namespace detail

// Typed fetch, create, find and delete on the entity of class T (a
// `ManagedObject` subclass naming itself with `className`). Nothing here
// saves. The synchronous operations must run on the context's own queue; the
// completion forms run there later. Deletes throw `platform::Error`.
template <typename T>
class CoreDataFetcher {
 public:
  using Context = platform::objectstore::Context;
  using Predicate = platform::objectstore::Predicate;
  using SortDescriptor = platform::objectstore::SortDescriptor;
  using Value = platform::objectstore::Value;
  using Object = std::shared_ptr<T>;
  using Objects = std::vector<Object>;
  using Builder = std::function<void(const Object&)>;
  using ListCompletion = std::function<void(const platform::Result<Objects>&)>;
  using ObjectCompletion = std::function<void(const platform::Result<Object>&)>;

  explicit CoreDataFetcher(
      std::shared_ptr<Context> context,
      std::optional<std::vector<SortDescriptor>> sortDescriptors = std::nullopt)
      : context(std::move(context)), sortDescriptors(std::move(sortDescriptors)) {
    // Fetched rows come back as T only when T is known by its class name.
    if (!platform::objectstore::ClassRegistry::isRegistered(T::className))
      platform::objectstore::ClassRegistry::registerClass<T>();
  }

  std::shared_ptr<Context> context;
  // The default order of the fetches.
  std::optional<std::vector<SortDescriptor>> sortDescriptors;

  platform::Result<Objects> all() const { return all(defaultConfiguration(std::nullopt)); }
  platform::Result<Objects> all(const RequestConfig& configuration) const {
    auto fetched = context->fetch(fetchRequest(configuration));
    if (fetched.isFailure()) return platform::Result<Objects>::failure(fetched.failureError());
    Objects out;
    out.reserve(fetched.successValue().size());
    for (const auto& object : fetched.successValue()) {
      auto typed = std::dynamic_pointer_cast<T>(object);
      if (!typed)
        return platform::Result<Objects>::failure(detail::objectOfAnotherClass(T::className));
      out.push_back(std::move(typed));
    }
    return platform::Result<Objects>::success(std::move(out));
  }
  platform::Result<Objects> all(const std::vector<SortDescriptor>& sortedBy) const {
    return all(defaultConfiguration(std::nullopt, sortedBy));
  }
  platform::Result<Objects> all(std::string attribute, Value value) const {
    return all(defaultConfiguration(equalPredicate(std::move(attribute), std::move(value))));
  }

  void all(ListCompletion completion) const {
    later([self = *this, completion = std::move(completion)] { completion(self.all()); });
  }
  void all(RequestConfig configuration, ListCompletion completion) const {
    later([self = *this, configuration = std::move(configuration),
           completion = std::move(completion)] { completion(self.all(configuration)); });
  }
  void all(std::vector<SortDescriptor> sortedBy, ListCompletion completion) const {
    later([self = *this, sortedBy = std::move(sortedBy), completion = std::move(completion)] {
      completion(self.all(sortedBy));
    });
  }
  void all(std::string attribute, Value value, ListCompletion completion) const {
    later([self = *this, attribute = std::move(attribute), value = std::move(value),
           completion = std::move(completion)] { completion(self.all(attribute, value)); });
  }

  // Fetches every match (no limit is added) and keeps the first;
  // `entityNotFound` with T's class name when there is none.
  platform::Result<Object> first(const RequestConfig& configuration) const {
    auto found = all(configuration);
    if (found.isFailure()) return platform::Result<Object>::failure(found.failureError());
    if (found.successValue().empty())
      return platform::Result<Object>::failure(
          CoreDataError::entityNotFound(std::string(T::className)));
    return platform::Result<Object>::success(found.successValue().front());
  }
  platform::Result<Object> first(std::string attribute, Value value) const {
    return first(defaultConfiguration(equalPredicate(std::move(attribute), std::move(value))));
  }
  void first(std::string attribute, Value value, ObjectCompletion completion) const {
    later([self = *this, attribute = std::move(attribute), value = std::move(value),
           completion = std::move(completion)] { completion(self.first(attribute, value)); });
  }

  // The first match, passed through the builder too; without one (or when
  // the fetch fails, whose error is dropped) a new object made by `create`.
  platform::Result<Object> firstOrCreate(const RequestConfig& configuration,
                                         const Builder& builder = nullptr) const {
    auto found = first(configuration);
    if (found.isFailure()) return create(builder);
    if (builder) builder(found.successValue());
    return found;
  }
  platform::Result<Object> firstOrCreate(std::string attribute, Value value,
                                         const Builder& builder = nullptr) const {
    return firstOrCreate(
        defaultConfiguration(equalPredicate(std::move(attribute), std::move(value))), builder);
  }

  // A new T inserted into the context, passed through the builder.
  platform::Result<Object> create(const Builder& builder = nullptr) const {
    auto entity = entityDescription<T>(*context);
    if (!entity)
      return platform::Result<Object>::failure(
          CoreDataError::entityDescriptionNotFound(std::string(T::className)));
    auto inserted = context->insertNewObject(entity->name);
    if (inserted.isFailure()) return platform::Result<Object>::failure(inserted.failureError());
    auto object = std::dynamic_pointer_cast<T>(inserted.successValue());
    if (!object) {
      context->deleteObject(inserted.successValue());
      return platform::Result<Object>::failure(detail::objectOfAnotherClass(T::className));
    }
    if (builder) builder(object);
    return platform::Result<Object>::success(std::move(object));
  }

  platform::Result<Object> find(const platform::objectstore::ObjectId& identifier) const {
    auto found = context->existingObject(identifier);
    if (found.isFailure()) return platform::Result<Object>::failure(found.failureError());
    auto object = std::dynamic_pointer_cast<T>(found.successValue());
    if (!object)
      return platform::Result<Object>::failure(
          CoreDataError::entityNotFound(std::string(T::className)));
    return platform::Result<Object>::success(std::move(object));
  }

  platform::objectstore::FetchRequest fetchRequest(const RequestConfig& configuration) const {
    platform::objectstore::FetchRequest request(entityName<T>());
    update(request, configuration);
    return request;
  }

  // The section key path is not applied; the limit only when there is one.
  static void update(platform::objectstore::FetchRequest& request,
                     const RequestConfig& configuration) {
    request.predicate = configuration.predicate;
    request.sortDescriptors = configuration.sortDescriptors;
    request.includesPropertyValues = configuration.includesPropertyValues;
    if (configuration.fetchLimit) request.fetchLimit = *configuration.fetchLimit;
  }

  // Deletes from the context (no save follows). A trailing underscore
  // because `delete` is taken.
  void delete_(const Object& object) const { delete_(Objects{object}); }
  void delete_(const Objects& objects) const {
    platform::objectstore::ObjectList list(objects.begin(), objects.end());
    delete_(deleteConfiguration(Predicate::comparison(
        "SELF", platform::objectstore::ComparisonOperator::in, std::move(list))));
  }
  // Fetches on the calling thread (a fetch error is thrown and nothing is
  // deleted), then deletes on the context's queue.
  void delete_(const RequestConfig& configuration) const {
    auto found = context->fetch(fetchRequest(configuration));
    if (found.isFailure()) throw found.failureError();
    const auto& objects = found.successValue();
    context->performAndWait([&] {
      for (const auto& object : objects) context->deleteObject(object);
    });
  }
  void deleteAll() const { delete_(deleteConfiguration(std::nullopt)); }

  // Deletes in the store in one transaction, then resets the context.
  void batchDelete(const RequestConfig& configuration) const {
    auto deleted = context->execute({fetchRequest(configuration)});
    if (deleted.isFailure()) throw deleted.failureError();
    context->reset();
  }

  // The fetcher's own order; a separate overload rather than an empty
  // optional argument, through which GCC sees a maybe-uninitialized vector.
  RequestConfig defaultConfiguration(std::optional<Predicate> predicate) const {
    return defaultConfiguration(std::move(predicate),
                                sortDescriptors.value_or(std::vector<SortDescriptor>()));
  }
  RequestConfig defaultConfiguration(std::optional<Predicate> predicate,
                                     std::vector<SortDescriptor> sortedBy) const {
    RequestConfig configuration;
    configuration.predicate = std::move(predicate);
    configuration.sortDescriptors = std::move(sortedBy);
    configuration.includesPropertyValues = true;
    return configuration;
  }

  static RequestConfig deleteConfiguration(std::optional<Predicate> predicate) {
    RequestConfig configuration;
    configuration.predicate = std::move(predicate);
    configuration.includesPropertyValues = false;
    return configuration;
  }

 private:
  static Predicate equalPredicate(std::string attribute, Value value) {
    return predicate(std::move(attribute), platform::objectstore::Argument(std::move(value)),
                     PredicateOperator::equal);
  }

  void later(std::function<void()> work) const { context->perform(std::move(work)); }
};

}  // namespace foundationkit
