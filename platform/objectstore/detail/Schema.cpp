/*
 * Turns a validated model into the tables, join tables, indexes and property slots that SQL text
 * is later built from. `Schema::make` works in passes whose order matters: entity indexes and
 * parents, then one table per root, then property lists filled from parent to child, then name
 * maps, and after those the storage of relationships, which looks up slots and columns by name on
 * both sides. Entities, tables and relationships refer to each other by position in their vectors,
 * so nothing may be reordered once an index has been handed out.
 */
#include "platform/objectstore/detail/Schema.h"

#include <algorithm>
#include <functional>

namespace platform::objectstore::detail {
namespace {

// Matches the way `bindValue` writes each kind of value: booleans go in as 0 or 1 and dates as a
// floating-point count of seconds, hence INTEGER and REAL.
std::string declaredType(AttributeType type) {
  switch (type) {
    case AttributeType::integer16AttributeType:
    case AttributeType::integer32AttributeType:
    case AttributeType::integer64AttributeType:
    case AttributeType::booleanAttributeType:
      return "INTEGER";
    case AttributeType::doubleAttributeType:
    case AttributeType::dateAttributeType:
      return "REAL";
    case AttributeType::stringAttributeType:
      return "TEXT";
    case AttributeType::binaryDataAttributeType:
      return "BLOB";
  }
  return {};
}

// A name that is already present gives back its existing index, so two entities of one tree that
// declare the same property name share a column, which keeps the type it was first given.
int addColumn(TableInfo& table, const std::string& name, std::string type) {
  auto it = table.columnByName.find(name);
  if (it != table.columnByName.end()) return it->second;
  const int index = static_cast<int>(table.columns.size());
  table.columns.push_back({name, std::move(type)});
  table.columnByName.emplace(name, index);
  return index;
}

}  // namespace

// Embedded quotes are doubled, as SQL requires: a"b becomes "a""b".
std::string quoteName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The result points into `entities`, so it is valid only while the schema lives. An unknown name
// gives null.
const EntityInfo* Schema::entity(std::string_view name) const {
  auto it = entityByName.find(name);
  return it == entityByName.end() ? nullptr : &entities[it->second];
}

// The walk starts at the entity itself, so an entity counts as a kind of itself. A negative index
// gives false.
bool Schema::isKindOf(int entity, int ancestor) const {
  for (int e = entity; e >= 0; e = parents[e])
    if (e == ancestor) return true;
  return false;
}

std::shared_ptr<const Schema> Schema::make(std::shared_ptr<const Model> model) {
  auto schema = std::make_shared<Schema>();
  schema->model = model;
  const auto& list = model->entities;
  const int count = static_cast<int>(list.size());
  std::map<const Entity*, int> indexOf;
  for (int i = 0; i < count; ++i) indexOf[list[i].get()] = i;

  schema->entities.resize(count);
  // Roots keep the parent -1, which is what ends each walk up the tree.
  schema->parents.assign(count, -1);
  for (int i = 0; i < count; ++i) {
    EntityInfo& info = schema->entities[i];
    info.name = list[i]->name;
    info.className = list[i]->managedObjectClassName;
    info.abstract = list[i]->isAbstract;
    info.index = i;
    info.description = list[i];
    if (auto parent = list[i]->superentity()) info.parent = indexOf.at(parent.get());
    schema->parents[i] = info.parent;
    schema->entityByName.emplace(info.name, i);
  }
  for (int i = 0; i < count; ++i) {
    int root = i;
    while (schema->entities[root].parent >= 0) root = schema->entities[root].parent;
    schema->entities[i].root = root;
    // Puts `i` into its own subtree and into that of each of its ancestors.
    for (int e = i; e >= 0; e = schema->entities[e].parent)
      schema->entities[e].subtree.push_back(i);
  }
  // Keep each subtree in model order, the entity itself first.
  for (auto& info : schema->entities) {
    std::sort(info.subtree.begin(), info.subtree.end());
    // With Dog 0, Animal 1 and Cat 2, where Animal is the parent of both, the subtree of Animal
    // turns from 0, 1, 2 into 1, 0, 2.
    std::stable_partition(info.subtree.begin(), info.subtree.end(),
                          [&](int e) { return e == info.index; });
  }

  // Tables, one per root, in model order.
  for (int i = 0; i < count; ++i) {
    if (schema->entities[i].parent >= 0) continue;
    TableInfo table;
    table.name = schema->entities[i].name;
    table.rootEntity = i;
    // These two must come first, because positions 0 and 1 are reserved for them in every table.
    addColumn(table, "_id", "INTEGER PRIMARY KEY");
    addColumn(table, "_entity", "TEXT NOT NULL");
    schema->entities[i].table = static_cast<int>(schema->tables.size());
    schema->tables.push_back(std::move(table));
  }
  // A root may stand after its descendants in the model, so this needs a loop of its own, run when
  // every root has its table.
  for (int i = 0; i < count; ++i) {
    EntityInfo& info = schema->entities[i];
    info.table = schema->entities[info.root].table;
    TableInfo& table = schema->tables[info.table];
    for (const auto& attribute : list[i]->attributes())
      addColumn(table, attribute->name, declaredType(attribute->attributeType));
    for (const auto& relationship : list[i]->relationships())
      if (!relationship->isToMany()) addColumn(table, relationship->name, "INTEGER");
  }

  // Properties, inherited first, so that a slot means the same along a tree.
  std::function<void(int)> fill = [&](int i) {
    EntityInfo& info = schema->entities[i];
    // The entity may have been filled already as the parent of an earlier one; going on would
    // append its own properties a second time.
    if (!info.attributes.empty() || !info.relationships.empty()) return;
    if (info.parent >= 0) {
      fill(info.parent);
      const EntityInfo& parent = schema->entities[info.parent];
      // Copying the parent's lists first keeps its slots valid in the child: if the parent has
      // attributes 0 and 1, the child's first own attribute gets slot 2.
      info.attributes = parent.attributes;
      info.relationships = parent.relationships;
    }
    const TableInfo& table = schema->tables[info.table];
    for (const auto& attribute : list[i]->attributes()) {
      AttributeInfo a;
      a.name = attribute->name;
      a.type = attribute->attributeType;
      a.optional = attribute->isOptional;
      a.defaultValue = attribute->defaultValue;
      a.column = table.columnByName.at(a.name);
      info.attributes.push_back(std::move(a));
    }
    for (const auto& relationship : list[i]->relationships()) {
      RelationshipInfo r;
      r.name = relationship->name;
      r.destination = indexOf.at(relationship->destinationEntity.lock().get());
      r.toMany = relationship->isToMany();
      r.minCount = relationship->minCount;
      r.maxCount = relationship->maxCount;
      r.optional = relationship->isOptional;
      r.deleteRule = relationship->deleteRule;
      // Storage, column and inverse slot keep their defaults for now, since finding the inverse's
      // slot needs the destination's name map.
      info.relationships.push_back(std::move(r));
    }
  };
  for (int i = 0; i < count; ++i) fill(i);
  // `fill` stops at an entity that has properties already, so an entity with
  // none of its own still inherits; name maps come last.
  for (auto& info : schema->entities) {
    for (int k = 0; k < static_cast<int>(info.attributes.size()); ++k)
      info.attributeByName.emplace(info.attributes[k].name, k);
    for (int k = 0; k < static_cast<int>(info.relationships.size()); ++k)
      info.relationshipByName.emplace(info.relationships[k].name, k);
  }

  // Storage of relationships, decided where they are declared and copied to
  // the entities that inherit them.
  std::map<const Relationship*, RelationshipInfo> decided;
  for (int i = 0; i < count; ++i) {
    const EntityInfo& info = schema->entities[i];
    for (const auto& relationship : list[i]->relationships()) {
      RelationshipInfo r = info.relationships[info.relationshipByName.at(relationship->name)];
      const EntityInfo& destination = schema->entities[r.destination];
      auto inverse = relationship->inverseRelationship.lock();
      if (inverse) r.inverseSlot = destination.relationshipByName.at(inverse->name);
      // A to-one side has a column of its own whatever its inverse is, so a one-to-one pair is
      // stored twice, once on each side.
      if (!r.toMany) {
        r.storage = RelationshipStorage::foreignKey;
        r.column = schema->tables[info.table].columnByName.at(r.name);
      } else if (inverse && !inverse->isToMany()) {
        r.storage = RelationshipStorage::inverseForeignKey;
        r.column = schema->tables[destination.table].columnByName.at(inverse->name);
      } else {
        r.storage = RelationshipStorage::joinTable;
        const std::pair<std::string, std::string> self{info.name, r.name};
        const auto owner = inverse ? inverse->entity() : nullptr;
        // Both sides of a many-to-many pair make this comparison, and the smaller name pair owns
        // the table: Post.tags comes before Tag.posts, so the table is "Post.tags". Equality must
        // count as canonical, or a relationship that is its own inverse would get no table.
        const bool canonical =
            !inverse || self <= std::pair<std::string, std::string>{owner->name, inverse->name};
        r.joinIsSource = canonical;
        if (canonical) {
          JoinTableInfo join;
          join.name = info.name + "." + r.name;
          join.sourceEntity = i;
          join.sourceSlot = info.relationshipByName.at(r.name);
          join.targetEntity = r.destination;
          join.targetSlot = r.inverseSlot;
          r.joinTable = static_cast<int>(schema->joinTables.size());
          schema->joinTables.push_back(std::move(join));
        }
      }
      decided[relationship.get()] = r;
    }
  }
  // The non-canonical side of a join learns its table from the other side.
  for (auto& [declared, r] : decided) {
    // This waits until all sides are decided because the canonical side may be declared later in
    // the model. A side without an inverse is canonical, so those that pass this test do have one.
    if (r.storage != RelationshipStorage::joinTable || r.joinIsSource) continue;
    auto inverse = declared->inverseRelationship.lock();
    r.joinTable = decided.at(inverse.get()).joinTable;
  }
  for (int i = 0; i < count; ++i) {
    EntityInfo& info = schema->entities[i];
    // Overwrites inherited slots as well as own ones. The column numbers stay right in descendants
    // because the whole tree shares one table.
    for (int e = i; e >= 0; e = schema->entities[e].parent)
      for (const auto& relationship : list[e]->relationships())
        info.relationships[info.relationshipByName.at(relationship->name)] =
            decided.at(relationship.get());
  }

  // Indexes: the model's fetch indexes and one per to-one column, which
  // to-many reads and deletes look rows up by.
  for (int i = 0; i < count; ++i) {
    TableInfo& table = schema->tables[schema->entities[i].table];
    // Only an entity's own declarations are visited, so an inherited relationship does not add its
    // index again for each descendant.
    for (const auto& index : list[i]->indexes)
      table.indexes.push_back({index.name, index.attributeNames});
    for (const auto& relationship : list[i]->relationships())
      if (!relationship->isToMany())
        table.indexes.push_back({table.name + "." + relationship->name, {relationship->name}});
  }
  return schema;
}

}  // namespace platform::objectstore::detail
