#pragma once

#include "platform/files/Bundle.h"

namespace stilora {

// Finds the bundle that holds the keyboard's code, and with it the asset
// catalogue (its `Assets/` folder) and the strings tables.
class BundleToken {
 public:
  // The keyboard program's bundle, looked up once, on first use from any
  // thread, and kept for the life of the process.
  static const platform::files::Bundle& bundle();
};

}  // namespace stilora
