#pragma once

#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Result.h"
#include "platform/objectstore/StoreDescription.h"
#include "platform/objectstore/detail/CompiledPredicate.h"
#include "platform/objectstore/detail/Schema.h"

// One loaded store: an SQLite connection with the tables of a schema. Every
// call takes the store's lock, so contexts on different threads share it;
// writes run in `BEGIN IMMEDIATE` transactions with a busy timeout, so other
// processes that open the same file wait for each other instead of failing.
namespace platform::objectstore::detail {

class Store {
 public:
  // Opens or creates the store and brings an older schema forward when the
  // description allows it. Nothing is written to a file that is not an
  // object store, nor to one whose model cannot be brought forward.
  static Result<std::shared_ptr<Store>> open(const StoreDescription& description,
                                             std::shared_ptr<const Schema> schema);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& identifier() const { return identifier_; }
  const Schema& schema() const { return *schema_; }
  const std::shared_ptr<const Schema>& sharedSchema() const { return schema_; }

  // Called with the text of every statement that runs, placeholders unfilled.
  // It runs under the store's lock and must not call back into the store.
  void setStatementObserver(std::function<void(std::string_view)> observer);

  struct Row {
    int entity = -1;
    int64_t id = 0;
    bool hasValues = false;
    std::vector<Value> values;                        // per attribute slot
    std::vector<std::optional<int64_t>> foreignKeys;  // per relationship slot
  };

  struct Query {
    int entity = -1;
    const CompiledPredicate* predicate = nullptr;  // null: every row
    std::vector<CompiledSort> sort;
    int64_t limit = 0;  // 0: no limit
    bool values = true;
  };

  Result<std::vector<Row>> fetch(const Query& query);
  Result<int64_t> count(const Query& query);
  // The stored row, or absent when there is none.
  Result<std::optional<Row>> row(int table, int64_t id);
  // The entity of a stored row, or absent.
  Result<std::optional<int>> entityOfRow(int table, int64_t id);
  // The (entity, id) pairs that relationship `slot` of `entity` reaches from
  // row `id`.
  Result<std::vector<std::pair<int, int64_t>>> related(int entity, int slot, int64_t id);
  // Reserves `count` new ids of `table` in a transaction of its own.
  Result<std::vector<int64_t>> reserve(int table, size_t count);

  // A row to write: an insert of this save (by index into `inserts`) or a
  // stored row.
  struct RowRef {
    int insert = -1;
    int64_t row = 0;
  };
  struct RowWrite {
    int entity = -1;
    RowRef ref;
    std::vector<Value> values;                       // per attribute slot
    std::vector<std::optional<RowRef>> foreignKeys;  // per relationship slot
  };
  struct JoinWrite {
    int joinTable = -1;
    RowRef source;
    std::vector<RowRef> targets;
  };
  struct ChangeSet {
    std::vector<RowWrite> inserts;  // ref.row 0: reserve a row in the save
    std::vector<RowWrite> updates;
    std::vector<std::pair<int, int64_t>> deletes;  // (entity, id)
    std::vector<JoinWrite> joins;
    std::vector<int64_t> assigned;  // out: the row of each insert
  };
  // One transaction: inserts, updates, join rows, then deletes together with
  // every stored reference to the deleted rows. Any failure rolls it back.
  Result<void> write(ChangeSet& changes);

  // Deletes the rows that `query` selects in one transaction, with the
  // relationships' cascade and deny rules; every stored reference to a
  // deleted row is removed.
  Result<int64_t> batchDelete(const Query& query);

 private:
  class Statement;
  Store(sqlite3* db, std::shared_ptr<const Schema> schema);

  Result<void> prepareLocked(const StoreDescription& description);
  sqlite3_stmt* statement(const std::string& sql);
  Error sqliteError(const std::string& what, int code) const;
  Result<void> exec(const std::string& sql);
  Result<void> rollbackAfter(Error error);

  struct SelectText {
    std::string sql;
    std::vector<Value> bindings;
    std::vector<std::vector<Value>> inLists;
    std::vector<int> columnOfSlot;  // unused for id-only selects
  };
  Result<SelectText> selectText(const Query& query, const std::string& what);
  Result<void> fillInLists(const std::vector<std::vector<Value>>& inLists);
  void clearInLists(size_t count);
  Row readRow(sqlite3_stmt* statement, int entity, int firstColumn, bool values);
  Result<std::vector<std::pair<int, int64_t>>> selectIds(const Query& query);
  Result<std::vector<int64_t>> reserveLocked(int table, size_t count);
  // Deletes the rows (entity, id) with every stored reference to them, set
  // by set: a statement per table and per reference, not per row.
  Result<void> deleteRowsLocked(const std::vector<std::pair<int, int64_t>>& rows);
  Result<std::vector<std::pair<int, int64_t>>> relatedLocked(int entity, int slot, int64_t id);

  sqlite3* db_;
  std::shared_ptr<const Schema> schema_;
  std::string identifier_;
  std::mutex mutex_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
  std::function<void(std::string_view)> observer_;
};

}  // namespace platform::objectstore::detail
