/*
 * Keeps the rows of an object model in one SQLite connection and runs fetches, counts, saves and
 * deletes on them as generated SQL. Opening checks the file, connects, then creates the tables or
 * brings them forward inside one transaction. A read turns a query into SQL text plus bindings,
 * fills temporary tables for its IN lists, steps a cached statement and empties those tables
 * again. Saves and batch deletes run between BEGIN IMMEDIATE and COMMIT, and an error on the way
 * rolls the whole change back. Entry points such as fetch and write take the mutex; helpers such
 * as relatedLocked, selectIds and fillInLists expect it to be held already, because the statement
 * cache and the temporary tables are shared.
 */
#include "platform/objectstore/detail/Store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <set>

#include "platform/objectstore/ObjectStoreError.h"
#include "platform/objectstore/detail/SqlFunctions.h"
#include "platform/objectstore/detail/SqlText.h"

namespace platform::objectstore::detail {
namespace {

// Long enough for another process's short transaction, short enough that a
// stuck writer shows up as a reported failure rather than a hung keyboard.
constexpr int kBusyTimeoutMs = 5000;

// Recorded under "layout" whenever the model record is written; opening a store with an unchanged
// model leaves both entries alone.
constexpr int kLayoutVersion = 1;

Error openError(std::string message) {
  return ObjectStoreError::make(ObjectStoreErrorCode::storeOpenFailed, std::move(message));
}

// The text of a column, or nothing for NULL.
std::optional<std::string> columnText(sqlite3_stmt* statement, int column) {
  // The type has to be asked before the text is fetched, since fetching may convert the value and
  // the reported type is then no longer reliable.
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  // Asked after sqlite3_column_text so that it counts the bytes of the UTF-8 form; passing the
  // size on also keeps text with embedded zero bytes whole.
  const int size = sqlite3_column_bytes(statement, column);
  // SQLite can return null here for a value that is not NULL, for instance when memory runs out; a
  // std::string must not be built from that pointer.
  if (text == nullptr) return std::string();
  return std::string(text, static_cast<size_t>(size));
}

// Entity and key tell the caller where in the model the conflict lies; both stay empty when the
// two models are refused as a whole.
Error incompatible(std::string message, std::optional<std::string> entity = std::nullopt,
                   std::optional<std::string> key = std::nullopt) {
  return ObjectStoreError::make(ObjectStoreErrorCode::incompatibleModel,
                                "incompatible model: " + std::move(message), std::move(entity),
                                std::move(key));
}

// Gives 32 random hex digits grouped 8-4-4-4-12, the shape of a UUID but without its version and
// variant bits. Each digit takes the low four bits of a fresh number from the device, so all
// sixteen digits are equally likely.
std::string randomIdentifier() {
  std::random_device device;
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < 32; ++i) {
    out += digits[device() & 15];
    // The index is that of the digit just added, so the dashes follow digits 8, 12, 16 and 20.
    if (i == 7 || i == 11 || i == 15 || i == 19) out += '-';
  }
  return out;
}

// A file that exists must already be an SQLite database: it is judged by its
// header before SQLite touches it, so a foreign file is never rewritten. A
// missing file is made here with mode 0600 whatever the umask; SQLite gives
// its WAL and shared-memory files the mode of the database.
Result<void> checkOrCreateFile(const std::filesystem::path& path) {
  struct stat info {};
  // lstat looks at the path itself and does not follow a symbolic link, so a link is refused below
  // as not a regular file, even when it points to a good database.
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return Result<void>::failure(openError("not a regular file"));
    // An empty file is a valid empty SQLite database; prepareLocked later finds no tables in it
    // and builds the store there.
    if (info.st_size == 0) return Result<void>::success();
    char header[16] = {};
    std::ifstream in(path, std::ios::binary);
    // The 16 bytes compared are the 15 characters and the terminating zero of the literal, which
    // is also part of the header. A file shorter than 16 bytes fails the read and is refused the
    // same way.
    if (!in.read(header, sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0)
      return Result<void>::failure(openError("file is not a database"));
    return Result<void>::success();
  }
  if (errno != ENOENT)
    return Result<void>::failure(openError(std::string("cannot read: ") + std::strerror(errno)));
  // O_EXCL makes the call fail if something has appeared at the path since lstat, so a file made
  // by someone else is not taken for a new one.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Another process won the race to create the file, so its file is judged from the start like
    // one that was there before.
    if (errno == EEXIST) return checkOrCreateFile(path);
    return Result<void>::failure(openError(std::string("cannot create: ") + std::strerror(errno)));
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  return Result<void>::success();
}

// Compares the model a store was written with against the one it is opened
// with; fills `steps` with the SQL that brings the store forward, or fails
// when the change is not additive.
struct Plan {
  // Schema changes without placeholders, run in list order and before all fills. A plan with both
  // lists empty means that the tables already fit the model.
  std::vector<std::string> statements;
  struct Fill {
    std::string sql;
    std::vector<Value> bindings;
  };
  // Updates that write default values into columns which the statements above have just added, so
  // they cannot run earlier.
  std::vector<Fill> fills;
};

// Compares by name, because the two relationships belong to separately built models and their
// pointers never match. An expired destination or inverse becomes an empty string and equals
// another missing one. The relationship's own name is not compared here: migrationPlan has already
// paired the two by name.
bool sameRelationship(const Relationship& a, const Relationship& b) {
  auto destination = [](const Relationship& r) {
    auto d = r.destinationEntity.lock();
    return d ? d->name : std::string();
  };
  auto inverse = [](const Relationship& r) {
    auto i = r.inverseRelationship.lock();
    auto owner = i ? i->entity() : nullptr;
    // The inverse is named with its owner, as in "Folder.notes", so that inverses of the same name
    // on different entities count as different.
    return i && owner ? owner->name + "." + i->name : std::string();
  };
  return destination(a) == destination(b) && inverse(a) == inverse(b) && a.minCount == b.minCount &&
         a.maxCount == b.maxCount && a.isOptional == b.isOptional && a.deleteRule == b.deleteRule;
}

// Works in two passes. The first walks the entities of the old model and refuses whatever would
// lose or reinterpret stored data; entities found only in the new model need no check. The second
// compares the two schemas and collects what has to be added. Nothing is run here, so
// prepareLocked can also call this just to learn whether the change is allowed.
Result<Plan> migrationPlan(const Schema& oldSchema, const Schema& schema) {
  const Model& before = *oldSchema.model;
  const Model& after = *schema.model;
  Plan plan;
  for (const auto& old : before.entities) {
    auto current = after.entityNamed(old->name);
    if (!current) return Result<Plan>::failure(incompatible("entity removed", old->name));
    auto oldParent = old->superentity();
    auto parent = current->superentity();
    // A root entity has no parent and compares as an empty name, so turning a root into a
    // sub-entity, or the reverse, is refused here too.
    if ((oldParent ? oldParent->name : "") != (parent ? parent->name : "") ||
        old->isAbstract != current->isAbstract)
      return Result<Plan>::failure(incompatible("entity inheritance changed", old->name));
    for (const auto& attribute : old->attributes()) {
      std::shared_ptr<Attribute> now;
      for (const auto& a : current->attributes())
        if (a->name == attribute->name) now = a;
      if (!now)
        return Result<Plan>::failure(incompatible("attribute removed", old->name, attribute->name));
      if (now->attributeType != attribute->attributeType)
        return Result<Plan>::failure(
            incompatible("attribute type changed", old->name, attribute->name));
      if (now->isOptional != attribute->isOptional)
        return Result<Plan>::failure(
            incompatible("attribute optionality changed", old->name, attribute->name));
    }
    for (const auto& relationship : old->relationships()) {
      std::shared_ptr<Relationship> now;
      for (const auto& r : current->relationships())
        if (r->name == relationship->name) now = r;
      // A changed delete rule, count limit, optionality, destination or inverse is refused just
      // like a missing relationship.
      if (!now || !sameRelationship(*relationship, *now))
        return Result<Plan>::failure(
            incompatible("relationship changed", old->name, relationship->name));
    }
    // Each old relationship has been found by name above, so a different count now points to one
    // that only the new model has.
    if (current->relationships().size() != old->relationships().size())
      return Result<Plan>::failure(incompatible("relationship added", old->name));
    // Each old index must have an equal one in the new model. Extra indexes in the new model pass
    // and are created further down.
    for (const auto& index : old->indexes) {
      bool kept = false;
      for (const auto& i : current->indexes) kept = kept || i == index;
      if (!kept)
        return Result<Plan>::failure(incompatible("fetch index changed", old->name, index.name));
    }
    for (const auto& attribute : current->attributes()) {
      if (old->attributeNamed(attribute->name)) continue;
      // Rows already stored would have no value for such an attribute, so it must either be
      // optional or bring a default that can be filled in.
      if (!attribute->isOptional && attribute->defaultValue.isNull())
        return Result<Plan>::failure(
            incompatible("new required attribute without a default", old->name, attribute->name));
    }
  }

  // New tables, then new columns of old tables, then defaults and indexes.
  std::set<std::string> oldIndexes;
  for (const auto& table : oldSchema.tables)
    for (const auto& index : table.indexes) oldIndexes.insert(index.name);
  for (const auto& table : schema.tables) {
    // The table's name is looked up as an entity name in the old schema. If it is unknown there,
    // the table is new and is created with all its columns, so the ALTER TABLE part is skipped.
    const EntityInfo* oldRoot = oldSchema.entity(table.name);
    if (!oldRoot) {
      plan.statements.push_back(createTableText(table));
      continue;
    }
    // Columns are matched by name, so a different column order in the new schema does not matter.
    // Columns that have gone need no care here, because the first pass refuses removed attributes
    // and changed relationships.
    const TableInfo& oldTable = oldSchema.tables[oldRoot->table];
    for (const auto& column : table.columns)
      if (!oldTable.columnByName.contains(column.name))
        plan.statements.push_back("ALTER TABLE " + quoteName(table.name) + " ADD COLUMN " +
                                  quoteName(column.name) + " " + column.declaredType);
  }
  for (const auto& info : schema.entities) {
    const EntityInfo* old = oldSchema.entity(info.name);
    // A new entity has no stored rows, so there is nothing to fill for it.
    if (!old) continue;
    for (const auto& attribute : info.attributes) {
      // Without a default the added column simply stays NULL in old rows, which the first pass
      // allows for optional attributes only.
      if (old->attributeByName.contains(attribute.name) || attribute.defaultValue.isNull())
        continue;
      // Old rows of this entity and its sub-entities read the default.
      Plan::Fill fill;
      const TableInfo& table = schema.tables[info.table];
      fill.sql = "UPDATE " + quoteName(table.name) + " SET " +
                 quoteName(table.columns[attribute.column].name) + " = ? WHERE \"_entity\" IN (" +
                 placeholders(info.subtree.size()) + ")";
      // The default must come first because its placeholder stands in SET, ahead of the IN list.
      // For a subtree of three entities the statement has four placeholders: the default, then the
      // three entity names.
      fill.bindings.push_back(attribute.defaultValue);
      for (int e : info.subtree) fill.bindings.push_back(Value(schema.entities[e].name));
      plan.fills.push_back(std::move(fill));
    }
  }
  // Indexes come after the tables and columns above, since an index may cover a column that this
  // plan adds. They are matched by name over the whole schema, so the indexes of new tables are
  // picked up here as well.
  for (const auto& table : schema.tables)
    for (const auto& index : table.indexes)
      if (!oldIndexes.contains(index.name))
        plan.statements.push_back(createIndexText(table, index));
  std::set<std::string> oldJoins;
  for (const auto& join : oldSchema.joinTables) oldJoins.insert(join.name);
  for (const auto& join : schema.joinTables)
    if (!oldJoins.contains(join.name))
      for (auto& sql : createJoinTableText(join)) plan.statements.push_back(std::move(sql));
  return Result<Plan>::success(std::move(plan));
}

}  // namespace

// Binds, steps and resets one cached statement; the reset at the end of the
// scope ends any read it started and drops bound texts.
class Store::Statement {
 public:
  // The statement is null when SQLite cannot prepare the text; callers ask ok() before they rely
  // on a result.
  Statement(Store& store, const std::string& sql) : store_(store), stmt_(store.statement(sql)) {}
  // The statement belongs to the store's cache, so it is reset here and not finalized. The same
  // SQL text gives the same cached statement, hence two live objects with equal text would share
  // it, and the first to go would reset the other's work.
  ~Statement() {
    if (stmt_) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  void bind(int index, const Value& value) { bindValue(stmt_, index, value); }
  // SQLite numbers placeholders from 1, so with the default `first` the value at index 0 goes to
  // placeholder 1.
  void bindAll(const std::vector<Value>& values, int first = 1) {
    for (size_t i = 0; i < values.size(); ++i) bind(first + static_cast<int>(i), values[i]);
  }
  int step() { return sqlite3_step(stmt_); }
  // Takes a single step, which is enough for statements that return no rows; a returned row also
  // counts as success and is ignored.
  Result<void> run(const std::string& what) {
    const int rc = step();
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return Result<void>::success();
    return Result<void>::failure(store_.sqliteError(what, rc));
  }
  // Reads the connection's latest error, so it must be called before another statement runs on the
  // same connection.
  Error failure(const std::string& what) const { return store_.sqliteError(what, lastCode()); }
  int lastCode() const { return sqlite3_extended_errcode(store_.db_); }

 private:
  Store& store_;
  sqlite3_stmt* stmt_;
};

Store::Store(sqlite3* db, std::shared_ptr<const Schema> schema)
    : db_(db), schema_(std::move(schema)) {}

// Statements are finalized first, because sqlite3_close_v2 keeps a connection alive in the
// background for as long as one of its statements remains.
Store::~Store() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close_v2(db_);
}

Result<std::shared_ptr<Store>> Store::open(const StoreDescription& description,
                                           std::shared_ptr<const Schema> schema) {
  using R = Result<std::shared_ptr<Store>>;
  const bool inMemory = description.type == StoreDescription::StoreType::inMemory;
  if (!inMemory) {
    auto checked = checkOrCreateFile(description.url);
    if (checked.isFailure()) return R::failure(checked.failureError());
  }
  sqlite3* db = nullptr;
  // NOMUTEX turns off SQLite's own locking for this connection, so the store's mutex has to keep
  // two threads from using it at once.
  const int rc =
      sqlite3_open_v2(inMemory ? ":memory:" : description.url.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // A failed open can still hand back a connection that must be closed, and its message has to be
  // read before that. When there is no connection at all, the message comes from the result code,
  // and closing null does nothing.
  if (rc != SQLITE_OK) {
    Error error = openError(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return R::failure(error);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  registerSqlFunctions(db);
  // From here on the store owns the connection, so a failure below closes it through the
  // destructor.
  std::shared_ptr<Store> store(new Store(db, std::move(schema)));
  // Declared after the store so that it is released first: when preparing fails, the mutex must be
  // unlocked before the store that contains it is destroyed.
  std::lock_guard lock(store->mutex_);
  auto prepared = store->prepareLocked(description);
  if (prepared.isFailure()) return R::failure(prepared.failureError());
  return R::success(std::move(store));
}

// Only the exact word "save" selects saveFailed; other words, such as "fetch" and "statement",
// give fetchFailed. The text comes from the connection's latest error, so this must be called
// before the connection is used again. The numeric code travels in the user info for callers that
// tell failures apart.
Error Store::sqliteError(const std::string& what, int code) const {
  Error error = ObjectStoreError::make(
      what == "save" ? ObjectStoreErrorCode::saveFailed : ObjectStoreErrorCode::fetchFailed,
      what + " failed: " + sqlite3_errmsg(db_));
  error.setUserInfo(std::string(ObjectStoreError::sqliteCodeKey), int64_t{code});
  return error;
}

// Returns the statement cached for exactly this text, or prepares and stores it. Values are bound
// and not written into the text, so queries of the same shape share one entry. A failed prepare
// gives null and is not cached, so a later call tries again. Entries stay until the store is
// destroyed; after a schema change SQLite prepares them anew by itself.
sqlite3_stmt* Store::statement(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return it->second;
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &prepared, nullptr) != SQLITE_OK) {
    sqlite3_finalize(prepared);
    return nullptr;
  }
  statements_.emplace(sql, prepared);
  return prepared;
}

Result<void> Store::exec(const std::string& sql) {
  Statement statement(*this, sql);
  if (!statement.ok()) return Result<void>::failure(statement.failure("statement"));
  return statement.run("statement");
}

// The error is built by the caller before the ROLLBACK, which would otherwise replace the
// connection's last message. The result of the ROLLBACK is ignored, since after some errors SQLite
// has already ended the transaction by itself. The return value is always a failure, so callers
// can return it directly.
Result<void> Store::rollbackAfter(Error error) {
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return Result<void>::failure(std::move(error));
}

// The observer is called while a statement starts, on the thread of the running operation and with
// the mutex held, so a slow observer holds up the store. An empty function switches tracing off.
void Store::setStatementObserver(std::function<void(std::string_view)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
  if (observer_) {
    sqlite3_trace_v2(
        db_, SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) -> int {
          auto* self = static_cast<Store*>(context);
          if (self->observer_) {
            // This is the text as it was prepared, placeholders included, so bound values do not
            // reach the observer.
            const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
            if (text) self->observer_(text);
          }
          return 0;
        },
        this);
  } else {
    sqlite3_trace_v2(db_, 0, nullptr, nullptr);
  }
}

// Runs once, from open, with the mutex held. It reads the stored model and refuses a bad one
// early, sets the journal mode, then takes the write lock and reads the model again before it
// changes anything. Tables, defaults, model record and identifier are committed together, so an
// interrupted opening leaves either the old store or the finished new one.
Result<void> Store::prepareLocked(const StoreDescription& description) {
  // Look before writing anything: an empty database becomes a store; one
  // with tables must be a store of a model that this one can take over.
  auto storedModel = [this]() -> Result<std::optional<std::string>> {
    using R = Result<std::optional<std::string>>;
    sqlite3_stmt* probe = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_schema", -1, &probe, nullptr) !=
        SQLITE_OK) {
      sqlite3_finalize(probe);
      return R::failure(openError(sqlite3_errmsg(db_)));
    }
    int rc = sqlite3_step(probe);
    const int64_t tables = rc == SQLITE_ROW ? sqlite3_column_int64(probe, 0) : -1;
    sqlite3_finalize(probe);
    if (rc != SQLITE_ROW) return R::failure(openError(sqlite3_errmsg(db_)));
    // No value in a successful result means an empty database, which is kept apart from the
    // failures below for databases that hold something else.
    if (tables == 0) return R::success(std::nullopt);
    probe = nullptr;
    // Preparing fails when there is no "_metadata" table, which is how an SQLite database made by
    // another program is recognized and refused.
    if (sqlite3_prepare_v2(db_, "SELECT \"value\" FROM \"_metadata\" WHERE \"key\" = ?1", -1,
                           &probe, nullptr) != SQLITE_OK) {
      sqlite3_finalize(probe);
      return R::failure(openError("not an object store"));
    }
    sqlite3_bind_text(probe, 1, "model", -1, SQLITE_STATIC);
    rc = sqlite3_step(probe);
    // A file made by hand may hold NULL where this layout never writes one.
    std::optional<std::string> json;
    if (rc == SQLITE_ROW) json = columnText(probe, 0);
    sqlite3_finalize(probe);
    if (!json) return R::failure(openError("not an object store"));
    return R::success(std::move(json));
  };
  // Gives an empty plan when the models are equal, a failure when they differ and either migration
  // option is off, and otherwise whatever migrationPlan decides.
  auto planFor = [&](const std::string& json) -> Result<Plan> {
    auto old = Model::fromJson(json);
    if (old.isFailure() || old.successValue()->validate().isFailure())
      return Result<Plan>::failure(openError("unreadable schema record"));
    const auto& oldModel = old.successValue();
    // Both sides pass through toJson, so a stored text that merely spells the same model
    // differently still counts as equal.
    if (oldModel->toJson() == schema_->model->toJson()) return Result<Plan>::success(Plan{});
    if (!description.shouldMigrateStoreAutomatically ||
        !description.shouldInferMappingModelAutomatically)
      return Result<Plan>::failure(incompatible("the store was written with another model"));
    return migrationPlan(*Schema::make(oldModel), *schema_);
  };

  auto first = storedModel();
  if (first.isFailure()) return Result<void>::failure(first.failureError());
  if (first.successValue()) {
    // The plan is made only to see whether it fails, and is then dropped. A store that cannot be
    // taken over is thus refused before the switch to WAL, which would already change its file.
    auto plan = planFor(*first.successValue());
    if (plan.isFailure()) return Result<void>::failure(plan.failureError());
  }

  if (description.type == StoreDescription::StoreType::sqlite) {
    sqlite3_stmt* mode = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &mode, nullptr) == SQLITE_OK &&
        sqlite3_step(mode) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(mode, 0);
      wal = text != nullptr && std::strcmp(reinterpret_cast<const char*>(text), "wal") == 0;
    }
    sqlite3_finalize(mode);
    if (!wal) return Result<void>::failure(openError(sqlite3_errmsg(db_)));
    // In WAL mode NORMAL loses nothing on a process crash, only on power loss.
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  }
  // Keeps the temporary tables for IN lists and deletes in memory and not in files.
  sqlite3_exec(db_, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);

  // Again inside the write lock: another process may have made or moved the
  // store forward since the look above.
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    return Result<void>::failure(openError(sqlite3_errmsg(db_)));
  auto second = storedModel();
  if (second.isFailure()) return rollbackAfter(second.failureError());
  std::vector<std::string> statements;
  std::vector<Plan::Fill> fills;
  bool writeModel = true;
  if (!second.successValue()) {
    statements.push_back(
        "CREATE TABLE \"_metadata\" (\"key\" TEXT PRIMARY KEY, \"value\" TEXT NOT NULL)");
    // Holds for each table the last row id handed out; reserveLocked raises it. The primary key on
    // "table" is what lets its ON CONFLICT clause find the existing row.
    statements.push_back(
        "CREATE TABLE \"_sequence\" (\"table\" TEXT PRIMARY KEY, \"last\" INTEGER NOT NULL)");
    for (const auto& table : schema_->tables) {
      statements.push_back(createTableText(table));
      for (const auto& index : table.indexes) statements.push_back(createIndexText(table, index));
    }
    for (const auto& join : schema_->joinTables)
      for (auto& sql : createJoinTableText(join)) statements.push_back(std::move(sql));
  } else {
    auto plan = planFor(*second.successValue());
    if (plan.isFailure()) return rollbackAfter(plan.failureError());
    statements = std::move(plan.successValue().statements);
    fills = plan.successValue().fills;
    // The stored text is compared as it stands here, so a record that describes the same model in
    // other words is rewritten even though the plan is empty. If nothing at all differs, the model
    // record is left untouched.
    writeModel =
        !statements.empty() || !fills.empty() || *second.successValue() != schema_->model->toJson();
  }
  for (const auto& sql : statements) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      return rollbackAfter(openError(sqlite3_errmsg(db_)));
  }
  for (const auto& fill : fills) {
    Statement statement(*this, fill.sql);
    if (!statement.ok()) return rollbackAfter(openError(sqlite3_errmsg(db_)));
    statement.bindAll(fill.bindings);
    if (statement.step() != SQLITE_DONE) return rollbackAfter(openError(sqlite3_errmsg(db_)));
  }
  // Inserts the entry or replaces its value, so the same text serves both a new store and a
  // migrated one.
  const std::string upsert =
      "INSERT INTO \"_metadata\" (\"key\", \"value\") VALUES (?1, ?2) "
      "ON CONFLICT (\"key\") DO UPDATE SET \"value\" = excluded.\"value\"";
  if (writeModel) {
    const std::pair<const char*, std::string> entries[] = {
        {"model", schema_->model->toJson()}, {"layout", std::to_string(kLayoutVersion)}};
    for (const auto& [key, value] : entries) {
      Statement statement(*this, upsert);
      statement.bind(1, Value(key));
      statement.bind(2, Value(value));
      if (!statement.ok() || statement.step() != SQLITE_DONE)
        return rollbackAfter(openError(sqlite3_errmsg(db_)));
    }
  }
  {
    // The block ends this read before the upsert and the COMMIT below.
    Statement read(*this, "SELECT \"value\" FROM \"_metadata\" WHERE \"key\" = ?1");
    read.bind(1, Value("identifier"));
    if (read.ok() && read.step() == SQLITE_ROW) {
      std::optional<std::string> stored = columnText(read.get(), 0);
      if (!stored) return rollbackAfter(openError("unreadable store identifier"));
      identifier_ = std::move(*stored);
    }
  }
  // A store without an identifier, or with an empty one, gets a new one in the same transaction.
  // Later openings read it back, so it stays the same for the life of the store.
  if (identifier_.empty()) {
    identifier_ = randomIdentifier();
    Statement statement(*this, upsert);
    statement.bind(1, Value("identifier"));
    statement.bind(2, Value(identifier_));
    if (!statement.ok() || statement.step() != SQLITE_DONE)
      return rollbackAfter(openError(sqlite3_errmsg(db_)));
  }
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    return rollbackAfter(openError(sqlite3_errmsg(db_)));
  return Result<void>::success();
}

// Builds the SQL and its values together. Values must be appended in the order of their
// placeholders in the text: first the entity names, then the predicate's values, then the limit.
// All joins must be known before the FROM part is written, so the paths of the predicate and of
// the sort keys are registered with the builder first.
Result<Store::SelectText> Store::selectText(const Query& query, const std::string& what) {
  SelectText out;
  SelectBuilder builder(*schema_, query.entity);
  if (query.predicate) builder.collectJoins(*query.predicate);
  // Called for its side effect: asking for the alias adds the joins that the sort path needs, and
  // ORDER BY refers to them later.
  for (const auto& sort : query.sort) builder.alias(sort.path.hops);
  const EntityInfo& entity = schema_->entities[query.entity];
  const TableInfo& table = schema_->tables[entity.table];
  if (what == "count") {
    out.sql = "SELECT count(*)";
  } else {
    // The first two columns of a table are the id and the entity name, so the loop starts at 2 and
    // table column c also becomes result column c. readRow depends on this order.
    out.sql = "SELECT t.\"_id\", t.\"_entity\"";
    if (query.values)
      for (size_t c = 2; c < table.columns.size(); ++c)
        out.sql += ", t." + quoteName(table.columns[c].name);
  }
  out.sql += " FROM " + quoteName(table.name) + " AS t" + builder.joinText();
  std::vector<std::string> conditions;
  // The root's table holds only its own tree, so a fetch of a root needs no
  // entity filter.
  if (table.rootEntity != query.entity) {
    // A table is shared by a whole entity tree, so a fetch of a sub-entity has to name the
    // entities it wants. A subtree of three gives three placeholders and three bound names.
    conditions.push_back("t.\"_entity\" IN (" + placeholders(entity.subtree.size()) + ")");
    for (int e : entity.subtree) out.bindings.push_back(Value(schema_->entities[e].name));
  }
  if (query.predicate) {
    conditions.push_back(builder.condition(*query.predicate, out.bindings));
    // Taken after condition() has run, because that call is what collects the lists; list k
    // belongs to the table named by inListTable(k).
    out.inLists = builder.takeInLists();
  }
  if (!conditions.empty()) {
    out.sql += " WHERE ";
    // Each condition gets its own parentheses, so an OR inside the predicate cannot undo the
    // entity filter: (filter) AND (a OR b).
    for (size_t i = 0; i < conditions.size(); ++i)
      out.sql += (i ? " AND " : "") + std::string("(") + conditions[i] + ")";
  }
  if (what != "count" && !query.sort.empty()) {
    out.sql += " ORDER BY ";
    for (size_t i = 0; i < query.sort.size(); ++i)
      out.sql += (i ? ", " : "") + builder.expression(query.sort[i].path, false) +
                 (query.sort[i].ascending ? " ASC" : " DESC");
  }
  // A limit of zero or less means no limit. It is bound as a value, so fetches that differ only in
  // their limit share one cached statement.
  if (what != "count" && query.limit > 0) {
    out.sql += " LIMIT ?";
    out.bindings.push_back(Value(query.limit));
  }
  return Result<SelectText>::success(std::move(out));
}

// Puts the values of list k into temporary table k, where the select reads them. The length of a
// list therefore neither changes the SQL text nor counts against SQLite's limit on placeholders.
// The tables belong to the connection, so the mutex must stay held from here until the select has
// finished.
Result<void> Store::fillInLists(const std::vector<std::vector<Value>>& inLists) {
  for (size_t k = 0; k < inLists.size(); ++k) {
    const std::string name = inListTable(k);
    // Made again when missing: a rolled-back transaction takes back the
    // temporary tables made inside it.
    auto created = exec("CREATE TEMP TABLE IF NOT EXISTS " + name + " (\"v\")");
    if (created.isFailure()) return created;
    // Values left by an earlier query would otherwise match in this one.
    auto cleared = exec("DELETE FROM temp." + name);
    if (cleared.isFailure()) return cleared;
    const std::string insert = "INSERT INTO temp." + name + " (\"v\") VALUES (?)";
    for (const Value& value : inLists[k]) {
      Statement statement(*this, insert);
      if (!statement.ok()) return Result<void>::failure(statement.failure("fetch"));
      statement.bind(1, value);
      auto ran = statement.run("fetch");
      if (ran.isFailure()) return ran;
    }
  }
  return Result<void>::success();
}

// Frees the values once a query is done. Failures are ignored, because fillInLists empties each
// table again before it is used.
void Store::clearInLists(size_t count) {
  for (size_t k = 0; k < count; ++k) exec("DELETE FROM temp." + inListTable(k));
}

// Expects the id in result column 0 and the value columns from `firstColumn` on, in table order
// without the first two. With `firstColumn` 2 and table column 5, the value is read from result
// column 2 + 5 - 2 = 5. Without values, only the entity and the id are set.
Store::Row Store::readRow(sqlite3_stmt* statement, int entity, int firstColumn, bool values) {
  Row row;
  row.entity = entity;
  row.id = sqlite3_column_int64(statement, 0);
  if (!values) return row;
  row.hasValues = true;
  const EntityInfo& info = schema_->entities[entity];
  row.values.reserve(info.attributes.size());
  for (const auto& attribute : info.attributes)
    row.values.push_back(
        columnValue(statement, firstColumn + attribute.column - 2, attribute.type));
  // One entry per relationship, so slots line up with the schema. An empty entry means either that
  // the foreign key is NULL or that this kind of relationship is not stored in the row.
  row.foreignKeys.assign(info.relationships.size(), std::nullopt);
  for (size_t slot = 0; slot < info.relationships.size(); ++slot) {
    const auto& relationship = info.relationships[slot];
    if (relationship.storage != RelationshipStorage::foreignKey) continue;
    const int column = firstColumn + relationship.column - 2;
    if (sqlite3_column_type(statement, column) != SQLITE_NULL)
      row.foreignKeys[slot] = sqlite3_column_int64(statement, column);
  }
  return row;
}

Result<std::vector<Store::Row>> Store::fetch(const Query& query) {
  using R = Result<std::vector<Row>>;
  std::lock_guard lock(mutex_);
  auto text = selectText(query, "fetch");
  if (text.isFailure()) return R::failure(text.failureError());
  const SelectText& select = text.successValue();
  auto filled = fillInLists(select.inLists);
  if (filled.isFailure()) return R::failure(filled.failureError());
  std::vector<Row> rows;
  {
    // The inner block resets the select before the IN list tables it reads are emptied.
    Statement statement(*this, select.sql);
    if (!statement.ok()) {
      clearInLists(select.inLists.size());
      return R::failure(statement.failure("fetch"));
    }
    statement.bindAll(select.bindings);
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW) {
      const char* name = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
      const EntityInfo* entity = name ? schema_->entity(name) : nullptr;
      // A row whose entity name the schema does not know is left out, so it neither fails the
      // fetch nor appears in the result.
      if (!entity) continue;
      rows.push_back(readRow(statement.get(), entity->index, 2, query.values));
    }
    if (rc != SQLITE_DONE) {
      Error error = statement.failure("fetch");
      clearInLists(select.inLists.size());
      return R::failure(error);
    }
  }
  clearInLists(select.inLists.size());
  return R::success(std::move(rows));
}

Result<int64_t> Store::count(const Query& query) {
  using R = Result<int64_t>;
  std::lock_guard lock(mutex_);
  auto text = selectText(query, "count");
  if (text.isFailure()) return R::failure(text.failureError());
  const SelectText& select = text.successValue();
  auto filled = fillInLists(select.inLists);
  if (filled.isFailure()) return R::failure(filled.failureError());
  int64_t count = 0;
  Error error = ObjectStoreError::make(ObjectStoreErrorCode::fetchFailed, "");
  bool ok = false;
  {
    Statement statement(*this, select.sql);
    if (statement.ok()) {
      statement.bindAll(select.bindings);
      if (statement.step() == SQLITE_ROW) {
        count = sqlite3_column_int64(statement.get(), 0);
        ok = true;
      }
    }
    // Taken before clearInLists, whose own statements would replace the connection's last error.
    if (!ok) error = statement.failure("fetch");
  }
  clearInLists(select.inLists.size());
  if (!ok) return R::failure(error);
  return R::success(count);
}

// Gives an empty result both when no row has this id and when the row's entity is unknown to the
// schema; a failure means that SQLite reported an error.
Result<std::optional<Store::Row>> Store::row(int table, int64_t id) {
  using R = Result<std::optional<Row>>;
  std::lock_guard lock(mutex_);
  const TableInfo& info = schema_->tables[table];
  std::string sql = "SELECT t.\"_id\", t.\"_entity\"";
  // Uses the same column order as selectText, so readRow can be called with the same first column
  // of 2.
  for (size_t c = 2; c < info.columns.size(); ++c) sql += ", t." + quoteName(info.columns[c].name);
  sql += " FROM " + quoteName(info.name) + " AS t WHERE t.\"_id\" = ?";
  Statement statement(*this, sql);
  if (!statement.ok()) return R::failure(statement.failure("fetch"));
  statement.bind(1, Value(id));
  const int rc = statement.step();
  if (rc == SQLITE_DONE) return R::success(std::nullopt);
  if (rc != SQLITE_ROW) return R::failure(statement.failure("fetch"));
  const char* name = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
  const EntityInfo* entity = name ? schema_->entity(name) : nullptr;
  if (!entity) return R::success(std::nullopt);
  return R::success(readRow(statement.get(), entity->index, 2, true));
}

Result<std::optional<int>> Store::entityOfRow(int table, int64_t id) {
  using R = Result<std::optional<int>>;
  std::lock_guard lock(mutex_);
  Statement statement(*this, "SELECT \"_entity\" FROM " + quoteName(schema_->tables[table].name) +
                                 " WHERE \"_id\" = ?");
  if (!statement.ok()) return R::failure(statement.failure("fetch"));
  statement.bind(1, Value(id));
  const int rc = statement.step();
  if (rc == SQLITE_DONE) return R::success(std::nullopt);
  if (rc != SQLITE_ROW) return R::failure(statement.failure("fetch"));
  const char* name = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
  const EntityInfo* entity = name ? schema_->entity(name) : nullptr;
  return R::success(entity ? std::optional<int>(entity->index) : std::nullopt);
}

// Takes the mutex for callers outside the store's own operations; batchDelete already holds it and
// calls relatedLocked directly.
Result<std::vector<std::pair<int, int64_t>>> Store::related(int entity, int slot, int64_t id) {
  std::lock_guard lock(mutex_);
  return relatedLocked(entity, slot, id);
}

// Finds the rows at the other end of one relationship of one object, as pairs of entity index and
// row id. The SQL depends on where the link is stored, but each form has a single placeholder for
// the object's id and returns the id and entity name of the destination.
Result<std::vector<std::pair<int, int64_t>>> Store::relatedLocked(int entity, int slot,
                                                                  int64_t id) {
  using R = Result<std::vector<std::pair<int, int64_t>>>;
  const EntityInfo& info = schema_->entities[entity];
  const RelationshipInfo& relationship = info.relationships[slot];
  const EntityInfo& destination = schema_->entities[relationship.destination];
  const std::string destinationTable = quoteName(schema_->tables[destination.table].name);
  std::string sql;
  switch (relationship.storage) {
    // The link is a column in the object's own row. The inner join means that a NULL key, or one
    // whose row is gone, gives no result.
    case RelationshipStorage::foreignKey:
      sql = "SELECT d.\"_id\", d.\"_entity\" FROM " + quoteName(schema_->tables[info.table].name) +
            " AS s JOIN " + destinationTable + " AS d ON d.\"_id\" = s." +
            quoteName(schema_->tables[info.table].columns[relationship.column].name) +
            " WHERE s.\"_id\" = ?";
      break;
    // The link is a column in the destination's rows, so `relationship.column` is looked up in the
    // destination's table, and several rows may carry this id.
    case RelationshipStorage::inverseForeignKey:
      sql = "SELECT d.\"_id\", d.\"_entity\" FROM " + destinationTable + " AS d WHERE d." +
            quoteName(schema_->tables[destination.table].columns[relationship.column].name) +
            " = ?";
      break;
    case RelationshipStorage::joinTable: {
      const std::string join = quoteName(schema_->joinTables[relationship.joinTable].name);
      // The object may stand on either side of the join table; `joinIsSource` picks the column
      // that holds its own id, and the other column then leads to the destination.
      const char* self = relationship.joinIsSource ? "\"source\"" : "\"target\"";
      const char* other = relationship.joinIsSource ? "\"target\"" : "\"source\"";
      sql = "SELECT d.\"_id\", d.\"_entity\" FROM " + join + " AS j JOIN " + destinationTable +
            " AS d ON d.\"_id\" = j." + other + " WHERE j." + self + " = ?";
      break;
    }
  }
  Statement statement(*this, sql);
  if (!statement.ok()) return R::failure(statement.failure("fetch"));
  statement.bind(1, Value(id));
  std::vector<std::pair<int, int64_t>> out;
  int rc;
  while ((rc = statement.step()) == SQLITE_ROW) {
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
    const EntityInfo* found = name ? schema_->entity(name) : nullptr;
    // The destination's table also holds the other entities of its tree, so only rows of the
    // destination entity or its sub-entities are kept.
    if (found && schema_->isKindOf(found->index, relationship.destination))
      out.emplace_back(found->index, sqlite3_column_int64(statement.get(), 0));
  }
  if (rc != SQLITE_DONE) return R::failure(statement.failure("fetch"));
  return R::success(std::move(out));
}

// Reserves ids in a transaction of its own. Once committed they are used up, so ids that never get
// a row leave gaps in the numbering.
Result<std::vector<int64_t>> Store::reserve(int table, size_t count) {
  using R = Result<std::vector<int64_t>>;
  std::lock_guard lock(mutex_);
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    return R::failure(sqliteError("save", sqlite3_extended_errcode(db_)));
  auto ids = reserveLocked(table, count);
  if (ids.isFailure()) {
    rollbackAfter(ids.failureError());
    return ids;
  }
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    Error error = sqliteError("save", sqlite3_extended_errcode(db_));
    rollbackAfter(error);
    return R::failure(error);
  }
  return ids;
}

// Raises the table's counter by `count` and returns the ids gained, in ascending order. With a
// stored value of 7 and a count of 3, RETURNING gives 10 and the ids are 8, 9 and 10. A table
// without an entry starts at `count`, so its first ids are 1, 2 and 3. Callers run this inside a
// transaction, so a rollback gives the ids back.
Result<std::vector<int64_t>> Store::reserveLocked(int table, size_t count) {
  using R = Result<std::vector<int64_t>>;
  std::vector<int64_t> ids;
  if (count == 0) return R::success(ids);
  Statement statement(
      *this,
      "INSERT INTO \"_sequence\" (\"table\", \"last\") VALUES (?1, ?2) "
      "ON CONFLICT (\"table\") DO UPDATE SET \"last\" = \"last\" + excluded.\"last\" "
      "RETURNING \"last\"");
  if (!statement.ok()) return R::failure(statement.failure("save"));
  statement.bind(1, Value(schema_->tables[table].name));
  statement.bind(2, Value(static_cast<int64_t>(count)));
  if (statement.step() != SQLITE_ROW) return R::failure(statement.failure("save"));
  // An SQLite column can hold other types than the declared one, and an integer sum that overflows
  // becomes a floating-point number; neither may be used as a row id.
  if (sqlite3_column_type(statement.get(), 0) != SQLITE_INTEGER)
    return R::failure(
        ObjectStoreError::make(ObjectStoreErrorCode::saveFailed, "unreadable identifier sequence"));
  const int64_t last = sqlite3_column_int64(statement.get(), 0);
  // One more step runs the statement to its end, so that a late error is seen before the ids are
  // used.
  if (statement.step() != SQLITE_DONE) return R::failure(statement.failure("save"));
  ids.reserve(count);
  for (int64_t id = last - static_cast<int64_t>(count) + 1; id <= last; ++id) ids.push_back(id);
  return R::success(std::move(ids));
}

// Deletes the rows and all stored links to them, one table at a time. The ids go into a temporary
// table, so the SQL stays the same for any number of rows. The caller must have a transaction
// open, because a failure midway leaves part of the work done and relies on the rollback. Delete
// rules are not looked at here; batchDelete applies them beforehand.
Result<void> Store::deleteRowsLocked(const std::vector<std::pair<int, int64_t>>& rows) {
  std::map<int, std::vector<int64_t>> byTable;
  for (const auto& [entity, id] : rows) byTable[schema_->entities[entity].table].push_back(id);
  if (byTable.empty()) return Result<void>::success();
  const std::string doomed = "temp.\"objectstore_doomed\"";
  auto created =
      exec("CREATE TEMP TABLE IF NOT EXISTS \"objectstore_doomed\" (\"v\" INTEGER PRIMARY KEY)");
  if (created.isFailure()) return created;
  const std::string inDoomed = " IN (SELECT \"v\" FROM " + doomed + ")";
  for (const auto& [table, ids] : byTable) {
    // Ids are unique only within a table, so those of the previous table must be gone before the
    // next one is handled.
    auto cleared = exec("DELETE FROM " + doomed);
    if (cleared.isFailure()) return cleared;
    for (int64_t id : ids) {
      // The id column is the primary key; OR IGNORE lets the same row appear twice in the input.
      Statement add(*this, "INSERT OR IGNORE INTO " + doomed + " (\"v\") VALUES (?)");
      if (!add.ok()) return Result<void>::failure(add.failure("save"));
      add.bind(1, Value(id));
      auto ran = add.run("save");
      if (ran.isFailure()) return ran;
    }
    // Every stored reference to the rows goes with them: to-one columns that
    // point into this table are cleared and join rows that name them are
    // dropped. Ids are unique within a table, so a column of a sub-entity's
    // destination holds none of the other sub-entities' ids.
    std::vector<std::string> statements;
    for (const auto& other : schema_->entities) {
      for (const auto& relationship : other.relationships) {
        if (relationship.storage != RelationshipStorage::foreignKey ||
            schema_->entities[relationship.destination].table != table)
          continue;
        const TableInfo& from = schema_->tables[other.table];
        const std::string column = quoteName(from.columns[relationship.column].name);
        statements.push_back("UPDATE " + quoteName(from.name) + " SET " + column +
                             " = NULL WHERE " + column + inDoomed);
      }
    }
    for (const auto& join : schema_->joinTables) {
      // Both sides are checked separately, since a relationship between objects of the same table
      // can name a deleted row in either column.
      if (schema_->entities[join.sourceEntity].table == table)
        statements.push_back("DELETE FROM " + quoteName(join.name) + " WHERE \"source\"" +
                             inDoomed);
      if (schema_->entities[join.targetEntity].table == table)
        statements.push_back("DELETE FROM " + quoteName(join.name) + " WHERE \"target\"" +
                             inDoomed);
    }
    statements.push_back("DELETE FROM " + quoteName(schema_->tables[table].name) +
                         " WHERE \"_id\"" + inDoomed);
    // Duplicates are harmless: an entity may inherit the same relationship.
    std::sort(statements.begin(), statements.end());
    // unique removes only neighbouring duplicates, which is why the list is sorted first. The
    // changed order does no harm: each statement finds its rows through the temporary table alone,
    // not through what another one has done.
    statements.erase(std::unique(statements.begin(), statements.end()), statements.end());
    for (const auto& sql : statements) {
      Statement statement(*this, sql);
      if (!statement.ok()) return Result<void>::failure(statement.failure("save"));
      auto ran = statement.run("save");
      if (ran.isFailure()) return ran;
    }
  }
  return exec("DELETE FROM " + doomed);
}

// Writes a whole change set in one transaction. Ids for all new rows are settled first, so that
// rows can refer to each other in any order; then come inserts, updates, join rows and finally
// deletes. `changes.assigned` receives the row id for each insert, at the same index; after a
// failure its contents do not describe stored rows.
Result<void> Store::write(ChangeSet& changes) {
  std::lock_guard lock(mutex_);
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    return Result<void>::failure(sqliteError("save", sqlite3_extended_errcode(db_)));

  // Rows for the inserts that have none yet, reserved table by table.
  changes.assigned.assign(changes.inserts.size(), 0);
  // Maps a table to the positions of its inserts, so that one reservation per table is enough.
  std::map<int, std::vector<size_t>> waiting;
  for (size_t i = 0; i < changes.inserts.size(); ++i) {
    const auto& insert = changes.inserts[i];
    // Row id 0 means that none has been reserved yet, which works because reserved ids start at 1.
    if (insert.ref.row != 0) {
      changes.assigned[i] = insert.ref.row;
    } else {
      waiting[schema_->entities[insert.entity].table].push_back(i);
    }
  }
  // Hands the ids out in insert order: if inserts 0 and 3 wait for this table and the ids are 8
  // and 9, insert 0 gets 8 and insert 3 gets 9.
  for (const auto& [table, inserts] : waiting) {
    auto ids = reserveLocked(table, inserts.size());
    if (ids.isFailure()) return rollbackAfter(ids.failureError());
    for (size_t k = 0; k < inserts.size(); ++k)
      changes.assigned[inserts[k]] = ids.successValue()[k];
  }
  // A reference names either an insert of this change set, by its index, or an existing row by its
  // id; an index of zero or more takes precedence.
  auto rowOf = [&](const RowRef& ref) {
    return ref.insert >= 0 ? changes.assigned[ref.insert] : ref.row;
  };

  // Writes all attributes and foreign keys of one row, in an INSERT or an UPDATE. Columns and
  // values are collected side by side and must stay in the same order. Relationships stored
  // elsewhere are skipped; their links are written through the other row or through the join
  // table.
  auto writeRow = [&](const RowWrite& write, bool insert) -> Result<void> {
    const EntityInfo& info = schema_->entities[write.entity];
    const TableInfo& table = schema_->tables[info.table];
    std::vector<std::string> columns;
    std::vector<Value> values;
    for (size_t slot = 0; slot < info.attributes.size(); ++slot) {
      columns.push_back(quoteName(table.columns[info.attributes[slot].column].name));
      values.push_back(write.values[slot]);
    }
    for (size_t slot = 0; slot < info.relationships.size(); ++slot) {
      const auto& relationship = info.relationships[slot];
      if (relationship.storage != RelationshipStorage::foreignKey) continue;
      columns.push_back(quoteName(table.columns[relationship.column].name));
      const auto& target = write.foreignKeys[slot];
      // A relationship without a target is written as NULL, so an update also clears a link that
      // was there before.
      values.push_back(target ? Value(rowOf(*target)) : Value());
    }
    std::string sql;
    if (insert) {
      sql = "INSERT INTO " + quoteName(table.name) + " (\"_id\", \"_entity\"";
      for (const auto& column : columns) sql += ", " + column;
      sql += ") VALUES (" + placeholders(columns.size() + 2) + ")";
    } else {
      sql = "UPDATE " + quoteName(table.name) + " SET ";
      for (size_t c = 0; c < columns.size(); ++c) sql += (c ? ", " : "") + columns[c] + " = ?";
      sql += " WHERE \"_id\" = ?";
    }
    // An entity without stored columns has nothing to update, and an UPDATE with an empty SET list
    // would not be valid SQL.
    if (!insert && columns.empty()) return Result<void>::success();
    Statement statement(*this, sql);
    if (!statement.ok()) return Result<void>::failure(statement.failure("save"));
    int index = 1;
    if (insert) {
      statement.bind(index++, Value(rowOf(write.ref)));
      statement.bind(index++, Value(info.name));
    }
    for (const auto& value : values) statement.bind(index++, value);
    // The id of an update fills the last placeholder, in WHERE, and `index` already points there
    // after the values.
    if (!insert) statement.bind(index, Value(rowOf(write.ref)));
    return statement.run("save");
  };

  for (const auto& insert : changes.inserts) {
    auto written = writeRow(insert, true);
    if (written.isFailure()) return rollbackAfter(written.failureError());
  }
  for (const auto& update : changes.updates) {
    auto written = writeRow(update, false);
    if (written.isFailure()) return rollbackAfter(written.failureError());
  }
  // Each entry carries the complete set of targets for one source: the old links are removed and
  // the given ones added. An empty target list therefore removes all links of that source.
  for (const auto& join : changes.joins) {
    const std::string name = quoteName(schema_->joinTables[join.joinTable].name);
    {
      Statement clear(*this, "DELETE FROM " + name + " WHERE \"source\" = ?");
      if (!clear.ok()) return rollbackAfter(clear.failure("save"));
      clear.bind(1, Value(rowOf(join.source)));
      auto ran = clear.run("save");
      if (ran.isFailure()) return rollbackAfter(ran.failureError());
    }
    for (const auto& target : join.targets) {
      Statement add(*this,
                    "INSERT OR IGNORE INTO " + name + " (\"source\", \"target\") VALUES (?, ?)");
      if (!add.ok()) return rollbackAfter(add.failure("save"));
      add.bind(1, Value(rowOf(join.source)));
      add.bind(2, Value(rowOf(target)));
      auto ran = add.run("save");
      if (ran.isFailure()) return rollbackAfter(ran.failureError());
    }
  }
  // Deletes come last, so a link to a doomed row that was written earlier in this same save is
  // cleared as well.
  if (auto deleted = deleteRowsLocked(changes.deletes); deleted.isFailure())
    return rollbackAfter(deleted.failureError());
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    return rollbackAfter(sqliteError("save", sqlite3_extended_errcode(db_)));
  return Result<void>::success();
}

// Works like fetch but returns only entities and ids, and takes no lock, because batchDelete calls
// it with the mutex held and a transaction open. Sort order and limit of the query still apply. An
// error is kept aside until the IN list tables have been cleared.
Result<std::vector<std::pair<int, int64_t>>> Store::selectIds(const Query& query) {
  using R = Result<std::vector<std::pair<int, int64_t>>>;
  Query idsOnly = query;
  idsOnly.values = false;
  auto text = selectText(idsOnly, "fetch");
  if (text.isFailure()) return R::failure(text.failureError());
  const SelectText& select = text.successValue();
  auto filled = fillInLists(select.inLists);
  if (filled.isFailure()) return R::failure(filled.failureError());
  std::vector<std::pair<int, int64_t>> out;
  std::optional<Error> error;
  {
    Statement statement(*this, select.sql);
    if (!statement.ok()) {
      error = statement.failure("fetch");
    } else {
      statement.bindAll(select.bindings);
      int rc;
      while ((rc = statement.step()) == SQLITE_ROW) {
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
        if (const EntityInfo* entity = name ? schema_->entity(name) : nullptr)
          out.emplace_back(entity->index, sqlite3_column_int64(statement.get(), 0));
      }
      if (rc != SQLITE_DONE) error = statement.failure("fetch");
    }
  }
  clearInLists(select.inLists.size());
  if (error) return R::failure(*error);
  return R::success(std::move(out));
}

// Deletes whatever the query selects, together with everything its cascade rules reach. All
// reading is done before the first row is deleted, inside the same write transaction, so nobody
// else can change the links in between. A limit in the query bounds the selected rows but not the
// cascaded ones.
Result<int64_t> Store::batchDelete(const Query& query) {
  using R = Result<int64_t>;
  std::lock_guard lock(mutex_);
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    return R::failure(sqliteError("save", sqlite3_extended_errcode(db_)));
  auto fail = [&](Error error) {
    rollbackAfter(error);
    return R::failure(std::move(error));
  };
  auto selected = selectIds(query);
  if (selected.isFailure()) return fail(selected.failureError());

  // Follow cascade rules to everything that goes too; then a deny rule with
  // something left on its other side stops the whole delete.
  std::vector<std::pair<int, int64_t>> doomed;
  // Keyed by table and not by entity, because an id is unique within a table.
  std::set<std::pair<int, int64_t>> seen;  // (table, id)
  std::vector<std::pair<int, int64_t>> work = selected.successValue();
  while (!work.empty()) {
    auto [entity, id] = work.back();
    work.pop_back();
    // A row can be reached along several paths or through a cycle; only its first visit counts,
    // which also guarantees that the loop ends.
    if (!seen.insert({schema_->entities[entity].table, id}).second) continue;
    doomed.emplace_back(entity, id);
    const EntityInfo& info = schema_->entities[entity];
    for (size_t slot = 0; slot < info.relationships.size(); ++slot) {
      if (info.relationships[slot].deleteRule != DeleteRule::cascadeDeleteRule) continue;
      auto targets = relatedLocked(entity, static_cast<int>(slot), id);
      if (targets.isFailure()) return fail(targets.failureError());
      for (const auto& target : targets.successValue()) work.push_back(target);
    }
  }
  // Starts only when the set of doomed rows is complete. A deny rule whose targets are all being
  // deleted too does not stop the delete, whatever the order in which they were found.
  for (const auto& [entity, id] : doomed) {
    const EntityInfo& info = schema_->entities[entity];
    for (size_t slot = 0; slot < info.relationships.size(); ++slot) {
      if (info.relationships[slot].deleteRule != DeleteRule::denyDeleteRule) continue;
      auto targets = relatedLocked(entity, static_cast<int>(slot), id);
      if (targets.isFailure()) return fail(targets.failureError());
      for (const auto& [targetEntity, targetId] : targets.successValue())
        if (!seen.contains({schema_->entities[targetEntity].table, targetId}))
          return fail(ObjectStoreError::make(ObjectStoreErrorCode::relationshipDeniedDelete,
                                             "delete denied by a relationship", info.name,
                                             info.relationships[slot].name));
    }
  }
  if (auto deleted = deleteRowsLocked(doomed); deleted.isFailure())
    return fail(deleted.failureError());
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    return fail(sqliteError("save", sqlite3_extended_errcode(db_)));
  // Counts the cascaded rows as well: two selected rows that take five others with them give 7.
  return R::success(static_cast<int64_t>(doomed.size()));
}

}  // namespace platform::objectstore::detail
