#pragma once

#include <memory>

#include "platform/objectstore/Model.h"

namespace translationkit {

// The history store's data model: the abstract TranslationRecord with its
// text and website records.
struct HistoryManagedObjectModel {
  // A new model on each call.
  static std::shared_ptr<platform::objectstore::Model> model();
};

}  // namespace translationkit
