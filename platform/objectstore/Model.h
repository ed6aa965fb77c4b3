#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"
#include "platform/objectstore/Value.h"

// A data model built in code: entities with attributes, relationships and
// fetch indexes. Descriptions are mutable while a model is being built; a
// container takes a snapshot of the model it is given, so later changes to
// the description objects do not reach a loaded store.
namespace platform::objectstore {

enum class AttributeType {
  integer16AttributeType,
  integer32AttributeType,
  integer64AttributeType,
  doubleAttributeType,
  booleanAttributeType,
  stringAttributeType,
  dateAttributeType,
  binaryDataAttributeType,
};
std::string_view toString(AttributeType type);
std::optional<AttributeType> attributeTypeFromString(std::string_view text);

enum class DeleteRule {
  noActionDeleteRule,
  nullifyDeleteRule,
  cascadeDeleteRule,
  denyDeleteRule,
};
std::string_view toString(DeleteRule rule);
std::optional<DeleteRule> deleteRuleFromString(std::string_view text);

class Entity;

struct Attribute {
  std::string name;
  AttributeType attributeType = AttributeType::stringAttributeType;
  // Carried along for the model file; nothing uses it.
  std::optional<std::string> attributeValueClassName;
  bool isOptional = true;
  // Given to a new object when it is inserted. Absent means none.
  Value defaultValue;
};

class Relationship {
 public:
  std::string name;
  std::weak_ptr<Entity> destinationEntity;
  std::weak_ptr<Relationship> inverseRelationship;
  // 1 for a to-one relationship; 0 means an unbounded to-many one.
  int64_t maxCount = 1;
  int64_t minCount = 0;
  bool isOptional = true;
  DeleteRule deleteRule = DeleteRule::nullifyDeleteRule;

  bool isToMany() const { return maxCount != 1; }
  // The entity that the relationship was added to; null until it is added.
  std::shared_ptr<Entity> entity() const { return entity_.lock(); }

 private:
  friend class Entity;
  std::weak_ptr<Entity> entity_;
};

// A named index over attributes of an entity, binary collation, ascending.
struct FetchIndex {
  std::string name;
  std::vector<std::string> attributeNames;
  friend bool operator==(const FetchIndex&, const FetchIndex&) = default;
};

class Entity : public std::enable_shared_from_this<Entity> {
 public:
  static std::shared_ptr<Entity> make(std::string name, std::string managedObjectClassName = {},
                                      bool isAbstract = false);

  std::string name;
  std::string managedObjectClassName;
  bool isAbstract = false;
  std::vector<FetchIndex> indexes;

  std::shared_ptr<Entity> superentity() const { return superentity_.lock(); }
  const std::vector<std::shared_ptr<Entity>>& subentities() const { return subentities_; }
  // Replaces the sub-entities; each one's parent becomes this entity.
  void setSubentities(std::vector<std::shared_ptr<Entity>> children);

  void addAttribute(std::shared_ptr<Attribute> attribute);
  // Makes this entity the relationship's owner.
  void addRelationship(std::shared_ptr<Relationship> relationship);

  // Declared here, in order of addition.
  const std::vector<std::shared_ptr<Attribute>>& attributes() const { return attributes_; }
  const std::vector<std::shared_ptr<Relationship>>& relationships() const { return relationships_; }
  // Inherited ones first, from the root down, then this entity's own.
  std::vector<std::shared_ptr<Attribute>> allAttributes() const;
  std::vector<std::shared_ptr<Relationship>> allRelationships() const;
  std::shared_ptr<Attribute> attributeNamed(std::string_view key) const;
  std::shared_ptr<Relationship> relationshipNamed(std::string_view key) const;

  // True for this entity and its sub-entities at any depth.
  bool isKindOfEntity(const Entity& other) const;

 private:
  std::weak_ptr<Entity> superentity_;
  std::vector<std::shared_ptr<Entity>> subentities_;
  std::vector<std::shared_ptr<Attribute>> attributes_;
  std::vector<std::shared_ptr<Relationship>> relationships_;
};

class Model {
 public:
  // Every entity of the model, sub-entities included.
  std::vector<std::shared_ptr<Entity>> entities;

  std::shared_ptr<Entity> entityNamed(std::string_view name) const;

  // Checks that the model can back a store: names are usable, each entity's
  // parent and sub-entities and each relationship's destination belong to
  // the model, every inverse is declared on both sides and points back, and
  // indexes name attributes of their entity.
  Result<void> validate() const;

  // The model file: a JSON text that `fromJson` reads back into an equal
  // model. It is also the schema record kept in every store.
  std::string toJson() const;
  static Result<std::shared_ptr<Model>> fromJson(std::string_view json);
  // Absent file or unreadable JSON: failure.
  static Result<std::shared_ptr<Model>> fromFile(const std::filesystem::path& path);

  // A deep copy, so that a loaded store does not see later edits.
  std::shared_ptr<Model> copy() const;
};

}  // namespace platform::objectstore
