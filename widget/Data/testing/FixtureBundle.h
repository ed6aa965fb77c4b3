/*
 * Gives a test a temporary bundle folder and points STILORA_BUNDLE at it for as long as the object
 * lives. Databases and plain files are written by paths relative to that folder, with the parent
 * folders made on the way. Writing to a database that exists adds to it, so a test fills several
 * tables by several calls and starts over with clear().
 */
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/testing/ScopedEnvironment.h"
#include "platform/files/testing/TemporaryHome.h"

namespace widget::testing {

// A bundle folder of the test's own that Bundle::main() reads, with helpers
// that write fixture databases through the SQLite API.
class FixtureBundle {
 public:
  using Row = std::vector<std::optional<std::string>>;

  std::filesystem::path path() const { return home_.path() / "bundle"; }

  // Runs `schema` on a new database at `relative`, then inserts `rows` into
  // `table` with every value bound.
  void writeDatabase(const std::string& relative, const std::string& schema,
                     const std::string& table = {}, const std::vector<Row>& rows = {}) const {
    const std::filesystem::path file = path() / relative;
    std::filesystem::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    // Creates the file or opens the one already there, so a second call with an empty schema just
    // adds rows to another table.
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const Row& row : rows) {
      std::string sql = "INSERT INTO " + table + " VALUES (";
      // One placeholder per value: two values give "VALUES (?, ?)". No columns are named, so a row
      // needs a value for each column of the table.
      for (std::size_t i = 0; i < row.size(); ++i) sql += i ? ", ?" : "?";
      sql += ")";
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr);
      for (std::size_t i = 0; i < row.size(); ++i) {
        // SQLite numbers parameters from 1, so row[0] binds to index 1.
        const int index = static_cast<int>(i) + 1;
        if (row[i])
          sqlite3_bind_text(insert, index, row[i]->data(), static_cast<int>(row[i]->size()),
                            SQLITE_TRANSIENT);
        else
          sqlite3_bind_null(insert, index);
      }
      sqlite3_step(insert);
      sqlite3_finalize(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }

  void writeFile(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories((path() / relative).parent_path());
    std::ofstream(path() / relative, std::ios::binary) << bytes;
  }

  void clear() const {
    std::filesystem::remove_all(path());
    std::filesystem::create_directories(path());
  }

 private:
  platform::files::testing::TemporaryHome home_;
  // Its initializer reads home_, so it has to stay declared after it.
  platform::files::testing::ScopedEnvironment bundle_{"STILORA_BUNDLE",
                                                      (home_.path() / "bundle").string()};
};

}  // namespace widget::testing
