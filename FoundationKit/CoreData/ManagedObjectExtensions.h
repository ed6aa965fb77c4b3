#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/objectstore/Context.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/Model.h"

// What the system adds to managed-object classes. A class T names itself with
// `static constexpr std::string_view className` ("Module.Class").
namespace foundationkit {

// The last component of a class name: "TranslationKit.TextRecord" gives
// "TextRecord"; a name without a point is used whole.
std::string entityNameOfClass(std::string_view className);

template <typename T>
std::string entityName() {
  return entityNameOfClass(T::className);
}

// The entity named `entityName<T>()` in the context's model, or null.
std::shared_ptr<const platform::objectstore::Entity> entityDescriptionNamed(
    const platform::objectstore::Context& context, std::string_view name);

template <typename T>
std::shared_ptr<const platform::objectstore::Entity> entityDescription(
    const platform::objectstore::Context& context) {
  return entityDescriptionNamed(context, entityName<T>());
}

template <typename T>
class ContextObserver;

// An observer of `object` meant to call `updated` or `deleted` when a save
// touches it. It is made for the base managed-object class, whose entity no
// model defines, so it yields no observer (always null); objects outside a
// context yield none either.
std::shared_ptr<ContextObserver<platform::objectstore::ManagedObject>> observe(
    const std::shared_ptr<platform::objectstore::ManagedObject>& object,
    std::function<void()> updated, std::function<void()> deleted);

}  // namespace foundationkit
