#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/defaults/Value.h"
#include "platform/files/Files.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::defaults {

// One user-defaults suite: a key-value store in its own SQLite file that
// several processes may read and write at once.
//
// Where the file lives:
//   no name                  <preferences>/<bundle id>.sqlite, the program's standard suite
//   "group.<...>"            <app group container>/Library/Preferences/<name>.sqlite
//   any other safe name      <preferences>/<name>.sqlite
// (folders from platform/files; safe names as `files::isSafeName`).
//
// Storage is one row per key, `(key TEXT PRIMARY KEY, value BLOB)`, the value
// in the form of ValueCoding.h, so writers of different keys never clobber
// each other. The database runs in WAL mode with a busy timeout of a few
// seconds; every write is its own short transaction and every read sees what
// any process committed before it, without reopening or synchronising.
//
// Nothing here throws or crashes on a storage failure (disk full, a lock held
// past the timeout, a corrupt file): a failed read gives absent, a failed
// write returns false, and the failure is reported once on stderr.
//
// Reads that nothing has changed since (no write to the suite's folder by any
// process) are answered from memory.
//
// A Suite may be used from several threads; calls are serialised.
class Suite {
 public:
  // Absent for an unsafe name, for a folder that cannot be made, and for a
  // file that is not a usable database. Such a file is left as it is.
  static std::unique_ptr<Suite> open(std::optional<std::string_view> name = std::nullopt);
  // Opens the suite file at `path` directly (tools and tests).
  static std::unique_ptr<Suite> openFile(const files::Path& path,
                                         std::optional<std::string> name = std::nullopt);

  ~Suite();
  Suite(const Suite&) = delete;
  Suite& operator=(const Suite&) = delete;

  // The name the suite was opened with; absent for the standard suite.
  const std::optional<std::string>& name() const { return name_; }
  const files::Path& path() const { return path_; }

  // The stored value; absent when there is none or it cannot be decoded.
  std::optional<Value> object(std::string_view key) const;
  // False when nothing was written (storage failure, or a value nested deeper
  // than the encoding allows).
  bool set(std::string_view key, const Value& value);
  bool remove(std::string_view key);
  // Moves the write-ahead log into the database file; true when it worked.
  bool synchronize();

  // Typed reads with the conversions of `Value::as...`: absent for a missing
  // key and for a value of another kind.
  std::optional<bool> boolValue(std::string_view key) const;
  std::optional<int64_t> integerValue(std::string_view key) const;
  std::optional<double> doubleValue(std::string_view key) const;
  std::optional<std::string> stringValue(std::string_view key) const;
  std::optional<Array> arrayValue(std::string_view key) const;
  std::optional<Dictionary> dictionaryValue(std::string_view key) const;
  std::optional<Data> dataValue(std::string_view key) const;
  std::optional<Date> dateValue(std::string_view key) const;

  // Read-modify-write in one `BEGIN IMMEDIATE` transaction, so concurrent
  // processes never lose each other's changes.
  //
  // Adds `by` to the stored integer (absent or not an integer counts as 0),
  // saturating at the int64 limits, and gives the new value; absent when the
  // transaction failed.
  std::optional<int64_t> increment(std::string_view key, int64_t by);
  // Stores what `fn` makes of the old value (absent: removes the key). `fn`
  // runs once, inside the transaction; it must not use this suite. Gives
  // whether the transaction committed.
  using Update = std::function<std::optional<Value>(const std::optional<Value>&)>;
  bool update(std::string_view key, const Update& fn);

  // The suite as one transaction sees it: reads see what committed before
  // it began plus its own writes.
  class Transaction {
   public:
    std::optional<Value> object(std::string_view key) const;
    // False when nothing was written; the whole transaction then rolls back.
    bool set(std::string_view key, const Value& value);
    bool remove(std::string_view key);

   private:
    friend class Suite;
    explicit Transaction(Suite& suite) : suite_(suite) {}
    Suite& suite_;
    bool failed_ = false;
  };
  // Reads and writes several keys in one `BEGIN IMMEDIATE` transaction, so
  // that no other process writes in between. What `fn` wrote is committed
  // when it returns true and every write succeeded, and rolled back
  // otherwise (also when it throws, which is passed on). `fn` runs once and
  // must reach the suite only through the Transaction. Gives whether the
  // transaction committed.
  bool transaction(const std::function<bool(Transaction&)>& fn);

  // Every decodable row (undecodable ones are left out).
  Dictionary dictionaryRepresentation() const;

 private:
  Suite(sqlite3* db, files::Path path, std::optional<std::string> name);

  enum class Shape;
  bool prepare();
  // Absent while the database is busy.
  std::optional<Shape> shape();
  std::optional<bool> switchToWal();
  // From the file, as a transaction sees it.
  std::optional<Value> readLocked(std::string_view key) const;
  // The same, answered from memory while nothing changed.
  std::optional<Value> readRememberedLocked(std::string_view key) const;
  // From the file; `failed` is set when it could not be read.
  std::optional<Value> readStoredLocked(std::string_view key, bool& failed) const;
  bool writeLocked(std::string_view key, const std::optional<Value>& value);
  bool execLocked(const char* sql);
  bool runTransaction(const std::function<bool()>& body);
  void report(const char* operation, int code) const;

  sqlite3* db_;
  files::Path path_;
  std::optional<std::string> name_;
  mutable std::mutex mutex_;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* all_ = nullptr;
  // Whether a change to the file shows, so that reads may be kept.
  bool watched_ = false;
  // What the file held at a change count of the folders' watch.
  mutable std::optional<uint64_t> cachedAt_;
  mutable std::map<std::string, std::optional<Value>, std::less<>> cache_;
  // Failures already reported, so a failing disk does not flood stderr.
  mutable std::set<std::pair<std::string, int>> reported_;
};

}  // namespace platform::defaults
