/*
 * Builds, checks and serializes the entity graph behind a store. Sub-entities are owned through
 * shared pointers, while parent, owner, destination and inverse links are weak, so the model's
 * entity list is what keeps the graph alive. Writing turns those links into names in a JSON text;
 * reading makes the entities first and then resolves the names back into links, and copying is a
 * write followed by a read. Reading checks just enough to build the graph, so a caller that needs
 * a usable schema still has to run the validation, which returns the first problem it meets.
 */
#include "platform/objectstore/Model.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <type_traits>

#include "platform/objectstore/ObjectStoreError.h"
#include "platform/objectstore/detail/Coercion.h"

namespace platform::objectstore {
namespace {

using nlohmann::json;

// Used in both directions: toString writes these names into the model file and
// attributeTypeFromString looks them up again. Changing a name makes files written with the old
// one fail to read, and an enumerator without a row turns into empty text.
constexpr std::pair<AttributeType, std::string_view> kAttributeTypes[] = {
    {AttributeType::integer16AttributeType, "integer16"},
    {AttributeType::integer32AttributeType, "integer32"},
    {AttributeType::integer64AttributeType, "integer64"},
    {AttributeType::doubleAttributeType, "double"},
    {AttributeType::booleanAttributeType, "boolean"},
    {AttributeType::stringAttributeType, "string"},
    {AttributeType::dateAttributeType, "date"},
    {AttributeType::binaryDataAttributeType, "binaryData"},
};

constexpr std::pair<DeleteRule, std::string_view> kDeleteRules[] = {
    {DeleteRule::noActionDeleteRule, "noAction"},
    {DeleteRule::nullifyDeleteRule, "nullify"},
    {DeleteRule::cascadeDeleteRule, "cascade"},
    {DeleteRule::denyDeleteRule, "deny"},
};

Error modelError(std::string message, std::optional<std::string> entity = std::nullopt,
                 std::optional<std::string> key = std::nullopt) {
  return ObjectStoreError::make(ObjectStoreErrorCode::invalidModel, std::move(message),
                                std::move(entity), std::move(key));
}

// Names become quoted SQL identifiers and key-path components: they must be
// non-empty, hold no '.', no NUL, and not start with '_', which the store
// keeps for its own columns and tables.
bool isUsableName(std::string_view name) {
  // The empty test comes first because front() on an empty view is undefined. The limit of 200
  // counts bytes, not characters.
  return !name.empty() && name.size() <= 200 && name.front() != '_' &&
         name.find('.') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string hex(const Bytes& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::optional<Bytes> unhex(std::string_view text) {
  // An even length guarantees that text[i + 1] exists below. Empty text passes and gives empty
  // bytes, which differs from the nullopt of a bad digit.
  if (text.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Bytes out;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]);
    const int lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return out;
}

json numberJson(double d) {
  // JSON has no literal for infinity and the library would write null, so the two infinities
  // travel as strings that numberFromJson recognizes.
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  return d;
}

std::optional<double> numberFromJson(const json& j) {
  if (j.is_number()) return j.get<double>();
  if (j == "inf") return HUGE_VAL;
  if (j == "-inf") return -HUGE_VAL;
  return std::nullopt;
}

// The kind is stored as the single key of an object, since a bare 1 could be an integer, a double
// or a date. Integer 1 gives {"integer": 1}, and a null value gives plain JSON null.
json valueJson(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
      return nullptr;
    case Value::Kind::boolean:
      return {{"boolean", *value.asBool()}};
    case Value::Kind::integer:
      return {{"integer", *value.asInteger()}};
    case Value::Kind::real:
      return {{"double", numberJson(*value.asDouble())}};
    case Value::Kind::text:
      return {{"string", *value.text()}};
    case Value::Kind::date:
      return {{"date", numberJson(value.asDate()->secondsSince1970)}};
    case Value::Kind::data:
      return {{"data", hex(*value.asData())}};
  }
  return nullptr;
}

// Inverse of valueJson. The outer optional tells whether the JSON was usable: null yields a
// present but null Value, while an unknown kind, a payload of the wrong type or a second key
// yields nullopt.
std::optional<Value> valueFromJson(const json& j) {
  if (j.is_null()) return Value();
  if (!j.is_object() || j.size() != 1) return std::nullopt;
  const auto entry = j.begin();
  const std::string& kind = entry.key();
  const json& payload = entry.value();
  if (kind == "boolean" && payload.is_boolean()) return Value(payload.get<bool>());
  if (kind == "integer" && payload.is_number_integer()) return Value(payload.get<int64_t>());
  if (kind == "double") {
    if (auto d = numberFromJson(payload)) return Value(*d);
  }
  if (kind == "string" && payload.is_string()) return Value(payload.get<std::string>());
  if (kind == "date") {
    if (auto d = numberFromJson(payload)) return Value(Date{*d});
  }
  if (kind == "data" && payload.is_string()) {
    if (auto bytes = unhex(payload.get<std::string>())) return Value(std::move(*bytes));
  }
  return std::nullopt;
}

// Reads a required member of a JSON object, failing with a model error.
// An integer member must be written as an integer in the member's range:
// the JSON reader would convert 1e300 or 2^40 to an int without a check.
template <typename T>
T member(const json& object, const char* key) {
  // On anything but an object, find returns end(), so a list element that is a number, say, is
  // reported as a missing member.
  auto it = object.find(key);
  if (it == object.end()) throw modelError(std::string("model file: missing \"") + key + "\"");
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    // The parser stores non-negative integers as unsigned, so they are compared as uint64_t; read
    // as int64_t, 2^64-1 would become -1 and pass. For a 32-bit int, 4294967297 exceeds 2147483647
    // and is refused, where a plain conversion would give 1.
    const bool fits =
        it->is_number_unsigned()
            ? it->template get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<T>::max())
            : it->is_number_integer() &&
                  it->template get<int64_t>() >=
                      static_cast<int64_t>(std::numeric_limits<T>::min()) &&
                  it->template get<int64_t>() <=
                      static_cast<int64_t>(std::numeric_limits<T>::max());
    if (!fits) throw modelError(std::string("model file: unusable \"") + key + "\"");
  }
  try {
    return it->template get<T>();
  } catch (const json::exception&) {
    throw modelError(std::string("model file: unusable \"") + key + "\"");
  }
}

}  // namespace

std::string_view toString(AttributeType type) {
  for (const auto& [t, text] : kAttributeTypes)
    if (t == type) return text;
  return {};
}

std::optional<AttributeType> attributeTypeFromString(std::string_view text) {
  for (const auto& [t, name] : kAttributeTypes)
    if (name == text) return t;
  return std::nullopt;
}

std::string_view toString(DeleteRule rule) {
  for (const auto& [r, text] : kDeleteRules)
    if (r == rule) return text;
  return {};
}

std::optional<DeleteRule> deleteRuleFromString(std::string_view text) {
  for (const auto& [r, name] : kDeleteRules)
    if (name == text) return r;
  return std::nullopt;
}

std::shared_ptr<Entity> Entity::make(std::string name, std::string managedObjectClassName,
                                     bool isAbstract) {
  // The entity must live in a shared_ptr: setSubentities and addRelationship call weak_from_this,
  // which gives an empty pointer for an object on the stack.
  auto entity = std::make_shared<Entity>();
  entity->name = std::move(name);
  entity->managedObjectClassName = std::move(managedObjectClassName);
  entity->isAbstract = isAbstract;
  return entity;
}

void Entity::setSubentities(std::vector<std::shared_ptr<Entity>> children) {
  // A former child is released only if it still points here. One that another entity has adopted
  // since keeps its new parent.
  for (const auto& old : subentities_)
    if (old && old->superentity_.lock().get() == this) old->superentity_.reset();
  subentities_ = std::move(children);
  // Runs after the release above, so a child in both the old and the new list ends up with this
  // parent. If a child had another parent, that one still lists it, and validate reports the
  // mismatch.
  for (const auto& child : subentities_)
    if (child) child->superentity_ = weak_from_this();
}

void Entity::addAttribute(std::shared_ptr<Attribute> attribute) {
  if (attribute) attributes_.push_back(std::move(attribute));
}

void Entity::addRelationship(std::shared_ptr<Relationship> relationship) {
  if (!relationship) return;
  // The owner link is weak because the entity already owns the relationship, and a strong link
  // back would keep both alive forever.
  relationship->entity_ = weak_from_this();
  relationships_.push_back(std::move(relationship));
}

std::vector<std::shared_ptr<Attribute>> Entity::allAttributes() const {
  std::vector<std::shared_ptr<Attribute>> all;
  // Recursing first puts the root's attributes at the front. It ends only if the parent chain
  // does, which is why validate checks the chain before it calls this.
  if (auto parent = superentity()) all = parent->allAttributes();
  all.insert(all.end(), attributes_.begin(), attributes_.end());
  return all;
}

std::vector<std::shared_ptr<Relationship>> Entity::allRelationships() const {
  std::vector<std::shared_ptr<Relationship>> all;
  if (auto parent = superentity()) all = parent->allRelationships();
  all.insert(all.end(), relationships_.begin(), relationships_.end());
  return all;
}

std::shared_ptr<Attribute> Entity::attributeNamed(std::string_view key) const {
  for (const auto& attribute : attributes_)
    if (attribute->name == key) return attribute;
  if (auto parent = superentity()) return parent->attributeNamed(key);
  return nullptr;
}

std::shared_ptr<Relationship> Entity::relationshipNamed(std::string_view key) const {
  for (const auto& relationship : relationships_)
    if (relationship->name == key) return relationship;
  if (auto parent = superentity()) return parent->relationshipNamed(key);
  return nullptr;
}

bool Entity::isKindOfEntity(const Entity& other) const {
  // Bounds the walk at 10000 steps, so a cycle among the parents ends in false rather than an
  // endless loop.
  size_t guard = 0;
  for (const Entity* e = this; e != nullptr && guard < 10000; ++guard) {
    if (e == &other) return true;
    auto parent = e->superentity_.lock();
    e = parent.get();
  }
  return false;
}

std::shared_ptr<Entity> Model::entityNamed(std::string_view name) const {
  for (const auto& entity : entities)
    if (entity && entity->name == name) return entity;
  return nullptr;
}

Result<void> Model::validate() const {
  // Membership is tested by address, so an entity from another model does not pass because its
  // name matches. This pass must finish before links are checked, as an entity may refer to one
  // listed later.
  std::set<const Entity*> members;
  std::set<std::string, std::less<>> names;
  for (const auto& entity : entities) {
    if (!entity) return Result<void>::failure(modelError("the model lists an empty entity"));
    if (!isUsableName(entity->name))
      return Result<void>::failure(modelError("unusable entity name", entity->name));
    if (!names.insert(entity->name).second)
      return Result<void>::failure(modelError("entity declared twice", entity->name));
    members.insert(entity.get());
  }
  // Declared outside the loop, which makes index names unique across the whole model and not just
  // within one entity.
  std::set<std::string> indexNames;
  for (const auto& entity : entities) {
    const std::string& entityName = entity->name;
    // Parent chain: inside the model and free of cycles.
    size_t depth = 0;
    // With n entities a chain without a cycle has at most n - 1 parents, so more than n steps
    // proves a repeat. In a one-entity model, an entity that is its own parent fails on the second
    // step. The calls to allAttributes and allRelationships below depend on this check.
    for (auto parent = entity->superentity(); parent; parent = parent->superentity()) {
      if (!members.contains(parent.get()))
        return Result<void>::failure(modelError("parent entity not in the model", entityName));
      if (++depth > entities.size())
        return Result<void>::failure(modelError("entity inheritance forms a cycle", entityName));
    }
    // The child must also have this entity as its parent; one later handed to another entity but
    // still listed here is refused.
    for (const auto& child : entity->subentities()) {
      if (!child || !members.contains(child.get()) || child->superentity() != entity)
        return Result<void>::failure(modelError("sub-entity not in the model", entityName));
    }
    // Property names: usable and declared once along the inheritance chain.
    std::set<std::string, std::less<>> properties;
    // Inherited attributes are included, so a sub-entity that repeats an ancestor's name is
    // caught. Relationship names go into the same set afterwards, so an attribute and a
    // relationship cannot share a name either.
    for (const auto& attribute : entity->allAttributes()) {
      if (!attribute || !isUsableName(attribute->name))
        return Result<void>::failure(modelError("unusable attribute name", entityName));
      if (!properties.insert(attribute->name).second)
        return Result<void>::failure(
            modelError("property declared twice", entityName, attribute->name));
      if (!detail::valueForAttribute(attribute->attributeType, attribute->defaultValue))
        return Result<void>::failure(modelError("default value does not fit the attribute type",
                                                entityName, attribute->name));
    }
    for (const auto& relationship : entity->allRelationships()) {
      if (!relationship || !isUsableName(relationship->name))
        return Result<void>::failure(modelError("unusable relationship name", entityName));
      const std::string& key = relationship->name;
      if (!properties.insert(key).second)
        return Result<void>::failure(modelError("property declared twice", entityName, key));
      auto destination = relationship->destinationEntity.lock();
      if (!destination || !members.contains(destination.get()))
        return Result<void>::failure(
            modelError("relationship destination not in the model", entityName, key));
      // A maximum of 0 means unbounded, so the minimum is compared only with a positive maximum:
      // minimum 3 with maximum 0 is accepted, minimum 2 with maximum 1 is not.
      if (relationship->maxCount < 0 || relationship->minCount < 0 ||
          (relationship->maxCount > 0 && relationship->minCount > relationship->maxCount))
        return Result<void>::failure(modelError("unusable relationship counts", entityName, key));
      // For an inherited relationship the owner is the ancestor that declared it, not the entity
      // being checked, so the inverse tests compare against the owner.
      auto owner = relationship->entity();
      if (!owner || !members.contains(owner.get()))
        return Result<void>::failure(
            modelError("relationship not added to an entity of the model", entityName, key));
      if (auto inverse = relationship->inverseRelationship.lock()) {
        auto inverseOwner = inverse->entity();
        auto inverseDestination = inverse->destinationEntity.lock();
        if (inverse->inverseRelationship.lock() != relationship)
          return Result<void>::failure(
              modelError("inverse is not declared on both sides", entityName, key));
        // The inverse may be declared by the destination itself or by one of its ancestors,
        // because the destination inherits it.
        if (!inverseOwner || !members.contains(inverseOwner.get()) ||
            !destination->isKindOfEntity(*inverseOwner))
          return Result<void>::failure(
              modelError("inverse does not belong to the destination", entityName, key));
        if (!inverseDestination || !inverseDestination->isKindOfEntity(*owner))
          return Result<void>::failure(modelError("inverse does not point back", entityName, key));
      } else if (!relationship->inverseRelationship.expired()) {
        return Result<void>::failure(modelError("inverse not in the model", entityName, key));
      }
    }
    for (const auto& index : entity->indexes) {
      // The lookup through attributeNamed also searches ancestors, so an index may cover inherited
      // attributes; a relationship name is refused.
      if (!isUsableName(index.name) || index.attributeNames.empty())
        return Result<void>::failure(modelError("unusable fetch index", entityName, index.name));
      if (!indexNames.insert(index.name).second)
        return Result<void>::failure(
            modelError("fetch index name used twice", entityName, index.name));
      for (const auto& key : index.attributeNames)
        if (!entity->attributeNamed(key))
          return Result<void>::failure(
              modelError("fetch index names an unknown attribute", entityName, key));
    }
  }
  // Entities of one inheritance tree share a table: a property name declared
  // by two of them must be an attribute of one type in both.
  std::map<std::pair<const Entity*, std::string>, std::pair<bool, AttributeType>> columns;
  for (const auto& entity : entities) {
    // The raw pointer stays valid because the pass above has shown each ancestor to be in the
    // entity list, which owns it.
    const Entity* root = entity.get();
    while (auto parent = root->superentity()) root = parent.get();
    for (const auto& attribute : entity->attributes()) {
      // The first declaration stays in the map and later ones are compared with it. Two sibling
      // entities may both declare a string "note", but not one a string and the other a date.
      auto [it, fresh] =
          columns.try_emplace({root, attribute->name}, std::pair{true, attribute->attributeType});
      if (!fresh && (!it->second.first || it->second.second != attribute->attributeType))
        return Result<void>::failure(modelError("property declared with two kinds in one table",
                                                entity->name, attribute->name));
    }
    for (const auto& relationship : entity->relationships()) {
      // Stricter than for attributes: a name already taken under this root, by either kind, is an
      // error. The loop visits declared relationships only, since an inherited one would clash
      // with itself.
      auto [it, fresh] =
          columns.try_emplace({root, relationship->name}, std::pair{false, AttributeType{}});
      if (!fresh)
        return Result<void>::failure(modelError("relationship name declared twice in one table",
                                                entity->name, relationship->name));
    }
  }
  return Result<void>::success();
}

std::string Model::toJson() const {
  json root = json::object();
  root["format"] = 1;
  json list = json::array();
  for (const auto& entity : entities) {
    if (!entity) continue;
    json e;
    e["name"] = entity->name;
    e["className"] = entity->managedObjectClassName;
    e["abstract"] = entity->isAbstract;
    auto parent = entity->superentity();
    // A missing link is written as null rather than left out, because fromJson demands that the
    // key exists.
    e["parent"] = parent ? json(parent->name) : json(nullptr);
    json attributes = json::array();
    for (const auto& attribute : entity->attributes()) {
      json a;
      a["name"] = attribute->name;
      a["type"] = toString(attribute->attributeType);
      a["optional"] = attribute->isOptional;
      a["valueClassName"] = attribute->attributeValueClassName
                                ? json(*attribute->attributeValueClassName)
                                : json(nullptr);
      a["default"] = valueJson(attribute->defaultValue);
      attributes.push_back(std::move(a));
    }
    e["attributes"] = std::move(attributes);
    json relationships = json::array();
    for (const auto& relationship : entity->relationships()) {
      json r;
      r["name"] = relationship->name;
      auto destination = relationship->destinationEntity.lock();
      r["destination"] = destination ? json(destination->name) : json(nullptr);
      auto inverse = relationship->inverseRelationship.lock();
      // An inverse needs two names, since unrelated entities may use the same relationship name.
      // If the inverse was never added to an entity, the owner is null and fromJson leaves the
      // link unset.
      auto inverseOwner = inverse ? inverse->entity() : nullptr;
      r["inverse"] = inverse ? json(inverse->name) : json(nullptr);
      r["inverseEntity"] = inverseOwner ? json(inverseOwner->name) : json(nullptr);
      r["minCount"] = relationship->minCount;
      r["maxCount"] = relationship->maxCount;
      r["optional"] = relationship->isOptional;
      r["deleteRule"] = toString(relationship->deleteRule);
      relationships.push_back(std::move(r));
    }
    e["relationships"] = std::move(relationships);
    json indexes = json::array();
    for (const auto& index : entity->indexes)
      indexes.push_back({{"name", index.name}, {"attributes", index.attributeNames}});
    e["indexes"] = std::move(indexes);
    list.push_back(std::move(e));
  }
  root["entities"] = std::move(list);
  // The library keeps object keys sorted, so the text does not depend on the order of the
  // assignments above. Bytes that are not valid UTF-8 become the replacement character, where the
  // default handler would throw.
  return root.dump(1, ' ', false, json::error_handler_t::replace);
}

Result<std::shared_ptr<Model>> Model::fromJson(std::string_view text) {
  json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded() || !root.is_object())
    return Result<std::shared_ptr<Model>>::failure(modelError("model file: not a JSON object"));
  try {
    if (member<int>(root, "format") != 1) throw modelError("model file: unknown format");
    auto model = std::make_shared<Model>();
    // Kept for the later passes, which match list[i] with model->entities[i]. That holds because
    // the first pass adds one entity for each element or throws.
    const auto list = member<json>(root, "entities");
    if (!list.is_array()) throw modelError("model file: entities is not a list");
    // Entities first, then the links between them, which need every entity.
    for (const auto& e : list) {
      auto entity = Entity::make(member<std::string>(e, "name"),
                                 member<std::string>(e, "className"), member<bool>(e, "abstract"));
      for (const auto& a : member<json>(e, "attributes")) {
        auto attribute = std::make_shared<Attribute>();
        attribute->name = member<std::string>(a, "name");
        auto type = attributeTypeFromString(member<std::string>(a, "type"));
        if (!type) throw modelError("model file: unknown attribute type", entity->name);
        attribute->attributeType = *type;
        attribute->isOptional = member<bool>(a, "optional");
        const auto valueClass = member<json>(a, "valueClassName");
        if (valueClass.is_string())
          attribute->attributeValueClassName = valueClass.get<std::string>();
        auto defaultValue = valueFromJson(member<json>(a, "default"));
        if (!defaultValue) throw modelError("model file: unusable default", entity->name);
        attribute->defaultValue = std::move(*defaultValue);
        entity->addAttribute(std::move(attribute));
      }
      for (const auto& i : member<json>(e, "indexes"))
        entity->indexes.push_back(
            {member<std::string>(i, "name"), member<std::vector<std::string>>(i, "attributes")});
      // Tested before the entity is added, so it cannot find itself. The later passes resolve
      // links by name and need each name to mean one entity.
      if (model->entityNamed(entity->name))
        throw modelError("model file: entity declared twice", entity->name);
      model->entities.push_back(std::move(entity));
    }
    // Children are collected per parent because setSubentities replaces the whole list; calling it
    // child by child would keep just the last one. Siblings stay in file order.
    std::map<std::shared_ptr<Entity>, std::vector<std::shared_ptr<Entity>>> children;
    std::map<const Entity*, const Entity*> parents;
    for (size_t i = 0; i < list.size(); ++i) {
      const auto& e = list[i];
      const auto& entity = model->entities[i];
      const auto parentName = member<json>(e, "parent");
      if (parentName.is_string()) {
        auto parent = model->entityNamed(parentName.get<std::string>());
        if (!parent) throw modelError("model file: unknown parent", entity->name);
        children[parent].push_back(entity);
        parents[entity.get()] = parent.get();
      }
      for (const auto& r : member<json>(e, "relationships")) {
        auto relationship = std::make_shared<Relationship>();
        relationship->name = member<std::string>(r, "name");
        // A name that matches no entity leaves the destination empty without an error here;
        // validate reports it.
        const auto destination = member<json>(r, "destination");
        if (destination.is_string())
          relationship->destinationEntity = model->entityNamed(destination.get<std::string>());
        relationship->minCount = member<int64_t>(r, "minCount");
        relationship->maxCount = member<int64_t>(r, "maxCount");
        relationship->isOptional = member<bool>(r, "optional");
        auto rule = deleteRuleFromString(member<std::string>(r, "deleteRule"));
        if (!rule) throw modelError("model file: unknown delete rule", entity->name);
        relationship->deleteRule = *rule;
        entity->addRelationship(std::move(relationship));
      }
    }
    // Sub-entities are held strongly: an entity that is its own ancestor
    // would hold itself and never be freed, besides making no sense.
    for (const auto& [start, _] : parents) {
      const Entity* at = start;
      for (size_t steps = 0; at != nullptr; ++steps) {
        // A chain without a cycle visits at most parents.size() + 1 entities, so steps stays
        // within parents.size(). For a single entity that is its own parent the size is 1, and the
        // walk fails at step 2.
        if (steps > parents.size()) throw modelError("model file: parent cycle", start->name);
        auto up = parents.find(at);
        at = up == parents.end() ? nullptr : up->second;
      }
    }
    // The inner list holds one parent's children and hides the outer JSON list, which the next
    // loop uses again.
    for (auto& [parent, list] : children) parent->setSubentities(list);
    // Inverses last: both sides exist now.
    for (size_t i = 0; i < list.size(); ++i) {
      const auto& entity = model->entities[i];
      const auto relationships = member<json>(list[i], "relationships");
      // Index k fits both sides, since the previous pass added the relationships in file order and
      // skipped none.
      for (size_t k = 0; k < relationships.size(); ++k) {
        const auto inverseName = member<json>(relationships[k], "inverse");
        const auto inverseEntity = member<json>(relationships[k], "inverseEntity");
        if (!inverseName.is_string() || !inverseEntity.is_string()) continue;
        auto owner = model->entityNamed(inverseEntity.get<std::string>());
        // Searched among the owner's own relationships and not its ancestors', because toJson
        // writes the name of the declaring entity.
        std::shared_ptr<Relationship> inverse;
        if (owner)
          for (const auto& candidate : owner->relationships())
            if (candidate->name == inverseName.get<std::string>()) inverse = candidate;
        if (!inverse) throw modelError("model file: unknown inverse", entity->name);
        // Sets this side only. The other side is set from its own record, and validate checks that
        // the two agree.
        entity->relationships()[k]->inverseRelationship = inverse;
      }
    }
    return Result<std::shared_ptr<Model>>::success(std::move(model));
  } catch (const Error& error) {
    return Result<std::shared_ptr<Model>>::failure(error);
  } catch (const json::exception&) {
    // Reached when the JSON has another shape than the loops expect, such as an object where a
    // list is indexed by number.
    return Result<std::shared_ptr<Model>>::failure(modelError("model file: unusable structure"));
  }
}

Result<std::shared_ptr<Model>> Model::fromFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return Result<std::shared_ptr<Model>>::failure(
        modelError("model file cannot be read: " + path.filename().string()));
  std::ostringstream text;
  // An empty file gives empty text, which fromJson refuses.
  text << in.rdbuf();
  return fromJson(text.str());
}

std::shared_ptr<Model> Model::copy() const {
  // The text holds names instead of pointers, so the copy shares no entity with the original. A
  // model whose text cannot be read back, for instance one with two entities of the same name,
  // gives an empty model and not null.
  auto copied = fromJson(toJson());
  return copied.isSuccess() ? copied.successValue() : std::make_shared<Model>();
}

}  // namespace platform::objectstore
