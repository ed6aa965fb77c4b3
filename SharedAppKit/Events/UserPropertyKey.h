/*
 * Holds the user property keys and their wire names in one X-macro list, expanded into both the
 * enumerators and their name table so that the two stay matched. The tracker turns a key into its
 * string before calling recorders: `lastPrimaryLanguage` arrives as "last_primary_language".
 */
#pragma once

#include "SharedAppKit/Events/NameTable.h"

namespace sharedappkit {

// The wire names of the user properties.
#define SHAREDAPPKIT_USER_PROPERTY_KEYS(X)              \
  X(notificationStatus, "notification_status")          \
  X(email, "email")                                     \
  X(emailCreationDate, "email_creation_date")           \
  X(accountCreationDate, "account_creation_date")       \
  X(adjustStatus, "adjust_status")                      \
  X(lastPrimaryLanguage, "last_primary_language")       \
  X(lastTranslatedLanguage, "last_translated_language") \
  X(firstSessionDate, "first_session_date")             \
  X(lastSessionDate, "last_session_date")

enum class UserPropertyKey { SHAREDAPPKIT_USER_PROPERTY_KEYS(SHAREDAPPKIT_NAME_CASE) };

template <>
struct NameTable<UserPropertyKey> {
  SHAREDAPPKIT_NAME_TABLE(SHAREDAPPKIT_USER_PROPERTY_KEYS)
};

}  // namespace sharedappkit
