/*
 * Describes the favourites store in code: it registers the record class, then builds the entity
 * with its attributes and indexes and wraps it in a model. The attribute names must stay the same
 * as those FavoriteRecord reads and writes.
 */
#include "TranslationKit/History/FavouritesManagedObjectModel.h"

#include <string>

#include "FoundationKit/CoreData/ModelBuilders.h"
#include "TranslationKit/History/FavoriteRecord.h"
#include "platform/objectstore/ClassRegistry.h"

namespace translationkit {

namespace os = platform::objectstore;
using foundationkit::attributeDescription;
using Type = os::AttributeType;

std::shared_ptr<os::Model> FavouritesManagedObjectModel::model() {
  os::ClassRegistry::registerClass<FavoriteRecord>();

  // The class name ties the entity to the C++ class registered above.
  auto favorite = os::Entity::make("FavoriteRecord", std::string(FavoriteRecord::className));
  favorite->addAttribute(attributeDescription("createdAt", Type::dateAttributeType, {}, false));
  // index and isCached pass true here, and their getters are the ones that return an optional.
  favorite->addAttribute(attributeDescription("index", Type::integer16AttributeType, {}, true));
  favorite->addAttribute(
      attributeDescription("inputType", Type::integer16AttributeType, {}, false, int64_t{0}));
  favorite->addAttribute(attributeDescription("isCached", Type::booleanAttributeType, {}, true));
  for (const char* text : {"result", "source", "target", "text", "translated"})
    favorite->addAttribute(attributeDescription(text, Type::stringAttributeType, {}, false));
  // Each index covers one attribute and is named after it, as in "createdAtIndex".
  for (const char* indexed : {"createdAt", "inputType", "source", "target"})
    favorite->indexes.push_back({std::string(indexed) + "Index", {indexed}});

  auto model = std::make_shared<os::Model>();
  model->entities = {favorite};
  return model;
}

}  // namespace translationkit
