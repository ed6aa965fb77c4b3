#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objectstore/Model.h"

// The SQL layout of a validated model, fixed once a store is loaded.
//
// One table per root entity holds its whole inheritance tree:
//   "_id" INTEGER PRIMARY KEY, "_entity" TEXT (the row's entity name), then one
//   column per attribute and per to-one relationship of any entity of the tree
//   (a to-one column holds the destination's "_id").
// A to-many relationship whose inverse is to-one has no storage of its own:
// it is the inverse's column read backwards. Any other to-many relationship
// (many-to-many, or without an inverse) has a join table named
// "<Entity>.<relationship>" of its canonical side, with the columns
// "source" and "target".
namespace platform::objectstore::detail {

struct Column {
  std::string name;
  std::string declaredType;  // INTEGER, REAL, TEXT, BLOB or empty
};

struct IndexInfo {
  std::string name;
  std::vector<std::string> columns;
};

struct TableInfo {
  std::string name;
  int rootEntity = -1;
  std::vector<Column> columns;  // [0] "_id", [1] "_entity", then properties
  std::vector<IndexInfo> indexes;
  std::map<std::string, int, std::less<>> columnByName;
};

struct JoinTableInfo {
  std::string name;
  int sourceEntity = -1;  // owner of the canonical side
  int sourceSlot = -1;
  int targetEntity = -1;  // destination of the canonical side
  int targetSlot = -1;    // the inverse's slot in the target, or -1
};

struct AttributeInfo {
  std::string name;
  AttributeType type = AttributeType::stringAttributeType;
  bool optional = true;
  Value defaultValue;
  int column = -1;  // in the entity's table
};

enum class RelationshipStorage { foreignKey, inverseForeignKey, joinTable };

struct RelationshipInfo {
  std::string name;
  int destination = -1;
  int inverseSlot = -1;  // slot of the inverse in the destination, or -1
  bool toMany = false;
  int64_t minCount = 0;
  int64_t maxCount = 1;
  bool optional = true;
  DeleteRule deleteRule = DeleteRule::nullifyDeleteRule;
  RelationshipStorage storage = RelationshipStorage::foreignKey;
  // foreignKey: column in the own table. inverseForeignKey: the inverse's
  // column in the destination's table.
  int column = -1;
  int joinTable = -1;
  bool joinIsSource = true;  // this side is the join table's "source"
};

struct EntityInfo {
  std::string name;
  std::string className;
  bool abstract = false;
  int index = -1;
  int parent = -1;
  int root = -1;
  int table = -1;
  std::vector<int> subtree;                     // itself and all descendants
  std::vector<AttributeInfo> attributes;        // inherited first
  std::vector<RelationshipInfo> relationships;  // inherited first
  std::map<std::string, int, std::less<>> attributeByName;
  std::map<std::string, int, std::less<>> relationshipByName;
  std::shared_ptr<const Entity> description;
};

struct Schema {
  std::shared_ptr<const Model> model;
  std::vector<EntityInfo> entities;
  std::vector<TableInfo> tables;
  std::vector<JoinTableInfo> joinTables;
  std::map<std::string, int, std::less<>> entityByName;
  // Parent of each entity, for `isKindOf`.
  std::vector<int> parents;

  // The layout of `model`, which must have passed `Model::validate`.
  static std::shared_ptr<const Schema> make(std::shared_ptr<const Model> model);

  const EntityInfo* entity(std::string_view name) const;
  bool isKindOf(int entity, int ancestor) const;
};

// `name` as a quoted SQL identifier.
std::string quoteName(std::string_view name);

}  // namespace platform::objectstore::detail
