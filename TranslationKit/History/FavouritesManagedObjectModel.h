#pragma once

#include <memory>

#include "platform/objectstore/Model.h"

namespace translationkit {

// The favourites store's data model: one FavoriteRecord entity.
struct FavouritesManagedObjectModel {
  // A new model on each call.
  static std::shared_ptr<platform::objectstore::Model> model();
};

}  // namespace translationkit
