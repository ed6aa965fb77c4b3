/*
 * Opens SQLite files read-only, prepares statements and reads text columns, reporting failure as
 * an empty result. `openReadOnly` runs a first query through `prepare` before it hands out the
 * connection.
 */
#include "widget/Data/detail/Sqlite.h"

#include <cstring>
#include <optional>

#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"

namespace widget::detail {

Connection openReadOnly(const std::filesystem::path& path) {
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite can return a handle even when opening fails, and it must still be closed; closing
    // null does nothing.
    sqlite3_close(handle);
    return nullptr;
  }
  Connection connection(handle);
  // Opening alone does not read the file; this query does, and so rejects one that is not a
  // database.
  Statement check = prepare(handle, "PRAGMA schema_version");
  if (!check || sqlite3_step(check.get()) != SQLITE_ROW) return nullptr;
  return connection;
}

Statement prepare(sqlite3* connection, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (!connection || sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  return Statement(statement);
}

std::optional<std::string> columnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  if (!text) return std::nullopt;
  const std::string_view bytes(reinterpret_cast<const char*>(text));
  if (platform::text::isValidUtf8(bytes)) return std::string(bytes);
  return platform::text::fromScalars(platform::text::scalars(bytes));
}

}  // namespace widget::detail
