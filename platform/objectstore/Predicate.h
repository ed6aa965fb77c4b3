#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Result.h"
#include "platform/objectstore/ObjectId.h"
#include "platform/objectstore/Value.h"

// Predicates are trees made by builders, never parsed from text. A key path
// names an attribute, possibly through to-one relationships
// ("transcript.startDate"), a to-one relationship (compared with objects),
// "SELF" (the object itself), "entity.name", or any of these attribute paths
// with ".description" appended (the value as text). Key paths are checked
// against the model when a fetch runs; values are always bound, never written
// into SQL text.
namespace platform::objectstore {

class ManagedObject;

enum class ComparisonOperator {
  equalTo,
  notEqualTo,
  lessThan,
  lessThanOrEqualTo,
  greaterThan,
  greaterThanOrEqualTo,
  in,
  contains,
};

// The right side of a comparison: a value, a list of values (for IN), an
// object, or a list of objects.
using ObjectList = std::vector<std::shared_ptr<ManagedObject>>;
using Argument =
    std::variant<Value, std::vector<Value>, std::shared_ptr<ManagedObject>, ObjectList>;

class Predicate {
 public:
  enum class Kind { constant, conjunction, disjunction, comparison };

  struct Comparison {
    std::string keyPath;
    ComparisonOperator op = ComparisonOperator::equalTo;
    Argument argument;
    bool caseInsensitive = false;
  };

  static Predicate constant(bool value);
  static Predicate comparison(std::string keyPath, ComparisonOperator op, Argument argument,
                              bool caseInsensitive = false);
  // An empty AND is true, an empty OR is false.
  static Predicate andPredicate(std::vector<Predicate> subpredicates);
  static Predicate orPredicate(std::vector<Predicate> subpredicates);

  Kind kind() const;
  bool constantValue() const;
  const std::vector<Predicate>& subpredicates() const;
  const Comparison& comparisonValue() const;

  // A readable text form, e.g. `(name ==[c] "x" OR note CONTAINS "y")`.
  std::string predicateFormat() const;

  // Whether `object` satisfies the predicate, judged on its current values.
  // A key path that its entity does not have fails.
  Result<bool> evaluate(const std::shared_ptr<ManagedObject>& object) const;

 private:
  struct Node;
  explicit Predicate(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

}  // namespace platform::objectstore
