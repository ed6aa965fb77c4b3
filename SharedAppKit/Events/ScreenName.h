/*
 * Holds the screens and their reported strings in one X-macro list, which is expanded twice below,
 * into the enumerators and into their name table. The two expansions thus cannot drift apart, and
 * a new screen takes one new X line. The string is what recorders receive through `trackableName`,
 * so editing one changes the reported data, while renaming an enumerator does not.
 */
#pragma once

#include "SharedAppKit/Events/NameTable.h"

namespace sharedappkit {

// The screen of a `tap` or `view` event; reported as its string.
#define SHAREDAPPKIT_SCREEN_NAMES(X)    \
  X(gettingStartedView, "gs")           \
  X(requestHIPPA, "hippa")              \
  X(getAllAppsView, "gaa")              \
  X(userAccountsSignIn, "uasi")         \
  X(userAccountsSignUp, "uasu")         \
  X(createAccountView, "ua")            \
  X(settings, "settings")               \
  X(historyAndFavorites, "hisfav")      \
  X(conjucations, "conj")               \
  X(textView, "main")                   \
  X(permissions, "permission")          \
  X(safariExtensionView, "safex")       \
  X(todayWidget, "todwd")               \
  X(flashcardsWidget, "flashwd")        \
  X(languagePicker, "langpck")          \
  X(advancedSettings, "advsett")        \
  X(keyboardSettings, "keyset")         \
  X(messageExtensionSettings, "messet") \
  X(watchTutorial, "watut")             \
  X(launchScreen, "launsc")             \
  X(houseAd, "ad")                      \
  X(interstialAd, "iad")                \
  X(undefined, "none")

enum class ScreenName { SHAREDAPPKIT_SCREEN_NAMES(SHAREDAPPKIT_NAME_CASE) };

// For example, `textView` is reported as "main" and `undefined` as "none".
template <>
struct NameTable<ScreenName> {
  SHAREDAPPKIT_NAME_TABLE(SHAREDAPPKIT_SCREEN_NAMES)
};

}  // namespace sharedappkit
