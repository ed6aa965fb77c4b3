/*
 * Derives the buttons and their strings from one list, so the number of a case is also the index
 * of its string.
 */
#pragma once

#include "SharedAppKit/Events/NameTable.h"

namespace sharedappkit {

// The button of a `tap` event; reported as its string.
#define SHAREDAPPKIT_BUTTON_NAMES(X) \
  X(skip, "skip")                    \
  X(start, "start")                  \
  X(facebook, "facebook")            \
  X(signup, "signup")                \
  X(signin, "signin")                \
  X(card, "card")                    \
  X(continueButton, "continue")      \
  X(undefined, "undef")

// continue is a C++ keyword, hence continueButton; undefined is sent as "undef".
enum class ButtonName { SHAREDAPPKIT_BUTTON_NAMES(SHAREDAPPKIT_NAME_CASE) };

template <>
struct NameTable<ButtonName> {
  SHAREDAPPKIT_NAME_TABLE(SHAREDAPPKIT_BUTTON_NAMES)
};

}  // namespace sharedappkit
