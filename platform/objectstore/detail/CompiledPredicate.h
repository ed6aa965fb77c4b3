#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"
#include "platform/objectstore/Predicate.h"
#include "platform/objectstore/detail/Schema.h"

// A predicate or sort key checked against one entity of a schema: every key
// path resolved to slots, every constant brought to the form that both the
// SQL and the in-memory evaluation use (Booleans as integers, case-folded
// text for case-insensitive comparisons).
namespace platform::objectstore::detail {

// One hop through a to-one relationship: `slot` of `entity`.
struct Hop {
  int entity = -1;
  int slot = -1;
  friend bool operator==(const Hop&, const Hop&) = default;
};

struct CompiledPath {
  enum class Target { attribute, toOne, self, entityName };
  std::vector<Hop> hops;
  Target target = Target::attribute;
  int entity = -1;  // where the final property is looked up
  int slot = -1;    // attribute or relationship slot of `entity`
  AttributeType type = AttributeType::stringAttributeType;
  bool description = false;  // ".description": the value as text
  std::string keyPath;

  bool isObject() const { return target == Target::toOne || target == Target::self; }
};

// An object given as a constant: its identity for the in-memory side, and
// its row for the SQL side (0 when it has none in this store).
struct ObjectConstant {
  const ManagedObject* object = nullptr;
  int table = -1;
  int64_t row = 0;
};

struct CompiledComparison {
  CompiledPath path;
  ComparisonOperator op = ComparisonOperator::equalTo;
  bool caseInsensitive = false;
  std::vector<Value> values;            // for value comparisons
  std::vector<ObjectConstant> objects;  // for object comparisons
  bool nullObject = false;              // an object comparison with nil
  int inList = -1;                      // ordinal of an IN list
};

struct CompiledPredicate {
  Predicate::Kind kind = Predicate::Kind::constant;
  bool constant = true;
  std::vector<CompiledPredicate> children;
  std::shared_ptr<CompiledComparison> comparison;
  int inListCount = 0;  // on the root only
};

struct CompiledSort {
  CompiledPath path;
  bool ascending = true;
};

// `storeIdentifier` decides which object constants have rows in the store.
Result<CompiledPath> compileKeyPath(const Schema& schema, int entity, std::string_view keyPath);
Result<CompiledPredicate> compilePredicate(const Schema& schema, int entity,
                                           const Predicate& predicate,
                                           std::string_view storeIdentifier);
Result<CompiledSort> compileSort(const Schema& schema, int entity, std::string_view keyPath,
                                 bool ascending);

// The text form of `value` for ".description": text as it is, numbers in
// decimal, Booleans as 1 or 0, dates as "YYYY-MM-DD HH:MM:SS +0000", bytes as
// lowercase hexadecimal in angle brackets.
Value describedValue(const Value& value, AttributeType type);

}  // namespace platform::objectstore::detail
