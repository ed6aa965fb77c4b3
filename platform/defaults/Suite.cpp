#include "platform/defaults/Suite.h"

#include <pthread.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/defaults/ValueCoding.h"

namespace platform::defaults {
namespace {

// Long enough for another process's short transaction, short enough that a
// stuck writer shows up as a reported failure rather than a hung keyboard.
constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY, value BLOB)";

void complain(const files::Path& path, const std::string& what) {
  std::fprintf(stderr, "defaults: %s: %s\n", path.c_str(), what.c_str());
}

// Only a regular file (or none yet) can be a suite. Its content is judged by
// SQLite, never by reading it here: closing any descriptor of a file drops
// every POSIX lock this process holds on it, including those of the suite's
// other open connections.
bool isFileOrAbsent(const files::Path& path) {
  std::error_code error;
  auto type = std::filesystem::status(path, error).type();
  return type == std::filesystem::file_type::not_found ||
         type == std::filesystem::file_type::regular;
}

std::optional<files::Path> suitePath(std::optional<std::string_view> name) {
  if (!name) {
    auto folder = files::preferences();
    if (!folder) return std::nullopt;
    return *folder / (files::bundleIdentifier() + ".sqlite");
  }
  if (!files::isSafeName(*name)) return std::nullopt;
  std::string file = std::string(*name) + ".sqlite";
  if (name->starts_with("group.")) {
    auto container = files::appGroupContainer(*name);
    if (!container) return std::nullopt;
    files::Path folder = *container / "Library" / "Preferences";
    if (!files::makeFolder(folder)) return std::nullopt;
    return folder / file;
  }
  auto folder = files::preferences();
  if (!folder) return std::nullopt;
  return *folder / file;
}

// Resets a statement and clears its bindings when the scope ends, so that no
// read transaction outlives the call and no bound key dangles.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
  ~StatementUse() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

 private:
  sqlite3_stmt* statement_;
};

bool isBusy(int rc) { return (rc & 0xff) == SQLITE_BUSY; }

// Runs `step` until it gives an answer (a non-empty optional) or the busy
// timeout passes; absent then.
template <typename Step>
auto retryWhileBusy(Step step) -> decltype(step()) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    auto answer = step();
    if (answer || std::chrono::steady_clock::now() >= deadline) return answer;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

template <typename T>
std::optional<T> typed(const std::optional<Value>& value, std::optional<T> (Value::*as)() const) {
  return value ? ((*value).*as)() : std::nullopt;
}

// Tells the suites of this process when a file in one of their folders
// changed, so that they may answer repeated reads from memory. Every commit
// of any process writes the suite's file or its write-ahead log, and the
// kernel queues the event before that write returns, so a read that drains
// the queue first sees every commit made before it began. Asking costs one
// read of the queue instead of a read transaction.
class FolderWatch {
 public:
  static FolderWatch& shared() {
    static FolderWatch* watch = new FolderWatch;  // used until the very end
    return *watch;
  }

  // Whether changes in `folder` are seen from now on.
  bool watch(const files::Path& folder) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || forked_) return false;
    constexpr uint32_t kEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                 IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                 IN_MOVE_SELF;
    return ::inotify_add_watch(fd_, folder.c_str(), kEvents) >= 0;
  }

  // A count that moves on whenever a watched folder changed since the last
  // call; absent once changes may have gone unseen (a watched folder was
  // removed or moved, or the event queue overflowed), and in a child
  // process, whose copy of the queue its parent drains.
  std::optional<uint64_t> generation() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || forked_ || lost_) return std::nullopt;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      ++generation_;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & (IN_IGNORED | IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF)) != 0)
          lost_ = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (lost_) return std::nullopt;
    return generation_;
  }

 private:
  FolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::pthread_atfork(nullptr, nullptr, [] { shared().forked_ = true; });
  }

  std::mutex mutex_;
  int fd_;
  uint64_t generation_ = 0;
  bool lost_ = false;
  bool forked_ = false;
};

int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace

std::unique_ptr<Suite> Suite::open(std::optional<std::string_view> name) {
  auto path = suitePath(name);
  if (!path) {
    std::fprintf(stderr, "defaults: refused suite name \"%.*s\"\n",
                 name ? static_cast<int>(name->size()) : 0, name ? name->data() : "");
    return nullptr;
  }
  return openFile(*path, name ? std::optional<std::string>(*name) : std::nullopt);
}

std::unique_ptr<Suite> Suite::openFile(const files::Path& path, std::optional<std::string> name) {
  if (!isFileOrAbsent(path)) {
    complain(path, "not a file; left untouched");
    return nullptr;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    complain(path, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  std::unique_ptr<Suite> suite(new Suite(db, path, std::move(name)));
  // Watched before the first read, so that no change after it goes unseen.
  suite->watched_ = FolderWatch::shared().watch(path.parent_path());
  if (!suite->prepare()) return nullptr;
  return suite;
}

Suite::Suite(sqlite3* db, files::Path path, std::optional<std::string> name)
    : db_(db), path_(std::move(path)), name_(std::move(name)) {}

Suite::~Suite() {
  for (sqlite3_stmt* statement : {select_, upsert_, delete_, all_}) sqlite3_finalize(statement);
  sqlite3_close_v2(db_);
}

// What a file holds: the suite's table, no table at all (a new file, which
// takes it), or anything else (someone else's database, left as it is).
enum class Suite::Shape { ours, empty, foreign };

std::optional<Suite::Shape> Suite::shape() {
  // One look at the schema, so a table that another process creates
  // meanwhile cannot make a new file look foreign.
  sqlite3_stmt* probe = nullptr;
  int rc = sqlite3_prepare_v2(
      db_, "SELECT count(*), coalesce(sum(name = 'defaults'), 0) FROM sqlite_schema", -1, &probe,
      nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(probe);
  int64_t objects = rc == SQLITE_ROW ? sqlite3_column_int64(probe, 0) : 0;
  bool hasTable = rc == SQLITE_ROW && sqlite3_column_int64(probe, 1) > 0;
  sqlite3_finalize(probe);
  if (isBusy(rc)) return std::nullopt;
  if (rc != SQLITE_ROW) return Shape::foreign;  // not a database at all
  if (objects == 0) return Shape::empty;
  if (!hasTable) return Shape::foreign;
  probe = nullptr;
  rc = sqlite3_prepare_v2(db_, "SELECT key, value FROM defaults LIMIT 0", -1, &probe, nullptr);
  sqlite3_finalize(probe);
  if (isBusy(rc)) return std::nullopt;
  return rc == SQLITE_OK ? Shape::ours : Shape::foreign;
}

std::optional<bool> Suite::switchToWal() {
  sqlite3_stmt* mode = nullptr;
  int rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &mode, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(mode);
  std::optional<bool> wal;
  if (rc == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(mode, 0);
    wal = text != nullptr && std::strcmp(reinterpret_cast<const char*>(text), "wal") == 0;
  } else if (!isBusy(rc)) {
    wal = false;
  }
  sqlite3_finalize(mode);
  return wal;
}

bool Suite::prepare() {
  std::lock_guard lock(mutex_);
  // Setting up can meet another process setting up the same new file. SQLite
  // answers some of those clashes with SQLITE_BUSY at once, without waiting
  // (changing the journal mode, reading a schema that is being written), so
  // each step is retried here until the usual timeout.
  auto shape = retryWhileBusy([&] { return this->shape(); });
  if (shape == Shape::foreign || !shape) {
    complain(path_, std::string("not a suite; left untouched (") + sqlite3_errmsg(db_) + ")");
    return false;
  }
  // journal_mode answers with the mode in force; anything but "wal" means the
  // file cannot be shared the way this layer promises.
  if (retryWhileBusy([&] { return switchToWal(); }) != true) {
    complain(path_, std::string("cannot use as a suite: ") + sqlite3_errmsg(db_));
    return false;
  }
  // In WAL mode NORMAL loses nothing on a process crash, only on power loss,
  // and spares an fsync per save.
  if (!execLocked("PRAGMA synchronous=NORMAL")) return false;
  if (shape == Shape::empty) {
    int rc = retryWhileBusy([&]() -> std::optional<int> {
               int code = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
               if (isBusy(code)) return std::nullopt;
               return code;
             }).value_or(SQLITE_BUSY);
    if (rc != SQLITE_OK) {
      report(kSchema, rc);
      return false;
    }
  }
  const std::pair<const char*, sqlite3_stmt**> statements[] = {
      {"SELECT value FROM defaults WHERE key = ?1", &select_},
      {"INSERT INTO defaults (key, value) VALUES (?1, ?2) "
       "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
       &upsert_},
      {"DELETE FROM defaults WHERE key = ?1", &delete_},
      {"SELECT key, value FROM defaults ORDER BY key", &all_},
  };
  for (const auto& [sql, statement] : statements) {
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) !=
        SQLITE_OK) {
      complain(path_, std::string("cannot use as a suite: ") + sqlite3_errmsg(db_));
      return false;
    }
  }
  return true;
}

void Suite::report(const char* operation, int code) const {
  if (!reported_.insert({operation, code}).second) return;
  complain(path_, std::string(operation) + " failed: " + sqlite3_errstr(code) + " (" +
                      sqlite3_errmsg(db_) + ")");
}

bool Suite::execLocked(const char* sql) {
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) report(sql, rc);
  return rc == SQLITE_OK;
}

std::optional<Value> Suite::readLocked(std::string_view key) const {
  bool failed = false;
  return readStoredLocked(key, failed);
}

std::optional<Value> Suite::readRememberedLocked(std::string_view key) const {
  std::optional<uint64_t> generation;
  if (watched_) generation = FolderWatch::shared().generation();
  if (generation) {
    if (generation != cachedAt_) {
      cache_.clear();
      cachedAt_ = generation;
    }
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  }
  bool failed = false;
  std::optional<Value> value = readStoredLocked(key, failed);
  if (generation && !failed) cache_.emplace(std::string(key), value);
  return value;
}

std::optional<Value> Suite::readStoredLocked(std::string_view key, bool& failed) const {
  StatementUse use(select_);
  sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  int rc = sqlite3_step(select_);
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) {
    report("read", rc);
    failed = true;
    return std::nullopt;
  }
  const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(select_, 0));
  int size = sqlite3_column_bytes(select_, 0);
  auto value = decode(std::span<const uint8_t>(bytes, static_cast<size_t>(size)));
  if (!value) report("decode", 0);
  return value;
}

bool Suite::writeLocked(std::string_view key, const std::optional<Value>& value) {
  // Whatever becomes of the write, the next read asks the file.
  cache_.clear();
  if (!value) {
    StatementUse use(delete_);
    sqlite3_bind_text(delete_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int rc = sqlite3_step(delete_);
    if (rc != SQLITE_DONE) report("remove", rc);
    return rc == SQLITE_DONE;
  }
  auto bytes = encode(*value);
  if (!bytes) {
    complain(path_, "value for \"" + std::string(key) + "\" nests too deeply; not written");
    return false;
  }
  StatementUse use(upsert_);
  sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_blob(upsert_, 2, bytes->data(), static_cast<int>(bytes->size()), SQLITE_STATIC);
  int rc = sqlite3_step(upsert_);
  if (rc != SQLITE_DONE) report("write", rc);
  return rc == SQLITE_DONE;
}

bool Suite::runTransaction(const std::function<bool()>& body) {
  int begun = retryWhileBusy([&]() -> std::optional<int> {
                int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
                if (isBusy(rc)) return std::nullopt;
                return rc;
              }).value_or(SQLITE_BUSY);
  if (begun != SQLITE_OK) {
    report("BEGIN IMMEDIATE", begun);
    return false;
  }
  bool keep;
  try {
    keep = body();
  } catch (...) {
    execLocked("ROLLBACK");
    throw;
  }
  if (!keep) {
    execLocked("ROLLBACK");
    return false;
  }
  if (execLocked("COMMIT")) return true;
  // A failed COMMIT may leave the transaction open; end it so the next call
  // starts clean.
  if (!sqlite3_get_autocommit(db_)) execLocked("ROLLBACK");
  return false;
}

std::optional<Value> Suite::object(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return readRememberedLocked(key);
}

// A plain autocommit write would take its read snapshot before the write
// lock, and SQLite fails it at once when another process commits in between;
// BEGIN IMMEDIATE takes the lock first and waits for it.
bool Suite::set(std::string_view key, const Value& value) {
  std::lock_guard lock(mutex_);
  return runTransaction([&] { return writeLocked(key, value); });
}

bool Suite::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  return runTransaction([&] { return writeLocked(key, std::nullopt); });
}

bool Suite::synchronize() {
  std::lock_guard lock(mutex_);
  int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (rc != SQLITE_OK) report("synchronize", rc);
  return rc == SQLITE_OK;
}

std::optional<bool> Suite::boolValue(std::string_view key) const {
  return typed(object(key), &Value::asBool);
}
std::optional<int64_t> Suite::integerValue(std::string_view key) const {
  return typed(object(key), &Value::asInteger);
}
std::optional<double> Suite::doubleValue(std::string_view key) const {
  return typed(object(key), &Value::asDouble);
}
std::optional<std::string> Suite::stringValue(std::string_view key) const {
  return typed(object(key), &Value::asString);
}
std::optional<Array> Suite::arrayValue(std::string_view key) const {
  return typed(object(key), &Value::asArray);
}
std::optional<Dictionary> Suite::dictionaryValue(std::string_view key) const {
  return typed(object(key), &Value::asDictionary);
}
std::optional<Data> Suite::dataValue(std::string_view key) const {
  return typed(object(key), &Value::asData);
}
std::optional<Date> Suite::dateValue(std::string_view key) const {
  return typed(object(key), &Value::asDate);
}

std::optional<int64_t> Suite::increment(std::string_view key, int64_t by) {
  std::lock_guard lock(mutex_);
  int64_t result = 0;
  bool ok = runTransaction([&] {
    auto old = readLocked(key);
    int64_t current = old ? old->asInteger().value_or(0) : 0;
    result = saturatingAdd(current, by);
    return by == 0 || writeLocked(key, Value(result));
  });
  if (!ok) return std::nullopt;
  return result;
}

bool Suite::update(std::string_view key, const Update& fn) {
  std::lock_guard lock(mutex_);
  return runTransaction([&] { return writeLocked(key, fn(readLocked(key))); });
}

std::optional<Value> Suite::Transaction::object(std::string_view key) const {
  return suite_.readLocked(key);
}

bool Suite::Transaction::set(std::string_view key, const Value& value) {
  if (!suite_.writeLocked(key, value)) failed_ = true;
  return !failed_;
}

bool Suite::Transaction::remove(std::string_view key) {
  if (!suite_.writeLocked(key, std::nullopt)) failed_ = true;
  return !failed_;
}

bool Suite::transaction(const std::function<bool(Transaction&)>& fn) {
  std::lock_guard lock(mutex_);
  Transaction access(*this);
  return runTransaction([&] { return fn(access) && !access.failed_; });
}

Dictionary Suite::dictionaryRepresentation() const {
  std::lock_guard lock(mutex_);
  Dictionary all;
  StatementUse use(all_);
  int rc;
  while ((rc = sqlite3_step(all_)) == SQLITE_ROW) {
    const auto* keyText = sqlite3_column_text(all_, 0);
    if (keyText == nullptr) continue;
    std::string key(reinterpret_cast<const char*>(keyText),
                    static_cast<size_t>(sqlite3_column_bytes(all_, 0)));
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(all_, 1));
    int size = sqlite3_column_bytes(all_, 1);
    if (auto value = decode(std::span<const uint8_t>(bytes, static_cast<size_t>(size))))
      all.emplace(std::move(key), std::move(*value));
  }
  if (rc != SQLITE_DONE) report("read", rc);
  return all;
}

}  // namespace platform::defaults
