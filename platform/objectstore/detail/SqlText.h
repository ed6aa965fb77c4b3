#pragma once

#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

#include "platform/objectstore/detail/CompiledPredicate.h"
#include "platform/objectstore/detail/Schema.h"

// SQL text made from a schema and compiled predicates. Only names from the
// model reach the text, always quoted; every value becomes a placeholder, and
// the text depends only on the shape of what it is made from.
namespace platform::objectstore::detail {

std::string placeholders(size_t count);
// The temporary table that holds the values of the k-th IN list of a query.
std::string inListTable(size_t k);

std::string createTableText(const TableInfo& table);
std::string createIndexText(const TableInfo& table, const IndexInfo& index);
std::vector<std::string> createJoinTableText(const JoinTableInfo& join);

void bindValue(sqlite3_stmt* statement, int index, const Value& value);
Value columnValue(sqlite3_stmt* statement, int column, AttributeType type);

// Builds the FROM additions and the WHERE condition of one select over the
// table of `entity`, aliased "t". Each to-one hop of a key path becomes one
// LEFT JOIN, shared by every path that starts with the same hops.
class SelectBuilder {
 public:
  SelectBuilder(const Schema& schema, int entity) : schema_(schema), entity_(entity) {}

  void collectJoins(const CompiledPredicate& predicate);
  // The alias of the row that `hops` lead to; "t" for no hops.
  std::string alias(const std::vector<Hop>& hops);
  std::string joinText() const { return joins_; }

  // Appends the values of the condition's placeholders to `bindings`, in the
  // order in which they appear in the text.
  std::string condition(const CompiledPredicate& predicate, std::vector<Value>& bindings);
  std::string expression(const CompiledPath& path, bool caseInsensitive);
  std::vector<std::vector<Value>> takeInLists() { return std::move(inLists_); }

 private:
  std::string comparison(const CompiledComparison& comparison, std::vector<Value>& bindings);

  const Schema& schema_;
  int entity_;
  std::map<std::vector<std::pair<int, int>>, std::string> aliases_;
  std::string joins_;
  std::vector<std::vector<Value>> inLists_;
};

}  // namespace platform::objectstore::detail
