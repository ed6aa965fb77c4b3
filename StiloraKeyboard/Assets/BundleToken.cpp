/*
 * Looks up the main bundle once and shares it with every caller.
 */
#include "StiloraKeyboard/Assets/BundleToken.h"

namespace stilora {

const platform::files::Bundle& BundleToken::bundle() {
  static const platform::files::Bundle found = platform::files::Bundle::main();
  return found;
}

}  // namespace stilora
