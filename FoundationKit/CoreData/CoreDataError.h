/*
 * Holds one of five failure cases in a variant, and gives each a numeric code and a factory. A
 * factory wraps its case in a platform::Error; the receiver unwraps the CoreDataError and asks for
 * the case it expects. Equality compares both the case and its text.
 */
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "platform/core/Error.h"

namespace foundationkit {

// The errors of the object-store stack and its fetcher. It travels inside a
// `platform::Error` (`Error::from`) whose code is the case's position (0…4).
// The entity texts are whole managed-object class names ("Module.Class").
struct CoreDataError {
  static constexpr std::string_view errorDomain = "CoreDataError";

  struct FileCreationFailed {
    std::string file;
    friend bool operator==(const FileCreationFailed&, const FileCreationFailed&) = default;
  };
  struct EntityNotFound {
    std::string entity;
    friend bool operator==(const EntityNotFound&, const EntityNotFound&) = default;
  };
  struct EntityDescriptionNotFound {
    std::string entity;
    friend bool operator==(const EntityDescriptionNotFound&,
                           const EntityDescriptionNotFound&) = default;
  };
  struct IncorrectType {
    std::string entity;
    friend bool operator==(const IncorrectType&, const IncorrectType&) = default;
  };
  struct PersistenceStoreCreationFailed {
    friend bool operator==(const PersistenceStoreCreationFailed&,
                           const PersistenceStoreCreationFailed&) = default;
  };

  using Case = std::variant<FileCreationFailed, EntityNotFound, EntityDescriptionNotFound,
                            IncorrectType, PersistenceStoreCreationFailed>;
  Case reason;

  // The order of the alternatives in Case fixes the codes: EntityNotFound is 1 and IncorrectType
  // is 3. Inserting a case before others shifts their codes, so a new one belongs at the end.
  int errorCode() const { return static_cast<int>(reason.index()); }

  template <typename C>
  const C* get() const {
    // Null when another case is held; otherwise the pointer is valid only as long as this object.
    return std::get_if<C>(&reason);
  }

  friend bool operator==(const CoreDataError&, const CoreDataError&) = default;

  static platform::Error fileCreationFailed(std::string file);
  static platform::Error entityNotFound(std::string entity);
  static platform::Error entityDescriptionNotFound(std::string entity);
  static platform::Error incorrectType(std::string entity);
  static platform::Error persistenceStoreCreationFailed();
};

}  // namespace foundationkit
