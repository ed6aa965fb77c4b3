#pragma once

#include <sqlite3.h>

namespace platform::objectstore::detail {

// Registers the functions that compiled predicates call, so that SQL and the
// in-memory evaluation share one implementation:
//   objectstore_fold(x): full Unicode case folding of text (ICU); other
//     values unchanged. SQLite's NOCASE would fold ASCII only.
//   objectstore_description(x, type): the ".description" text of a value
//     stored for an attribute of the given type.
void registerSqlFunctions(sqlite3* db);

}  // namespace platform::objectstore::detail
