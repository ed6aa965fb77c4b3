/*
 * Gives SQLite two scalar functions, one that folds the case of text and one that renders a stored
 * value as its description. Each callback turns the SQLite argument into a C++ value, hands it to
 * the shared text or predicate helper, and copies the answer back as the result. They keep no
 * state between calls.
 */
#include "platform/objectstore/detail/SqlFunctions.h"

#include <string>

#include "platform/objectstore/detail/CompiledPredicate.h"
#include "platform/text/CaseMap.h"

namespace platform::objectstore::detail {
namespace {

// Anything that is not text, including a null description, becomes SQL NULL. SQLITE_TRANSIENT
// makes SQLite take its own copy, which is needed because the string does not outlive the
// callback.
void resultValue(sqlite3_context* context, const Value& value) {
  if (const std::string* text = value.text()) {
    sqlite3_result_text64(context, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else {
    sqlite3_result_null(context);
  }
}

void fold(sqlite3_context* context, int, sqlite3_value** arguments) {
  sqlite3_value* value = arguments[0];
  if (sqlite3_value_type(value) != SQLITE_TEXT) {
    sqlite3_result_value(context, value);
    return;
  }
  // The text pointer is fetched before the size, since fetching it may convert the encoding and so
  // change the byte count.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
  const int size = sqlite3_value_bytes(value);
  const std::string folded = text::caseFolded(std::string_view(bytes ? bytes : "", size));
  sqlite3_result_text64(context, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void describe(sqlite3_context* context, int, sqlite3_value** arguments) {
  sqlite3_value* value = arguments[0];
  const int code = sqlite3_value_int(arguments[1]);
  // The code comes from the SQL text as a plain number, so it is range-checked before the cast to
  // the enum. A NULL value has no description and stays NULL.
  if (code < 0 || code > static_cast<int>(AttributeType::binaryDataAttributeType) ||
      sqlite3_value_type(value) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto type = static_cast<AttributeType>(code);
  Value stored;
  // The attribute type decides how the value is read, because storage alone cannot tell a boolean
  // 1 from an integer 1, or a date from a double.
  switch (type) {
    case AttributeType::integer16AttributeType:
    case AttributeType::integer32AttributeType:
    case AttributeType::integer64AttributeType:
      stored = Value(static_cast<int64_t>(sqlite3_value_int64(value)));
      break;
    case AttributeType::booleanAttributeType:
      stored = Value(sqlite3_value_int64(value) != 0);
      break;
    case AttributeType::doubleAttributeType:
      stored = Value(sqlite3_value_double(value));
      break;
    case AttributeType::dateAttributeType:
      stored = Value(Date{sqlite3_value_double(value)});
      break;
    case AttributeType::stringAttributeType: {
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
      stored = Value(std::string(bytes ? bytes : "", sqlite3_value_bytes(value)));
      break;
    }
    case AttributeType::binaryDataAttributeType: {
      const auto* bytes = static_cast<const uint8_t*>(sqlite3_value_blob(value));
      const int size = sqlite3_value_bytes(value);
      // SQLite returns a null pointer for a zero-length blob, so this yields empty data and not a
      // null value.
      stored = Value(bytes ? Bytes(bytes, bytes + size) : Bytes());
      break;
    }
  }
  resultValue(context, describedValue(stored, type));
}

}  // namespace

void registerSqlFunctions(sqlite3* db) {
  // Deterministic means equal arguments give equal results, which lets SQLite reuse a result
  // within a statement.
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  // Functions belong to one connection, so this has to run on each connection before a statement
  // that uses them is prepared. The argument counts, 1 and 2, are what make the unchecked
  // `arguments` indexing valid.
  sqlite3_create_function_v2(db, "objectstore_fold", 1, flags, nullptr, fold, nullptr, nullptr,
                             nullptr);
  sqlite3_create_function_v2(db, "objectstore_description", 2, flags, nullptr, describe, nullptr,
                             nullptr, nullptr);
}

}  // namespace platform::objectstore::detail
