#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace stilora::testing {

// `count` distinct headwords of a synonym database, drawn with a fixed seed,
// so that checks and benchmarks look up the same words on every run.
inline std::vector<std::string> seededHeadwords(const std::filesystem::path& database,
                                                std::size_t count, unsigned seed) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, "SELECT DISTINCT word FROM synonyms ORDER BY word", -1, &query, nullptr);
  std::vector<std::string> all;
  while (sqlite3_step(query) == SQLITE_ROW)
    all.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
  sqlite3_finalize(query);
  sqlite3_close(db);
  std::vector<std::string> chosen;
  std::sample(all.begin(), all.end(), std::back_inserter(chosen), count, std::mt19937(seed));
  return chosen;
}

}  // namespace stilora::testing
