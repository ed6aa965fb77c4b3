/*
 * Builds predicate trees, prints them as text and passes them on for evaluation. The factories
 * fill a shared Node and wrap it in a Predicate, the accessors read it back, and predicateFormat
 * walks the tree recursively. Matching against an object is left to detail::ObjectGraph.
 */
#include "platform/objectstore/Predicate.h"

#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/detail/ObjectGraph.h"

namespace platform::objectstore {

// `kind` decides which of the other fields counts; the rest keep their defaults. An untouched Node
// is the constant true.
struct Predicate::Node {
  Kind kind = Kind::constant;
  bool constant = true;
  std::vector<Predicate> children;
  Comparison comparison;
};

Predicate Predicate::constant(bool value) {
  // The kind is not set because a new Node is already a constant.
  auto node = std::make_shared<Node>();
  node->constant = value;
  return Predicate(std::move(node));
}

Predicate Predicate::comparison(std::string keyPath, ComparisonOperator op, Argument argument,
                                bool caseInsensitive) {
  auto node = std::make_shared<Node>();
  node->kind = Kind::comparison;
  node->comparison = {std::move(keyPath), op, std::move(argument), caseInsensitive};
  return Predicate(std::move(node));
}

Predicate Predicate::andPredicate(std::vector<Predicate> subpredicates) {
  auto node = std::make_shared<Node>();
  node->kind = Kind::conjunction;
  node->children = std::move(subpredicates);
  return Predicate(std::move(node));
}

Predicate Predicate::orPredicate(std::vector<Predicate> subpredicates) {
  auto node = std::make_shared<Node>();
  node->kind = Kind::disjunction;
  node->children = std::move(subpredicates);
  return Predicate(std::move(node));
}

// The accessors do not check the kind: a comparison, for instance, returns an empty list of
// subpredicates.
Predicate::Kind Predicate::kind() const { return node_->kind; }
bool Predicate::constantValue() const { return node_->constant; }
const std::vector<Predicate>& Predicate::subpredicates() const { return node_->children; }
const Predicate::Comparison& Predicate::comparisonValue() const { return node_->comparison; }

namespace {

const char* operatorText(ComparisonOperator op) {
  switch (op) {
    case ComparisonOperator::equalTo:
      return "==";
    case ComparisonOperator::notEqualTo:
      return "!=";
    case ComparisonOperator::lessThan:
      return "<";
    case ComparisonOperator::lessThanOrEqualTo:
      return "<=";
    case ComparisonOperator::greaterThan:
      return ">";
    case ComparisonOperator::greaterThanOrEqualTo:
      return ">=";
    case ComparisonOperator::in:
      return "IN";
    case ComparisonOperator::contains:
      return "CONTAINS";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

std::string objectText(const std::shared_ptr<ManagedObject>& object) {
  if (!object) return "nil";
  return "<" + object->objectID().uriRepresentation() + ">";
}

// Tries the single value, then the single object; what remains is a list, printed in braces with
// commas, so an empty list gives "{}".
std::string argumentText(const Argument& argument) {
  if (const auto* value = std::get_if<Value>(&argument)) return value->debugDescription();
  if (const auto* object = std::get_if<std::shared_ptr<ManagedObject>>(&argument))
    return objectText(*object);
  std::string out = "{";
  if (const auto* values = std::get_if<std::vector<Value>>(&argument)) {
    for (size_t i = 0; i < values->size(); ++i)
      out += (i ? ", " : "") + (*values)[i].debugDescription();
  } else {
    const auto& objects = std::get<ObjectList>(argument);
    for (size_t i = 0; i < objects.size(); ++i) out += (i ? ", " : "") + objectText(objects[i]);
  }
  return out + "}";
}

}  // namespace

std::string Predicate::predicateFormat() const {
  switch (node_->kind) {
    case Kind::constant:
      return node_->constant ? "TRUEPREDICATE" : "FALSEPREDICATE";
    case Kind::conjunction:
    case Kind::disjunction: {
      // An empty AND holds for everything and an empty OR for nothing, so they print like the
      // constants.
      if (node_->children.empty())
        return node_->kind == Kind::conjunction ? "TRUEPREDICATE" : "FALSEPREDICATE";
      const char* joiner = node_->kind == Kind::conjunction ? " AND " : " OR ";
      std::string out = "(";
      // Children bring their own parentheses, which keeps the grouping clear: a AND with an OR
      // inside prints as "(x AND (y OR z))".
      for (size_t i = 0; i < node_->children.size(); ++i)
        out += (i ? joiner : "") + node_->children[i].predicateFormat();
      return out + ")";
    }
    case Kind::comparison: {
      const Comparison& c = node_->comparison;
      // A case-insensitive equalTo on name starts with "name ==[c] ", followed by the argument.
      return c.keyPath + " " + operatorText(c.op) + (c.caseInsensitive ? "[c]" : "") + " " +
             argumentText(c.argument);
    }
  }
  return {};
}

Result<bool> Predicate::evaluate(const std::shared_ptr<ManagedObject>& object) const {
  return detail::ObjectGraph::evaluate(object, *this);
}

}  // namespace platform::objectstore
