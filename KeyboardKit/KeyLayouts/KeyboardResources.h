#pragma once

#include "platform/files/Bundle.h"

namespace keyboardkit {

// The resource bundle of the key-layout framework: "KeyboardResources.bundle"
// in the main bundle, opened on first use and kept for the life of the
// process. Without it the keyboard cannot show a single key, so the process
// stops with a message naming the missing bundle.
const platform::files::Bundle& keyboardResources();

}  // namespace keyboardkit
