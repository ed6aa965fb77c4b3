/*
 * Turns operators, key paths and constants into predicate trees, with the operators' texts kept in
 * one table that serves both directions of conversion. `predicate` makes a single comparison from
 * an operator; the three searches go through a shared helper that makes one comparison per key
 * path and joins them with OR. The `+` and `|` operators then combine finished predicates into
 * larger ones.
 */
#include "FoundationKit/CoreData/PredicateBuilders.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace foundationkit {
namespace {

namespace os = platform::objectstore;

// A new operator needs a row here and a larger size. The size is fixed, so a row left out would be
// filled with `and_` and an empty text, and the empty string would then parse as AND.
constexpr std::array<std::pair<PredicateOperator, std::string_view>, 9> operatorTexts{{
    {PredicateOperator::and_, "AND"},
    {PredicateOperator::or_, "OR"},
    {PredicateOperator::in, "IN"},
    {PredicateOperator::equal, "=="},
    {PredicateOperator::notEqual, "!="},
    {PredicateOperator::greaterThan, ">"},
    {PredicateOperator::greaterThanOrEqual, ">="},
    {PredicateOperator::lessThan, "<"},
    {PredicateOperator::lessThanOrEqual, "<="},
}};

os::Predicate searchOver(const std::vector<std::string>& keyPaths, os::ComparisonOperator op,
                         const os::Argument& constant, std::string_view suffix = {}) {
  std::vector<os::Predicate> comparisons;
  comparisons.reserve(keyPaths.size());
  // The suffix goes on each path in turn, so "name" with ".description" becomes
  // "name.description"; the last argument makes the comparison ignore case.
  for (const auto& keyPath : keyPaths)
    comparisons.push_back(
        os::Predicate::comparison(keyPath + std::string(suffix), op, constant, true));
  return os::Predicate::orPredicate(std::move(comparisons));
}

}  // namespace

std::string_view toString(PredicateOperator op) {
  for (const auto& [candidate, text] : operatorTexts)
    if (candidate == op) return text;
  // Every enumerator has a row, so only a value cast from outside the enum gets here.
  return "==";
}

std::optional<PredicateOperator> predicateOperatorFromString(std::string_view text) {
  for (const auto& [op, candidate] : operatorTexts)
    if (candidate == text) return op;
  return std::nullopt;
}

os::Predicate predicate(std::string attribute, os::Argument value, PredicateOperator operation) {
  os::ComparisonOperator op;
  switch (operation) {
    case PredicateOperator::in:
      op = os::ComparisonOperator::in;
      break;
    case PredicateOperator::equal:
      op = os::ComparisonOperator::equalTo;
      break;
    case PredicateOperator::notEqual:
      op = os::ComparisonOperator::notEqualTo;
      break;
    case PredicateOperator::greaterThan:
      op = os::ComparisonOperator::greaterThan;
      break;
    case PredicateOperator::greaterThanOrEqual:
      op = os::ComparisonOperator::greaterThanOrEqualTo;
      break;
    case PredicateOperator::lessThan:
      op = os::ComparisonOperator::lessThan;
      break;
    case PredicateOperator::lessThanOrEqual:
      op = os::ComparisonOperator::lessThanOrEqualTo;
      break;
    // Rejecting these, and by `default` any value outside the enum, means `op` is set on every
    // path that reaches the comparison.
    case PredicateOperator::and_:
    case PredicateOperator::or_:
    default:
      throw std::invalid_argument("\"" + std::string(toString(operation)) +
                                  "\" does not compare a key path with a value");
  }
  return os::Predicate::comparison(std::move(attribute), op, std::move(value));
}

os::Predicate caseInsensitiveSearchIn(const std::vector<std::string>& texts,
                                      const std::vector<std::string>& keyPaths) {
  // All the texts become one list constant, so three texts over two key paths make two
  // comparisons, not six.
  std::vector<os::Value> values(texts.begin(), texts.end());
  return searchOver(keyPaths, os::ComparisonOperator::in, os::Argument(std::move(values)));
}

os::Predicate caseInsensitiveSearchEqual(const std::string& text,
                                         const std::vector<std::string>& keyPaths) {
  return searchOver(keyPaths, os::ComparisonOperator::equalTo, os::Argument(os::Value(text)));
}

os::Predicate caseInsensitiveSearchContains(const std::string& text,
                                            const std::vector<std::string>& keyPaths) {
  return searchOver(keyPaths, os::ComparisonOperator::contains, os::Argument(os::Value(text)),
                    ".description");
}

}  // namespace foundationkit

namespace platform::objectstore {

// `+` binds tighter than `|` in C++, so `a + b | c` reads as (a AND b) OR c.
Predicate operator+(const Predicate& left, const Predicate& right) {
  return Predicate::andPredicate({left, right});
}

Predicate operator|(const Predicate& left, const Predicate& right) {
  return Predicate::orPredicate({left, right});
}

}  // namespace platform::objectstore
