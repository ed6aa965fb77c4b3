/*
 * Writes the SQL for the schema's tables and indexes, moves values into and out of statements, and
 * translates compiled predicates into WHERE conditions. `SelectBuilder` gathers state as it goes:
 * each relationship path gets one join and one alias, IN lists are set aside for temporary tables,
 * and other right-hand values are appended to the caller's bindings. Bindings are appended in the
 * order in which their question marks appear in the text, so the two must be kept in step.
 */
#include "platform/objectstore/detail/SqlText.h"

#include "platform/objectstore/detail/Coercion.h"

namespace platform::objectstore::detail {

// A count of 3 gives "?, ?, ?", and 0 gives an empty string.
std::string placeholders(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += i ? ", ?" : "?";
  return out;
}

std::string inListTable(size_t k) { return quoteName("objectstore_in_" + std::to_string(k)); }

std::string createTableText(const TableInfo& table) {
  std::string sql = "CREATE TABLE " + quoteName(table.name) + " (";
  for (size_t c = 0; c < table.columns.size(); ++c) {
    sql += (c ? ", " : "") + quoteName(table.columns[c].name);
    // A column without a declared type is written as a bare name, so SQLite applies no type
    // conversion to what is stored in it.
    if (!table.columns[c].declaredType.empty()) sql += " " + table.columns[c].declaredType;
  }
  return sql + ")";
}

// BINARY is SQLite's default collation, the one the generated comparisons use; an index with
// another collation could not serve them.
std::string createIndexText(const TableInfo& table, const IndexInfo& index) {
  std::string sql = "CREATE INDEX " + quoteName(index.name) + " ON " + quoteName(table.name) + " (";
  for (size_t c = 0; c < index.columns.size(); ++c)
    sql += (c ? ", " : "") + quoteName(index.columns[c]) + " COLLATE BINARY";
  return sql + ")";
}

// The statements must run in this order, as the second indexes the table made by the first. The
// primary key allows each source and target pair once and serves lookups by source; the extra
// index serves lookups from the target side.
std::vector<std::string> createJoinTableText(const JoinTableInfo& join) {
  return {"CREATE TABLE " + quoteName(join.name) +
              " (\"source\" INTEGER NOT NULL, \"target\" INTEGER NOT NULL, "
              "PRIMARY KEY (\"source\", \"target\")) WITHOUT ROWID",
          "CREATE INDEX " + quoteName(join.name + ".target") + " ON " + quoteName(join.name) +
              " (\"target\")"};
}

// Text and data are bound as SQLITE_TRANSIENT, so SQLite copies them and `value` may go away
// before the statement runs. `index` counts from 1, as SQLite's parameters do.
void bindValue(sqlite3_stmt* statement, int index, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
      sqlite3_bind_null(statement, index);
      break;
    case Value::Kind::boolean:
      sqlite3_bind_int64(statement, index, *value.asBool() ? 1 : 0);
      break;
    case Value::Kind::integer:
      sqlite3_bind_int64(statement, index, *value.asInteger());
      break;
    case Value::Kind::real:
      sqlite3_bind_double(statement, index, *value.asDouble());
      break;
    case Value::Kind::text: {
      const std::string& text = *value.text();
      sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
      break;
    }
    case Value::Kind::date:
      sqlite3_bind_double(statement, index, value.asDate()->secondsSince1970);
      break;
    case Value::Kind::data: {
      const auto& bytes = std::get<Bytes>(value.storage());
      // A null pointer would bind NULL, so empty bytes are a zero-length blob.
      if (bytes.empty()) {
        sqlite3_bind_zeroblob(statement, index, 0);
      } else {
        sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
      }
      break;
    }
  }
}

// The inverse of `bindValue`, guided by the attribute's type because booleans and dates are stored
// as plain numbers. `column` counts from 0, unlike a parameter index.
Value columnValue(sqlite3_stmt* statement, int column, AttributeType type) {
  // The NULL test comes before any typed read, since those would turn NULL into 0 or empty text.
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) return Value();
  switch (type) {
    case AttributeType::integer16AttributeType:
    case AttributeType::integer32AttributeType:
    case AttributeType::integer64AttributeType:
      return Value(static_cast<int64_t>(sqlite3_column_int64(statement, column)));
    case AttributeType::booleanAttributeType:
      return Value(sqlite3_column_int64(statement, column) != 0);
    case AttributeType::doubleAttributeType:
      return Value(sqlite3_column_double(statement, column));
    case AttributeType::dateAttributeType:
      return Value(Date{sqlite3_column_double(statement, column)});
    case AttributeType::stringAttributeType: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      const int size = sqlite3_column_bytes(statement, column);
      return Value(std::string(text ? text : "", static_cast<size_t>(size)));
    }
    case AttributeType::binaryDataAttributeType: {
      const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
      const int size = sqlite3_column_bytes(statement, column);
      // A zero-length blob is read as a null pointer; mapping it to empty data keeps it distinct
      // from the NULL handled above.
      return Value(bytes ? Bytes(bytes, bytes + size) : Bytes());
    }
  }
  return Value();
}

// Returns the table alias at the end of a chain of hops, adding joins the first time a chain is
// seen. Each hop must be a to-one relationship with its own column, as the join compares that
// column with the destination's "_id".
std::string SelectBuilder::alias(const std::vector<Hop>& hops) {
  if (hops.empty()) return "t";
  std::vector<std::pair<int, int>> key;
  for (const auto& hop : hops) key.emplace_back(hop.entity, hop.slot);
  auto found = aliases_.find(key);
  if (found != aliases_.end()) return found->second;
  // The shorter chain is resolved first, so its join stands earlier in the text and can be
  // referred to. For a new builder and two hops, the first becomes j1 on t and the second j2 on
  // j1.
  const std::string parent = alias({hops.begin(), hops.end() - 1});
  const Hop& last = hops.back();
  const EntityInfo& from = schema_.entities[last.entity];
  const RelationshipInfo& relationship = from.relationships[last.slot];
  const TableInfo& fromTable = schema_.tables[from.table];
  const TableInfo& toTable = schema_.tables[schema_.entities[relationship.destination].table];
  const std::string name = "j" + std::to_string(aliases_.size() + 1);
  // LEFT JOIN keeps rows whose relationship is empty; the joined columns are then NULL, and an
  // inner join would drop the row even if another branch of an OR matched it.
  joins_ += " LEFT JOIN " + quoteName(toTable.name) + " AS " + name + " ON " + name +
            ".\"_id\" = " + parent + "." + quoteName(fromTable.columns[relationship.column].name);
  aliases_.emplace(std::move(key), name);
  return name;
}

// Called for the effect `alias` has on `joins_`. Later requests for the same hops find the stored
// alias and add nothing.
void SelectBuilder::collectJoins(const CompiledPredicate& predicate) {
  if (predicate.comparison) alias(predicate.comparison->path.hops);
  for (const auto& child : predicate.children) collectJoins(child);
}

std::string SelectBuilder::expression(const CompiledPath& path, bool caseInsensitive) {
  const std::string base = alias(path.hops);
  const EntityInfo& entity = schema_.entities[path.entity];
  const TableInfo& table = schema_.tables[entity.table];
  std::string expr;
  switch (path.target) {
    case CompiledPath::Target::self:
      return base + ".\"_id\"";
    case CompiledPath::Target::toOne:
      // The column already holds the destination's "_id", so comparing the related object needs no
      // join for this last step.
      return base + "." + quoteName(table.columns[entity.relationships[path.slot].column].name);
    case CompiledPath::Target::entityName:
      expr = base + ".\"_entity\"";
      break;
    case CompiledPath::Target::attribute:
      expr = base + "." + quoteName(table.columns[entity.attributes[path.slot].column].name);
      if (path.description)
        expr = "objectstore_description(" + expr + ", " +
               std::to_string(static_cast<int>(path.type)) + ")";
      break;
  }
  // Folding goes outermost, so it also applies to the output of the description function.
  if (caseInsensitive) expr = "objectstore_fold(" + expr + ")";
  return expr;
}

std::string SelectBuilder::comparison(const CompiledComparison& c, std::vector<Value>& bindings) {
  // Case folding is limited to operands that yield text. Only the column side is folded here; the
  // right-hand value is bound as given.
  const bool text = c.path.target == CompiledPath::Target::entityName || c.path.description ||
                    (c.path.target == CompiledPath::Target::attribute &&
                     categoryOf(c.path.type) == ValueCategory::text);
  const std::string left = expression(c.path, c.caseInsensitive && text);
  if (c.op == ComparisonOperator::in) {
    std::vector<Value> list;
    if (c.path.isObject()) {
      // Objects without a row are left out, as no stored row can refer to them.
      for (const auto& object : c.objects)
        if (object.row != 0) list.push_back(Value(object.row));
    } else {
      list = c.values;
    }
    // The values do not go into `bindings`, so the SQL has no question mark for them and stays the
    // same whatever the length of the list.
    inLists_.push_back(std::move(list));
    return left + " IN (SELECT \"v\" FROM temp." + inListTable(c.inList) + ")";
  }
  Value right;
  // A null object leaves `right` null, so with IS it finds rows where the relationship is empty.
  // With IS NOT, row 0 has the opposite effect and lets every row through.
  if (c.path.isObject()) {
    // Row 0 is never used, so an object without a row here matches nothing.
    if (!c.nullObject) right = Value(c.objects.empty() ? int64_t{0} : c.objects.front().row);
  } else {
    right = c.values.front();
  }
  bindings.push_back(std::move(right));
  switch (c.op) {
    case ComparisonOperator::equalTo:
      // IS and IS NOT treat NULL as an ordinary value: NULL IS NOT 'x' is true, whereas <> would
      // give NULL and lose the row.
      return left + " IS ?";
    case ComparisonOperator::notEqualTo:
      return left + " IS NOT ?";
    case ComparisonOperator::lessThan:
      return left + " < ?";
    case ComparisonOperator::lessThanOrEqualTo:
      return left + " <= ?";
    case ComparisonOperator::greaterThan:
      return left + " > ?";
    case ComparisonOperator::greaterThanOrEqualTo:
      return left + " >= ?";
    case ComparisonOperator::contains:
      // Bytes, not characters: instr on text skips continuation bytes, which
      // would part ways with the in-memory search on ill-formed text.
      return "instr(CAST(" + left + " AS BLOB), CAST(? AS BLOB)) > 0";
    case ComparisonOperator::in:
      break;
  }
  return "0";
}

std::string SelectBuilder::condition(const CompiledPredicate& predicate,
                                     std::vector<Value>& bindings) {
  switch (predicate.kind) {
    case Predicate::Kind::constant:
      return predicate.constant ? "1" : "0";
    case Predicate::Kind::conjunction:
    case Predicate::Kind::disjunction: {
      // An empty AND is true and an empty OR is false, the neutral value of each.
      if (predicate.children.empty())
        return predicate.kind == Predicate::Kind::conjunction ? "1" : "0";
      const char* joiner = predicate.kind == Predicate::Kind::conjunction ? " AND " : " OR ";
      std::string out;
      // The parentheses keep a nested OR together, since AND binds tighter in SQL. Two children
      // such as age > 3 and a true constant give (t."age" > ?) AND (1), with 3 as the only
      // binding.
      for (size_t i = 0; i < predicate.children.size(); ++i)
        out +=
            (i ? joiner : "") + std::string("(") + condition(predicate.children[i], bindings) + ")";
      return out;
    }
    case Predicate::Kind::comparison:
      return comparison(*predicate.comparison, bindings);
  }
  return "0";
}

}  // namespace platform::objectstore::detail
