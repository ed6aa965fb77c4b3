#pragma once

// Owning handles of SQLite connections and statements for the widget's
// providers: a connection closes with its provider, whatever path it took.

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace widget::detail {

struct ConnectionCloser {
  void operator()(sqlite3* connection) const { sqlite3_close(connection); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Opens `path` read-only and checks that it is a database: SQLite opens
// lazily, so a text file or a folder only fails at the first read of the
// schema. Null on any failure.
Connection openReadOnly(const std::filesystem::path& path);

// The statement for `sql`, or null when it cannot be prepared.
Statement prepare(sqlite3* connection, const char* sql);

// Column `column` of the current row as text: cut at an embedded NUL (the
// row is read as a C string), ill-formed UTF-8 replaced by U+FFFD. Absent
// for NULL.
std::optional<std::string> columnText(sqlite3_stmt* statement, int column);

}  // namespace widget::detail
