#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objectstore/Predicate.h"

namespace foundationkit {

// The operators of `predicate(attribute, value, operation)`. `and_` and
// `or_` carry a trailing underscore because `and` and `or` are taken.
enum class PredicateOperator {
  and_,
  or_,
  in,
  equal,
  notEqual,
  greaterThan,
  greaterThanOrEqual,
  lessThan,
  lessThanOrEqual,
};

// "AND", "OR", "IN", "==", "!=", ">", ">=", "<", "<=".
std::string_view toString(PredicateOperator op);
// Exactly those nine texts; anything else (such as "=<") is absent.
std::optional<PredicateOperator> predicateOperatorFromString(std::string_view text);

// "<attribute> <operator> <value>": the attribute is a key path checked
// against the model when a fetch runs, the value is always bound. `and_`
// and `or_` join predicates, not a key path and a value, so they are
// rejected with `std::invalid_argument`.
platform::objectstore::Predicate predicate(std::string attribute,
                                           platform::objectstore::Argument value,
                                           PredicateOperator operation);

// The OR, over the key paths in order, of case-insensitive comparisons of
// each key path with the same constant: IN the texts, equal to the text, or
// (on the key path's ".description") containing the text. No key paths give
// an empty OR, which matches nothing. Case folding is Unicode's full folding,
// and "contains" looks for the text literally ("%" and "_" are no
// wildcards).
platform::objectstore::Predicate caseInsensitiveSearchIn(const std::vector<std::string>& texts,
                                                         const std::vector<std::string>& keyPaths);
platform::objectstore::Predicate caseInsensitiveSearchEqual(
    const std::string& text, const std::vector<std::string>& keyPaths);
platform::objectstore::Predicate caseInsensitiveSearchContains(
    const std::string& text, const std::vector<std::string>& keyPaths);

}  // namespace foundationkit

// Declared in the predicates' own namespace so that argument-dependent
// lookup finds them wherever predicates are combined.
namespace platform::objectstore {

// The AND of the two, left first.
Predicate operator+(const Predicate& left, const Predicate& right);
// The OR of the two, left first.
Predicate operator|(const Predicate& left, const Predicate& right);

}  // namespace platform::objectstore
